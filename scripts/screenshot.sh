#!/usr/bin/env bash
# Takes a picture of the editor in the Standalone build's real window, for docs/editor.png.
# Usage: scripts/screenshot.sh [build-dir] [output.png] [step ...]
# Steps run before the picture, with real X events: "click:X,Y" clicks a point of the 800 x 500
# layout, "type:TEXT" types and presses Return. For docs/editor-binaural.png:
#   scripts/screenshot.sh build docs/editor-binaural.png click:125,340 click:142,414 type:35
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
out=${2:-docs/editor.png}
steps=("${@:3}")
app="$build/src/Flyvane_artefacts/Release/Standalone/Flyvane"

if [[ "${FLYVANE_IN_DISPLAY:-}" != 1 ]]; then
    exec scripts/with-display.sh "$0" "$build" "$out" "${steps[@]}"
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

# The editor sits at the bottom of the window, inside its border.
eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
editor_x=$((X + (WIDTH - 800) / 2))
editor_y=$((Y + HEIGHT - (WIDTH - 800) / 2 - 500))
for step in "${steps[@]}"; do
    case $step in
    click:*)
        IFS=, read -r px py <<<"${step#click:}"
        xdotool mousemove $((editor_x + px)) $((editor_y + py)) click 1
        ;;
    type:*)
        xdotool type --delay 40 "${step#type:}"
        xdotool key Return
        ;;
    *)
        echo "unknown step: $step" >&2
        exit 1
        ;;
    esac
    sleep 0.5
done
if ((${#steps[@]} > 0)); then
    # The pointer off the window, so that no hover or tooltip shows.
    xdotool mousemove 0 0
    sleep 1
fi
import -window "$window" /tmp/flyvane-window.png

# The Standalone wrapper puts its options bar above the editor; keep the editor's 800 x 500.
height=$(identify -format %h /tmp/flyvane-window.png)
convert /tmp/flyvane-window.png -gravity south -crop 800x500+0+0 +repage "$out"
echo "window $(identify -format %wx%h /tmp/flyvane-window.png) -> $out ($(identify -format %wx%h "$out"))"
