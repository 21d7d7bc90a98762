#!/usr/bin/env bash
# Everything the Windows cross-build and its Wine tests need, installed once:
#   - Debian's mingw-w64 (posix threads), its static zlib, Wine, Xvfb (apt-get);
#   - libpng and libjpeg-turbo from Debian's own source packages, and GoogleTest
#     from Debian's googletest sources, built for mingw into <build>/deps/prefix.
# Usage: scripts/windows-deps.sh [build folder]   (default: <repo>/build-windows)
# A second run finds everything in place and does nothing.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$repo/build-windows}")"
deps="$build/deps"
prefix="$deps/prefix"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
jobs="$(nproc)"

packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev libz-mingw-w64-dev
    wine wine64 xvfb xauth
    cmake ninja-build ccache dpkg-dev nasm
    juce-modules-source googletest
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "windows-deps: installing ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# One stamp per library; its text names the source that was built.
stamp_ok() { [[ -f "$prefix/.built-$1" ]]; }
stamp() { mkdir -p "$prefix" && echo "$2" > "$prefix/.built-$1"; }

if stamp_ok png && stamp_ok jpeg && stamp_ok gtest; then
    echo "windows-deps: $prefix is complete"
    exit 0
fi

mkdir -p "$deps/src" "$prefix"

# Debian's source packages, fetched with a private apt configuration: the system's
# own archive entries turned into deb-src entries, lists kept under deps/apt.
fetch_source() {
    local package="$1"
    local apt="$deps/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
    : > "$apt/sources.list"
    if [[ -f /etc/apt/sources.list ]]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list > "$apt/sources.list"
    fi
    rm -f "$apt/sources.list.d/"*
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" ]] || continue
        sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$file" > "$apt/sources.list.d/$(basename "$file")"
    done
    for file in /etc/apt/sources.list.d/*.list; do
        [[ -f "$file" ]] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" > "$apt/sources.list.d/$(basename "$file")"
    done
    local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                   -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root" -q)
    if [[ ! -f "$apt/updated" ]]; then
        apt-get "${options[@]}" update
        touch "$apt/updated"
    fi
    # Newest first; a version the archive lists but no longer serves is skipped.
    local version
    for version in $(apt-cache "${options[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -r -V); do
        if (cd "$deps/src" && apt-get "${options[@]}" source "$package=$version"); then
            return 0
        fi
    done
    echo "windows-deps: no source of $package could be fetched" >&2
    return 1
}

source_folder() { find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$1" | sort | tail -n 1; }

configure_and_install() {
    local source="$1" binary="$2"
    shift 2
    cmake -S "$source" -B "$binary" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTQ_WINDOWS_DEPS="$prefix" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" > "$binary.log" 2>&1 \
        || { cat "$binary.log"; return 1; }
    cmake --build "$binary" -j "$jobs" >> "$binary.log" 2>&1 || { tail -n 60 "$binary.log"; return 1; }
    cmake --install "$binary" >> "$binary.log" 2>&1 || { tail -n 60 "$binary.log"; return 1; }
}

if ! stamp_ok png; then
    [[ -n "$(source_folder 'libpng1.6-*')" ]] || fetch_source libpng1.6
    src="$(source_folder 'libpng1.6-*')"
    rm -rf "$deps/build-png"
    configure_and_install "$src" "$deps/build-png" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
        -DZLIB_USE_STATIC_LIBS=ON
    stamp png "$(basename "$src")"
fi

if ! stamp_ok jpeg; then
    [[ -n "$(source_folder 'libjpeg-turbo-*')" ]] || fetch_source libjpeg-turbo
    src="$(source_folder 'libjpeg-turbo-*')"
    rm -rf "$deps/build-jpeg"
    configure_and_install "$src" "$deps/build-jpeg" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_SIMD=ON
    # JUCE reads the decoder's internal state: jpegint.h belongs beside jpeglib.h.
    cp "$src/jpegint.h" "$prefix/include/"
    # The library is built with Windows' unsigned char "boolean". JUCE includes
    # jpeglib.h inside a namespace of its own after windows.h, where the guarded
    # typedef would be skipped: declare it there unconditionally (same type).
    perl -0pi -e 's/#ifndef __RPCNDR_H__[^\n]*\n(typedef unsigned char boolean;)\n#endif/$1/' "$prefix/include/jconfig.h"
    grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"
    stamp jpeg "$(basename "$src")"
fi

if ! stamp_ok gtest; then
    rm -rf "$deps/build-gtest"
    configure_and_install /usr/src/googletest "$deps/build-gtest" \
        -Dgtest_disable_pthreads=ON -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    stamp gtest "googletest $(dpkg-query -W -f='${Version}' googletest)"
fi

echo "windows-deps: built into $prefix"
