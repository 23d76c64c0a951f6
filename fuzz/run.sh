#!/usr/bin/env bash
# Runs the fuzz targets from their corpora for a bounded time, all targets at once, and prints how many
# inputs each one ran. Fails when a target finds a crash, a leak, undefined behaviour or a hang.
#
#   cmake --preset fuzz && cmake --build --preset fuzz
#   fuzz/run.sh                    # every target for 60 s
#   fuzz/run.sh 600 history_merger # one target for 10 minutes
#
# Environment: FUZZ_BUILD_DIR, the build tree (default build/fuzz, the `fuzz` preset's); FUZZ_MERGE=1
# folds the inputs found that add coverage into fuzz/corpus/ afterwards. New inputs and crash reproducers
# go to $FUZZ_BUILD_DIR/fuzz-work/, never into the checkout unless merged.
#
# For each target the summary tells whether its edge count ("cov:" in libFuzzer's status lines) stayed
# flat over the last third of the run: "flat" means the fuzzer stopped finding new edges, "growing" that a
# longer run would still find some.
#
# Release campaign, before a release: at least one CPU-hour per target, every target at once (a core
# each), then fold what was found into the corpus and commit it:
#
#   FUZZ_MERGE=1 fuzz/run.sh 3600
#
# The campaign passes when no target fails; report each target's runs, edges and whether the edge count
# was flat over the last third. A target still growing gets another hour before the release.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=${FUZZ_BUILD_DIR:-build/fuzz}
work=$build/fuzz-work

if [[ ! $seconds =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz/run.sh [SECONDS] [TARGET...]" >&2
    exit 2
fi

targets=("$@")
if ((${#targets[@]} == 0)); then
    for program in "$build"/fuzz/fuzz_*; do
        [[ -x $program ]] && targets+=("${program##*/fuzz_}")
    done
fi
if ((${#targets[@]} == 0)); then
    echo "no fuzz target in $build/fuzz: build the fuzz preset first" >&2
    exit 2
fi

# Inputs are small operation sequences; a run of one input longer than the timeout is a hang.
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1)

# "flat" when the edge count of libFuzzer's status lines ("#RUNS ... cov: EDGES ...") did not grow over
# the last third of the run's inputs (at a steady speed, the last third of its time), "growing" when it
# did; "unknown" without status lines on both sides.
EdgeTrend() {
    awk '
        /^#[0-9]+/ && / cov: / {
            n++
            runs[n] = substr($1, 2) + 0
            for (i = 1; i <= NF; i++) if ($i == "cov:") cov[n] = $(i + 1) + 0
        }
        /stat::number_of_executed_units:/ { total = $2 + 0 }
        END {
            if (n == 0) { print "unknown"; exit }
            third = (total > runs[n] ? total : runs[n]) * 2 / 3
            before = -1
            for (i = 1; i <= n; i++) if (runs[i] <= third) before = cov[i]
            if (before < 0) print "unknown"
            else if (cov[n] > before) print "growing (" before " -> " cov[n] ")"
            else print "flat (" cov[n] ")"
        }' "$1"
}

pids=()
for target in "${targets[@]}"; do
    mkdir -p "$work/$target" "fuzz/corpus/$target"
    "$build/fuzz/fuzz_$target" "${options[@]}" -artifact_prefix="$work/$target-" \
        "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    if ! wait "${pids[$i]}"; then
        failed=1
        echo "== $target FAILED (log: $work/$target.log)"
        grep -E "ERROR|SUMMARY|fuzz target:|terminate called|what\(\)|Test unit written" "$work/$target.log" | head -20
    fi
    runs=$(grep -oE "stat::number_of_executed_units: *[0-9]+" "$work/$target.log" | grep -oE "[0-9]+$" || echo "?")
    speed=$(grep -oE "stat::average_exec_per_sec: *[0-9]+" "$work/$target.log" | grep -oE "[0-9]+$" || echo "?")
    coverage=$(grep -oE "DONE +cov: [0-9]+" "$work/$target.log" | grep -oE "[0-9]+$" || echo "?")
    printf '%-20s %12s runs in %ss, %8s exec/s, %6s coverage points, edges %s over the last third\n' \
        "$target" "$runs" "$seconds" "$speed" "$coverage" "$(EdgeTrend "$work/$target.log")"
done

if [[ ${FUZZ_MERGE:-0} == 1 ]]; then
    # The smallest set of inputs that reaches every edge the corpus and the new inputs reach; the
    # regression inputs of past findings stay whatever they cover.
    for target in "${targets[@]}"; do
        merged=$work/$target-merged
        rm -rf "$merged" && mkdir -p "$merged"
        "$build/fuzz/fuzz_$target" -merge=1 -use_counters=0 -max_len=4096 "$merged" \
            "fuzz/corpus/$target" "$work/$target" >"$work/$target-merge.log" 2>&1
        find "fuzz/corpus/$target" -type f ! -name 'regression-*' -delete
        cp "$merged"/* "fuzz/corpus/$target/"
        echo "$target: $(find "fuzz/corpus/$target" -type f | wc -l) corpus inputs"
    done
fi
exit "$failed"
