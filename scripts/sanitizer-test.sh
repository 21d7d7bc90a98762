#!/usr/bin/env bash
# Builds the Linux tests (JUCE included) with AddressSanitizer and
# UndefinedBehaviorSanitizer into their own build tree and runs the pure-logic and GUI
# tests there under a virtual display. Any finding fails the test it happens in.
# Usage: scripts/sanitizer-test.sh [build folder] (default build-sanitize).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SANITIZE_BUILD="${1:-$ROOT/build-sanitize}"
cmake -S "$ROOT" -B "$SANITIZE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTQ_SANITIZE=ON -DTQ_BUILD_BENCHMARKS=OFF
cmake --build "$SANITIZE_BUILD" --parallel "$(nproc)"

# JUCE opens the X11 libraries at run time and closes them before the leak check, so
# whatever they keep would show as leaks of unknown origin: they stay loaded instead.
x11_libraries=""
for library in libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrender.so.1 libXrandr.so.2 libXss.so.1; do
    path="$(/sbin/ldconfig -p | awk -v name="$library" '$1 == name { print $NF; exit }')"
    [ -n "$path" ] && x11_libraries="${x11_libraries:+$x11_libraries:}$path"
done
export LD_PRELOAD="$x11_libraries"

# Every report also lands in a file, from the tests and from the programs they start
# (as other users too), so a finding fails the stage even when a retry of its test passes.
reports="$SANITIZE_BUILD/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
chmod 1777 "$reports"

# Full stacks at every allocation, so that a leak is matched to the library it comes from.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:strict_init_order=1:verify_asan_link_order=0:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan"

# The web server's own tests are Python: nothing to sanitize there.
cd "$SANITIZE_BUILD"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900 --repeat until-pass:3 -E '^local_server$' || status=$?

if [ -n "$(ls -A "$reports")" ]; then
    for report in "$reports"/*; do
        echo "== $report"
        cat "$report"
    done
    echo "The sanitizers reported the findings above."
    status=1
fi
exit $status
