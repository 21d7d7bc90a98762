#!/usr/bin/env bash
# Installs what the program needs, builds it, starts the local demo web server and
# then the program, which talks to that server. Ends the server when the program ends.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages packages.txt test-packages.txt
build_program -DTQ_BUILD_TESTS=OFF -DTQ_BUILD_BENCHMARKS=OFF

port="$(grep -m1 '^TQ_LOCAL_SERVER_PORT:' "$BUILD/CMakeCache.txt" | cut -d= -f2)"
# The server's state folder keeps the tokens it issued, so "Remember me" lasts from one
# demo run to the next.
python3 "$ROOT/tests/server/tqserver.py" --port "$port" --state "$BUILD/demo-state" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT

for _ in $(seq 50); do
    curl -fs "http://127.0.0.1:$port/api/v1/index.php/products" >/dev/null && break
    sleep 0.2
done

echo "Demo server on http://127.0.0.1:$port - sign in with demo@tessaly.test / quillon-demo"
program="$(find "$BUILD" -path '*TessalyQuillon_artefacts*' -type f -name 'Tessaly Quillon' | head -n1)"
"$program" "$@"
