#!/usr/bin/env bash
# Runs the ci test suite on a machine made busy: six processes per core that only spin, beside
# the tests, and every test's time limit six times its own (QVN_TEST_TIMEOUT_FACTOR, which scales
# ctest's limit and Qt Test's limit for one test function with it), so that a test fails here only
# where it waits on the wall clock instead of on what it waits for.
#   tools/stress-check.sh [--runs N] [--plain] [ctest options, e.g. -R test_tarvosim]
# --plain keeps every time limit as CI has it: the suite as the README runs it, beside the busy
# processes.
# Builds nothing: build the ci preset first (cmake --preset ci && cmake --build --preset ci).
# Reports each run's duration and the tests that failed; the ctest output of run N is in
# build/ci/stress/run-N.log, each test's time in build/ci/stress/times-N.txt. Exits 0 only when
# every run passed.
# Environment: QVN_STRESS_PER_CORE (default 6) busy processes per core, also the time factor
# unless --plain.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=1
plain=false
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=${2:?"stress-check: --runs needs a count"}; shift 2 ;;
        --plain) plain=true; shift ;;
        *) break ;;
    esac
done
per_core=${QVN_STRESS_PER_CORE:-6}
factor=$per_core
$plain && factor=1
if ! [[ "$runs" =~ ^[1-9][0-9]*$ && "$per_core" =~ ^[1-9][0-9]*$ ]]; then
    echo "stress-check: runs and QVN_STRESS_PER_CORE must be whole numbers from 1" >&2
    exit 2
fi
build=$root/build/ci
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "stress-check: $build holds no tests (cmake --preset ci && cmake --build --preset ci)" >&2
    exit 2
fi
mkdir -p "$build/stress"

# The spinners end with this script however it ends: killed, they go with it (no trap runs then).
spinners=()
stop_spinners() {
    local pid
    for pid in ${spinners[@]+"${spinners[@]}"}; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in ${spinners[@]+"${spinners[@]}"}; do
        wait "$pid" 2>/dev/null || true
    done
    spinners=()
}
trap stop_spinners EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
count=$(( $(nproc) * per_core ))
for _ in $(seq "$count"); do
    setpriv --pdeathsig KILL -- bash -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
    spinners+=("$!")
done
echo "stress-check: $count busy processes on $(nproc) cores, time limits times $factor"

failed_runs=0
summary=()
cd "$root"
for run in $(seq "$runs"); do
    log=$build/stress/run-$run.log
    start=$(date +%s)
    status=0
    if $plain; then
        ctest --preset ci "$@" > "$log" 2>&1 || status=$?
    else
        QVN_TEST_TIMEOUT_FACTOR=$factor ctest --preset ci "$@" > "$log" 2>&1 || status=$?
    fi
    seconds=$(( $(date +%s) - start ))
    # "n/N Test #k: name ....   Passed   12.34 sec" as "name 12.34 Passed", slowest first.
    sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [ .*]+([A-Za-z*]+[A-Za-z ]*[A-Za-z]) +([0-9.]+) sec$/\1 \3 \2/p' "$log" \
        | sort -k2,2nr > "$build/stress/times-$run.txt"
    # ctest lists the failed tests after "The following tests FAILED:", one per line.
    failures=$(sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true)
    line="run $run: $((seconds / 60)) min $((seconds % 60)) s, exit $status, $(grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" || echo "no summary")"
    echo "stress-check: $line"
    summary+=("$line")
    if [ "$status" -ne 0 ]; then
        failed_runs=$((failed_runs + 1))
        if [ -n "$failures" ]; then
            echo "$failures" | sed 's/^[[:space:]]*/    failed: /'
        else
            tail -n 20 "$log" | sed 's/^/    /'
        fi
    fi
done
stop_spinners
echo "stress-check: $((runs - failed_runs)) of $runs runs passed"
printf '    %s\n' "${summary[@]}"
[ "$failed_runs" -eq 0 ]
