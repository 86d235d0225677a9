# Sourced by run.sh and run-wine.sh: a window beside a simulated device.
#
#   run_beside_device WHO SIMULATOR HOST:PORT COMMAND [ARGUMENTS...]
#
# Starts SIMULATOR --listen HOST:PORT and waits for its own word on how that
# went: its first line, "listening on HOST:PORT", or its end. Only once it
# listens does COMMAND (the window) run, with the device's lines shown in the
# terminal meanwhile; when COMMAND ends, or on Ctrl+C, the device is stopped,
# and the status is COMMAND's. When the device does not start, COMMAND never
# runs, so nothing the window sends can go to another program that holds the
# port: the device's reason is on standard error, followed by a line from WHO,
# and the status is 1.

device_pid=
device_relay_pid=
device_workdir=

stop_device() {
    if [[ -n $device_pid ]]; then
        kill "$device_pid" 2>/dev/null || true
        wait "$device_pid" 2>/dev/null || true
        device_pid=
    fi
    if [[ -n $device_relay_pid ]]; then
        wait "$device_relay_pid" 2>/dev/null || true
        device_relay_pid=
    fi
    if [[ -n $device_workdir ]]; then
        rm -rf "$device_workdir"
        device_workdir=
    fi
}

run_beside_device() {
    local who=$1 simulator=$2 address=$3
    shift 3
    trap stop_device EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    device_workdir=$(mktemp -d)
    mkfifo "$device_workdir/device"
    "$simulator" --listen "$address" >"$device_workdir/device" &
    device_pid=$!
    local from_device listening
    exec {from_device}<"$device_workdir/device"
    # No time limit: the line comes as soon as the device listens, and the
    # end of its output as soon as it gives up.
    if ! IFS= read -r listening <&"$from_device"; then
        exec {from_device}<&-
        stop_device
        echo "$who: the simulated device did not start on $address (its reason is above)." >&2
        echo "Is another program listening there, or did a connection use that port in the last minute?" >&2
        return 1
    fi
    echo "Simulated device: $listening"
    cat <&"$from_device" &
    device_relay_pid=$!
    exec {from_device}<&-

    local status=0
    "$@" || status=$?
    stop_device
    return "$status"
}
