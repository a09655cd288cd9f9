#!/usr/bin/env bash
# Renders the demo through a built flyvane-render: a buzz synthesised by the project itself
# flies past the listener, pass after pass. Writes demo/flyvane-demo.wav and its level plot.
# With "presets", renders the preset demo instead: the buzz through three factory presets, a jet
# passing once and a half in six seconds, ping-pong on eighth notes at 120 BPM, and one fly-by on a
# cue at 1.5 s, with the audio in demo/ and the level plots in docs/.
# With "space", renders a binaural pass for headphones with a plot of its interaural time
# difference, and an overhead jet in 7.1.4 and third-order Ambisonics with their level plots.
# Usage: scripts/demo.sh [BUILD_DIR] [presets|space]   (default: build)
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

if [[ ${2:-} == presets ]]; then
    mkdir -p docs
    "$tools/flyvane-render" --force --preset "Jet Fly-By" --tail 2 \
        --plot docs/preset-jet-fly-by.png demo/buzz.wav demo/preset-jet-fly-by.wav
    "$tools/flyvane-render" --force --preset "Ping-Pong 1/8" \
        --plot docs/preset-ping-pong.png demo/buzz.wav demo/preset-ping-pong.wav
    "$tools/flyvane-render" --force --preset "Fly-By on Cue" --cue 1.5 --tail 2 \
        --plot docs/preset-fly-by-on-cue.png demo/buzz.wav demo/preset-fly-by-on-cue.wav
    echo "Written: demo/preset-*.wav and docs/preset-*.png"
    exit 0
fi

if [[ ${2:-} == space ]]; then
    mkdir -p docs
    # Headphones: a close binaural pass, and its interaural time difference over the pass.
    "$tools/flyvane-render" --force --set space=binaural --set distance=15 --set speedSync=0 \
        --set speedFree=3000 --set angle=0 --set vol=60 --set verb=20 \
        demo/buzz.wav demo/space-binaural.wav
    python3 scripts/itd_plot.py demo/space-binaural.wav docs/space-binaural-itd.png 3.0
    # A jet over the audience from the screen to the back wall, in 7.1.4 and third-order Ambisonics.
    for layout in 7.1.4 ambix3; do
        "$tools/flyvane-render" --force --layout "$layout" --preset "Overhead Jet" --set angle=90 \
            --plot "docs/space-$layout.png" demo/buzz.wav "demo/space-$layout.wav"
    done
    echo "Written: demo/space-*.wav and docs/space-*.png"
    exit 0
fi

# Free-running passes of 1.5 s, from left to right, falling to a low depth at the ends.
"$tools/flyvane-render" --force \
    --set speedSync=0 --set speedFree=1500 --set angle=45 --set vol=15 \
    --plot demo/flyvane-demo.png \
    demo/buzz.wav demo/flyvane-demo.wav

echo "Demo written:"
echo "  $(pwd)/demo/flyvane-demo.wav   (the buzz in demo/buzz.wav, through Flyvane)"
echo "  $(pwd)/demo/flyvane-demo.png   (its left and right levels over time)"
