#!/usr/bin/env bash
# Takes a picture of the editor in the Standalone build's real window, for docs/editor.png.
# Usage: scripts/screenshot.sh [build-dir] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
out=${2:-docs/editor.png}
app="$build/src/Flyvane_artefacts/Release/Standalone/Flyvane"

if [[ "${FLYVANE_IN_DISPLAY:-}" != 1 ]]; then
    exec scripts/with-display.sh "$0" "$build" "$out"
fi

# Let the window manager settle before the first window maps.
sleep 2
# Settings of its own, so that the picture shows the window at 100 % whatever zoom the user chose.
settings=$(mktemp -d)
XDG_CONFIG_HOME=$settings/config XDG_DATA_HOME=$settings/data "$app" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$settings"' EXIT

window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1 || true)
    [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || { echo "no Flyvane window appeared" >&2; exit 1; }

# Give the ring a moment to move and every control its first paint.
sleep 2
import -window "$window" /tmp/flyvane-window.png

# The Standalone wrapper puts its options bar above the editor; keep the editor's 800 x 500.
height=$(identify -format %h /tmp/flyvane-window.png)
convert /tmp/flyvane-window.png -gravity south -crop 800x500+0+0 +repage "$out"
echo "window $(identify -format %wx%h /tmp/flyvane-window.png) -> $out ($(identify -format %wx%h "$out"))"
