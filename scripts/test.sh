#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test under a
# virtual display, again under the sanitizers, fuzzes the readers of outside data,
# then builds the Windows program and runs its tests under Wine.
# Prints ctest's summaries; exits non-zero when a test fails.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages packages.txt test-packages.txt

# Root ignores permission bits: tests that need a real refusal, or a granted
# elevation, run as these two users.
if [ "$(id -u)" = 0 ] || sudo -n true 2>/dev/null; then
    id tqtest >/dev/null 2>&1 || $SUDO useradd -m -s /bin/bash tqtest
    id tqelev >/dev/null 2>&1 || $SUDO useradd -m -s /bin/bash tqelev
    echo 'tqelev ALL=(root) NOPASSWD: ALL' | $SUDO tee /etc/sudoers.d/tqelev >/dev/null
    $SUDO chmod 440 /etc/sudoers.d/tqelev
fi

build_program

# Tests that drive a real desktop (window manager, tray, mouse clicks) may miss an
# event on a busy machine: a failed test gets up to two more tries.
linux=0
(cd "$BUILD" && xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:3) || linux=$?

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, then every
# reader of outside data fuzzed for a fixed number of runs.
sanitizers=0
"$ROOT/scripts/sanitizer-test.sh" "${TQ_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}" || sanitizers=$?
fuzzing=0
"$ROOT/scripts/fuzz.sh" "${TQ_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}" || fuzzing=$?

# The same sources built for Windows, their tests run under Wine.
WINDOWS_BUILD="${TQ_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
"$ROOT/scripts/windows-deps.sh" "$WINDOWS_BUILD"
"$ROOT/scripts/windows-build.sh" "$WINDOWS_BUILD"
windows=0
"$ROOT/scripts/windows-test.sh" "$WINDOWS_BUILD" || windows=$?

[ $linux = 0 ] && [ $sanitizers = 0 ] && [ $fuzzing = 0 ] && [ $windows = 0 ]
