#!/usr/bin/env bash
# Runs a command on a virtual X display with a window manager, as a desktop would have.
# JUCE windows need the atoms a window manager creates.
set -euo pipefail

if [[ "${FLYVANE_IN_DISPLAY:-}" != 1 ]]; then
    export FLYVANE_IN_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
    sleep 0.1
done

# The atoms JUCE reads appear a moment after the check window does.
sleep 1

"$@"
