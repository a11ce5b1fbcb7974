#!/usr/bin/env bash
# Starts the Windows standalone application under Wine on the session's virtual display (no sound
# card), waits for its window and checks, from screenshots of the display alone (nothing asks a
# window to repaint), that what a user does shows on screen: the editor shows the scene; a drag on
# the bell turns it; the Options menu opens and the item under the pointer lights up; the About
# panel opens from the logo and closes; dragging the editor's corner to 1120 x 840 shows the scene
# at that size in the whole window. Then it closes the window with its close button and checks that
# the application quit cleanly and saved its settings file in the user's application-data folder.
#
#   run-standalone-wine.sh SESSION_SCRIPT SESSION Vorn.exe SCREENSHOT_FOLDER
set -euo pipefail
session_script="$1" session="$2" app="$3" shots="$4"
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../common/window-geometry.sh"
mkdir -p "$shots"
shot() { echo "$shots/windows-standalone$1.png"; }

for tool in xdotool xwininfo import convert compare; do
    command -v "$tool" > /dev/null || { echo "FAIL $tool is missing (scripts/packages.txt)"; exit 1; }
done

DISPLAY=":$(tr -d '[:space:]' < "$session/display")"
export DISPLAY
export WINEPREFIX="$session/prefix"
roaming="$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -name AppData 2> /dev/null | head -n 1)/Roaming"
[ -d "$roaming" ] || { echo "FAIL no application-data folder in the Wine prefix"; exit 1; }
find "$roaming" -name Vorn.settings -delete

work="$(mktemp -d)"
log="$session/standalone.log"
"$session_script" run "$session" "$app" > "$log" 2>&1 &
app_pid=$!

