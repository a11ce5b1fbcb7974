#!/usr/bin/env bash
# Starts the standalone application in a virtual X display with a window manager and
# no sound card, waits for its window, takes a screenshot, checks that the editor shows
# the scene, drags the bell up, resizes the window to twice the design size, closes the
# window the way a user does (the window manager sends WM_DELETE_WINDOW), or ends it with
# a signal as a session manager, a closed terminal or Ctrl+C does, and checks that the
# application exited cleanly and saved its state with the dragged value.
#
# With a settings folder the application cannot write to, it must say so on standard error
# and exit with status 1, leaving the old settings as they were; a read-only settings file in
# a writable folder is no obstacle (JUCE writes a new file and renames it over the old one).
# File permissions do not bind root: as root the application runs in a user namespace of its
# own (unshare -U), where they do; where that is not allowed the test is skipped (status 77).
#
#   run-standalone.sh APPLICATION SCREENSHOT.png [close | TERM | HUP | INT]
#                     [writable | read-only-folder | read-only-file]
# (further screenshots go next to the first: -dragged.png and -resized.png)
set -euo pipefail

if [ "$#" -lt 2 ] || [ "$#" -gt 4 ]; then
    echo "usage: $0 APPLICATION SCREENSHOT.png [close | TERM | HUP | INT] [writable | read-only-folder | read-only-file]" >&2
    exit 2
fi

app="$(realpath "$1")"
screenshot="$(realpath -m "$2")"
quit_by="${3:-close}"
settings_access="${4:-writable}"

case "$settings_access" in
    writable | read-only-folder | read-only-file) ;;
    *) echo "unknown settings access: $settings_access" >&2; exit 2 ;;
esac

# Runs the application as a user that file permissions bind.
as_user=()
if [ "$settings_access" != writable ] && [ "$(id -u)" -eq 0 ]; then
    if ! unshare -U true 2> /dev/null; then
        echo "SKIP running as root, and unshare -U is not allowed here: file permissions cannot be made to bind"
        exit 77
    fi
    as_user=(unshare -U)
fi

source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/xvfb-session.sh"
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../common/window-geometry.sh"
require_tools xvfb-run evilwm xdotool xprop xwininfo import convert compare
run_inside_xvfb "$@"

work="$(mktemp -d)"
wm_pid="" app_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2> /dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2> /dev/null || true
    chmod -R u+w "$work" 2> /dev/null || true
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

start_window_manager "$work/wm.log" || fail "the window manager did not start: $(cat "$work/wm.log")"

# A home of its own, so that the application's settings file starts fresh and stays here.
mkdir -p "$work/home"
settings="$work/home/.config/Vorn.settings"

# Old settings that the application cannot, or can, overwrite.
if [ "$settings_access" != writable ]; then
    mkdir -p "$work/home/.config"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="1"/>\n</PROPERTIES>\n' \
        > "$settings"
    cp "$settings" "$work/old.settings"
    chmod a-w "$settings"
    [ "$settings_access" = read-only-folder ] && chmod a-w "$work/home/.config"
fi

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "${as_user[@]}" "$app" > "$work/app.log" 2>&1 &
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
window_geometry "$window" || fail "cannot read the window's geometry"
[ "$width" -ge 100 ] && [ "$height" -ge 100 ] || fail "the window is only ${width}x${height}"
spread="$(convert "$screenshot" -crop "${width}x${height}+${x}+${y}" +repage -colorspace Gray \
            -format '%[fx:standard_deviation]' info:)"
awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || fail "the window looks blank (grey-level spread $spread)"
echo "ok   the ${width}x${height} window is drawn (grey-level spread $spread)"

# The editor fills the bottom of the window above a border of b pixels on each side;
# above it are the title bar and the standalone's notice that input is muted.
border=$(( (width - 560) / 2 ))
top=$(( height - 2 * border - 420 ))
[ "$border" -ge 0 ] && [ "$border" -le 10 ] && [ "$top" -ge 0 ] || fail "unexpected window layout ${width}x${height}"

# The colour at a design point of an editor whose design area starts at (ex, ey) in the
# window, at scale s, in a screenshot: "r g b".
design_pixel() {
    local shot="$1" ex="$2" ey="$3" s="$4" dx="$5" dy="$6"
    convert "$shot" -crop "1x1+$((x + ex + dx * s))+$((y + ey + dy * s))" +repage \
        -format '%[fx:int(r*255)] %[fx:int(g*255)] %[fx:int(b*255)]' info:
}

near() { # "r g b" "r g b" tolerance
    awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { split (a, p); split (b, q);
        for (i = 1; i <= 3; ++i) { d = p[i] - q[i]; if (d < -t || d > t) exit 1 } }'
}

# The scene, not the plain face: the stick's head and the ring's canvas where the
# plain face would have dark background and its knob.
expect_scene() {
    local shot="$1" ex="$2" ey="$3" s="$4" head canvas
    head="$(design_pixel "$shot" "$ex" "$ey" "$s" 370 100)"
    canvas="$(design_pixel "$shot" "$ex" "$ey" "$s" 300 190)"
    near "$head" "227 192 138" 24 && near "$canvas" "246 237 221" 24 \
        || fail "the editor does not show the scene in $shot (stick head $head, canvas $canvas)"
}

