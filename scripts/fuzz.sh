#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs every fuzz target of a fuzz build (make fuzz) for SECONDS each, from
# the committed seeds and what earlier runs of this build found, with the
# target's dictionary. An input that crashes, leaks, trips a sanitizer, times
# out or runs out of memory is kept under BUILD/artifacts/ and fails the run:
# copy it to fuzz/regressions/TARGET/ with the fix, and the test suite
# replays it from then on.
#   scripts/fuzz.sh BUILD [SECONDS] [TARGET...]
# FUZZ_SEED fixes libFuzzer's random seed, so that a run repeats the inputs
# of an earlier one with the same seed (CI uses one).
set -uo pipefail
build=${1:?usage: scripts/fuzz.sh BUILD [SECONDS] [TARGET...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
src=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(calendar vcalendar icalendar transfer reply request protocol)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$src/autotests/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen

failed=()
for t in "${targets[@]}"; do
    bin="$build/bin/fuzz_$t"
    [ -x "$bin" ] || { echo "fuzz: $bin is missing (make fuzz builds it)"; exit 2; }
    work="$build/corpus/$t"
    artifacts="$build/artifacts/$t"
    mkdir -p "$work" "$artifacts"
    seed=()
    [ -n "${FUZZ_SEED:-}" ] && seed=(-seed="$FUZZ_SEED")
    dict=()
    [ -f "$src/fuzz/dict/$t.dict" ] && dict=(-dict="$src/fuzz/dict/$t.dict")
    log="$build/fuzz-$t.log"
    # Bounded like a user's machine: 2 GiB, 10 s an input.
    # A slow input is no fault until it takes the time-out: no slow-unit files.
    "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 -report_slow_units=3600 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "${seed[@]}" "${dict[@]}" "$work" "$src/fuzz/corpus/$t" >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
    found=$(find "$artifacts" -type f | head -n 5)
    printf 'fuzz %-10s %8s runs in %ss, %s, corpus %s inputs\n' "$t" "${runs:-?}" "$seconds" "${cov:-no coverage line}" "$(find "$work" -type f | wc -l)"
    if [ $rc -ne 0 ] || [ -n "$found" ]; then
        failed+=("$t")
        echo "fuzz $t FAILED (exit $rc); the end of $log:"
        grep -E 'ERROR|SUMMARY|^[a-z]+: ' "$log" | head -n 20
        [ -n "$found" ] && printf '  input kept: %s\n' $found
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: faults found by ${failed[*]}"
    exit 1
fi
echo "fuzz: ${#targets[@]} targets, no fault found"
