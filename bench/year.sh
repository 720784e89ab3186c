#!/usr/bin/env bash
# The year of twelve months against the month program, paired within each
# round: resume-annee on twelve one-second months against resume-mois on one
# of them and against resume-mois on the twelve one after another; peak
# resident memory of the year; the whole run on twelve five-minute months.
#   bench/year.sh [--rounds N]
# Generates its inputs once into <build>/bench-cache (about 9 GB for the
# one-second year: the machine needs that much free memory for the page cache
# to hold them). Exits with 1 when a target is missed.
set -euo pipefail

rounds=7
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    *) echo "usage: $0 [--rounds N]" >&2; exit 2 ;;
  esac
done
for tool in hyperfine /usr/bin/time awk; do
  command -v "$tool" >/dev/null || { echo "year.sh: $tool is needed" >&2; exit 2; }
done

source "$(dirname "$0")/common.sh"
release_build
bench_inputs
year_program="$build/resume-annee"

# The twelve months of 2024 at a cadence, each with its own days, the same
# sensors as the month's benchmark input.
year_folder() {  # cadence -> folder holding WLL_2024-01.txt ... WLL_2024-12.txt
  local cadence="$1" month days
  local folder="$cache/year-c$cadence"
  mkdir -p "$folder"
  for month in 01 02 03 04 05 06 07 08 09 10 11 12; do
    [[ -s "$folder/WLL_2024-$month.txt" ]] && continue
    days=$(date -d "2024-$month-01 +1 month -1 day" +%-d)
    echo "generating 2024-$month: $days days at a $cadence s cadence..." >&2
    "$generator" --year 2024 --month "$month" --days "$days" --cadence "$cadence" \
      --iss-cells 40 --int-extra 4 --missing 0.05 --seed "$((10#$month))" \
      --output "$folder/WLL_2024-$month.txt.part"
    mv "$folder/WLL_2024-$month.txt.part" "$folder/WLL_2024-$month.txt"
  done
  echo "$folder"
}

year_run() { echo "cd '$1' && printf '2024\\n' | '$year_program' >/dev/null"; }
month_run() { echo "cd '$1' && printf '5\\n2024\\n' | '$program' >/dev/null"; }
months_run() {
  echo "cd '$1' && for m in 1 2 3 4 5 6 7 8 9 10 11 12; do printf '%s\\n2024\\n' \$m | '$program' >/dev/null; done"
}

# Per round, each command once after the year's files are read through
# (this machine drops file pages it has not used for a minute); the times
# of each round on one line of "$cache/year-rounds.txt".
paired_rounds() {  # folder command...
  local folder="$1" r c
  shift
  : >"$cache/year-rounds.txt"
  for ((r = 0; r < rounds; r++)); do
    local line=""
    for c in "$@"; do
      hyperfine --style none --runs 1 --prepare "cat '$folder'/WLL_2024-*.txt >/dev/null" \
        --export-csv "$cache/hyperfine.csv" "$c" >/dev/null 2>>"$cache/hyperfine.log"
      line+="$(awk -F, 'NR == 2 { print $2 }' "$cache/hyperfine.csv") "
    done
    echo "$line" >>"$cache/year-rounds.txt"
  done
}
column_median() { awk -v c="$1" '{ print $c }' "$cache/year-rounds.txt" | median; }
spread() {  # column -> "min to max"
  awk -v c="$1" 'NR == 1 || $c < lo { lo = $c } NR == 1 || $c > hi { hi = $c }
    END { printf "%.3f to %.3f", lo, hi }' "$cache/year-rounds.txt"
}

failed=0
check() {  # description condition(awk expression)
  if awk "BEGIN { exit !($2) }"; then
    printf '  %-62s ok\n' "$1"
  else
    printf '  %-62s MISSED\n' "$1"
    failed=1
  fi
}

echo "cores: $(nproc)"
folder="$(year_folder 1)"
echo "twelve one-second months: $(cat "$folder"/WLL_2024-*.txt | wc -c) bytes"
paired_rounds "$folder" "$(year_run "$folder")" "$(month_run "$folder")" "$(months_run "$folder")"
to_month=$(awk '{ print $1 / $2 }' "$cache/year-rounds.txt" | median)
to_months=$(awk '{ print $1 / $3 }' "$cache/year-rounds.txt" | median)
rss=$(cd "$folder" && printf '2024\n' | /usr/bin/time -v "$year_program" 2>&1 >/dev/null |
  awk -F': ' '/Maximum resident set size/ { print $2 }')
printf '  resume-annee median %.3f s (%s), one month %.3f s (%s), twelve in a row %.3f s (%s)\n' \
  "$(column_median 1)" "$(spread 1)" "$(column_median 2)" "$(spread 2)" \
  "$(column_median 3)" "$(spread 3)"
printf '  paired ratios: to one month %.2f, to twelve in a row %.3f; peak resident memory %.1f MB\n' \
  "$to_month" "$to_months" "$(awk -v r="$rss" 'BEGIN { print r / 1024 }')"
check "year at most 2 x one month" "$to_month <= 2"
check "year at most 0.25 x twelve months in a row" "$to_months <= 0.25"
check "peak resident memory at most 100 MB" "$rss <= 100 * 1024"

folder="$(year_folder 300)"
paired_rounds "$folder" "$(year_run "$folder")"
printf '  twelve five-minute months: resume-annee median %.3f s (%s)\n' \
  "$(column_median 1)" "$(spread 1)"
check "twelve five-minute months at most 60 ms" "$(column_median 1) <= 0.060"
exit "$failed"
