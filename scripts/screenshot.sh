#!/usr/bin/env bash
# Makes the README's pictures of the window as it opens, on a virtual X screen:
# doc/screenshot.png at the designed scale and doc/screenshot@2x.png at twice
# that, as on a high-resolution laptop screen.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

scripts/setup-deps.sh test
cmake --preset dev
cmake --build --preset dev --target tarnwick x11-window-grab

mkdir -p doc
for shot in 1:doc/screenshot.png 2:doc/screenshot@2x.png; do
    scale=${shot%%:*}
    file=${shot#*:}
    # Without a window manager the picture is the window's inside, without a
    # frame.
    # shellcheck disable=SC2016 # the inner script expands its own variables
    QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        build/dev/ui/Tarnwick &
        program=$!
        status=0
        build/dev/tools/x11-window-grab Tarnwick "$1" || status=$?
        kill "$program"
        wait "$program" 2>/dev/null || true
        exit "$status"
    ' screenshot "$file"
    echo "Wrote $file"
done
