#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz, clang) and fuzzes for SECONDS in all
# (default 60): two thirds of the time the reader, statistics, day table
# and report lines alone (fuzz_table, many inputs a second), one third the
# whole run on real files with the workbook (fuzz_export). Both start from
# the committed inputs: the inputs fuzzing found (fuzz/regressions), a small
# corpus (fuzz/corpus) and the test fixtures (tests/data).
#
#   fuzz/run.sh [SECONDS] [OPTION...]
#     Long fuzzing, from random seeds. New inputs gather in build/fuzz/corpus
#     and build/fuzz/corpus-table, kept between runs, each target starting
#     from both. Further arguments go to libFuzzer for both targets, e.g.
#     `fuzz/run.sh 3600 -jobs=8 -workers=8`.
#   fuzz/run.sh --seed N [SECONDS]
#     CI's fuzzing: both targets from seed N and from the committed inputs
#     alone (what they find goes into build/fuzz/seeded, emptied first), so
#     that a run tries the same inputs in the same order as any other run of
#     this build with N, as far as its time takes it. For that the targets
#     run without address randomisation (setarch -R, where the system allows
#     it: libFuzzer takes compared values, addresses among them, for words to
#     try) and without rereading the corpus as it grows.
#
# A crashing input is saved in build/fuzz/artifacts and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seed=
if [ "${1:-}" = --seed ]; then
  if [[ ! "${2:-}" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 --seed N [SECONDS]" >&2
    exit 2
  fi
  seed="$2"
  shift 2
fi
seconds="${1:-60}"
shift || true
if [ -n "$seed" ] && [ $# -gt 0 ]; then
  echo "usage: $0 --seed N [SECONDS]" >&2
  exit 2
fi
table_seconds=$((seconds * 2 / 3))
export_seconds=$((seconds - table_seconds))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

committed=(fuzz/regressions fuzz/corpus tests/data)
mkdir -p build/fuzz/artifacts
launch=()
fuzz() {  # target seconds corpus...
  local target="$1" time="$2"
  shift 2
  "${launch[@]}" "build/fuzz/fuzz/$target" "$@" \
    -dict=fuzz/export.dict \
    -max_total_time="$time" \
    -timeout=10 \
    -rss_limit_mb=1024 \
    -max_len=16384 \
    -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/ \
    "${extra[@]}"
}
if [ -n "$seed" ]; then
  extra=("-seed=$seed" -reload=0)
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    launch=(setarch "$(uname -m)" -R)
  else
    echo "fuzz/run.sh: addresses stay random here, so the run may differ from others" >&2
  fi
  rm -rf build/fuzz/seeded
  mkdir -p build/fuzz/seeded/table build/fuzz/seeded/export
  fuzz fuzz_table "$table_seconds" build/fuzz/seeded/table "${committed[@]}"
  fuzz fuzz_export "$export_seconds" build/fuzz/seeded/export "${committed[@]}"
else
  extra=("$@")
  mkdir -p build/fuzz/corpus build/fuzz/corpus-table
  fuzz fuzz_table "$table_seconds" build/fuzz/corpus-table build/fuzz/corpus "${committed[@]}"
  fuzz fuzz_export "$export_seconds" build/fuzz/corpus build/fuzz/corpus-table "${committed[@]}"
fi
