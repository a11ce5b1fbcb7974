# Sourced by the standalone application's test scripts: the tools they need, a virtual X
# display of their own, polling, and a window manager.

# Stops the test when one of the named tools is missing.
require_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" > /dev/null; then
            echo "FAIL $tool is missing: install the packages in scripts/packages.txt (scripts/install-deps.sh)"
            exit 1
        fi
    done
}

# Runs the calling script again inside a fresh virtual display of its own (once).
run_inside_xvfb() {
    if [ -z "${VORN_INSIDE_XVFB:-}" ]; then
        VORN_INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
    fi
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

# Without a window manager a JUCE window dies on its first X error. evilwm needs a font;
# "fixed" is built into the X server. Sets wm_pid; logs into the given file.
start_window_manager() {
    evilwm -fn fixed > "$1" 2>&1 &
    wm_pid=$!
    wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"'
}
