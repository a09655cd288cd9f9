# What the end-to-end scripts share: a Standalone started in a home of its own, the editor found on
# the screen, pictures of its areas compared over time, clicks at its points, and the state the
# Standalone saves when its window is closed. Sourced, after `set -euo pipefail`, with the
# arguments <Standalone binary> <print-state tool> <output directory>.
# Needs an X display with a window manager (scripts/with-display.sh).

app=$1
print_state=$2
out=$3

[[ -n "${DISPLAY:-}" ]] || { echo "no X display: run through scripts/with-display.sh" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
# A home of its own: no presets, no remembered zoom, settings that start empty, and files the test
# can read afterwards.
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

# Every wait polls until what it waits for shows, for up to this many seconds: a slow machine or a
# sanitizer build only makes it take longer.
wait_limit=${FLYVANE_E2E_WAIT_SECONDS:-30}

# The editor's zoom in percent; positions are given in the pixels of the 800 x 500 layout and
# scaled by it.
zoom=100

# Starts the Standalone and sets `window` to its window, which gets the keyboard focus.
start_standalone()
{
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
        "$app" >"$out/standalone.log" 2>&1 &
    pid=$!

    window=$(timeout "$wait_limit" xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | tail -1) ||
        fail "no Standalone window appeared"
    # Typing goes to the window with the keyboard focus; a window manager that will not hand it over
    # shows up as a field that never takes the typed value.
    timeout 5 xdotool windowactivate --sync "$window" 2>/dev/null || true
}

# Sets X, Y, WIDTH and HEIGHT of the window and the editor's origin on the screen. The editor sits
# at the bottom of the window, inside its one-pixel border; above it are the window's title bar and
# the wrapper's notice about the muted input.
locate_editor()
{
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    local editor_width=$((800 * zoom / 100)) editor_height=$((500 * zoom / 100))
    local border=$(((WIDTH - editor_width) / 2))
    editor_x=$((X + border))
    editor_y=$((Y + HEIGHT - border - editor_height))
    window_geometry="${WIDTH}x${HEIGHT}+$X+$Y"
}

# A point of the layout on the screen.
screen_x() { echo $((editor_x + $1 * zoom / 100)); }
screen_y() { echo $((editor_y + $1 * zoom / 100)); }

# Saves the layout's area (x, y, w, h) as <name>.png and prints a hash of its pixels.
grab()
{
    local name=$1 x=$2 y=$3 w=$4 h=$5
    import -window root -crop "$((w * zoom / 100))x$((h * zoom / 100))+$(screen_x "$x")+$(screen_y "$y")" +repage \
        "$out/$name.png"
    identify -format '%#' "$out/$name.png"
}

# Grabs an area until its pixels are the same as, or differ from, a hash taken before, and prints
# the hash it ended with.
await()
{
    local relation=$1 reference=$2 name=$3 x=$4 y=$5 w=$6 h=$7
    local hash
    local deadline=$((SECONDS + wait_limit))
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

# Waits until the window keeps its place and a labelled area (x, y, w, h) shows the same drawn text
# three times running; sets `hash` to that area's hash.
await_settled()
{
    local name=$1 previous="" steady=0 colours
    local deadline=$((SECONDS + wait_limit))
    shift
    while ((SECONDS < deadline)); do
        locate_editor
        hash=$(grab "$name" "$@")
        colours=$(identify -format '%k' "$out/$name.png")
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
}

click_at()
{
    xdotool mousemove "$(screen_x "$1")" "$(screen_y "$2")"
    sleep 0.1
    xdotool click 1
}

# Keeps a picture of the whole screen as the user left it, closes the window with its own close
# button, which saves the plug-in's state on the way out, and sets `state` to the saved values,
# a line "ID VALUE" each.
close_and_read_state()
{
    xdotool mousemove 0 0
    import -window root "$out/screen.png"
    echo "screen: $out/screen.png"

    locate_editor
    xdotool mousemove $((X + WIDTH - 16)) $((Y + 14)) click 1
    local deadline=$((SECONDS + wait_limit))
    while ((SECONDS < deadline)); do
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
}

# Runs a command until it succeeds; fails with the message $1 when it never does.
await_true()
{
    local message=$1 deadline=$((SECONDS + wait_limit))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || fail "$message"
        sleep 0.1
    done
}

# The value of parameter $1 in the "ID VALUE" lines $2.
value()
{
    awk -v id="$1" '$1 == id { print $2 }' <<<"$2"
}
