#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
