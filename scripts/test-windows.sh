#!/usr/bin/env bash
# Cross-builds the Windows x64 artefacts into build-win/ and runs their tests under Wine (a ctest
# run of its own; it compares with the Linux build in build/, which must be built first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/build-windows.sh"

build_dir="${VORN_WINDOWS_BUILD_DIR:-$root/build-win}"
# The tests start and stop their own Wine session; stop it here too if ctest is interrupted.
trap '"$root/tests/windows/wine-session.sh" stop "$build_dir/wine-session" > /dev/null 2>&1 || true' EXIT
ctest --test-dir "$build_dir" --output-on-failure --parallel "${VORN_JOBS:-$(nproc)}" "$@"
