#!/usr/bin/env bash
# Times the whole program on a month of one-second readings against `wc -l`
# on the same file, with the file in the page cache, and measures its peak
# resident memory; then the same on a month of five-minute readings, and the
# time per line on 3, 10 and 31 days of one-second readings.
#
#   bench/compare.sh [--runs N] [--warmup N]
#
# The inputs are generated once into <build>/bench-cache and reused. The
# release build (preset "release") is configured and brought up to date first;
# BUILD_DIR points elsewhere. Exits with 1 when a target is missed.
set -euo pipefail

runs=10
warmup=2
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--warmup N]" >&2; exit 2 ;;
  esac
done

for tool in hyperfine /usr/bin/time awk; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is needed" >&2; exit 2; }
done

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
if [[ -z "${BUILD_DIR:-}" ]]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
fi
program="$build/resume-mois"
generator="$build/bench/make-export"
cache="$build/bench-cache"
answers="$cache/answers.txt"
mkdir -p "$cache"
printf '5\n2024\n' >"$answers"

# The benchmark input: one sensor of each kind, an ISS block of 40 cells, INT
# with four extra cells, about 5 % missing cells.
input_folder() {  # days cadence -> folder holding WLL_2024-05.txt
  local days="$1" cadence="$2"
  local folder="$cache/d${days}-c${cadence}"
  if [[ ! -s "$folder/WLL_2024-05.txt" ]]; then
    mkdir -p "$folder"
    echo "generating $days days at a $cadence s cadence..." >&2
    "$generator" --days "$days" --cadence "$cadence" --iss-cells 40 --int-extra 4 \
      --missing 0.05 --seed 1 --output "$folder/WLL_2024-05.txt.part"
    mv "$folder/WLL_2024-05.txt.part" "$folder/WLL_2024-05.txt"
  fi
  echo "$folder"
}

# Median seconds of each command, in order, one per line.
medians() {  # folder command...
  local folder="$1"; shift
  local csv="$cache/hyperfine.csv"
  (cd "$folder" && hyperfine --style none --runs "$runs" --warmup "$warmup" \
    --export-csv "$csv" "$@" >/dev/null 2>>"$cache/hyperfine.log")
  awk -F, 'NR > 1 { print $4 }' "$csv"
}

peak_rss_kb() {  # folder
  (cd "$1" && /usr/bin/time -v "$program" <"$answers" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }')
}

failed=0
echo "cores: $(nproc)"
check() {  # description condition(awk expression)
  if awk "BEGIN { exit !($2) }"; then
    printf '  %-58s ok\n' "$1"
  else
    printf '  %-58s MISSED\n' "$1"
    failed=1
  fi
}

run_command="printf '5\\n2024\\n' | '$program' >/dev/null"
declare -A rss

for month in "1 s:1" "5 min:300"; do
  label="${month%%:*}"
  cadence="${month##*:}"
  folder="$(input_folder 31 "$cadence")"
  file="$folder/WLL_2024-05.txt"
  cat "$file" >/dev/null  # into the page cache
  bytes=$(wc -c <"$file")
  lines=$(wc -l <"$file")
  mapfile -t times < <(medians "$folder" "$run_command" "wc -l WLL_2024-05.txt")
  rss[$label]=$(peak_rss_kb "$folder")
  echo "31 days at $label: $lines lines, $bytes bytes"
  awk -v p="${times[0]}" -v w="${times[1]}" -v b="$bytes" -v r="${rss[$label]}" 'BEGIN {
    printf "  resume-mois median %.3f s, wc -l median %.3f s, ratio %.2f\n", p, w, p / w
    printf "  resume-mois %.0f MB/s, peak resident memory %.1f MB\n", b / p / 1e6, r / 1024
  }'
  if [[ "$cadence" == 1 ]]; then
    check "whole run at most 5 x wc -l" "${times[0]} <= 5 * ${times[1]}"
    check "peak resident memory at most 16 MB" "${rss[$label]} <= 16 * 1024"
  fi
done
check "peak memory within 10 % of the five-minute month's" \
  "${rss[1 s]} <= 1.1 * ${rss[5 min]} && ${rss[1 s]} >= 0.9 * ${rss[5 min]}"

echo "time per line, one-second readings:"
lowest=""
highest=""
for days in 3 10 31; do
  folder="$(input_folder "$days" 1)"
  cat "$folder/WLL_2024-05.txt" >/dev/null
  lines=$(wc -l <"$folder/WLL_2024-05.txt")
  seconds=$(medians "$folder" "$run_command")
  perline=$(awk -v s="$seconds" -v n="$lines" 'BEGIN { printf "%.1f", s / n * 1e9 }')
  awk -v d="$days" -v n="$lines" -v s="$seconds" -v p="$perline" \
    'BEGIN { printf "  %2d days: %8d lines, median %.3f s, %s ns per line\n", d, n, s, p }'
  lowest=$(awk -v a="${lowest:-$perline}" -v b="$perline" 'BEGIN { print (b < a ? b : a) }')
  highest=$(awk -v a="${highest:-$perline}" -v b="$perline" 'BEGIN { print (b > a ? b : a) }')
done
check "time per line within 20 % across 3, 10 and 31 days" "$highest <= 1.2 * $lowest"


exit "$failed"
