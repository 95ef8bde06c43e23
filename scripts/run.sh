#!/usr/bin/env bash
# Sets up, builds (release) and runs the game. With a display it opens the game in its window,
# in the splash scene; without one the game plays all 18 levels by itself, headless, saving a
# screenshot of each level into a folder it names and printing one line per level.
# Extra arguments go to the game as they are (e.g. `bash scripts/run.sh autopilot --levels 1-3`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)"

if [ $# -gt 0 ]; then
  exec ./build/release/game "$@"
fi

# The bundled cross-promotion server feeds the more-games panel; it runs beside the game on
# the loopback address and stops when the game exits.
./build/release/game promo-server >/dev/null 2>&1 &
promo=$!
trap 'kill "$promo" 2>/dev/null || true; wait "$promo" 2>/dev/null || true' EXIT

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ./build/release/game
  exit $?
fi
shots="${GAME_SCREENSHOT_DIR:-$PWD/screenshots}"
mkdir -p "$shots"
echo "No display found: the autopilot plays levels 1-18 headless; screenshots go to $shots"
./build/release/game autopilot --levels 1-18 --screenshot-dir "$shots"
