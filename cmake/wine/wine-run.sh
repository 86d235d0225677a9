#!/usr/bin/env bash
# Runs a Windows program under Wine in the session that wine-session.sh started:
#   wine-run.sh DIR PROGRAM.exe [ARGUMENTS...]
# Without a session, as when ctest lists a test program's tests before any test
# runs, it runs the program in the same prefix with no display. TARNWICK_WINE
# names another Wine loader (the 32-bit one in the emulated machine).
set -euo pipefail

wine=${TARNWICK_WINE:-/usr/lib/wine/wine64}

mkdir -p "$1"
dir=$(cd "$1" && pwd)
shift
# A fixed locale: en-US regional settings and the Windows-1252 ANSI code page.
export LC_ALL=C WINEPREFIX=$dir/prefix WINEDEBUG=-all
if [[ -s $dir/display ]]; then
    DISPLAY=$(cat "$dir/display")
    export DISPLAY
else
    unset DISPLAY WAYLAND_DISPLAY
    # The server and Wine's own processes apart from our output, which the
    # caller may wait to close: they serve the runs that follow shortly, then
    # end by themselves. A server that runs already says so and starts nothing.
    mkdir -p "$WINEPREFIX"
    if /usr/lib/wine/wineserver -p30 </dev/null >/dev/null 2>&1; then
        "$wine" wineboot </dev/null >/dev/null 2>&1
    fi
fi
exec "$wine" "$@"
