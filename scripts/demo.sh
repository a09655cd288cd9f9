#!/usr/bin/env bash
# Renders the demo through a built flyvane-render: a buzz synthesised by the project itself
# flies past the listener, pass after pass. Writes demo/flyvane-demo.wav and its level plot.
# Usage: scripts/demo.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
tools="$build/tools"

for tool in flyvane-demo-sound flyvane-render; do
    if [[ ! -x "$tools/$tool" ]]; then
        echo "demo.sh: $tools/$tool is missing; build it with: cmake --build $build --target $tool" >&2
        exit 1
    fi
done

mkdir -p demo
"$tools/flyvane-demo-sound" demo/buzz.wav

# Free-running passes of 1.5 s, from left to right, falling to a low depth at the ends.
"$tools/flyvane-render" --force \
    --set speedSync=0 --set speedFree=1500 --set angle=45 --set vol=15 \
    --plot demo/flyvane-demo.png \
    demo/buzz.wav demo/flyvane-demo.wav

echo "Demo written:"
echo "  $(pwd)/demo/flyvane-demo.wav   (the buzz in demo/buzz.wav, through Flyvane)"
echo "  $(pwd)/demo/flyvane-demo.png   (its left and right levels over time)"
