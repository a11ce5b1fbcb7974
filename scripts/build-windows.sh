#!/usr/bin/env bash
# Cross-builds the Windows x64 artefacts (Vorn.exe, Vorn.vst3, Vorn.clap) and their tests with
# MinGW-w64 into build-win/, apart from the Linux build. The static libpng, libjpeg and GoogleTest
# it needs are built once into build-win-deps/ (scripts/build-windows-deps.sh).
#
# VORN_NATIVE_BUILD_DIR: the Linux build the Windows tests compare with (default build/).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

deps="${VORN_WINDOWS_DEPS:-$root/build-win-deps}"
"$root/scripts/build-windows-deps.sh" "$deps"

juce_config="$(find /usr/lib -path '*/cmake/JUCE-*/JUCEConfig.cmake' 2> /dev/null | head -n 1)"
[ -n "$juce_config" ] || { echo "JUCE's CMake files are missing (Debian: juce-modules-source)" >&2; exit 1; }

build_dir="${VORN_WINDOWS_BUILD_DIR:-$root/build-win}"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DVORN_WINDOWS_DEPS="$(cd "$deps" && pwd)" \
    -DJUCE_DIR="$(dirname "$juce_config")" \
    -DVORN_BUILD_BENCHMARKS=OFF \
    -DVORN_NATIVE_BUILD_DIR="${VORN_NATIVE_BUILD_DIR:-$root/build}"
cmake --build "$build_dir" --parallel "${VORN_JOBS:-$(nproc)}"
