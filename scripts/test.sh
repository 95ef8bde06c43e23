#!/usr/bin/env bash
# Sets up, builds (debug: sanitizers on) and runs every test, then checks the scene files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset debug -DGAME_WERROR=ON >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"
./build/debug/game validate assets/scenes
