#!/usr/bin/env bash
# Starts the standalone application in a virtual X display with a window manager and
# no sound card, waits for its window, takes a screenshot, closes the window the way
# a user does (the window manager sends WM_DELETE_WINDOW) and checks that the
# application saved its settings and exited cleanly.
#
#   run-standalone.sh APPLICATION SCREENSHOT.png
set -euo pipefail

if [ "$#" -ne 2 ]; then
    echo "usage: $0 APPLICATION SCREENSHOT.png" >&2
    exit 2
fi

app="$(realpath "$1")"
screenshot="$(realpath -m "$2")"

for tool in xvfb-run evilwm xdotool xprop xwininfo import convert; do
    if ! command -v "$tool" > /dev/null; then
        echo "FAIL $tool is missing: install the packages in scripts/packages.txt (scripts/install-deps.sh)"
        exit 1
    fi
done

# Re-run inside a fresh virtual display of our own.
if [ -z "${VORN_INSIDE_XVFB:-}" ]; then
    VORN_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work="$(mktemp -d)"
wm_pid="" app_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2> /dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL $*"
    if [ -s "$work/app.log" ]; then
        echo "--- application output:"
        cat "$work/app.log"
    fi
    exit 1
}

# Polls a command every 0.1 s for up to the given number of seconds.
wait_for() {
    local seconds="$1"
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Without a window manager a JUCE window dies on its first X error. evilwm needs a
# font; "fixed" is built into the X server.
evilwm -fn fixed > "$work/wm.log" 2>&1 &
wm_pid=$!
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"' \
    || fail "the window manager did not start: $(cat "$work/wm.log")"

# A home of its own, so that the application's settings file starts fresh and stays here.
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$app" > "$work/app.log" 2>&1 &
app_pid=$!

app_window() {
    kill -0 "$app_pid" 2> /dev/null || return 1
    xdotool search --onlyvisible --pid "$app_pid" 2> /dev/null | head -n 1
}

window=""
for _ in $(seq 200); do
    kill -0 "$app_pid" 2> /dev/null || { wait "$app_pid" && rc=0 || rc=$?; app_pid=""; fail "the application exited early with code $rc"; }
    window="$(app_window || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window appeared within 20 s"

title="$(xprop -id "$window" WM_NAME | sed -n 's/^WM_NAME([A-Z0-9_]*) = "\(.*\)"$/\1/p')"
[ "$title" = "Vorn" ] || fail "the window is titled \"$title\", expected \"Vorn\""
echo "ok   window $window \"$title\" is shown"

# Give the first frames time to paint, then photograph the screen.
sleep 1
mkdir -p "$(dirname "$screenshot")"
import -window root "$screenshot" || fail "cannot take a screenshot"
echo "ok   screenshot in $screenshot"

# The window's area must hold a drawn editor, not a blank rectangle.
geometry="$(xwininfo -id "$window")"
x="$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<< "$geometry")"
y="$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<< "$geometry")"
width="$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<< "$geometry")"
height="$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<< "$geometry")"
[ "$width" -ge 100 ] && [ "$height" -ge 100 ] || fail "the window is only ${width}x${height}"
spread="$(convert "$screenshot" -crop "${width}x${height}+${x}+${y}" +repage -colorspace Gray \
            -format '%[fx:standard_deviation]' info:)"
awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "the window looks blank (grey-level spread $spread)"
echo "ok   the ${width}x${height} window is drawn (grey-level spread $spread)"

# Close it as a user does: evilwm's close key sends WM_DELETE_WINDOW to the window
# under the pointer.
xdotool mousemove --window "$window" 20 20
xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
xdotool key ctrl+alt+Escape

if ! wait_for 15 sh -c "! kill -0 $app_pid 2> /dev/null"; then
    fail "the application was still running 15 s after its window was closed"
fi

rc=0
wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" -eq 0 ] || fail "the application exited with code $rc"
echo "ok   the application quit with exit code 0"

# On a clean close the standalone wrapper saves the plug-in's state with its settings.
settings="$work/home/.config/Vorn.settings"
grep -q '<VALUE name="filterState" val="[^"]' "$settings" 2> /dev/null \
    || fail "no plug-in state was saved in $settings"
echo "ok   the settings file holds the plug-in state"
