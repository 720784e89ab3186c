#!/usr/bin/env bash
# Builds the fuzz target (preset fuzz, clang) and fuzzes the export reading for
# SECONDS (default 60), starting from the test fixtures. Further arguments go
# to libFuzzer, e.g. `fuzz/run.sh 3600 -jobs=8 -workers=8`. New inputs gather
# in build/fuzz/corpus (kept between runs); a crashing input is saved in
# build/fuzz/artifacts and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p build/fuzz/corpus build/fuzz/artifacts
build/fuzz/fuzz/fuzz_export build/fuzz/corpus tests/data \
  -dict=fuzz/export.dict \
  -max_total_time="$seconds" \
  -timeout=10 \
  -rss_limit_mb=1024 \
  -max_len=16384 \
  -print_final_stats=1 \
  -artifact_prefix=build/fuzz/artifacts/ \
  "$@"
