#!/usr/bin/env bash
# run_beside_device (scripts/simulated-device.sh), with which run.sh and
# run-wine.sh open the window: on a port that another program holds, the
# device does not start, the window never opens and the reason is given; on a
# free one, the window runs beside the device and the device ends with it.
#
#   DeviceStartCheck.sh SOURCE_DIR SIMULATOR SCRATCH_DIR
set -euo pipefail

source_dir=$1
simulator=$2
scratch=$3
# Far more than a start and a stop take.
bound=20

fail() {
    echo "DeviceStartCheck: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"

holder=
cleanup() {
    if [[ -n $holder ]]; then
        kill "$holder" 2>/dev/null || true
        wait "$holder" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# As the scripts call it, in a shell of its own; the "window" leaves a mark.
beside_device() {
    status=0
    timeout "$bound" bash -c 'set -euo pipefail
        cd "$1" && source scripts/simulated-device.sh && shift && run_beside_device "$@"' \
        - "$source_dir" run.sh "$simulator" "$1" \
        sh -c 'echo opened >"$1"; exit 3' - "$scratch/window" \
        >"$scratch/out" 2>"$scratch/err" || status=$?
}

# Another program on the port: here another device, which sets SO_REUSEADDR
# as a listener on the port would.
mkfifo "$scratch/holder"
"$simulator" --listen 127.0.0.1:0 >"$scratch/holder" &
holder=$!
exec {from_holder}<"$scratch/holder"
IFS= read -r -t "$bound" listening <&"$from_holder" || fail "the holding device did not start"
held=${listening#listening on }

beside_device "$held"
[[ $status == 1 ]] || fail "on a held port: status $status, not 1; $(cat "$scratch/err")"
[[ ! -e $scratch/window ]] || fail "the window opened although the device did not start"
grep -q "Address already in use" "$scratch/err" || fail "the device's reason is missing: $(cat "$scratch/err")"
grep -q "^run.sh: the simulated device did not start on $held" "$scratch/err" ||
    fail "the script does not say why it stops: $(cat "$scratch/err")"
kill -0 "$holder" || fail "the holder of the port has gone"

# A free port: the window opens once the device listens, and its status is
# the script's. The call ends only once the device and its relay let go of the
# output, so the device has ended too.
beside_device 127.0.0.1:0
[[ $status == 3 ]] || fail "on a free port: status $status, not the window's 3; $(cat "$scratch/err")"
[[ -e $scratch/window ]] || fail "the window did not open beside the device"
grep -q "^Simulated device: listening on 127\.0\.0\.1:[1-9]" "$scratch/out" ||
    fail "the device's listening line is not shown: $(cat "$scratch/out")"
echo "DeviceStartCheck: the window opens only beside a device that listens"
