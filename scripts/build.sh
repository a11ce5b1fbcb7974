#!/usr/bin/env bash
# Configures and builds everything (plug-ins, standalone, tests, benchmarks) into build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# ccache: juce_core uses __DATE__/__TIME__, and build folders may live anywhere.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

build_dir="${VORN_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel "${VORN_JOBS:-$(nproc)}"
