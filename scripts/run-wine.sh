#!/usr/bin/env bash
# Runs the Windows Tarnwick.exe under Wine against the Linux simulated device
# on 127.0.0.1:47201 (the window's default address), with our stand-in
# Quorvix.dll beside it. The device prints one line per range written, with
# the bits it received. Closing the window, or Ctrl+C, stops the device too.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

scripts/setup-deps.sh windows

if [[ -z "${DISPLAY:-}" ]]; then
    echo "run-wine.sh: there is no X display to open the window on (DISPLAY is unset)." >&2
    echo "On a machine without a screen, run it on a virtual one (Debian packages xvfb and xauth):" >&2
    echo "    xvfb-run -a scripts/run-wine.sh" >&2
    exit 1
fi

cmake --preset release
cmake --build --preset release --target quorvix-sim
cmake --preset win-x64
cmake --build --preset win-x64 --target tarnwick quorvix

# Tarnwick.exe beside Quorvix.dll, as on a Windows machine, in a Wine prefix
# of its own inside the build folder.
program=build/win-x64/run
mkdir -p "$program"
cp build/win-x64/win32/Tarnwick.exe build/win-x64/quorvix/Quorvix.dll "$program/"
export WINEPREFIX=$PWD/build/win-x64/run-prefix WINEDEBUG=-all

# The window opens only once the device listens on its address.
source scripts/simulated-device.sh
run_beside_device run-wine.sh build/release/quorvix/quorvix-sim 127.0.0.1:47201 \
    /usr/lib/wine/wine64 "$program/Tarnwick.exe"
