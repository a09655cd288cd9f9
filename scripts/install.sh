#!/usr/bin/env bash
# Quick start: installs what is missing, builds in Release, installs the plug-in where hosts
# look for it, and loads the installed copy through a VST3 host to show that it works.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target Flyvane_VST3 Flyvane_Standalone flyvane-probe

artefacts=build/src/Flyvane_artefacts/Release
mkdir -p ~/.vst3
rm -rf ~/.vst3/Flyvane.vst3
cp -r "$artefacts/VST3/Flyvane.vst3" ~/.vst3/
echo "Installed $HOME/.vst3/Flyvane.vst3"

echo "Loading the installed plug-in through a VST3 host:"
build/tools/flyvane-probe ~/.vst3/Flyvane.vst3
