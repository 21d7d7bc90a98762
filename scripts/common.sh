# Shared by the scripts: run from anywhere, install packages once, build once.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TQ_BUILD_DIR:-$ROOT/build}"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

install_packages() {
    local wanted=()
    for list in "$@"; do
        while read -r name; do
            case "$name" in ''|'#'*) continue ;; esac
            dpkg -s "$name" >/dev/null 2>&1 || wanted+=("$name")
        done < "$ROOT/scripts/$list"
    done
    if [ ${#wanted[@]} -gt 0 ]; then
        echo "Installing: ${wanted[*]}"
        $SUDO apt-get update -q
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${wanted[@]}"
    fi
}

build_program() {
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${TQ_BUILD_TYPE:-Debug}" "$@"
    cmake --build "$BUILD" --parallel "$(nproc)"
}
