#!/usr/bin/env bash
# Starts or stops a simulated device that Windows tests under Wine talk to
# over loopback (Wine uses the host's sockets):
#
#   device-session.sh start DIR SIMULATOR HOST:PORT [OPTIONS...]
#   device-session.sh stop DIR
#
# Its output goes to DIR/device.log; the start returns once it listens.
set -euo pipefail

action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)

stop() {
    if [[ -f $dir/device.pid ]]; then
        # Only the device this script started, should the number be reused since.
        local pid
        pid=$(cat "$dir/device.pid")
        if [[ $(cat "/proc/$pid/comm" 2>/dev/null) == quorvix-sim* ]]; then
            kill "$pid"
        fi
        rm -f "$dir/device.pid"
    fi
}

case $action in
stop)
    stop
    ;;
start)
    stop
    simulator=$3
    address=$4
    shift 4
    "$simulator" --listen "$address" "$@" </dev/null >"$dir/device.log" 2>&1 &
    echo $! >"$dir/device.pid"
    for _ in $(seq 50); do
        grep -q '^listening on' "$dir/device.log" && break
        if ! kill -0 "$(cat "$dir/device.pid")" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    if ! grep -q '^listening on' "$dir/device.log"; then
        echo "the simulated device did not start on $address:" >&2
        cat "$dir/device.log" >&2
        stop
        exit 1
    fi
    head -n 1 "$dir/device.log"
    ;;
*)
    echo "usage: $0 start DIR SIMULATOR HOST:PORT [OPTIONS...] | stop DIR" >&2
    exit 2
    ;;
esac
