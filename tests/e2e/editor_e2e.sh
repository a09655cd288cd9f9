#!/usr/bin/env bash
# Drives the Standalone build with real X events, as a user would: drags the angle knob, types a
# value into the VOL label, clicks the sync switch, chooses Cue and presses Fly. What the window shows is judged from
# pictures of the screen, each compared with the same area at another moment; what the parameters
# hold is read back from the settings the Standalone writes when its window is closed.
# Usage: editor_e2e.sh <Standalone binary> <print-state tool> <output directory>
set -euo pipefail
source "$(dirname "$0")/standalone_session.sh"

start_standalone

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

await_settled angle-rest "${angle_label[@]}"
angle_rest=$hash
vol_rest=$(grab vol-rest "${vol_label[@]}")
knob_before=$(grab speed-knob-before "${speed_knob[@]}")
start_rest=$(grab start-rest "${start_selector[@]}")
fly_rest=$(grab fly-rest "${fly_button[@]}")

# 1. Drag the angle knob upwards: the label shows the value from the press on, follows it while
#    the button is held, and shows the name again on release.
ax=$(screen_x "${angle_knob_centre[0]}")
ay=$(screen_y "${angle_knob_centre[1]}")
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
click_at "${vol_label_centre[@]}"
await different "$vol_rest" vol-field "${vol_label[@]}" >/dev/null
xdotool type --delay 40 75
xdotool key Return
await same "$vol_rest" vol-committed "${vol_label[@]}" >/dev/null
echo "VOL label: the field opened, took 75 and Return, and VOL shows again"

# 3. Click the sync switch: the free speed knob takes the synced one's place.
click_at "${sync_switch_point[@]}"
await different "$knob_before" speed-knob-after "${speed_knob[@]}" >/dev/null
echo "sync switch: the other speed knob shows"

# 4. Click the Cue switch of Start, then hold the Fly button down and let it go: the switch row
#    shows the new choice, the button is lit while held and drawn as before once released.
click_at "${cue_switch_point[@]}"
await different "$start_rest" start-cue "${start_selector[@]}" >/dev/null
xdotool mousemove "$(screen_x "${fly_button_centre[0]}")" "$(screen_y "${fly_button_centre[1]}")"
# The button lights up under the pointer; released, it must look like that again.
fly_hover=$(await different "$fly_rest" fly-hover "${fly_button[@]}")
xdotool mousedown 1
await different "$fly_hover" fly-held "${fly_button[@]}" >/dev/null
xdotool mouseup 1
await same "$fly_hover" fly-released "${fly_button[@]}" >/dev/null
echo "start and fly: Cue chosen, Fly lit while held and back on release"

close_and_read_state

# The drag raised the angle; the typed value and the switch landed; nothing else moved.
awk -v v="$(value angle "$state")" 'BEGIN { exit !(v > 45) }' || fail "angle is $(value angle "$state"), not above 45"
expected=(speedBpm 10 speedFree 1000 speedSync 0 vol 75 pitch 50 verb 50 input 0 mix 100 output 0 start 2 fly 0)
for ((i = 0; i < ${#expected[@]}; i += 2)); do
    id=${expected[i]}
    [[ "$(value "$id" "$state")" == "${expected[i + 1]}" ]] || fail "$id is $(value "$id" "$state"), expected ${expected[i + 1]}"
done

finished=1
echo "passed"
