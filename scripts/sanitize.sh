#!/usr/bin/env bash
# Builds Tarnwick with AddressSanitizer and UndefinedBehaviorSanitizer (asan preset,
# clang, warnings are errors) and runs every test suite under them, window tests
# included. Any sanitizer report fails the run: undefined behaviour stops the
# program at once, leaks fail it at exit; tests/sanitizers/lsan.supp lists the only
# leaks let through, all of them in system libraries.
#
# Run scripts/setup-deps.sh first; it installs clang and its sanitizer runtimes.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

cmake --preset asan
cmake --build --preset asan --parallel "$(nproc)"
ctest --preset asan "$@"
