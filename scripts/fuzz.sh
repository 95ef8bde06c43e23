#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) and runs each one for a bounded
# time, starting from its seed corpus and the inputs that once broke it. Fails on the
# first finding; the input that caused it is left in build/fuzz/findings/<Target>/.
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
status=0
for src in tests/fuzz/*Fuzz.cpp; do
  target=$(basename "$src" .cpp)
  name=${target%Fuzz}
  dict=tests/fuzz/json.dict
  [ "$name" = ImageDecoder ] && dict=tests/fuzz/image.dict
  # New inputs the run finds go to a working corpus in the build folder, never the source tree.
  work=build/fuzz/corpus/$name
  findings=build/fuzz/findings/$target
  mkdir -p "$work" "$findings"
  echo "fuzz: $target for ${seconds}s"
  if ! ./build/fuzz/"$target" "$work" "tests/fuzz/corpus/$name" "tests/fuzz/regressions/$name" \
      -dict="$dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$findings/" -print_final_stats=1 2>"build/fuzz/$target.log"; then
    tail -n 60 "build/fuzz/$target.log" >&2
    echo "fuzz: $target found a problem; its input is in $findings/" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "build/fuzz/$target.log" | tail -n 2
  fi
done
exit $status
