#!/usr/bin/env bash
# Starts or stops what the Windows tests run in: an Xvfb display of their own
# and a Wine prefix kept inside the build folder, with its wine server held
# open between tests, so that only the first start pays for creating the prefix.
#
#   wine-session.sh start DIR     DIR/display then names the display
#   wine-session.sh stop DIR
set -euo pipefail

action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
# The same fixed locale as the programs run in (wine-run.sh).
export LC_ALL=C WINEPREFIX=$dir/prefix WINEDEBUG=-all
wineserver=/usr/lib/wine/wineserver

stop() {
    if [[ -d $WINEPREFIX ]]; then
        "$wineserver" -k 2>/dev/null || true
    fi
    if [[ -f $dir/xvfb.pid ]]; then
        # Only the server this script started, should the number be reused since.
        local pid
        pid=$(cat "$dir/xvfb.pid")
        if [[ $(cat "/proc/$pid/comm" 2>/dev/null) == Xvfb ]]; then
            kill "$pid"
        fi
        rm -f "$dir/xvfb.pid" "$dir/display"
    fi
}

case $action in
stop)
    stop
    ;;
start)
    # Whatever an interrupted run left behind goes first.
    stop
    # Xvfb picks a free display itself and writes its number once it listens.
    rm -f "$dir/display-number"
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
        3>"$dir/display-number" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 100); do
        [[ -s $dir/display-number ]] && break
        sleep 0.1
    done
    if [[ ! -s $dir/display-number ]]; then
        echo "Xvfb did not start; see $dir/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=:$(tr -d '[:space:]' <"$dir/display-number")
    echo "$DISPLAY" >"$dir/display"
    # Held open until stop, and started before anything else so that no test's
    # output pipe is inherited by a lingering server.
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p </dev/null >"$dir/wineserver.log" 2>&1
    # Creates the prefix on the first run (about 15 s), then only checks it.
    /usr/lib/wine/wine64 wineboot -i </dev/null >"$dir/wineboot.log" 2>&1
    # There is no window manager on this display: without this, every hidden or
    # closed window waits two seconds for one to answer.
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
        </dev/null >>"$dir/wineboot.log" 2>&1
    echo "Wine ready on display $DISPLAY, prefix $WINEPREFIX"
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
