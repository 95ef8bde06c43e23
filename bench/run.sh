#!/usr/bin/env bash
# Builds the release preset (benchmarks on) and measures every performance goal, each beside its
# baseline from the same run, then prints the goals as the Markdown table docs/benchmarks.md holds.
#
#   bench/run.sh                 every goal (about 8 minutes on two processors, most of it drawing)
#   bench/run.sh --quick         the same with 240 drawn frames and the drawn autopilot on auto only (~4 min)
#   bench/run.sh --all           every benchmark of every program, then the goals table
#   --cores 12,13                pin every program to these processors (or BENCH_CORES=12,13)
#   --jobs N                     build jobs (or BENCH_JOBS; default: the pinned processors' count)
#   --no-build                   use build/release as it stands
#   -- ARGS                      passed to every program (e.g. --benchmark_repetitions=9)
# BENCH_RENDERED_LEVELS=3-5 picks the levels the drawn autopilot plays (level 1 unless given);
# BENCH_RENDER_FRAMES the frames of each drawn-frame benchmark (1200, or 240 with --quick).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=goals
build=1
cores=${BENCH_CORES:-}
jobs=${BENCH_JOBS:-}
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) mode=quick ;;
    --all) mode=all ;;
    --no-build) build=0 ;;
    --cores) cores=$2; shift ;;
    --cores=*) cores=${1#--cores=} ;;
    --jobs) jobs=$2; shift ;;
    --jobs=*) jobs=${1#--jobs=} ;;
    --) shift; extra+=("$@"); break ;;
    *) extra+=("$1") ;;
  esac
  shift
done

pin=()
if [ -n "$cores" ]; then
  pin=(taskset -c "$cores")
  if [ -z "$jobs" ]; then jobs=$(awk -F, '{ n = 0; for (i = 1; i <= NF; i++) { split($i, r, "-"); n += (r[2] == "" ? 1 : r[2] - r[1] + 1) } print n }' <<<"$cores"); fi
fi
jobs=${jobs:-$(nproc 2>/dev/null || echo 2)}

if [ "$build" = 1 ]; then
  bash scripts/install-deps.sh
  "${pin[@]}" cmake --preset release >/dev/null
  "${pin[@]}" cmake --build --preset release -j "$jobs"
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=()
started=$(date +%s)

# run NAME [ARGS...]: one program, its output shown as it runs and kept for the table.
run() {
  local name=$1; shift
  local program=build/release/$name
  if [ ! -x "$program" ]; then
    echo "missing $program: is GAME_BENCH on in the release preset?" >&2
    failed+=("$name")
    return
  fi
  echo
  echo "=== $name $*"
  if ! "${pin[@]}" "$program" "$@" ${extra[@]+"${extra[@]}"} 2>&1 | tee -a "$out/log"; then failed+=("$name"); fi
}

case "$mode" in
  all)
    shopt -s nullglob
    for p in build/release/bench_*; do
      if [ -f "$p" ] && [ -x "$p" ]; then run "$(basename "$p")"; fi
    done
    ;;
  goals | quick)
    # Drawn on a software rasteriser pinned to a few processors a frame takes some 100 ms, so the
    # drawn autopilot plays level 1 unless told (BENCH_RENDERED_LEVELS=1-18 for all, ~35 minutes).
    export BENCH_RENDERED_LEVELS=${BENCH_RENDERED_LEVELS:-1}
    drawn='AllLevelsRendered/[01]/'
    if [ "$mode" = quick ]; then
      export BENCH_RENDER_FRAMES=${BENCH_RENDER_FRAMES:-240}
      drawn='AllLevelsRendered/1/'
    fi
    run bench_physics --benchmark_filter='StepPair|CatchZone'
    run bench_startup --benchmark_filter=ExecToFirstFramePair
    run bench_autopilot --benchmark_filter='AllLevels/|RigPair|GamePlay'
    run bench_render --benchmark_filter='GameplayFrame|AutoRenderScale'
    # The drawn autopilot at full scale and with the render scale on auto, as a window has it.
    run bench_autopilot --benchmark_filter="$drawn"
    ;;
esac

echo
echo "## Goals ($(git rev-parse --short HEAD 2>/dev/null || echo '?'), $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg), pinned to ${cores:-all processors}, $(( $(date +%s) - started )) s)"
echo
echo "| measure | figure | baseline in the same run | target | |"
echo "| --- | --- | --- | --- | --- |"
grep '^GOAL|' "$out/log" | awk -F'|' '{ line = "|"; for (i = 2; i <= NF; i++) line = line " " $i " |"; print line }' || true
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
