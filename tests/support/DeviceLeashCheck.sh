#!/usr/bin/env bash
# device-leash answers for the memory of the program it runs, and when its
# connection closes it stops the program's whole process group: a child that
# the program started, and that still holds the program's output pipes, ends
# as well, and so does the leash.
#
#   DeviceLeashCheck.sh DEVICE_LEASH
set -euo pipefail

leash=$1
# Far more than the leash needs: it signals at once and kills 5 s later.
bound=15

fail() {
    echo "DeviceLeashCheck: $*" >&2
    exit 1
}

# Ended, or left as a zombie by whoever inherited it.
gone() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1) || true
    [[ -z $state || $state == Z ]]
}

device=
child=
cleanup() {
    # Only what this test started, should the leash have left it running.
    for pid in "$child" "$device"; do
        if [[ -n $pid && $(cat "/proc/$pid/comm" 2>/dev/null) == sleep ]]; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    done
    if [[ -n ${LEASH_PID:-} ]]; then
        kill -KILL "$LEASH_PID" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# A device that starts a child sharing its standard output and error, tells
# both process ids and waits. The leash talks over pipes here; Wine hands it a
# socket, which ends the same way.
coproc LEASH { exec "$leash" /bin/sh -c 'sleep 300 & echo "$$ $!"; exec sleep 300'; }
# A copy of the reading end: bash closes its own as soon as the coprocess
# ends, which may come before its last line is read.
exec {from_leash}<&"${LEASH[0]}"
to_leash=${LEASH[1]}

IFS=' ' read -r -t "$bound" tag device child <&"$from_leash" || fail "the device did not start"
[[ $tag == out && -n $device && -n $child ]] || fail "unexpected first line: $tag $device $child"

# The leash reads the device's memory for the test, which cannot.
echo memory >&"$to_leash"
IFS=' ' read -r -t "$bound" tag kib <&"$from_leash" || fail "no answer to memory"
[[ $tag == memory && $kib =~ ^[1-9][0-9]*$ ]] || fail "unexpected answer to memory: $tag $kib"

# The test's end closes; the leash must tell the exit and end.
exec {to_leash}>&-
lines=()
while true; do
    status=0
    IFS= read -r -t "$bound" line <&"$from_leash" || status=$?
    ((status == 0)) || break
    lines+=("$line")
done
((status <= 128)) ||
    fail "device-leash still runs ${bound} s after its connection closed; it said: ${lines[*]}"
[[ ${lines[-1]:-} == "exit $((128 + 15))" ]] ||
    fail "the device did not end by SIGTERM; the leash said: ${lines[*]}"

for _ in $(seq 20); do
    gone "$child" && gone "$device" && break
    sleep 0.1
done
gone "$device" || fail "the device ($device) outlived its leash"
gone "$child" || fail "the device's child ($child) outlived the leash"
echo "DeviceLeashCheck: the device's group ended with its connection"
