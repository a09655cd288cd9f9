#!/usr/bin/env bash
# Quick start, as the user who will run the plug-in: installs the Debian packages that are missing
# (through sudo unless run as root), builds in Release, installs Flyvane.vst3 and Flyvane
# Spatial.vst3 into ~/.vst3 and Flyvane.lv2 into ~/.lv2, loads the installed VST3 through a host to show that it works, and
# renders a short demo with flyvane-render.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

bash scripts/configure.sh release
cmake --build build -j"$(nproc)" --target Flyvane_VST3 FlyvaneSpatial_VST3 Flyvane_LV2 Flyvane_Standalone \
    flyvane-probe flyvane-render flyvane-demo-sound
cmake --install build --component plugins --prefix "$HOME"
echo "Installed $HOME/.vst3/Flyvane.vst3, \"$HOME/.vst3/Flyvane Spatial.vst3\" and $HOME/.lv2/Flyvane.lv2"

echo "Loading the installed plug-in through a VST3 host:"
build/tools/flyvane-probe "$HOME/.vst3/Flyvane.vst3"

echo "Rendering the demo through the built renderer:"
bash scripts/demo.sh build
