#!/usr/bin/env bash
# Configures and builds the Windows program ("Tessaly Quillon.exe") and the Windows
# test executables with mingw-w64. Run scripts/windows-deps.sh for the same folder first.
# Usage: scripts/windows-build.sh [build folder]   (default: <repo>/build-windows)
#
# Release with assertions: optimised code (a debug link takes GNU ld minutes) with
# JUCE_FORCE_DEBUG, so jassert, the leak detector and DBG stay on as in the Linux
# debug build. The server address is the release one; the Wine tests need no network.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$repo/build-windows}")"

if [[ ! -f "$build/deps/prefix/.built-png" || ! -f "$build/deps/prefix/.built-jpeg" || ! -f "$build/deps/prefix/.built-gtest" ]]; then
    echo "windows-build: run scripts/windows-deps.sh $build first" >&2
    exit 1
fi

cmake -S "$repo" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DTQ_WINDOWS_DEPS="$build/deps/prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG -DJUCE_FORCE_DEBUG=1" \
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" \
    -DTQ_BUILD_TESTS=ON -DTQ_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)"

program="$(find "$build/TessalyQuillon_artefacts" -name 'Tessaly Quillon.exe' -print -quit)"
# The program must run without any DLL beside it: only the system's own may be imported.
imports="$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')"
if grep -iE 'libstdc|libgcc|winpthread|zlib|libpng|libjpeg' <<< "$imports"; then
    echo "windows-build: $program needs the DLLs above" >&2
    exit 1
fi
echo "windows-build: $program (imports: $(tr '\n' ' ' <<< "$imports"))"
