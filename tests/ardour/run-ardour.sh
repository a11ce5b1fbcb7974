#!/usr/bin/env bash
# Runs Vorn.vst3 in Ardour, headless (ardour7-lua, dummy audio backend), and checks Ardour's
# exports against the processor (VornArdourCheck):
#
#   run-ardour.sh CASE VORN.vst3 VornArdourCheck
#
#   render-48k, render-96k  the track exported at amounts 0, 30, 65 and 100
#   round-trip              amount 65 saved and exported; a new process loads the session, finds
#                           Vorn once at 65 and exports the same again
#   automation              the amount automated from 0 up to 100 across the region
#
# A run that Ardour itself crashes or hangs (it does now and then) is judged by its core in gdb:
# kept or made again only where no thread was running Vorn's code, failed at once otherwise (see
# ardour()).
# Everything Ardour writes stays in a private folder and HOME that are removed at the end.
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
# JUCE in the plug-in opens the X display named by DISPLAY, or :0 when none is named, and Xlib
# ends the whole process with status 1 when that server goes away (another test's Xvfb on :0
# quitting): a name no server can have keeps these runs headless.
export DISPLAY=none
unset WAYLAND_DISPLAY
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/export" "$work/out"

# Ardour trusts its scan cache only when the module is at least a whole second older than the
# cache: a copy made in the same second as the scan would be ignored without a word.
cp -r "$bundle" "$HOME/.vst3/"
find "$HOME/.vst3" -exec touch -d '-10 seconds' {} +
LD_LIBRARY_PATH="$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    timeout 60 "$scanner" -q -f "$HOME/.vst3/Vorn.vst3"

# Ardour's default export is 16-bit at 44.1 kHz with dither: ours is float at the session's rate.
cp "$here/export/"* "$XDG_CONFIG_HOME/ardour7/export/"

