#!/usr/bin/env bash
# Times the whole program on a month of one-second readings against `wc -l`
# on the same file, with the file in the page cache, and measures its peak
# resident memory; then the same on a month of five-minute readings, and the
# time per line on 3, 10 and 31 days of one-second readings.
#
# Every run pays a fixed cost whatever the export's length (starting, loading
# the shared libraries, writing the workbook), which would weigh most on the
# shortest export. So the same rounds also time the program on an export of a
# minute of one-second readings; the time per line is given both raw and net
# of that fixed cost, taken from the same round, and the check across the
# lengths is made on the net figures.
#
#   bench/compare.sh [--rounds N] [--runs N] [--warmup N]
#
# Each time is the median over the rounds of each round's median: a round runs
# every command of a comparison in turn (hyperfine: warmup runs, then runs
# enough for the commands to take about as long), so that a change in the
# load of the machine weighs on all of them alike. The load of this machine
# changes within seconds, so rounds are short and many.
#
# The inputs are generated once into <build>/bench-cache and reused. The
# release build (preset "release") is configured and brought up to date first;
# BUILD_DIR points elsewhere. Exits with 1 when a target is missed.
set -euo pipefail

rounds=15
runs=1
warmup=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--runs N] [--warmup N]" >&2; exit 2 ;;
  esac
done

for tool in hyperfine /usr/bin/time awk; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is needed" >&2; exit 2; }
done

source "$(dirname "$0")/common.sh"
release_build
bench_inputs

# Median seconds of each command, in order, one per line. Before each run
# the file it reads, warm[c] for command c, is read through once: this
# machine drops file pages from the page cache once they have gone unused for
# a while, and a run must not read its file from the disk. In a round command
# c runs weight[c] x --runs times, so that the commands of a comparison take
# about as long as each other and meet the same changes of load.
warm=()
weight=()
medians() {  # command...
  local count=$# r c
  local commands=("$@")
  : >"$cache/rounds.txt"
  for ((r = 0; r < rounds; r++)); do
    for ((c = 0; c < count; c++)); do
      hyperfine --style none --runs "$((runs * ${weight[c]:-1}))" --warmup "$warmup" \
        --prepare "cat '${warm[c]}' >/dev/null" --export-csv "$cache/hyperfine.csv" \
        "${commands[c]}" >/dev/null 2>>"$cache/hyperfine.log"
      awk -F, -v c="c$((c + 1))" 'NR > 1 { print c, $4 }' "$cache/hyperfine.csv" >>"$cache/rounds.txt"
    done
  done
  for ((c = 1; c <= count; c++)); do
    awk -v c="c$c" '$1 == c { print $2 }' "$cache/rounds.txt" | median
  done
}

# The medians of each round of the last `medians`, one line per round: the
# ratio of the whole run to `wc -l` is taken within each round, where the load
# of the machine weighs on both alike, and then its median over the rounds.
round_times() {
  awk -v n="$(awk '{ print $1 }' "$cache/rounds.txt" | sort -u | wc -l)" \
    '{ printf "%s%s", $2, (NR % n ? " " : "\n") }' "$cache/rounds.txt"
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

run_in() {  # folder -> the command that runs the program there, answers piped
  echo "cd '$1' && printf '5\\n2024\\n' | '$program' >/dev/null"
}
declare -A rss

for month in "1 s:1" "5 min:300"; do
  label="${month%%:*}"
  cadence="${month##*:}"
  folder="$(input_folder 31 "$cadence")"
  file="$folder/WLL_2024-05.txt"
  cat "$file" >/dev/null  # into the page cache
  bytes=$(wc -c <"$file")
  lines=$(wc -l <"$file")
  warm=("$file" "$file")
  weight=(1 4)
  mapfile -t times < <(medians "$(run_in "$folder")" "wc -l '$file'")
  ratio=$(round_times | awk '{ print $1 / $2 }' | median)
  rss[$label]=$(peak_rss_kb "$folder")
  echo "31 days at $label: $lines lines, $bytes bytes"
  awk -v p="${times[0]}" -v w="${times[1]}" -v q="$ratio" -v b="$bytes" -v r="${rss[$label]}" '
  BEGIN {
    printf "  resume-mois median %.3f s, wc -l median %.3f s, ratio %.2f\n", p, w, q
    printf "  resume-mois %.0f MB/s, peak resident memory %.1f MB\n", b / p / 1e6, r / 1024
  }'
  if [[ "$cadence" == 1 ]]; then
    check "whole run at most 5 x wc -l" "$ratio <= 5"
    check "peak resident memory at most 16 MB" "${rss[$label]} <= 16 * 1024"
  fi
done
check "peak memory within 10 % of the five-minute month's" \
  "${rss[1 s]} <= 1.1 * ${rss[5 min]} && ${rss[1 s]} >= 0.9 * ${rss[5 min]}"

echo "time per line, one-second readings:"
# First command: the fixed cost, on a minute of readings; its weight makes it
# take about as long per round as each of the others.
fixed_folder="$(input_folder 1 1 60)"
fixed_lines=$(wc -l <"$fixed_folder/WLL_2024-05.txt")
sizes=(3 10 31)
commands=("$(run_in "$fixed_folder")")
counts=()
warm=("$fixed_folder/WLL_2024-05.txt")
weight=(30 10 3 1)
for days in "${sizes[@]}"; do
  folder="$(input_folder "$days" 1)"
  warm+=("$folder/WLL_2024-05.txt")
  commands+=("$(run_in "$folder")")
  counts+=("$(wc -l <"$folder/WLL_2024-05.txt")")
done
mapfile -t times < <(medians "${commands[@]}")
# Net time per line in each round: the round's time less the same round's
# fixed cost, over the lines beyond the fixed-cost export's; then its median
# over the rounds, one line per length.
nets=()
for k in "${!sizes[@]}"; do
  nets+=("$(round_times | awk -v c="$((k + 2))" -v n="$((counts[k] - fixed_lines))" \
    '{ print ($c - $1) / n }' | median)")
done
awk -v s="${times[0]}" -v n="$fixed_lines" \
  'BEGIN { printf "  fixed cost per run (%d lines): median %.1f ms\n", n, s * 1e3 }'
for k in "${!sizes[@]}"; do
  awk -v d="${sizes[$k]}" -v n="${counts[$k]}" -v s="${times[$k + 1]}" -v net="${nets[$k]}" '
  BEGIN {
    printf "  %2d days: %8d lines, median %.3f s, %.1f ns per line raw, %.1f net\n",
      d, n, s, s / n * 1e9, net * 1e9
  }'
done
spread() {  # per-line figures, one per line -> highest over lowest
  awk '{ hi = NR == 1 || $1 > hi ? $1 : hi; lo = NR == 1 || $1 < lo ? $1 : lo } END { print hi / lo }'
}
raw_spread=$(for k in "${!sizes[@]}"; do echo "${times[$k + 1]} ${counts[$k]}"; done |
  awk '{ print $1 / $2 }' | spread)
net_spread=$(printf '%s\n' "${nets[@]}" | spread)
printf '  highest over lowest time per line: %.2f raw, %.2f net\n' "$raw_spread" "$net_spread"
check "net time per line within 20 % across 3, 10 and 31 days" "$net_spread <= 1.2"

exit "$failed"
