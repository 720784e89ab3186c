#!/usr/bin/env bash
# Times two builds of the program side by side, on the month of one-second
# readings and on the month of five-minute readings of compare.sh, and gives
# the peak resident memory of each on an export of 100 000 days.
#
#   bench/before_after.sh BEFORE AFTER [--rounds N] [--no-memory]
#
# BEFORE and AFTER are two resume-mois programs. A round runs each once on the
# one-second month (ten times on the five-minute month, whose run is short),
# in turns whose order alternates from round to round, each run after its
# export was read through: a change in the load of the machine weighs on both
# alike. For each month it prints the medians over the rounds of each build,
# and the after/before ratio taken within each round: its median, quartiles
# and extremes.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BEFORE AFTER [--rounds N] [--no-memory]" >&2
  exit 2
fi
before="$(realpath "$1")"
after="$(realpath "$2")"
shift 2
rounds=21
memory=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --no-memory) memory=0; shift ;;
    *) echo "usage: $0 BEFORE AFTER [--rounds N] [--no-memory]" >&2; exit 2 ;;
  esac
done
for tool in hyperfine /usr/bin/time awk; do
  command -v "$tool" >/dev/null || { echo "before_after.sh: $tool is needed" >&2; exit 2; }
done

source "$(dirname "$0")/common.sh"
release_build  # for make-export
generator="$build/bench/make-export"
cache="$build/bench-cache"
mkdir -p "$cache"

# The inputs of compare.sh (same options, same cache), and the long export.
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

seconds_of() {  # program folder runs -> median seconds of the runs
  hyperfine --style none --runs "$3" --prepare "cat '$2/WLL_2024-05.txt' >/dev/null" \
    --export-csv "$cache/before_after.csv" \
    "cd '$2' && printf '5\\n2024\\n' | '$1' >/dev/null" >/dev/null 2>>"$cache/hyperfine.log"
  awk -F, 'NR == 2 { print $4 }' "$cache/before_after.csv"
}

quantiles() {  # numbers on standard input -> lowest, first quartile, median, third quartile, highest
  sort -g | awk '{ v[NR] = $1 }
    function q(p,  i) { i = 1 + p * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
    END { printf "%.3f %.3f %.3f %.3f %.3f\n", v[1], q(0.25), q(0.5), q(0.75), v[NR] }'
}

echo "cores: $(nproc); $rounds rounds"
for month in "one-second month:1:1" "five-minute month:300:10"; do
  IFS=: read -r label cadence runs <<<"$month"
  folder="$(input_folder 31 "$cadence")"
  : >"$cache/pairs.txt"
  for ((r = 0; r < rounds; r++)); do
    if ((r % 2 == 0)); then
      b=$(seconds_of "$before" "$folder" "$runs")
      a=$(seconds_of "$after" "$folder" "$runs")
    else
      a=$(seconds_of "$after" "$folder" "$runs")
      b=$(seconds_of "$before" "$folder" "$runs")
    fi
    echo "$b $a" >>"$cache/pairs.txt"
  done
  b_median=$(awk '{ print $1 }' "$cache/pairs.txt" | median)
  a_median=$(awk '{ print $2 }' "$cache/pairs.txt" | median)
  read -r low q1 mid q3 high < <(awk '{ print $2 / $1 }' "$cache/pairs.txt" | quantiles)
  awk -v l="$label" -v b="$b_median" -v a="$a_median" -v low="$low" -v q1="$q1" -v m="$mid" \
    -v q3="$q3" -v high="$high" 'BEGIN {
      printf "%s: before median %.4f s, after median %.4f s\n", l, b, a
      printf "  after/before within a round: median %.3f, quartiles %.3f and %.3f, extremes %.3f and %.3f\n", m, q1, q3, low, high
    }'
done

if [[ "$memory" -eq 1 ]]; then
  folder="$cache/d100000-c21600"
  if [[ ! -s "$folder/WLL_2024-05.txt" ]]; then
    mkdir -p "$folder"
    echo "generating 100 000 days, four readings a day..." >&2
    "$generator" --days 100000 --cadence 21600 --missing 0.002 --seed 1 \
      --output "$folder/WLL_2024-05.txt.part"
    mv "$folder/WLL_2024-05.txt.part" "$folder/WLL_2024-05.txt"
  fi
  for program in "$before" "$after"; do
    (cd "$folder" && printf '5\n2024\n' | /usr/bin/time -v "$program" 2>&1 >/dev/null |
      awk -F': ' -v p="$program" '
        /Maximum resident set size/ { rss = $2 }
        /Elapsed \(wall clock\)/ { wall = $2 }
        /Exit status/ { status = $2 }
        END { printf "100 000 days, %s: peak resident memory %.1f MB, %s s, status %s\n", p, rss / 1024, wall, status }')
  done
fi
