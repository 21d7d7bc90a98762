#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: a fresh Wine prefix, a virtual display,
# then ctest, whose emulator (Wine) starts each test executable. tests_windows_gui
# holds the smoke suite: the program's --shot picture, its elevated file operations
# and its second start.
# Usage: scripts/windows-test.sh [build folder] [ctest arguments...]
#        (default build folder: <repo>/build-windows)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$repo/build-windows}")"
shift || true

if [[ ! -f "$build/CTestTestfile.cmake" ]]; then
    echo "windows-test: nothing built in $build (scripts/windows-build.sh $build)" >&2
    exit 1
fi

prefix_root="$(mktemp -d /tmp/tq-wine.XXXXXX)"
trap 'rm -rf "$prefix_root"' EXIT

export WINEPREFIX="$prefix_root/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer prompts (the program needs neither), and no debugger
# that would hold a crashed test open until its time-out.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

# One persistent wineserver for the whole run, so each test start is quick. Wine's
# own background processes (services, the desktop) start with the first program
# and stay: they are started here with no output attached, or they would hold
# ctest's output pipe open and every test would wait for its time-out.
runner="$prefix_root/run.sh"
cat > "$runner" <<'EOF'
set -u
wineboot --init > /dev/null 2>&1
wineserver -w
wineserver -p
first_test="$(find "$1" -maxdepth 1 -name 'tests_*.exe' | sort | head -n 1)"
wine "$first_test" --gtest_list_tests > /dev/null 2>&1 < /dev/null
ctest --test-dir "$1" --output-on-failure -j "${TQ_WINDOWS_TEST_JOBS:-8}" "${@:2}"
code=$?
wineserver -k || true
wineserver -w
exit $code
EOF

xvfb-run -a -s "-screen 0 1920x1080x24" bash "$runner" "$build" "$@"
