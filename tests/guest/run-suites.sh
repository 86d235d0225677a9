#!/usr/bin/env bash
# Runs inside the emulated machine (scripts/windows32-guest.sh): every Windows
# suite of the 32-bit build listed in SUITES, one after another under 32-bit
# Wine on a display of their own, with one wine server for all. For each entry
# NAME it leaves in RESULTS: NAME.log (its output), NAME.xml (a GoogleTest
# program's report), NAME.seconds and, last, NAME.status (its exit status),
# which the host's CTest entries read.
#
#   run-suites.sh SUITES RESULTS SECONDS_PER_SUITE
#
# SUITES has one line per suite, its fields separated by tabs:
#   gtest NAME WORKING_DIRECTORY PROGRAM.exe
#   command NAME WORKING_DIRECTORY COMMAND [ARGUMENTS...]
# where @WINE_DIR@ in a command stands for the folder of the tests' Wine
# session (cmake/wine/wine-session.sh's, held here by this script).
set -uo pipefail

suites=$1
results=$2
perSuite=$3
mkdir -p "$results"

# The prefix was made when the guest was; the tests' Wine session folder points
# at it, with the display's name, so wine-run.sh finds both.
export LC_ALL=C WINEPREFIX=/root/wine WINEDEBUG=-all TARNWICK_WINE=/usr/lib/wine/wine
# Under emulation everything around a library time-out takes about ten times
# as long, a process start among it (tests/support/DeviceTimes.h).
export TARNWICK_EMULATION_SLOWDOWN=10
session=/tmp/wine-session
mkdir -p "$session"
ln -sfn "$WINEPREFIX" "$session/prefix"

started=$SECONDS
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp </dev/null >/tmp/xvfb.log 2>&1 &
for _ in $(seq 300); do
    [[ -e /tmp/.X11-unix/X7 ]] && break
    sleep 0.1
done
export DISPLAY=:7
echo "$DISPLAY" >"$session/display"
/usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
# Wine's own start-up in the prefix, paid here once rather than by the first suite.
"$TARNWICK_WINE" wineboot </dev/null >/dev/null 2>&1
echo "display and Wine: $((SECONDS - started)) s" >"$results/guest-start.log"

while IFS=$'\t' read -r -a fields; do
    ((${#fields[@]} >= 4)) || continue
    kind=${fields[0]}
    name=${fields[1]}
    workDir=${fields[2]}
    command=("${fields[@]:3}")
    rm -f "$results/$name".{log,xml,seconds,status}
    if [[ $kind == gtest ]]; then
        command=("$TARNWICK_WINE" "${command[0]}" "--gtest_output=xml:Z:$results/$name.xml")
    else
        command=("${command[@]//@WINE_DIR@/$session}")
    fi
    echo "== $name: ${command[*]}" >&2
    began=$SECONDS
    (cd "$workDir" && exec timeout --kill-after=10 "$perSuite" "${command[@]}") \
        </dev/null >"$results/$name.log" 2>&1
    status=$?
    if ((status == 124 || status == 137)); then
        echo "Stopped after $perSuite s in the emulated machine." >>"$results/$name.log"
    fi
    echo "$((SECONDS - began))" >"$results/$name.seconds"
    echo "$status" >"$results/$name.status"
    echo "== $name: status $status, $((SECONDS - began)) s" >&2
done <"$suites"

/usr/lib/wine/wineserver -k 2>/dev/null
sync
