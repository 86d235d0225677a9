#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them, then prints one table: each
# figure beside its floor, measured in the same run, and whether its goal holds.
#
#   scripts/bench.sh           the full run, a few minutes
#   scripts/bench.sh --smoke   build, then run each benchmark once, briefly
#
# What the benchmarks print besides the table goes to build/bench/bench.log.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

smoke=0
case "${1:-}" in
"") ;;
--smoke) smoke=1 ;;
*)
    echo "usage: scripts/bench.sh [--smoke]" >&2
    exit 2
    ;;
esac

build=build/bench
log=$build/bench.log

scripts/setup-deps.sh
# The bench preset: a release build, since the figures are about what users
# run, whose warnings are the CI build's business, not this one's.
cmake --preset bench >/dev/null
cmake --build --preset bench -j2 >/dev/null

if ((smoke)); then
    link_args=(--benchmark_repetitions=1 --benchmark_min_time=0.01)
    updates=100
    rounds=1
    devices=4
    fleet=8
    fits=1
    reports=(1 4)
else
    link_args=()
    updates=10000
    rounds=40
    devices=100
    fleet=100
    fits=40
    reports=(5 100)
fi

: >"$log"
rows=()
run() {
    local output
    if ! output=$("$@" 2>>"$log"); then
        echo "bench: $* failed; the end of $log:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
    local line
    while IFS= read -r line; do
        [[ -n $line ]] && rows+=("$line")
    done <<<"$output"
}
run "$build/bench/tarnwick-bench-link" "${link_args[@]}"
run "$build/bench/tarnwick-bench-memory" "$updates"
run "$build/bench/startup/tarnwick-bench-startup" "$rounds"
run "$build/bench/tarnwick-bench-cli" "$devices"
run "$build/bench/tarnwick-bench-fleet" "$fleet"
run "$build/bench/tarnwick-bench-fleet-readings" "$fleet"
run "$build/bench/tarnwick-bench-fit" "$fits"
run "$build/bench/tarnwick-bench-report" "${reports[@]}"

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
caption="$(nproc) cores, ${cpu:-unknown CPU}, Linux $(uname -r)"
if ((smoke)); then
    caption+=" (smoke run: the figures mean nothing)"
fi
echo "Measured on $caption"
echo
echo "| Figure | Median | Floor median | Ratio | Goal | Holds |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
