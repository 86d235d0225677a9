#!/usr/bin/env bash
# The Linux libquorvix.so against quorvix-sim.exe under Wine on a free
# loopback port (Wine uses the host's sockets): eight writes of distinct
# values, one range failing with a status of its own, each checked bit for bit
# in the device's lines; then Ctrl+C, and what --print-stored says it holds.
#
#   sim-exe-round-trip.sh WINE_DIR quorvix-sim.exe quorvix-write-ranges WORK_DIR
set -euo pipefail

wineDir=$1
simulator=$2
writer=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
wineRun=$here/../../cmake/wine/wine-run.sh
mkdir -p "$work"
# What the device said, as it was read, for the report of a failure.
out=$work/device.out
err=$work/device.err
rm -f "$out" "$err"
# Standard output through a FIFO, so that each line is waited for where it is
# read: the first, "listening on HOST:PORT", comes only once the device listens.
fifo=$work/device.fifo
rm -f "$fifo"
mkfifo "$fifo"

fail() {
    echo "FAIL: $*" >&2
    echo "--- device output:" >&2
    cat "$out" >&2 || true
    echo "--- device errors:" >&2
    cat "$err" >&2 || true
    exit 1
}

"$wineRun" "$wineDir" "$simulator" --listen 127.0.0.1:0 --fail 5=4000000000 --print-stored \
    </dev/null >"$fifo" 2>"$err" &
pid=$!
stopDevice() {
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
}
trap stopDevice EXIT
exec {device}<"$fifo"
rm -f "$fifo"

# One line of the device's output, waiting at most `bound` seconds; fails at
# the end of the output or past the time.
bound=30
readLine() {
    local -n into=$1
    IFS= read -r -t "$bound" into <&"$device" || return 1
    printf '%s\n' "$into" >>"$out"
}

readLine listening || fail "quorvix-sim.exe said nothing within $bound s, or ended first"
[[ $listening =~ ^listening\ on\ (127\.0\.0\.1:[0-9]+)$ ]] ||
    fail "no 'listening on 127.0.0.1:PORT' line"
address=${BASH_REMATCH[1]}

# range:scale:offset, as IEEE 754 patterns: normal, negative zero, the least
# subnormal, the largest finite values, a subnormal's edge and inexact decimals.
writes=(
    0:3ff8000000000000:bff0000000000000
    1:8000000000000000:0000000000000001
    2:7fefffffffffffff:ffefffffffffffff
    3:3fb999999999999a:c00921fb54442d18
    4:0010000000000000:000fffffffffffff
    5:4059000000000000:3f50624dd2f1a9fc
    6:41dfffffffc00000:c1e0000000000000
    7:3feffffffffffffe:8000000000000000
)
replies=$("$writer" "$address" "${writes[@]}") || fail "quorvix-write-ranges failed: $replies"

expectedLines=""
expectedReplies=""
expectedStored=""
for write in "${writes[@]}"; do
    IFS=: read -r range scale offset <<<"$write"
    result=0 storedScale=$scale storedOffset=$offset
    if [[ $range == 5 ]]; then
        # Failed, so not stored: the range keeps its first calibration.
        result=4000000000 storedScale=3ff0000000000000 storedOffset=0000000000000000
    fi
    expectedLines+="range=$range scale=$scale offset=$offset result=$result"$'\n'
    expectedReplies+="range=$range result=$result"$'\n'
    expectedStored+="quorvix-sim: stored range=$range scale=$storedScale offset=$storedOffset"$'\n'
done

[[ $replies$'\n' == "$expectedReplies" ]] ||
    fail "the library's results differ:"$'\n'"$replies"$'\n'"expected:"$'\n'"$expectedReplies"

# The lines are written before the answers go, so all eight are there now.
lines=""
for _ in "${writes[@]}"; do
    readLine line || break
    lines+=$line$'\n'
done
[[ $lines == "$expectedLines" ]] ||
    fail "the device's lines differ:"$'\n'"$lines"$'\n'"expected:"$'\n'"$expectedLines"

# Ctrl+C (Wine turns SIGINT into the console's Ctrl+C) ends it promptly, and
# it says what it holds.
kill -INT "$pid"
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "quorvix-sim.exe still runs 5 s after Ctrl+C"
wait "$pid" || fail "quorvix-sim.exe ended with status $? after Ctrl+C"
# Nothing more came on standard output than the listening line and the eight.
# Read until its end, or a few seconds of silence should a Wine process that
# inherited it keep it open.
rest=""
while IFS= read -r -t 5 extra <&"$device"; do
    rest+=$extra$'\n'
done
[[ -z $rest ]] || fail "the device printed more lines than the eight writes:"$'\n'"$rest"
stored=$(grep '^quorvix-sim: stored ' "$err" || true)
[[ $stored$'\n' == "$expectedStored" ]] ||
    fail "--print-stored differs:"$'\n'"$stored"$'\n'"expected:"$'\n'"$expectedStored"
echo "quorvix-sim.exe under Wine: 8 writes, a failing range and the stored values, bit for bit"
