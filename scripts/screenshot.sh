#!/usr/bin/env bash
# Makes doc/screenshot.png: the window as it opens, on a virtual X screen.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset dev
cmake --build --preset dev --target tarnwick x11-window-grab

mkdir -p doc
# Without a window manager the picture is the window's inside, without a frame.
# shellcheck disable=SC2016 # the inner script expands its own variables
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    build/dev/ui/Tarnwick &
    program=$!
    status=0
    build/dev/tools/x11-window-grab Tarnwick doc/screenshot.png || status=$?
    kill "$program"
    wait "$program" 2>/dev/null || true
    exit "$status"
'
echo "Wrote doc/screenshot.png"