# How a crashed run leaves a core to read. Where core_pattern is a bare file name (as on our
# machines and CI: "core"), the kernel writes the core into the crashed process's working folder,
# and every run has a folder of its own. Where cores go to a program or a folder of the system's,
# each run is made under gdb instead, which writes the core itself when the run crashes: no change
# to the system is needed. VORN_ARDOUR_CORES=kernel|gdb chooses one.
core_pattern="$(cat /proc/sys/kernel/core_pattern 2>/dev/null || true)"
case "$core_pattern" in
    '' | '|'* | */*) cores=gdb ;;
    *) cores=kernel ;;
esac
[ "$cores" != kernel ] || (ulimit -c unlimited) 2>/dev/null || cores=gdb
cores="${VORN_ARDOUR_CORES:-$cores}"
luasession="$ardour_lib/luasession"

if ! command -v gdb > /dev/null || [ ! -x "$luasession" ]; then
    echo "FAIL gdb or $luasession is missing: install the gdb and ardour packages"
    exit 1
fi

gdb_batch=(gdb -batch -nx -iex "set auto-load off" -iex "set debuginfod enabled off")

# run_lua RUN_DIR LOG STEP...: one ardour7-lua process in RUN_DIR with the dummy backend, stdin
# closed so that nothing waits for a terminal, its output in LOG; its status as the shell sees it,
# 124 when it ran out of time (aborted then, so that its core shows where it hung). The dynamic
# linker keeps its own record of what it loads where in RUN_DIR.ld.PID (vorn_mappings_of).
run_lua() {
    local run_dir="$1" log="$2"
    shift 2
    local session_args=("$here/vorn-session.lua" "$@")
    local linker_record=(env LD_DEBUG=files LD_DEBUG_OUTPUT="$run_dir.ld")

    if [ "$cores" = kernel ]; then
        (cd "$run_dir" && { ulimit -c unlimited 2> /dev/null || true; } && exec "${linker_record[@]}" timeout -s ABRT -k 10 120 "$lua_session" "${session_args[@]}") < /dev/null > "$log" 2>&1
    else
        (cd "$run_dir" && exec timeout -k 10 240 "${gdb_batch[@]}" -iex "set environment LD_DEBUG=files" \
            -iex "set environment LD_DEBUG_OUTPUT=$run_dir.ld" -x "$here/run-until-crash.gdb" \
            --args /bin/sh "$lua_session" "${session_args[@]}") < /dev/null > "$log" 2>&1
    fi
}

# vorn_mappings_of RUN_DIR: where Vorn.so was mapped in the run, "START-END ..." in hex, from the
# dynamic linker's record (it writes that without touching the process's heap, which an export
# leaves fragile: reading the process's own map from inside made Ardour abort far more often).
vorn_mappings_of() {
    cat "$1".ld.* 2> /dev/null | awk '
        /file=.*\/Vorn\.vst3\/Contents\/x86_64-linux\/Vorn\.so .*generating link map/ { wanted = 1; next }
        wanted && / base: 0x/ {
            for (i = 1; i < NF; i++) {
                if ($i == "base:") base = $(i + 1)
                if ($i == "size:") size = $(i + 1)
            }
            print base, size
            wanted = 0
        }' |
        while read -r base size; do
            printf '%x-%x ' "$((base))" "$((base + size))"
        done
}

# crash_owner RUN_DIR NAME: reads the core of a crashed run in gdb (told where Vorn.so was mapped
# in the run), prints its crashed thread and every thread with frames in Vorn.so, and sets
# crash_verdict to vorn, ardour or unknown (no core, a core gdb cannot read, or a stack it cannot
# follow to its start), crash_reason to why.
crash_owner() {
    local run_dir="$1" backtrace="$work/$2.backtrace"
    local found=("$run_dir"/*)
    crash_verdict=unknown

    if [ "${#found[@]}" -ne 1 ] || [ ! -f "${found[0]}" ]; then
        crash_reason="no core in $run_dir (core_pattern \"$core_pattern\", cores taken by $cores)"
        return
    fi

    VORN_SO="$HOME/.vst3/Vorn.vst3/Contents/x86_64-linux/Vorn.so" \
    VORN_SO_RANGES="$(vorn_mappings_of "$run_dir")" \
        timeout 120 "${gdb_batch[@]}" -x "$here/vorn-frames-in-core.py" "$luasession" "${found[0]}" > "$backtrace" 2>&1 || true
    rm -f "${found[0]}"
    sed -n '/^thread [0-9]/,$p' "$backtrace" | grep -v '^VERDICT ' || true

    local line
    line="$(grep '^VERDICT ' "$backtrace" | tail -n 1)"
    if [ -z "$line" ]; then
        crash_reason="gdb gave no verdict: $(tail -n 3 "$backtrace" | tr '\n' ' ')"
        return
    fi
    read -r _ crash_verdict crash_reason <<< "$line"
}

# The latency Ardour reported in the run that wrote $work/NAME.log.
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

# check_export NAME CHECK_ARG...: VornArdourCheck on what the run NAME exported, with the word
# LATENCY standing for the latency that run reported.
check_export() {
    local name="$1" arg
    shift
    local args=()

    for arg in "$@"; do
        [ "$arg" != LATENCY ] || arg="$(latency_in "$name")"
        args+=("$arg")
    done
    "$check" "${args[@]}"
}

# ardour NAME SESSION_DIR STEP... -- CHECK_ARG...: one ardour7-lua process, its output in
# $work/NAME.log, then check_export on its export. Answers 0 when both went well, 2 when only the
# check failed, 1 when the run did.
#
# Ardour 7.3 now and then corrupts its own heap in or after an export and aborts (seen with no
# plug-in and with others' plug-ins, in its export and session code). A crash is put down to
# Ardour only when gdb finds no frame in Vorn.so on any thread of its core, JUCE's own threads
# waiting for work aside (vorn-frames-in-core.py). Then a run whose steps were all done (its
# session saved and its export written before the crash) is kept when its export passes the
# check; any other run, and one whose export the corrupted heap spoilt (seen now and then:
# samples of 1e32), is made again from a fresh copy of the session, up to three more times. A
# crash with a frame in Vorn.so fails at once, and so does one whose core is missing or cannot be
# followed: nothing then shows that Vorn had no part in it. A run that hangs (Ardour now and then
# locks up while it closes a session) is aborted at its time limit and judged by its core the
# same way.
crash_signals=" 3 4 5 6 7 8 11 31 "
max_runs=4

ardour() {
    local name="$1" session="$2"
    shift 2
    local steps=() check_args=()
    while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
        steps+=("$1")
        shift
    done
    [ "$#" -eq 0 ] || shift
    check_args=("$@")

    local log="$work/$name.log" status attempt run_dir signal what

    rm -rf "$session.before"
    [ ! -d "$session" ] || cp -r "$session" "$session.before"

    for attempt in $(seq 1 "$max_runs"); do
        run_dir="$work/runs/$name-$attempt"
        mkdir -p "$run_dir"
        status=0
        run_lua "$run_dir" "$log" "$session" "$work/out" "${steps[@]}" || status=$?
        grep -v "^\[ERROR\]: Ignored format" "$log" || true

        if [ "$status" -eq 0 ]; then
            check_export "$name" "${check_args[@]}" || return 2
            return 0
        fi

        signal=$((status - 128))
        if [ "$status" -eq 124 ]; then
            what="hung and was aborted"
        elif [ "$status" -gt 128 ] && [[ "$crash_signals" == *" $signal "* ]]; then
            what="died of signal $signal"
        else
            echo "FAIL ardour7-lua stopped with status $status ($name: ${steps[*]})"
            return 1
        fi

        crash_owner "$run_dir" "$name-$attempt"
        echo "CRASH ardour7-lua $what in run $attempt of $name: $crash_verdict, $crash_reason"

        if [ "$crash_verdict" = vorn ]; then
            echo "FAIL ardour7-lua crashed with Vorn.vst3 on the stack ($name: ${steps[*]})"
            return 1
        elif [ "$crash_verdict" != ardour ]; then
            echo "FAIL ardour7-lua crashed and its core cannot tell whether Vorn.vst3 took part ($name: ${steps[*]})"
            return 1
        fi

        if grep -qx "steps done" "$log"; then
            local kept_check kept_status=0
            kept_check="$(check_export "$name" "${check_args[@]}" 2>&1)" || kept_status=$?
            if [ "$kept_status" -eq 0 ]; then
                echo "$kept_check"
                echo "KEPT every step of $name was done before Ardour crashed or hung, and its export passes"
                return 0
            fi
            sed 's/^FAIL /spoilt: /' <<< "$kept_check"
            echo "SPOILT the export $name wrote before Ardour crashed fails its check"
        fi

        if [ "$attempt" -lt "$max_runs" ]; then
            echo "RETRY $name, from a fresh copy of the session"
            rm -rf "$session"
            [ ! -d "$session.before" ] || cp -r "$session.before" "$session"
        fi
    done

    echo "FAIL Ardour crashed in all $max_runs runs of $name (${steps[*]})"
    return 1
}

failures=0

# counted COMMAND...: runs an ardour command; a failed check is counted, a failed run ends the test.
counted() {
    local status=0
    "$@" || status=$?

    if [ "$status" -eq 2 ]; then
        failures=$((failures + 1))
    elif [ "$status" -ne 0 ]; then
        echo "FAIL $case_name: the Ardour run did not finish"
        exit 1
    fi
}

check_that() {
    if ! "$check" "$@"; then
        failures=$((failures + 1))
    fi
}

# new_session RATE FRAMES STEP... -- CHECK_ARG...: the first run, which builds the session.
new_session() {
    local rate="$1" frames="$2"
    "$check" signal "$rate" "$frames" "$work/snare.wav"
    shift 2
    counted ardour first "$work/session" "new:$rate:$work/snare.wav:$frames" "$@"
}

# The first amount renders in the process that builds the session; each further one opens a
# copy of the saved session in a process of its own, side by side.
render_amounts() {
    local rate="$1" frames="$2"
    local amounts=(0 30 65 100)
    local pids=()

    new_session "$rate" "$frames" "vorn:${amounts[0]}" "export:amount-${amounts[0]}" \
        -- render "$work/out/amount-${amounts[0]}.wav" "$rate" "$frames" "${amounts[0]}" LATENCY

    for amount in "${amounts[@]:1}"; do
        cp -r "$work/session" "$work/session-$amount"
        ardour "amount-$amount" "$work/session-$amount" open "vorn:$amount" "export:amount-$amount" \
            -- render "$work/out/amount-$amount.wav" "$rate" "$frames" "$amount" LATENCY &
        pids+=("$!")
    done

    for pid in "${pids[@]}"; do
        wait "$pid" || failures=$((failures + 1))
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
        new_session 48000 "$frames" vorn:65 save export:amount-65 \
            -- render "$work/out/amount-65.wav" 48000 "$frames" 65 LATENCY

        # A new process: only the saved session carries the plug-in and its amount.
        counted ardour reloaded "$work/session" open expect:65 export:reloaded \
            -- render "$work/out/reloaded.wav" 48000 "$frames" 65 LATENCY
        check_that same "$work/out/amount-65.wav" "$work/out/reloaded.wav"
        ;;
    automation)
        frames=$((8 * 48000))
        lane="0:0,1.75:0,5.75:100,8:100"
        new_session 48000 "$frames" "automate:$lane" export:automation \
            -- automation "$work/out/automation.wav" 48000 "$frames" "$lane"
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
