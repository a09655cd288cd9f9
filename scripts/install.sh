#!/usr/bin/env bash
# Quick start: installs what is missing, builds in Release, installs the plug-in where hosts
# look for it, loads the installed copy through a VST3 host to show that it works, and renders
# a short demo with flyvane-render.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target Flyvane_VST3 Flyvane_LV2 Flyvane_Standalone flyvane-probe \
    flyvane-render flyvane-demo-sound

artefacts=build/src/Flyvane_artefacts/Release
mkdir -p ~/.vst3
rm -rf ~/.vst3/Flyvane.vst3
cp -r "$artefacts/VST3/Flyvane.vst3" ~/.vst3/
echo "Installed $HOME/.vst3/Flyvane.vst3"

mkdir -p ~/.lv2
rm -rf ~/.lv2/Flyvane.lv2
cp -r "$artefacts/LV2/Flyvane.lv2" ~/.lv2/
echo "Installed $HOME/.lv2/Flyvane.lv2"

echo "Loading the installed plug-in through a VST3 host:"
build/tools/flyvane-probe ~/.vst3/Flyvane.vst3

echo "Rendering the demo through the built renderer:"
bash scripts/demo.sh build
