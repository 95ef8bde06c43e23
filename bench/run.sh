#!/usr/bin/env bash
# Sets up, builds (release, benchmarks on) and runs every benchmark program, printing what each reports.
# Extra arguments go to every program, e.g. --benchmark_filter=Scene or --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)"

shopt -s nullglob
programs=()
for p in build/release/bench_*; do
  if [ -f "$p" ] && [ -x "$p" ]; then programs+=("$p"); fi
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "no bench_* programs in build/release: is GAME_BENCH on in the release preset?" >&2
  exit 1
fi

# One program failing does not hide the others' figures; the exit status still says it failed.
failed=()
for p in "${programs[@]}"; do
  name=$(basename "$p")
  echo
  echo "=== $name"
  if ! "$p" "$@"; then failed+=("$name"); fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
