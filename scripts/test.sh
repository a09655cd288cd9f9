#!/usr/bin/env bash
# Builds everything and runs every test, on a virtual display for the editor tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=$(nproc)
bash scripts/configure.sh release
cmake --build build -j"$jobs"

bash scripts/with-display.sh ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"