editor_x=$border
editor_y=$((height - border - 420))
expect_scene "$screenshot" "$editor_x" "$editor_y" 1
echo "ok   the editor shows the scene"

# Drag the bell (the dial over it) up by 60 pixels.
bell_x=$((editor_x + 190))
bell_y=$((editor_y + 341))
xdotool mousemove --window "$window" "$bell_x" "$bell_y"
sleep 0.3
xdotool mousedown 1
for _ in 1 2 3 4 5 6; do
    xdotool mousemove_relative --sync -- 0 -10
    sleep 0.05
done
xdotool mouseup 1
xdotool mousemove --window "$window" 20 20
sleep 0.5

dragged="${screenshot%.png}-dragged.png"
import -window root "$dragged" || fail "cannot take a screenshot"
bell_crop="69x69+$((x + editor_x + 156))+$((y + editor_y + 307))"
convert "$screenshot" -crop "$bell_crop" +repage "$work/bell-before.png"
convert "$dragged" -crop "$bell_crop" +repage "$work/bell-after.png"
turned="$(compare -metric AE -fuzz 10% "$work/bell-before.png" "$work/bell-after.png" null: 2>&1 || true)"
[ "${turned%%.*}" -gt 300 ] 2> /dev/null || fail "the bell did not turn when dragged ($turned pixels changed)"
echo "ok   dragging the bell turns it ($turned pixels changed; $dragged)"

# Resize the window so that the editor gets twice the design size (moved into the
# corner first, so that all of it stays on the screen).
xdotool windowmove --sync "$window" 0 0 || true
xdotool windowsize --sync "$window" $((1120 + 2 * border)) $((840 + top + 2 * border)) || true
sleep 1
window_geometry "$window" || fail "cannot read the window's geometry"
new_width="$width"
new_height="$height"
[ "$new_width" -eq $((1120 + 2 * border)) ] && [ "$new_height" -eq $((840 + top + 2 * border)) ] \
    || fail "the window did not take the new size (${new_width}x${new_height})"
resized="${screenshot%.png}-resized.png"
import -window root "$resized" || fail "cannot take a screenshot"
expect_scene "$resized" "$border" $((new_height - border - 840)) 2
echo "ok   resized to ${new_width}x${new_height}, the scene fills it at twice the size ($resized)"

if [ "$quit_by" = close ]; then
    # Close it as a user does: evilwm's close key sends WM_DELETE_WINDOW to the window
    # under the pointer.
    xdotool mousemove --window "$window" 20 20
    xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
    xdotool key ctrl+alt+Escape
else
    kill -s "$quit_by" "$app_pid"
fi

if ! wait_for 15 sh -c "! kill -0 $app_pid 2> /dev/null"; then
    fail "the application was still running 15 s after it was ended ($quit_by)"
fi

rc=0
wait "$app_pid" || rc=$?
app_pid=""

unsaved_report="could not save the settings to $settings"

if [ "$settings_access" = read-only-folder ]; then
    [ "$rc" -eq 1 ] || fail "with settings it could not save the application exited with code $rc ($quit_by), not 1"
    grep -qF "$unsaved_report" "$work/app.log" || fail "the application did not say that it could not save its settings"
    cmp -s "$settings" "$work/old.settings" || fail "the settings in a read-only folder changed"
    echo "ok   the application said it could not save its settings and exited with code 1 ($quit_by)"
    exit 0
fi

[ "$rc" -eq 0 ] || fail "the application exited with code $rc ($quit_by)"
! grep -qF "$unsaved_report" "$work/app.log" || fail "the application said it could not save settings it saved"
echo "ok   the application quit with exit code 0 ($quit_by)"

# On a clean close the standalone wrapper saves the plug-in's state with its settings.
grep -q '<VALUE name="filterState" val="[^"]' "$settings" 2> /dev/null \
    || fail "no plug-in state was saved in $settings"
echo "ok   the settings file holds the plug-in state"

# The state is JUCE's "size.chars" text of the binary state: 6 bits per character, least
# significant first; after 8 bytes of header comes the XML of the parameter tree.
state_xml="$(sed -n 's/.*<VALUE name="filterState" val="\([^"]*\)".*/\1/p' "$settings" | awk '
    BEGIN { table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+" }
    {
        chars = substr ($0, index ($0, ".") + 1)
        acc = 0; bits = 0; n = 0
        for (i = 1; i <= length (chars); ++i) {
            acc += (index (table, substr (chars, i, 1)) - 1) * 2 ^ bits
            bits += 6
            while (bits >= 8) {
                byte = acc % 256; acc = int (acc / 256); bits -= 8
                if (++n > 8 && byte >= 32 && byte < 127) printf "%c", byte
            }
        }
    }')"
vorn="$(sed -n 's/.*id="vorn" value="\([0-9.]*\)".*/\1/p' <<< "$state_xml")"
[ -n "$vorn" ] || fail "no value of \"vorn\" in the saved state: $state_xml"
awk -v v="$vorn" 'BEGIN { exit !(v > 40 && v < 80) }' || fail "the drag left \"vorn\" at $vorn"
echo "ok   the drag on the bell set \"vorn\" from 30 to $vorn"
