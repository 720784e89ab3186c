#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz, clang) and fuzzes for SECONDS in all
# (default 60), starting from the test fixtures: two thirds of the time the
# reader, statistics, month table and report lines alone (fuzz_table, many
# inputs a second), one third the whole run on real files with the workbook
# (fuzz_export). Further arguments go to libFuzzer for both, e.g.
# `fuzz/run.sh 3600 -jobs=8 -workers=8`. New inputs gather in
# build/fuzz/corpus-table and build/fuzz/corpus (kept between runs, each
# target starting from both); a crashing input is saved in
# build/fuzz/artifacts and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
table_seconds=$((seconds * 2 / 3))
export_seconds=$((seconds - table_seconds))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p build/fuzz/corpus build/fuzz/corpus-table build/fuzz/artifacts
fuzz() {  # target seconds corpus...
  local target="$1" time="$2"
  shift 2
  "build/fuzz/fuzz/$target" "$@" \
    -dict=fuzz/export.dict \
    -max_total_time="$time" \
    -timeout=10 \
    -rss_limit_mb=1024 \
    -max_len=16384 \
    -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/ \
    "${extra[@]}"
}
extra=("$@")
fuzz fuzz_table "$table_seconds" build/fuzz/corpus-table build/fuzz/corpus tests/data
fuzz fuzz_export "$export_seconds" build/fuzz/corpus build/fuzz/corpus-table tests/data
