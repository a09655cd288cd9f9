#!/usr/bin/env bash
# Drives the Standalone build's preset bar with real X events, as a user would: chooses a factory
# preset from the menu, saves the settings as a preset of the user's own by typing its name, sets
# the zoom to 150 % and clicks the sync switch where the zoomed window draws it. What the window
# shows is judged from pictures of the screen; what the parameters hold is read back from the
# settings the Standalone writes when its window is closed, the preset from its file, and the zoom
# from the editor's own settings file.
# Usage: presets_e2e.sh <Standalone binary> <print-state tool> <output directory>
set -euo pipefail
source "$(dirname "$0")/standalone_session.sh"

start_standalone
# To the top left corner, so that the window still fits on the screen when it grows to 150 %.
xdotool windowmove --sync "$window" 0 0 2>/dev/null || xdotool windowmove "$window" 0 0

# Clicks a menu button, then the row `row` (0 is the first) of column `column` of the menu that opens
# under it, inside the window. Menus hang from the bar's bottom edge (y 38) at the button's left
# edge; their rows are 22 pixels tall, their columns 188 wide, inside a border of 4, and separators
# are 8 tall.
choose_from_menu()
{
    local button_x=$1 button_y=$2 menu_x=$3 column=$4 row=$5 separators=$6
    local before open="" attempt deadline hash
    before=$(grab menu-closed "$menu_x" 38 188 60)

    # A click that lands while a slow build is still busy can be lost: click again, a few times.
    for attempt in 1 2 3; do
        click_at "$button_x" "$button_y"
        deadline=$((SECONDS + wait_limit / 3))

        while ((SECONDS < deadline)); do
            hash=$(grab menu-open "$menu_x" 38 188 60)
            [[ $hash != "$before" ]] && { open=$hash; break 2; }
            sleep 0.2
        done
    done

    [[ -n $open ]] || fail "menu-open: the area did not become different"
    # Menus ignore clicks that come too soon after they open: a pause, not a wait for anything.
    sleep 0.4
    click_at $((menu_x + 188 * column + 60)) $((38 + 4 + 22 * row + 8 * separators + 11))
    await different "$open" menu-chosen "$menu_x" 38 188 60 >/dev/null
}

# Areas of the layout.
name_box=(259 12 200 26)
name_point=(359 25)
name_menu_x=259
zoom_point=(534 25)
zoom_menu_x=497
angle_knob=(55 168 100 100)
vol_knob=(306 366 37 37)
speed_knob=(644 168 100 100)
sync_switch_point=(683 312)
first_factory_row=1 # after the "Factory" heading
jet=1               # "Jet Fly-By", the second factory preset

await_settled name-rest "${name_box[@]}"
name_default=$hash
angle_default=$(grab angle-default "${angle_knob[@]}")
vol_default=$(grab vol-default "${vol_knob[@]}")

# 1. Choose "Jet Fly-By" from the preset menu: its name shows, and the knobs move to its values.
choose_from_menu "${name_point[@]}" $name_menu_x 0 $((first_factory_row + jet)) 0
name_jet=$(await different "$name_default" name-jet "${name_box[@]}")
await different "$angle_default" angle-jet "${angle_knob[@]}" >/dev/null
await different "$vol_default" vol-jet "${vol_knob[@]}" >/dev/null
echo "factory preset: the name and the angle and vol knobs changed"

# 2. Save the settings as "Night Jet": in the menu's third column, "Save as…" follows the "Yours"
#    heading, its one row that says none is saved yet, and a separator.
choose_from_menu "${name_point[@]}" $name_menu_x 2 2 1
await different "$name_jet" name-field "${name_box[@]}" >/dev/null
xdotool type --delay 40 "Night Jet"
xdotool key Return
preset_file="$home/.local/share/Flyvane/Presets/Night Jet.flyvane"
await_true "no preset file $preset_file" test -f "$preset_file"
await different "$name_jet" name-night-jet "${name_box[@]}" >/dev/null
cp "$preset_file" "$out/"
saved_preset=$("$print_state" "$preset_file") || fail "the saved preset cannot be read back"
echo "user preset: typed the name, the file was written and the bar shows it"

# 3. Zoom to 150 %: the third row of the zoom menu. The window grows to 1200 x 750 of editor.
choose_from_menu "${zoom_point[@]}" $zoom_menu_x 0 2 0
zoom=150
window_grown() { locate_editor && [[ $WIDTH -ge 1200 ]]; }
await_true "the window never grew to 1200 wide" window_grown
locate_editor
[[ $WIDTH -ge 1200 && $WIDTH -le 1204 ]] || fail "the window is $WIDTH wide, not 1200 and its border"
echo "zoom: window $window_geometry, editor 1200 x 750 at +$editor_x+$editor_y"

# Once the zoomed window has settled, the sync switch answers where it is drawn: the other speed
# knob shows.
knob_before=""
knob_settled()
{
    local seen=$knob_before
    sleep 0.1
    locate_editor
    hash=$(grab speed-knob-before "${speed_knob[@]}")
    knob_before="$window_geometry $hash"
    [[ $knob_before == "$seen" ]]
}
await_true "the zoomed window never settled" knob_settled
knob_before=$hash
click_at "${sync_switch_point[@]}"
await different "$knob_before" speed-knob-after "${speed_knob[@]}" >/dev/null
echo "sync switch at 150 %: the other speed knob shows"

close_and_read_state
echo "$saved_preset" >"$out/preset.txt"

# The preset file holds Jet Fly-By's values; the state holds them too, with sync switched on by the
# click, under the name of the preset they came from.
expected=(angle 60 speedBpm 10 speedFree 4500 speedSync 0 vol 5 pitch 85 verb 40 input 0 mix 100 output 2 start 0 fly 0)
for ((i = 0; i < ${#expected[@]}; i += 2)); do
    id=${expected[i]}
    want=${expected[i + 1]}
    [[ "$(value "$id" "$saved_preset")" == "$want" ]] || fail "the preset holds $id $(value "$id" "$saved_preset"), not $want"
    [[ $id == speedSync ]] && want=1
    [[ "$(value "$id" "$state")" == "$want" ]] || fail "the state holds $id $(value "$id" "$state"), not $want"
done
grep -q '^preset Night Jet$' <<<"$state" || fail "the state does not name the preset Night Jet"
grep -q 'preset="Night Jet" version="1"' "$preset_file" || fail "the preset file does not carry its name and version"

zoom_file="$home/.config/Flyvane/Editor.settings"
grep -q 'zoom="150"' "$zoom_file" 2>/dev/null || fail "the zoom of 150 % was not remembered in $zoom_file"

finished=1
echo "passed"
