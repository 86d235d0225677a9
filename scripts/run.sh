#!/usr/bin/env bash
# Installs what is missing for running (none of the test tooling), builds
# Tarnwick and the simulated device, starts the device on 127.0.0.1 (the
# window's default address) and opens the window. The device stops when the
# window closes or on Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh run

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run.sh: there is no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
    echo "On a machine without a screen, run it on a virtual one (Debian packages xvfb and xauth):" >&2
    echo "    xvfb-run -a scripts/run.sh" >&2
    exit 1
fi

cmake --preset release
cmake --build --preset release --target tarnwick quorvix-sim
build=build/release

workdir=$(mktemp -d)
sim_pid=
relay_pid=
stop() {
    if [[ -n "$sim_pid" ]]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    if [[ -n "$relay_pid" ]]; then
        kill "$relay_pid" 2>/dev/null || true
        wait "$relay_pid" 2>/dev/null || true
    fi
    rm -rf "$workdir"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The device's first line says where it listens; every later line is one write.
mkfifo "$workdir/device"
"$build/quorvix/quorvix-sim" >"$workdir/device" &
sim_pid=$!
exec 3<"$workdir/device"
if ! IFS= read -r -t 10 listening <&3; then
    echo "run.sh: the simulated device did not start; is 127.0.0.1:47201 in use already?" >&2
    exit 1
fi
echo "Simulated device: $listening"
cat <&3 &
relay_pid=$!
exec 3<&-

"$build/ui/Tarnwick"
