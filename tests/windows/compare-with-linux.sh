#!/usr/bin/env bash
# Runs the same work in the Linux build and, under Wine, in the Windows build, and compares the two.
#
#   compare-with-linux.sh engine SESSION_SCRIPT SESSION LINUX_BUILD WORK WINDOWS_CROSSCHECK
#       every engine path on both sides (the Windows side takes the Linux side's inputs)
#   compare-with-linux.sh vst3 SESSION_SCRIPT SESSION LINUX_BUILD WORK WINDOWS_HOST WINDOWS_VST3_DLL
#       the render plan through Vorn.vst3 in the JUCE host, Linux build against Windows build
set -euo pipefail
mode="$1" session_script="$2" session="$3" linux="$4" work="$5"
shift 5

crosscheck="$linux/tests/windows/VornCrossCheck"
[ -x "$crosscheck" ] || { echo "the Linux build has no $crosscheck (build it first)" >&2; exit 1; }
mkdir -p "$work"

# The Windows programs see this machine's root as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
wine_run() { "$session_script" run "$session" "$@"; }

case "$mode" in
    engine)
        windows_crosscheck="$1"
        compared=0
        for path in scalar sse2 avx2 avx512; do
            status=0
            "$crosscheck" engine "$path" "$work/linux-$path.bin" > /dev/null || status=$?
            if [ "$status" = 3 ]; then
                echo "$path: does not run on this processor (not compared)"
                continue
            fi
            [ "$status" = 0 ] || { echo "$path: the Linux run failed ($status)" >&2; exit 1; }
            status=0
            wine_run "$windows_crosscheck" engine "$path" "$(windows_path "$work/windows-$path.bin")" \
                "$(windows_path "$work/linux-$path.bin")" || status=$?
            if [ "$status" = 3 ]; then
                echo "$path: runs on Linux but Wine does not offer it (not compared)"
                continue
            fi
            [ "$status" = 0 ] || { echo "$path: the Windows run failed (exit code $status)" >&2; exit 1; }
            "$crosscheck" compare "$work/linux-$path.bin" "$work/windows-$path.bin" "engine $path"
            compared=$((compared + 1))
        done
        [ "$compared" -ge 2 ] || { echo "fewer than two paths compared" >&2; exit 1; }
        ;;
    vst3)
        windows_host="$1" windows_dll="$2"
        linux_host="$linux/tests/vst3host/VornVst3Host_artefacts/Release/VornVst3Host"
        linux_bundle="$linux/Vorn_artefacts/Release/VST3/Vorn.vst3"
        "$linux_host" render "$linux_bundle" "$work/linux-vst3.bin"
        wine_run "$windows_host" render "$(windows_path "$windows_dll")" "$(windows_path "$work/windows-vst3.bin")"
        "$crosscheck" compare "$work/linux-vst3.bin" "$work/windows-vst3.bin" "Vorn.vst3"
        ;;
    *)
        echo "unknown mode $mode" >&2
        exit 2
        ;;
esac
