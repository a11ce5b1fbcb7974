#!/usr/bin/env bash
# Builds the static Windows x64 (MinGW-w64) libraries the cross build needs and Debian ships no
# MinGW build of: libpng and libjpeg-turbo from Debian's own source packages (with Debian's
# patches, as `apt-get source` unpacks them) and GoogleTest from /usr/src/googletest. zlib comes
# from libz-mingw-w64-dev. Everything lands in one prefix; a library whose source version and
# compiler are unchanged is not built again.
#
#   scripts/build-windows-deps.sh [PREFIX]     (default: $VORN_WINDOWS_DEPS or build-win-deps/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="${1:-${VORN_WINDOWS_DEPS:-$root/build-win-deps}}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs="${VORN_JOBS:-$(nproc)}"
work="$prefix/work"
mkdir -p "$work" "$prefix/stamps"

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
compiler_version="$(x86_64-w64-mingw32-g++-posix -dumpfullversion)"

# A private apt set-up with only Debian's source indexes: the machine's own apt configuration is
# left alone, and no root rights are needed.
apt_dir="$prefix/apt"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::State::Status=$apt_dir/status" -o "APT::Sandbox::User=$(id -un)"
          -o "Debug::NoLocking=1")
apt_ready=0
prepare_apt() {
    [ "$apt_ready" = 1 ] && return
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
    : > "$apt_dir/status"
    # Source entries for the Debian archives this machine already installs from (its own
    # mirrors and suites), so that the sources match its packages.
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' \
        | sort -u | awk -v codename="$codename" \
            '$2 == codename || index ($2, codename "-") == 1 {
                 print "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " $1 " " $2 " " $3 }' \
        > "$apt_dir/sources.list"
    [ -s "$apt_dir/sources.list" ] || { echo "windows deps: no Debian archive is configured for apt" >&2; exit 1; }
    apt-get "${apt_opts[@]}" -q update >&2
    apt_ready=1
}

# Unpacks Debian's source package (patches applied) into $work/<package>-<version> and prints
# the folder. It takes the version of the Linux development package installed here when the
# archive has it, else the newest version the archive serves.
fetch_source() {
    local package="$1" installed="$2" version candidates
    prepare_apt
    candidates="$( (echo "$installed"; apt-cache "${apt_opts[@]}" showsrc "$package" 2> /dev/null \
                    | awk '/^Version:/ { print $2 }' | sort -rV) | awk 'NF && ! seen[$0]++')"
    rm -rf "$work/$package-src"
    mkdir -p "$work/$package-src"
    for version in $candidates; do
        if (cd "$work/$package-src" && apt-get "${apt_opts[@]}" -q source "$package=$version" > /dev/null 2>&1); then
            local dir="$work/$package-${version//:/_}" unpacked
            unpacked="$(find "$work/$package-src" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
            rm -rf "$dir"
            mv "$unpacked" "$dir"
            rm -rf "$work/$package-src"
            echo "windows deps: $package $version from Debian's sources" >&2
            echo "$dir"
            return
        fi
        echo "windows deps: $package $version is not served, trying the next version" >&2
    done
    echo "windows deps: no source of $package could be fetched" >&2
    exit 1
}

installed_version() {
    dpkg-query -W -f='${Version}' "$1" 2> /dev/null || true
}

# cmake_build SOURCE BUILD TARGET|install [CMAKE OPTIONS...]: builds one target, or everything
# and installs it into the prefix.
cmake_build() {
    local source="$1" build="$2" target="$3"
    shift 3
    rm -rf "$build"
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -Wno-dev "${launcher[@]}" "$@" > "$build.configure.log"
    if [ "$target" = install ]; then
        cmake --build "$build" --parallel "$jobs" > "$build.build.log"
        cmake --install "$build" > /dev/null
    else
        cmake --build "$build" --parallel "$jobs" --target "$target" > "$build.build.log"
    fi
}

# Runs "build_<name>" unless it was built before with the same compiler (remove the prefix to
# build everything again).
build_once() {
    local name="$1" stamp="$prefix/stamps/$1"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "gcc-$compiler_version" ]; then
        echo "windows deps: $name is up to date"
        return
    fi
    echo "windows deps: building $name"
    "build_$name"
    echo "gcc-$compiler_version" > "$stamp"
}

zlib_static=/usr/x86_64-w64-mingw32/lib/libz.a
[ -f "$zlib_static" ] || { echo "windows deps: $zlib_static missing (install libz-mingw-w64-dev)" >&2; exit 1; }

build_libpng() {
    local src
    src="$(fetch_source libpng1.6 "$(installed_version libpng-dev)")"
    # The static zlib, not the DLL's import library CMake's finder would pick.
    cmake_build "$src" "$work/libpng-build" install -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF -DSKIP_INSTALL_PROGRAMS=ON \
        -DZLIB_LIBRARY="$zlib_static" -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
}

build_libjpeg() {
    local src
    src="$(fetch_source libjpeg-turbo "$(installed_version libjpeg62-turbo-dev)")"
    # No SIMD (it would need nasm): JUCE decodes JPEGs rarely and Vorn's art is PNG.
    # Only the library: its tools are not needed.
    cmake_build "$src" "$work/libjpeg-build" jpeg-static -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JPEG8=OFF
    mkdir -p "$prefix/include" "$prefix/lib"
    install -m 644 "$work/libjpeg-build/libjpeg.a" "$prefix/lib/libjpeg.a"
    install -m 644 "$work/libjpeg-build/jconfig.h" "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" "$prefix/include/"
    # JUCE's loader asks for libjpeg's internal declarations, which are never installed.
    install -m 644 "$src/jpegint.h" "$prefix/include/jpegint.h"
}

build_googletest() {
    cmake_build /usr/src/googletest "$work/googletest-build" install -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF \
        -DCMAKE_INSTALL_LIBDIR=lib
}

build_once libpng
build_once libjpeg
build_once googletest
echo "windows deps: in $prefix"
