#!/usr/bin/env bash
# The standalone application and JACK, in a virtual X display with a JACK server of its own
# on the dummy backend (no sound card):
# - the application does not need the JACK library to start, and starts with no JACK server;
# - with a server running and no saved settings, it uses JACK: its two inputs and two outputs
#   appear as JACK ports, and quitting keeps that choice in its settings;
# - started again, it uses JACK again, and a snare signal played into its inputs comes back
#   from its outputs as VornProcessor makes it (checked by a JACK client of the tests);
# - it quits cleanly each time; the server is stopped at the end.
#
#   run-standalone-jack.sh APPLICATION LOOPBACK-CLIENT
set -euo pipefail

if [ "$#" -ne 2 ]; then
    echo "usage: $0 APPLICATION LOOPBACK-CLIENT" >&2
    exit 2
fi

app="$(realpath "$1")"
loopback="$(realpath "$2")"

source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/xvfb-session.sh"
require_tools xvfb-run evilwm xdotool xprop jackd jack_lsp readelf
run_inside_xvfb "$@"

work="$(mktemp -d)"
wm_pid="" app_pid="" jack_pid=""
# A server name of our own, so that the test never meets another server.
export JACK_DEFAULT_SERVER="vorn-test-$$"
export JACK_NO_AUDIO_RESERVATION=1

cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2> /dev/null || true
    if [ -n "$jack_pid" ]; then
        kill "$jack_pid" 2> /dev/null || true
        wait "$jack_pid" 2> /dev/null || true
    fi
    [ -n "$wm_pid" ] && kill "$wm_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL $*"
    for log in app jackd; do
        if [ -s "$work/$log.log" ]; then
            echo "--- $log output:"
            tail -n 40 "$work/$log.log"
        fi
    done
    exit 1
}

# JACK is loaded when the program runs, never linked.
if readelf -d "$app" | grep -q 'NEEDED.*libjack'; then
    fail "the application links the JACK library: it would not start where JACK is not installed"
fi
echo "ok   the application does not link the JACK library"

start_window_manager "$work/wm.log" || fail "the window manager did not start"

home="$work/home"
settings="$home/.config/Vorn.settings"
mkdir -p "$home"

start_app() {
    HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" > "$work/app.log" 2>&1 &
    app_pid=$!
    wait_for 20 sh -c "kill -0 $app_pid 2> /dev/null && xdotool search --onlyvisible --pid $app_pid > /dev/null 2>&1" \
        || fail "the application showed no window within 20 s"
}

quit_app() {
    kill -TERM "$app_pid"
    wait_for 15 sh -c "! kill -0 $app_pid 2> /dev/null" || fail "the application did not quit within 15 s"
    local rc=0
    wait "$app_pid" || rc=$?
    app_pid=""
    [ "$rc" -eq 0 ] || fail "the application exited with code $rc"
}

vorn_ports() { jack_lsp 2> /dev/null | grep '^Vorn:' | sort | tr '\n' ' ' || true; }
ports_ready() { [ "$(vorn_ports)" = "Vorn:in_1 Vorn:in_2 Vorn:out_1 Vorn:out_2 " ]; }
jack_chosen() { grep -q 'deviceType="JACK"\|deviceType=&quot;JACK&quot;' "$settings" 2> /dev/null; }

# No server: the application starts all the same and does not choose JACK.
start_app
sleep 2
kill -0 "$app_pid" 2> /dev/null || fail "the application ended without a JACK server"
quit_app
if jack_chosen; then
    fail "JACK was chosen with no JACK server running"
fi
rm -rf "$home" && mkdir -p "$home"
echo "ok   with no JACK server it starts and quits cleanly"

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 -C 2 -P 2 > "$work/jackd.log" 2>&1 &
jack_pid=$!
wait_for 10 sh -c 'jack_lsp > /dev/null 2>&1' || fail "the JACK server did not start"
echo "ok   JACK server $JACK_DEFAULT_SERVER runs (dummy backend, 48000 Hz, 512 frames)"

# First start, no saved settings: JACK.
start_app
wait_for 15 ports_ready \
    || fail "the application's JACK ports did not appear (found: $(vorn_ports))"
echo "ok   on a first start it uses JACK: $(vorn_ports)"
quit_app
jack_chosen || fail "the settings do not keep JACK as the device type"
echo "ok   the settings keep JACK"

# The input starts muted (against feedback through speakers); unmute it as a user does.
if grep -q 'name="shouldMuteInput"' "$settings"; then
    sed -i 's/<VALUE name="shouldMuteInput" val="[^"]*"/<VALUE name="shouldMuteInput" val="0"/' "$settings"
else
    sed -i 's|</PROPERTIES>|  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>|' "$settings"
fi

# Second start: JACK again, and the audio goes through Vorn.
start_app
wait_for 15 ports_ready \
    || fail "the application's JACK ports did not appear on the second start (found: $(vorn_ports))"
echo "ok   on the next start it uses JACK again"
"$loopback" Vorn || fail "the signal did not come back processed"
quit_app
echo "ok   the application quit cleanly"

kill "$jack_pid"
wait "$jack_pid" 2> /dev/null || true
jack_pid=""
echo "ok   JACK server stopped"
