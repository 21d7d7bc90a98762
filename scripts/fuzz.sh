#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang into their own build tree and
# runs each for a fixed number of runs from its seed corpus (tests/fuzz/corpus/<name>),
# with a fixed seed, so a run is bounded and repeatable. Prints each target's runs and
# coverage; exits non-zero when a target finds a crash, a leak or undefined behaviour.
# Usage: scripts/fuzz.sh [build folder] (default build-fuzz); TQ_FUZZ_RUNS sets the runs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FUZZ_BUILD="${1:-$ROOT/build-fuzz}"
RUNS="${TQ_FUZZ_RUNS:-20000}"

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTQ_FUZZ=ON -DTQ_BUILD_TESTS=OFF -DTQ_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$FUZZ_BUILD" --parallel "$(nproc)" --target tq_fuzzers

export UBSAN_OPTIONS="print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"

run_target() {
    local name="$1" work="$FUZZ_BUILD/fuzz-runs/$1"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
    # New inputs go to the work corpus; the seeds in the source tree stay as they are.
    if (cd "$work" && "$FUZZ_BUILD/fuzz_$name" -runs="$RUNS" -seed=1 -max_len=8192 -timeout=20 \
            -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
            corpus "$ROOT/tests/fuzz/corpus/$name" >"$work/log" 2>&1); then
        local done_line
        done_line="$(grep -aE '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -1 || true)"
        printf '%-16s %s\n' "$name" "${done_line:-$(tail -1 "$work/log")}"
    else
        printf '%-16s FAILED, see %s\n' "$name" "$work/log"
        grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$work/log" | head -5
        return 1
    fi
}

echo "Fuzzing, $RUNS runs per target:"
failed=0
pids=()
names=()
for source in "$ROOT"/tests/fuzz/*.cpp; do
    name="$(basename "$source" .cpp)"
    run_target "$name" > "$FUZZ_BUILD/fuzz-$name.summary" 2>&1 &
    pids+=("$!")
    names+=("$name")
done
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed=1
    cat "$FUZZ_BUILD/fuzz-${names[$i]}.summary"
done
exit $failed
