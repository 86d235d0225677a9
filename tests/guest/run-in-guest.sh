#!/usr/bin/env bash
# The fixture of the 32-bit Windows build's suites: boots the emulated machine
# once (scripts/windows32-guest.sh, which first makes it if this machine has
# none yet) with the checkout shared at its own path, so that the build trees'
# paths hold inside, and runs every suite of SUITES there (run-suites.sh). Each
# suite's CTest entry then reads its result from RESULTS.
#
#   run-in-guest.sh CHECKOUT LINUX_BUILD SUITES RESULTS SECONDS SECONDS_PER_SUITE
#
# The suites meet the Linux programs of LINUX_BUILD (quorvix-sim, device-leash,
# quorvix-write-ranges), which are brought up to date first: a machine that
# ran older ones than the Windows programs expect failed at a device start.
set -euo pipefail

checkout=$1
linuxBuild=$2
suites=$3
results=$4
seconds=$5
perSuite=$6
here=$(cd "$(dirname "$0")" && pwd)

# No result of an earlier run may stand for this one.
rm -rf "$results"
mkdir -p "$results"
cmake --build "$linuxBuild" --target quorvix-sim device-leash quorvix-write-ranges >&2
status=0
"$checkout/scripts/windows32-guest.sh" run "$checkout" "$results" "$seconds" \
    "$here/run-suites.sh" "$suites" "$results" "$perSuite" || status=$?
# What ran and how long it took, from the guest's console.
grep -a '^== \|^display and Wine' "$results/console.log" "$results/guest-start.log" 2>/dev/null |
    grep -av ': /' | sed 's/^[^:]*://' || true
exit "$status"
