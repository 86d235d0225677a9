#!/usr/bin/env bash
# Builds both Windows targets and makes a zip of each with cpack, of what the
# build installs:
#   build/win-i686/Tarnwick-VERSION-windows-32bit-for-the-device.zip  the one that ships
#   build/win-x64/Tarnwick-VERSION-windows-64bit-stand-in-only.zip
# Each holds the user guide, README.txt, and Tarnwick.exe at the top and our
# stand-in Quorvix.dll in quorvix-standin/. Installs the cross compilers first when they are missing.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

scripts/setup-deps.sh windows

for preset in win-i686 win-x64; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    cpack --preset "$preset"
done
ls -1 build/win-i686/Tarnwick-*.zip build/win-x64/Tarnwick-*.zip
