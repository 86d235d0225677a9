#!/usr/bin/env bash
# Runs a Windows program under Wine in the session that wine-session.sh started:
#   wine-run.sh DIR PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

dir=$(cd "$1" && pwd)
shift
if [[ ! -s $dir/display ]]; then
    echo "no Wine session in $dir: run the wine-session fixture first" >&2
    exit 1
fi
# A fixed locale: en-US regional settings and the Windows-1252 ANSI code page.
export LC_ALL=C WINEPREFIX=$dir/prefix WINEDEBUG=-all DISPLAY=$(cat "$dir/display")
exec /usr/lib/wine/wine64 "$@"
