#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test under a
# virtual display. Prints ctest's summary; exits non-zero when a test fails.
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

cd "$BUILD"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600
