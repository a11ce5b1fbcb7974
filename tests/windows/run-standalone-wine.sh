#!/usr/bin/env bash
# Starts the Windows standalone application under Wine on the session's virtual display (no sound
# card), waits for its window, takes a screenshot, checks that the editor shows the scene, asks the
# window to close as Windows does (WM_CLOSE) and checks that the application quit cleanly and
# saved its settings file in the user's application-data folder.
#
#   run-standalone-wine.sh SESSION_SCRIPT SESSION Vorn.exe SCREENSHOT_FOLDER
set -euo pipefail
session_script="$1" session="$2" app="$3" shots="$4"
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../common/window-geometry.sh"
mkdir -p "$shots"
screenshot="$shots/windows-standalone.png"

for tool in xdotool xwininfo import convert; do
    command -v "$tool" > /dev/null || { echo "FAIL $tool is missing (scripts/packages.txt)"; exit 1; }
done

DISPLAY=":$(tr -d '[:space:]' < "$session/display")"
export DISPLAY
export WINEPREFIX="$session/prefix"
roaming="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -name AppData 2> /dev/null | head -n 1)/Roaming"
[ -d "$roaming" ] || { echo "FAIL no application-data folder in the Wine prefix"; exit 1; }
find "$roaming" -name Vorn.settings -delete

log="$session/standalone.log"
"$session_script" run "$session" "$app" > "$log" 2>&1 &
app_pid=$!

cleanup() {
    if kill -0 "$app_pid" 2> /dev/null; then
        "$session_script" run "$session" taskkill /f /im Vorn.exe > /dev/null 2>&1 || true
        kill -KILL "$app_pid" 2> /dev/null || true
    fi
}
trap cleanup EXIT

fail() {
    echo "FAIL $*"
    echo "--- application output:"
    cat "$log"
    exit 1
}

window=""
for _ in $(seq 300); do
    kill -0 "$app_pid" 2> /dev/null || fail "the application exited early"
    window="$(xdotool search --onlyvisible --name '^Vorn$' 2> /dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled Vorn appeared within 30 s"
echo "ok   window $window \"Vorn\" is shown"

# Give the first frames time to paint, then photograph the screen.
sleep 2
import -window root "$screenshot" || fail "cannot take a screenshot"
echo "ok   screenshot in $screenshot"

window_geometry "$window" || fail "cannot read the window's geometry"
echo "     window at ${x},${y}, ${width}x${height}"

# The editor fills the bottom of the window inside a frame of equal width on three sides.
border=$(( (width - 560) / 2 ))
[ "$border" -ge 0 ] && [ "$border" -le 12 ] && [ "$height" -ge 420 ] || fail "unexpected window size ${width}x${height}"
ex=$((x + border)) ey=$((y + height - border - 420))

pixel() { # design point -> "r g b"
    convert "$screenshot" -crop "1x1+$((ex + $1))+$((ey + $2))" +repage \
        -format '%[fx:int(r*255)] %[fx:int(g*255)] %[fx:int(b*255)]' info:
}
near() { # "r g b" "r g b" tolerance
    awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { split (a, p); split (b, q);
        for (i = 1; i <= 3; ++i) { d = p[i] - q[i]; if (d < -t || d > t) exit 1 } }'
}

# The scene, not the plain face: the stick's head and the ring's canvas.
head="$(pixel 370 100)" canvas="$(pixel 300 190)"
near "$head" "227 192 138" 24 && near "$canvas" "246 237 221" 24 \
    || fail "the editor does not show the scene (stick head $head, canvas $canvas)"
echo "ok   the scene is shown (stick head $head, canvas $canvas)"

# Close the window as the title bar's close button does.
"$session_script" run "$session" taskkill /im Vorn.exe > /dev/null 2>&1 || fail "taskkill could not ask the window to close"
for _ in $(seq 150); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2> /dev/null && fail "the application was still running 15 s after its window was asked to close"
status=0
wait "$app_pid" || status=$?
[ "$status" = 0 ] || fail "the application exited with code $status"
echo "ok   the application quit cleanly"

settings="$(find "$roaming" -name Vorn.settings | head -n 1)"
[ -s "$settings" ] || fail "no settings file Vorn.settings in $roaming"
echo "ok   settings saved in ${settings#"$WINEPREFIX/"}"
