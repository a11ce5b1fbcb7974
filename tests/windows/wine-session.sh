#!/usr/bin/env bash
# A Wine session of the Windows tests' own: a private Wine prefix and a virtual X display with a
# small window manager, so that console programs and windows alike run, and nothing of the user's
# Wine or X is touched. (Without a window manager Wine waits about 2 s for one whenever a window
# closes: a menu with its drop shadows took 10 s to go.)
#
#   wine-session.sh start DIR              new prefix DIR/prefix, Xvfb, evilwm, wineserver
#   wine-session.sh run DIR PROGRAM ARGS   runs a Windows program in the session (exit code kept)
#   wine-session.sh stop DIR               stops the wineserver and Xvfb
set -uo pipefail
command="${1:?usage: wine-session.sh start|run|stop DIR [PROGRAM ARGS...]}"
dir="${2:?session folder missing}"
shift 2

export WINEPREFIX="$dir/prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers at prefix creation.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=;mshtml=}"

stop() {
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k > /dev/null 2>&1 || true
        wineserver -w > /dev/null 2>&1 || true
    fi
    if [ -f "$dir/wm.pid" ]; then
        kill "$(cat "$dir/wm.pid")" 2> /dev/null || true
        rm -f "$dir/wm.pid"
    fi
    if [ -f "$dir/xvfb.pid" ]; then
        local pid
        pid="$(cat "$dir/xvfb.pid")"
        if kill "$pid" 2> /dev/null; then
            for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
        fi
        rm -f "$dir/xvfb.pid" "$dir/display"
    fi
}

case "$command" in
    start)
        stop
        rm -rf "$WINEPREFIX"
        mkdir -p "$dir"
        : > "$dir/display"
        # Xvfb picks a free display and writes its number once it accepts clients. Its output
        # goes to a file so that ctest does not wait for it.
        setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$dir/display" \
            > "$dir/xvfb.log" 2>&1 < /dev/null &
        echo $! > "$dir/xvfb.pid"
        for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
        [ -s "$dir/display" ] || { echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2; stop; exit 1; }
        export DISPLAY=":$(tr -d '[:space:]' < "$dir/display")"
        # evilwm needs a font; "fixed" is built into the X server.
        setsid evilwm -fn fixed > "$dir/wm.log" 2>&1 < /dev/null &
        echo $! > "$dir/wm.pid"
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
            sleep 0.1
        done
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" \
            || { echo "the window manager did not start: $(cat "$dir/wm.log")" >&2; stop; exit 1; }
        if ! wineboot -i > "$dir/wineboot.log" 2>&1 < /dev/null; then
            echo "wineboot failed: $(tail -n 20 "$dir/wineboot.log")" >&2
            stop
            exit 1
        fi
        echo "Wine session on display $DISPLAY, prefix $WINEPREFIX ($(wine --version))"
        ;;
    run)
        [ -s "$dir/display" ] || { echo "no Wine session in $dir (run: wine-session.sh start $dir)" >&2; exit 1; }
        export DISPLAY=":$(tr -d '[:space:]' < "$dir/display")"
        exec wine "$@"
        ;;
    stop)
        stop
        echo "Wine session stopped"
        ;;
    *)
        echo "unknown command $command" >&2
        exit 2
        ;;
esac
