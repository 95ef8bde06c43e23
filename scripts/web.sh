#!/usr/bin/env bash
# Builds the browser version of the game into build/web/ (index.html, game.js, game.wasm and
# game.data, the packaged assets) with Debian's emscripten, then serves it on the loopback
# address with the cross-promotion list beside it.
#
#   bash scripts/web.sh              # build, then serve until interrupted (PORT=8080 by default)
#   bash scripts/web.sh --no-serve   # build only
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
serve=1
for arg in "$@"; do
  case "$arg" in
    --no-serve) serve=0 ;;
    *) echo "usage: bash scripts/web.sh [--no-serve]" >&2 && exit 2 ;;
  esac
done

bash "$root/scripts/install-deps.sh" --web
# Debian's emscripten runs on whatever node is first on PATH; its own modules live here.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
prefix="$(bash "$root/scripts/web-libs.sh")"

out="$root/build/web"
build="$root/build/web-build"
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$jobs" -gt 3 ]; then jobs=3; fi
mkdir -p "$root/build"
start=$SECONDS
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAME_WERROR=ON \
  -DGAME_WEB_PREFIX="$prefix" "${launcher[@]}" >"$build.configure.log" 2>&1 || {
  cat "$build.configure.log" >&2
  exit 1
}
cmake --build "$build" -j "$jobs"
mkdir -p "$out"
cp "$build/game.js" "$build/game.wasm" "$build/game.data" "$out/"
# Detour runs beside the game as its own module, from the npm package pinned in package-lock.json.
nav_module="$root/node_modules/@recast-navigation/wasm/dist"
if [ ! -f "$nav_module/recast-navigation.wasm.wasm" ]; then
  (cd "$root" && npm ci --no-audit --no-fund >/dev/null)
fi
cp "$nav_module/recast-navigation.wasm.js" "$nav_module/recast-navigation.wasm.wasm" "$out/"
cp "$root/web/index.html" "$out/index.html"
echo "web: built build/web in $((SECONDS - start)) s:" \
  "$(du -k "$out/game.wasm" | cut -f1) KB wasm, $(du -k "$out/recast-navigation.wasm.wasm" | cut -f1) KB navigation wasm," \
  "$(du -k "$out/game.data" | cut -f1) KB data" \
  "($(cat "$out/game.wasm" "$out/game.data" "$out/game.js" "$out"/recast-navigation.wasm.* | gzip -9 | wc -c | awk '{printf "%.1f", $1/1048576}') MB gzip-compressed with game.js)"

if [ "$serve" = 1 ]; then
  echo "web: open the address below in a browser (phone emulation: landscape, touch); Ctrl-C stops"
  exec node "$root/web/serve.mjs" --port "${PORT:-8080}"
fi
