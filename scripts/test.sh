#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (the Windows build's too,
# under Wine; VORN_SKIP_WINDOWS=1 leaves it out).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

build_dir="${VORN_BUILD_DIR:-$root/build}"
cd "$build_dir"
ctest --output-on-failure --parallel "${VORN_JOBS:-$(nproc)}" "$@"

# The Windows x64 build (cross-compiled into build-win/, tested under Wine against this build).
if [ "${VORN_SKIP_WINDOWS:-0}" != 1 ]; then
    VORN_NATIVE_BUILD_DIR="$build_dir" "$root/scripts/test-windows.sh"
fi
