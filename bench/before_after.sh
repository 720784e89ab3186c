#!/usr/bin/env bash
# Times two builds of the program side by side, paired: the one given (the
# build before a change) and the release build of this tree (after it), on
# the month of one-second readings and on the month of five-minute readings
# of compare.sh, and measures the peak resident memory of each.
#
#   bench/before_after.sh BEFORE_PROGRAM [--rounds N]
#
# In a round each build runs in turn (which one first alternates from round
# to round, hyperfine: the one-second month once, the five-minute month ten
# times, after reading the file through), so that a change in the load of
# the machine weighs on both alike. The ratio after / before is taken within
# each round; its median over the rounds, and its lowest and highest, are
# printed. Exits with 1 when the median ratio is above 1.05 on either month.
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 BEFORE_PROGRAM [--rounds N]" >&2; exit 2; }
before="$(realpath "$1")"
shift
rounds=15
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    *) echo "usage: $0 BEFORE_PROGRAM [--rounds N]" >&2; exit 2 ;;
  esac
done
for tool in hyperfine /usr/bin/time awk; do
  command -v "$tool" >/dev/null || { echo "before_after.sh: $tool is needed" >&2; exit 2; }
done

source "$(dirname "$0")/common.sh"
release_build
bench_inputs
after="$program"

peak_rss_kb() {  # program folder
  (cd "$2" && /usr/bin/time -v "$1" <"$answers" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }')
}

failed=0
echo "cores: $(nproc); before: $before; after: $after"
for month in "1 s:1:1" "5 min:300:10"; do
  IFS=: read -r label cadence runs <<<"$month"
  folder="$(input_folder 31 "$cadence")"
  file="$folder/WLL_2024-05.txt"
  : >"$cache/pairs.txt"
  for ((r = 0; r < rounds; r++)); do
    order=("$before" "$after")
    ((r % 2)) && order=("$after" "$before")
    for p in "${order[@]}"; do
      hyperfine --style none --runs "$runs" --prepare "cat '$file' >/dev/null" \
        --export-csv "$cache/hyperfine.csv" \
        "cd '$folder' && printf '5\\n2024\\n' | '$p' >/dev/null" >/dev/null 2>>"$cache/hyperfine.log"
      t=$(awk -F, 'NR == 2 { print $4 }' "$cache/hyperfine.csv")
      [[ "$p" == "$before" ]] && tb=$t || ta=$t
    done
    echo "$tb $ta" >>"$cache/pairs.txt"
  done
  b=$(awk '{ print $1 }' "$cache/pairs.txt" | median)
  a=$(awk '{ print $2 }' "$cache/pairs.txt" | median)
  ratio=$(awk '{ print $2 / $1 }' "$cache/pairs.txt" | median)
  low=$(awk '{ print $2 / $1 }' "$cache/pairs.txt" | sort -g | head -1)
  high=$(awk '{ print $2 / $1 }' "$cache/pairs.txt" | sort -g | tail -1)
  rb=$(peak_rss_kb "$before" "$folder")
  ra=$(peak_rss_kb "$after" "$folder")
  awk -v l="$label" -v b="$b" -v a="$a" -v q="$ratio" -v lo="$low" -v hi="$high" \
    -v rb="$rb" -v ra="$ra" -v n="$rounds" 'BEGIN {
    printf "31 days at %s, %d rounds: before %.4f s, after %.4f s (medians)\n", l, n, b, a
    printf "  after / before: median %.3f, rounds %.3f to %.3f\n", q, lo, hi
    printf "  peak resident memory: before %.1f MB, after %.1f MB\n", rb / 1024, ra / 1024
  }'
  if ! awk "BEGIN { exit !($ratio <= 1.05) }"; then
    echo "  MISSED: after is more than 5 % slower than before"
    failed=1
  fi
done
exit "$failed"
