#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang) and runs each one for a bounded
# time against a copy of its seeds in fuzz/corpus/<name>/ (target fuzz-<name>), so
# the committed corpus never grows here. Fails when any target finds anything: the
# input that broke it is kept in build/fuzz/findings/.
#
#   TARNWICK_FUZZ_SECONDS  seconds per target (default 60)
#   TARNWICK_FUZZ_TARGETS  names to run (default: all), e.g. "entry-text request"
#
# Run scripts/setup-deps.sh first; it installs clang and its libFuzzer runtime.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

seconds=${TARNWICK_FUZZ_SECONDS:-60}
read -r -a names <<<"${TARNWICK_FUZZ_TARGETS:-entry-text request greeting-reply host-text record}"

# Longest input per target: entry texts long enough for thousands of digits, and
# the wire messages and host texts a little past their largest valid size, and
# records as long as a device's with eight ranges.
declare -A maxLength=([entry-text]=4096 [request]=256 [greeting-reply]=256 [host-text]=512
                      [record]=8192)

cmake --preset fuzz
cmake --build --preset fuzz --parallel "$(nproc)"

binaries=build/fuzz/fuzz
findings=build/fuzz/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=()
summary=()
for name in "${names[@]}"; do
    seeds=fuzz/corpus/$name
    [[ -d $seeds ]] || { echo "no seed corpus $seeds" >&2; exit 2; }
    corpus=$work/$name
    cp -r "$seeds" "$corpus"
    options=(-max_total_time="$seconds" -max_len="${maxLength[$name]:-4096}" -timeout=10
             -print_final_stats=1 -artifact_prefix="$findings/$name-")
    if [[ -f fuzz/dict/$name.dict ]]; then
        options+=(-dict="fuzz/dict/$name.dict")
    fi
    echo "== fuzz-$name: ${seconds} s"
    log=$work/$name.log
    status=0
    "$binaries/fuzz-$name" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if ((status != 0)); then
        failed+=("$name")
        # What broke and the input that did it, without libFuzzer's progress lines.
        grep -v -e '^#[0-9]' -e '^INFO:' -e 'NEW_FUNC' "$log" | tail -n 40 >&2
        summary+=("fuzz-$name: FAILED (exit $status) after ${runs:-?} runs")
    else
        summary+=("fuzz-$name: ${runs:-?} runs, nothing found")
    fi
done

printf '%s\n' "${summary[@]}"
if ((${#failed[@]} > 0)); then
    echo "findings kept in $findings/" >&2
    exit 1
fi
