#!/usr/bin/env bash
# Renders the project's buzz through three factory presets with a built flyvane-render: a jet
# passing once and a half in six seconds, ping-pong on eighth notes at 120 BPM, and one fly-by on a
# cue at 1.5 s. Writes the audio to demo/ and the level plots to docs/.
# Usage: scripts/preset_demo.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
tools="$build/tools"

for tool in flyvane-demo-sound flyvane-render; do
    if [[ ! -x "$tools/$tool" ]]; then
        echo "preset_demo.sh: $tools/$tool is missing; build it with: cmake --build $build --target $tool" >&2
        exit 1
    fi
done

mkdir -p demo docs
"$tools/flyvane-demo-sound" demo/buzz.wav

"$tools/flyvane-render" --force --preset "Jet Fly-By" --tail 2 \
    --plot docs/preset-jet-fly-by.png demo/buzz.wav demo/preset-jet-fly-by.wav
"$tools/flyvane-render" --force --preset "Ping-Pong 1/8" \
    --plot docs/preset-ping-pong.png demo/buzz.wav demo/preset-ping-pong.wav
"$tools/flyvane-render" --force --preset "Fly-By on Cue" --cue 1.5 --tail 2 \
    --plot docs/preset-fly-by-on-cue.png demo/buzz.wav demo/preset-fly-by-on-cue.wav

echo "Written: demo/preset-*.wav and docs/preset-*.png"
