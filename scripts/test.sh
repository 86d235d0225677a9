#!/usr/bin/env bash
# Installs what is missing, then builds and checks Tarnwick the way CI does:
# the format of every C++ file, every test suite with warnings as errors, the
# toolkit-free core's suites again as 32-bit x87 code under qemu-i386, both
# Windows builds and their zips (the 64-bit one tested under Wine on this
# machine, the 32-bit one under 32-bit Wine in an emulated machine, both
# against the Linux quorvix-sim built first),
# the same Linux suites under the address and undefined-behaviour sanitizers,
# each fuzz target for a bounded time, and one quick run of the benchmarks to
# show that they still build and run.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

scripts/setup-deps.sh
scripts/check-format.sh

cmake --preset ci
cmake --build --preset ci
ctest --preset ci

cmake --preset linux-i686
cmake --build --preset linux-i686
ctest --preset linux-i686

cmake --preset win-x64
cmake --build --preset win-x64
ctest --preset win-x64

# The emulated machine is made once per recipe and kept in the user's cache;
# made here rather than inside a test so that its time shows on its own.
scripts/windows32-guest.sh build
cmake --preset win-i686 -DTARNWICK_GUEST_TESTS=ON
cmake --build --preset win-i686
ctest --preset win-i686

scripts/sanitize.sh
scripts/fuzz.sh
scripts/bench.sh --smoke
