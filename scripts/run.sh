#!/usr/bin/env bash
# Installs what is missing for running (none of the test tooling), builds
# Tarnwick and the simulated device, starts the device on 127.0.0.1 (the
# window's default address) and opens the window. The device stops when the
# window closes or on Ctrl+C.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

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

# The window opens only once the device listens on its address.
source scripts/simulated-device.sh
run_beside_device run.sh "$build/quorvix/quorvix-sim" 127.0.0.1:47201 "$build/ui/Tarnwick"