cleanup() {
    if kill -0 "$app_pid" 2> /dev/null; then
        "$session_script" run "$session" taskkill /f /im Vorn.exe > /dev/null 2>&1 || true
        kill -KILL "$app_pid" 2> /dev/null || true
    fi
    rm -rf "$work"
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

window_geometry "$window" || fail "cannot read the window's geometry"
echo "     window at ${x},${y}, ${width}x${height}"

# The editor fills the bottom of the window inside a frame of equal width on three sides; above it
# is the title bar (JUCE's own, at least this high, with the Options button at its left).
border=$(( (width - 560) / 2 ))
[ "$border" -ge 0 ] && [ "$border" -le 12 ] && [ "$height" -ge 420 ] || fail "unexpected window size ${width}x${height}"
title_middle=12

# The editor's top left on the screen, at design scale s (1 or 2), for the window as last measured.
editor_origin() { ex=$((x + border)); ey=$((y + height - border - 420 * $1)); }

pixel() { # screenshot design-x design-y scale -> "r g b"
    convert "$1[1x1+$((ex + $2 * $4))+$((ey + $3 * $4))]" -format '%[fx:int(r*255)] %[fx:int(g*255)] %[fx:int(b*255)]' info:
}
near() { # "r g b" "r g b" tolerance
    awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { split (a, p); split (b, q);
        for (i = 1; i <= 3; ++i) { d = p[i] - q[i]; if (d < -t || d > t) exit 1 } }'
}
# Pixels that differ by more than the fuzz (10 %) between two pictures of the same size (or between
# the same area of two screenshots, "shot.png[WxH+X+Y]").
changed() { { compare -metric AE -fuzz "${3:-10}%" "$1" "$2" null: 2>&1 || true; } | awk '{ printf "%d\n", $1 + 0 }'; }
# The spread of grey levels in an area of a screenshot: 0 for a blank area.
spread() { convert "$1[$2]" -colorspace Gray -format '%[fx:standard_deviation]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# Photographs the screen into the named screenshot until the check (a command) passes, for up to
# the given seconds: the windows get time to show a change, and no more than they need.
photograph_until() { # seconds name check...
    local seconds="$1" name="$2"
    shift 2
    local end=$((SECONDS + seconds))
    while :; do
        import -window root "$(shot "$name")" || fail "cannot take a screenshot"
        "$@" && return 0
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
}

# The scene, not the plain face: the stick's head and the ring's canvas.
shows_scene() { # screenshot scale
    head="$(pixel "$1" 370 100 "$2")" canvas="$(pixel "$1" 300 190 "$2")"
    near "$head" "227 192 138" 24 && near "$canvas" "246 237 221" 24
}

drag() { # from-x from-y to-x to-y, in screen pixels, in steps as a hand moves
    xdotool mousemove "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    for step in 1 2 3 4 5 6; do
        xdotool mousemove $(($1 + ($3 - $1) * step / 6)) $(($2 + ($4 - $2) * step / 6))
        sleep 0.03
    done
    sleep 0.1
    xdotool mouseup 1
}
click() { xdotool mousemove "$1" "$2"; sleep 0.1; xdotool click 1; }

editor_origin 1
photograph_until 10 "" shows_scene "$(shot "")" 1 \
    || fail "the editor does not show the scene (stick head $head, canvas $canvas)"
echo "ok   the scene is shown (screenshot in $(shot ""))"

# Into the screen's top left corner by its title bar, so that it has room to grow.
drag $((x + width / 2)) $((y + title_middle)) $((width / 2 + 8)) $((title_middle + 8))
moved() { window_geometry "$window" && [ "$x" -le 40 ] && [ "$y" -le 40 ]; }
for _ in $(seq 50); do moved && break; sleep 0.1; done
moved || fail "dragging the title bar did not move the window (now at $x,$y)"
editor_origin 1
photograph_until 5 -moved shows_scene "$(shot -moved)" 1 \
    || fail "the moved window does not show the scene (stick head $head, canvas $canvas)"
echo "ok   moved by its title bar to ${x},${y}, the scene drawn there"

# Drag the bell (the dial over it) up by 60 pixels: the bell turns on screen.
bell_crop="69x69+$((ex + 156))+$((ey + 307))"
drag $((ex + 190)) $((ey + 341)) $((ex + 190)) $((ey + 281))
xdotool mousemove $((ex + 20)) $((ey + 20))
bell_turned() {
    turned="$(changed "$(shot -moved)[$bell_crop]" "$(shot -dragged)[$bell_crop]")"
    [ "$turned" -gt 300 ]
}
photograph_until 5 -dragged bell_turned || fail "the bell did not turn on screen when dragged ($turned pixels changed)"
sleep 0.3 # the turn eases in: the last picture of it
import -window root "$(shot -dragged)" || fail "cannot take a screenshot"
bell_turned || fail "the bell turned back"
echo "ok   dragging the bell turns it on screen ($turned of 4761 pixels of its area changed)"

# The Options menu: a window of its own, drawn. The button opens it as it is pressed; the hand
# stays down and moves down the menu.
top_windows() { xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | sort; }
top_windows > "$work/windows-before"
xdotool mousemove $((x + 38)) $((y + title_middle))
sleep 0.1
xdotool mousedown 1
# The largest window that appeared (JUCE's drop shadow comes as windows of its own), drawn.
menu_shows() {
    local line
    menu="" largest=0
    while read -r line; do
        set -- $(sed -n 's/^ *\(0x[0-9a-f]*\) .* \([0-9]*\)x\([0-9]*\)+\(-\?[0-9]*\)+\(-\?[0-9]*\) .*$/\1 \2 \3 \4 \5/p' <<< "$line")
        [ "$#" = 5 ] && ! grep -qx "$1" "$work/windows-before" && [ $(($2 * $3)) -gt "$largest" ] || continue
        menu="$1" largest=$(($2 * $3)) menu_width=$2 menu_height=$3 menu_x=$4 menu_y=$5
    done < <(xwininfo -root -children)
    [ -n "$menu" ] && xwininfo -id "$menu" 2> /dev/null | grep -q 'Map State: IsViewable' || return 1
    menu_crop="${menu_width}x${menu_height}+${menu_x}+${menu_y}"
    menu_spread="$(spread "$(shot -menu)" "$menu_crop")"
    menu_changed="$(changed "$(shot -dragged)[$menu_crop]" "$(shot -menu)[$menu_crop]")"
    above "$menu_spread" 0.05 && [ "$menu_changed" -gt $((menu_width * menu_height / 4)) ]
}
if ! photograph_until 10 -menu menu_shows; then
    xdotool mouseup 1
    [ -n "$menu" ] || fail "no menu window appeared when Options was pressed"
    fail "the Options menu is not drawn on screen (grey-level spread $menu_spread, $menu_changed pixels changed)"
fi
window_geometry "$window"
echo "ok   the Options menu shows on screen (${menu_width}x${menu_height} at ${menu_x},${menu_y};" \
     "grey-level spread $menu_spread; $menu_changed pixels changed)"

# The item under the hand lights up as it moves down the menu (the first one is lit as it opens).
for step in 1 2 3 4 5; do
    xdotool mousemove $((x + 38 + (menu_x + menu_width / 2 - x - 38) * step / 5)) $((menu_y + 44 * step / 5))
    sleep 0.05
done
item_lit() {
    lit="$(changed "$(shot -menu)[$menu_crop]" "$(shot -menu-item)[$menu_crop]" 2)"
    [ "$lit" -gt 1000 ]
}
photograph_until 5 -menu-item item_lit || { xdotool mouseup 1; fail "the menu item under the pointer does not light up ($lit pixels changed)"; }
echo "ok   the item under the pointer lights up ($lit pixels of the menu changed)"
# Let go beside the menu: it goes.
xdotool mousemove $((x + width - 120)) $((y + title_middle))
sleep 0.2
xdotool mouseup 1
for _ in $(seq 50); do
    xwininfo -id "$menu" 2> /dev/null | grep -q 'Map State: IsViewable' || break
    sleep 0.1
done
xwininfo -id "$menu" 2> /dev/null | grep -q 'Map State: IsViewable' && fail "the menu did not go when let go beside it"
window_geometry "$window"
editor_origin 1

# The About panel opens from the logo badge and closes with its Close button: its opaque ground
# colour (left of its centred column) covers most of the editor, and then the scene is back.
editor_crop="560x420+${ex}+${ey}"
ground_share() {
    convert "$1[$editor_crop]" -fuzz 1% -fill white -opaque "rgb(${ground// /,})" \
        -fill black +opaque white -colorspace Gray -format '%[fx:mean]' info:
}
about_shows() {
    ground="$(pixel "$(shot -about)" 40 200 1)"
    about_share="$(ground_share "$(shot -about)")" scene_share="$(ground_share "$(shot -dragged)")"
    above "$about_share" 0.8 && ! above "$scene_share" 0.2
}
click $((ex + 532)) $((ey + 392))
photograph_until 5 -about about_shows \
    || fail "the About panel does not show over the editor (its ground colour $ground covers $about_share" \
            "of the editor, $scene_share before)"
click $((ex + 280)) $((ey + 279))
xdotool mousemove $((ex + 20)) $((ey + 20))
scene_back() {
    back="$(changed "$(shot -dragged)[$editor_crop]" "$(shot -about-closed)[$editor_crop]")"
    [ "$back" -lt 2400 ]
}
photograph_until 5 -about-closed scene_back || fail "the scene did not come back after Close ($back pixels differ)"
echo "ok   the About panel shows over the editor (its ground covers $about_share of the editor, $scene_share" \
     "before) and Close takes it away ($back pixels differ from before)"

# Drag the editor's resize corner until the editor is 1120 x 840: the whole window shows the scene
# at twice the size (compared with the 560 x 420 picture doubled), nothing left black.
old_x=$x old_y=$y old_height=$height
convert "$(shot -about-closed)[560x420+$((old_x + border))+$((old_y + old_height - border - 420))]" \
    -filter point -resize 200% "$work/scene-twice.png"
drag $((ex + 555)) $((ey + 415)) $((ex + 555 + 560)) $((ey + 415 + 420))
xdotool mousemove 1270 1010
resized_as_asked() { window_geometry "$window" && [ "$width" -eq $((1120 + 2 * border)) ] && [ "$height" -eq $((old_height + 420)) ]; }
for _ in $(seq 50); do resized_as_asked && break; sleep 0.1; done
resized_as_asked || fail "the window did not take the editor's new size 1120x840 (window ${width}x${height})"
editor_origin 2
resized_scene_shows() {
    off="$(changed "$work/scene-twice.png" "$(shot -resized)[1120x840+${ex}+${ey}]" 25)"
    black="$(convert "$(shot -resized)[${width}x${height}+${x}+${y}]" -fill white +opaque black \
                -format '%[fx:int(w*h*(1-mean)+0.5)]' info:)"
    shows_scene "$(shot -resized)" 2 && [ "$off" -lt 28224 ] && [ "$black" -lt $((width * height / 200)) ]
}
photograph_until 5 -resized resized_scene_shows \
    || fail "the resized window does not show the scene at 1120x840 ($off of 940800 pixels differ from the" \
            "scene drawn twice as large; $black black pixels in the window; stick head $head, canvas $canvas)"
echo "ok   resized to ${width}x${height}: the scene fills the editor at 1120x840 ($off of 940800 pixels differ" \
     "from the 560x420 picture doubled; $black black pixels in the window; $(shot -resized))"

# Close it with the close button at the right of its title bar, as a user does. (Not with taskkill:
# it posts WM_CLOSE to every top-level window of the process, JUCE's hidden message window among
# them, and whether the application then quits depends on the order the messages come in.)
click $((x + width - 20)) $((y + title_middle + 2))
for _ in $(seq 150); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2> /dev/null && fail "the application was still running 15 s after its close button was clicked"
status=0
wait "$app_pid" || status=$?
[ "$status" = 0 ] || fail "the application exited with code $status"
echo "ok   the application quit cleanly"

settings="$(find "$roaming" -name Vorn.settings | head -n 1)"
[ -s "$settings" ] || fail "no settings file Vorn.settings in $roaming"
echo "ok   settings saved in ${settings#"$WINEPREFIX/"}"
