#!/usr/bin/env bash
# Drives the Standalone build with real X events, as a user would: drags the angle knob, types a
# value into the VOL label, clicks the sync switch, chooses Cue and presses Fly. What the window shows is judged from
# pictures of the screen, each compared with the same area at another moment; what the parameters
# hold is read back from the settings the Standalone writes when its window is closed.
# Usage: editor_e2e.sh <Standalone binary> <print-state tool> <output directory>
# Needs an X display with a window manager (scripts/with-display.sh).
set -euo pipefail

app=$1
print_state=$2
out=$3

[[ -n "${DISPLAY:-}" ]] || { echo "no X display: run through scripts/with-display.sh" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
# A home of its own, so the settings start empty and land where the test can read them.
home=$(mktemp -d)
pid=""
finished=0

cleanup()
{
    # A failed run keeps a picture of the screen as it was left.
    if [[ $finished != 1 ]]; then
        import -window root "$out/screen.png" 2>/dev/null || true
        echo "screen at failure: $out/screen.png" >&2
    fi
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

fail()
{
    echo "FAILED: $*" >&2
    exit 1
}

HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache "$app" >"$out/standalone.log" 2>&1 &
pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | tail -1) ||
    fail "no Standalone window appeared"
# Typing goes to the window with the keyboard focus; a window manager that will not hand it over
# shows up below as a field that never takes the typed value.
timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null || true

# Sets X, Y, WIDTH and HEIGHT of the window and the editor's origin on the screen. The editor sits
# at the bottom of the window, inside its one-pixel border; above it are the window's title bar and
# the wrapper's notice about the muted input.
locate_editor()
{
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    local border=$(((WIDTH - 800) / 2))
    editor_x=$((X + border))
    editor_y=$((Y + HEIGHT - border - 500))
    window_geometry="${WIDTH}x${HEIGHT}+$X+$Y"
}

# Saves the screen area at (x, y, w, h) in editor pixels as <name>.png and prints a hash of its
# pixels.
grab()
{
    local name=$1 x=$2 y=$3 w=$4 h=$5
    import -window root -crop "${w}x${h}+$((editor_x + x))+$((editor_y + y))" +repage "$out/$name.png"
    identify -format '%#' "$out/$name.png"
}

# Grabs an area until its pixels are the same as, or differ from, a hash taken before, for up to
# ten seconds, and prints the hash it ended with.
await()
{
    local relation=$1 reference=$2 name=$3 x=$4 y=$5 w=$6 h=$7
    local hash
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        hash=$(grab "$name" "$x" "$y" "$w" "$h")
        if [[ $relation == same && $hash == "$reference" ]] || [[ $relation == different && $hash != "$reference" ]]; then
            echo "$hash"
            return 0
        fi
        sleep 0.2
    done
    fail "$name: the area did not become $relation"
}

# Areas of the editor, in its own pixels.
angle_label=(56 275 100 20)
vol_label=(291 404 70 20)
speed_knob=(644 168 100 100)
angle_knob_centre=(105 218)
vol_label_centre=(326 414)
sync_switch_point=(683 312)
start_selector=(623 330 150 20)
cue_switch_point=(733 340)
fly_button=(669 362 58 22)
fly_button_centre=(698 373)

# Ready once the window keeps its place and the angle label shows the same drawn text three times
# running.
previous=""
steady=0
for _ in $(seq 50); do
    locate_editor
    hash=$(grab angle-rest "${angle_label[@]}")
    colours=$(identify -format '%k' "$out/angle-rest.png")
    if [[ "$window_geometry $hash" == "$previous" && $colours -gt 2 ]]; then
        steady=$((steady + 1))
        [[ $steady -ge 2 ]] && break
    else
        steady=0
    fi
    previous="$window_geometry $hash"
    sleep 0.2
done
[[ $steady -ge 2 ]] || fail "the editor never settled"
echo "window $window_geometry, editor at +$editor_x+$editor_y"

angle_rest=$hash
vol_rest=$(grab vol-rest "${vol_label[@]}")
knob_before=$(grab speed-knob-before "${speed_knob[@]}")
start_rest=$(grab start-rest "${start_selector[@]}")
fly_rest=$(grab fly-rest "${fly_button[@]}")

# 1. Drag the angle knob upwards: the label shows the value from the press on, follows it while
#    the button is held, and shows the name again on release.
ax=$((editor_x + angle_knob_centre[0]))
ay=$((editor_y + angle_knob_centre[1]))
xdotool mousemove "$ax" "$ay"
xdotool mousedown 1
pressed=$(await different "$angle_rest" angle-pressed "${angle_label[@]}")
for step in 1 2 3 4 5 6; do
    xdotool mousemove "$ax" $((ay - 10 * step))
done
await different "$pressed" angle-dragged "${angle_label[@]}" >/dev/null
xdotool mouseup 1
await same "$angle_rest" angle-released "${angle_label[@]}" >/dev/null
echo "angle label: value on press, a new value while dragged, ANGLE after release"

# 2. Click the VOL label, type 75, press Return: the field opens over the label and closes back to
#    the name.
xdotool mousemove $((editor_x + vol_label_centre[0])) $((editor_y + vol_label_centre[1])) click 1
await different "$vol_rest" vol-field "${vol_label[@]}" >/dev/null
xdotool type --delay 40 75
xdotool key Return
await same "$vol_rest" vol-committed "${vol_label[@]}" >/dev/null
echo "VOL label: the field opened, took 75 and Return, and VOL shows again"

# 3. Click the sync switch: the free speed knob takes the synced one's place.
xdotool mousemove $((editor_x + sync_switch_point[0])) $((editor_y + sync_switch_point[1])) click 1
await different "$knob_before" speed-knob-after "${speed_knob[@]}" >/dev/null
echo "sync switch: the other speed knob shows"

# 4. Click the Cue switch of Start, then hold the Fly button down and let it go: the switch row
#    shows the new choice, the button is lit while held and drawn as before once released.
xdotool mousemove $((editor_x + cue_switch_point[0])) $((editor_y + cue_switch_point[1])) click 1
await different "$start_rest" start-cue "${start_selector[@]}" >/dev/null
xdotool mousemove $((editor_x + fly_button_centre[0])) $((editor_y + fly_button_centre[1]))
sleep 0.3
fly_hover=$(grab fly-hover "${fly_button[@]}")
xdotool mousedown 1
await different "$fly_hover" fly-held "${fly_button[@]}" >/dev/null
xdotool mouseup 1
await same "$fly_hover" fly-released "${fly_button[@]}" >/dev/null
echo "start and fly: Cue chosen, Fly lit while held and back on release"

# The picture kept with the test output: the whole screen with the window as the user left it.
xdotool mousemove 0 0
import -window root "$out/screen.png"
echo "screen: $out/screen.png"

# Close the window with its own close button, which saves the plug-in's state on the way out.
locate_editor
xdotool mousemove $((X + WIDTH - 16)) $((Y + 14)) click 1
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the Standalone did not quit through its close button"
wait "$pid" || fail "the Standalone quit with an error"
pid=""

state=$("$print_state" "$home/.config/Flyvane.settings") || fail "no saved state to read"
echo "$state" >"$out/state.txt"
echo "saved state:"
echo "$state"

value()
{
    awk -v id="$1" '$1 == id { print $2 }' <<<"$state"
}

# The drag raised the angle; the typed value and the switch landed; nothing else moved.
awk -v v="$(value angle)" 'BEGIN { exit !(v > 45) }' || fail "angle is $(value angle), not above 45"
expected=(speedBpm 10 speedFree 1000 speedSync 0 vol 75 pitch 50 verb 50 input 0 mix 100 output 0 start 2 fly 0)
for ((i = 0; i < ${#expected[@]}; i += 2)); do
    id=${expected[i]}
    [[ "$(value "$id")" == "${expected[i + 1]}" ]] || fail "$id is $(value "$id"), expected ${expected[i + 1]}"
done

finished=1
echo "passed"
