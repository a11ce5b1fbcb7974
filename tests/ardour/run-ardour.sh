#!/usr/bin/env bash
# Runs Vorn.vst3 in Ardour, headless (ardour7-lua, dummy audio backend), and checks Ardour's
# exports against the processor (VornArdourCheck):
#
#   run-ardour.sh CASE VORN.vst3 VornArdourCheck
#
#   render-48k, render-96k  the track exported at amounts 0, 30, 65 and 100
#   round-trip              amount 65 exported and saved; a new process loads the session, finds
#                           Vorn once at 65 and exports the same again
#   automation              the amount automated from 0 up to 100 across the region
#
# Everything Ardour writes stays in a private HOME that is removed at the end.
set -euo pipefail

if [ "$#" -ne 3 ]; then
    echo "usage: $0 render-48k|render-96k|round-trip|automation VORN.vst3 VornArdourCheck" >&2
    exit 2
fi

case_name="$1" bundle="$2" check="$3"
here="$(cd "$(dirname "$0")" && pwd)"
ardour_lib="${ARDOUR_LIB_DIR:-/usr/lib/ardour7}"
scanner="$ardour_lib/ardour-vst3-scanner"
lua_session="$(command -v ardour7-lua || true)"

if [ -z "$lua_session" ] || [ ! -x "$scanner" ]; then
    echo "FAIL Ardour's headless tools are missing (ardour7-lua, $scanner): install the ardour package"
    exit 1
fi

if [ ! -f "$bundle/Contents/x86_64-linux/Vorn.so" ]; then
    echo "FAIL no plug-in at $bundle"
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/export" "$work/out"

# Ardour trusts its scan cache only when the module is at least a whole second older than the
# cache: a copy made in the same second as the scan would be ignored without a word.
cp -r "$bundle" "$HOME/.vst3/"
find "$HOME/.vst3" -exec touch -d '-10 seconds' {} +
LD_LIBRARY_PATH="$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    timeout 60 "$scanner" -q -f "$HOME/.vst3/Vorn.vst3"

# Ardour's default export is 16-bit at 44.1 kHz with dither: ours is float at the session's rate.
cp "$here/export/"* "$XDG_CONFIG_HOME/ardour7/export/"

# ardour LOG SESSION_DIR STEP...: one ardour7-lua process; its output goes to $work/LOG.log.
ardour() {
    local log="$work/$1.log" session="$2"
    shift 2
    local status=0 attempt
    # Ardour 7.3 now and then aborts on a corrupted heap while it opens or tears down a session
    # (seen with its own plug-ins too; the engine's own tests check that it never writes outside
    # the host's buffers): such a run is made once more, from a fresh copy of the session, and
    # only a second abort fails.
    rm -rf "$session.before"
    [ ! -d "$session" ] || cp -r "$session" "$session.before"

    for attempt in 1 2; do
        status=0
        # The dummy backend runs the engine; stdin closed so that nothing waits for a terminal.
        timeout 120 "$lua_session" "$here/vorn-session.lua" "$session" "$work/out" "$@" < /dev/null > "$log" 2>&1 || status=$?
        grep -v "^\[ERROR\]: Ignored format" "$log" || true

        if [ "$status" -gt 128 ] && [ "$status" -ne 137 ] && [ "$attempt" -eq 1 ]; then
            echo "WARNING ardour7-lua aborted with status $status ($*): running it again"
            rm -rf "$session"
            [ ! -d "$session.before" ] || cp -r "$session.before" "$session"
            continue
        fi

        break
    done

    if [ "$status" -ne 0 ]; then
        echo "FAIL ardour7-lua stopped with status $status ($*)"
        return 1
    fi
}

# The latency Ardour reported in the run that wrote LOG.
latency_in() {
    local seen
    seen="$(sed -n 's/^latency \([0-9]*\)$/\1/p' "$work/$1.log" | tail -n 1)"

    if [ -z "$seen" ]; then
        echo "FAIL Ardour reported no latency in $1" >&2
        echo -1
    else
        echo "$seen"
    fi
}

failures=0
check_that() {
    if ! "$check" "$@"; then
        failures=$((failures + 1))
    fi
}

new_session() {
    local rate="$1" frames="$2"
    "$check" signal "$rate" "$frames" "$work/snare.wav"
    shift 2
    ardour first "$work/session" "new:$rate:$work/snare.wav:$frames" "$@"
}

# The first amount renders in the process that builds the session; each further one opens a
# copy of the saved session in a process of its own, side by side.
render_amounts() {
    local rate="$1" frames="$2"
    local amounts=(0 30 65 100)
    local pids=()

    new_session "$rate" "$frames" "render:${amounts[0]}"

    for amount in "${amounts[@]:1}"; do
        cp -r "$work/session" "$work/session-$amount"
        ardour "amount-$amount" "$work/session-$amount" open "render:$amount" &
        pids+=("$!")
    done

    for pid in "${pids[@]}"; do
        wait "$pid" || failures=$((failures + 1))
    done

    cp "$work/first.log" "$work/amount-${amounts[0]}.log"

    for amount in "${amounts[@]}"; do
        check_that render "$work/out/amount-$amount.wav" "$rate" "$frames" "$amount" "$(latency_in "amount-$amount")"
    done
}

case "$case_name" in
    render-48k)
        render_amounts 48000 $((4 * 48000))
        ;;
    render-96k)
        render_amounts 96000 $((3 * 96000))
        ;;
    round-trip)
        frames=$((3 * 48000))
        new_session 48000 "$frames" render:65 save
        check_that render "$work/out/amount-65.wav" 48000 "$frames" 65 "$(latency_in first)"

        # A new process: only the saved session carries the plug-in and its amount.
        ardour reloaded "$work/session" open expect:65
        check_that render "$work/out/reloaded.wav" 48000 "$frames" 65 "$(latency_in reloaded)"
        check_that same "$work/out/amount-65.wav" "$work/out/reloaded.wav"
        ;;
    automation)
        frames=$((8 * 48000))
        lane="0:0,1.75:0,5.75:100,8:100"
        new_session 48000 "$frames" "automate:$lane"
        check_that automation "$work/out/automation.wav" 48000 "$frames" "$lane"
        ;;
    *)
        echo "unknown case $case_name" >&2
        exit 2
        ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "FAIL $failures check(s) failed"
    exit 1
fi

echo "ok"
