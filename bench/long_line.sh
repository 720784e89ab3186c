#!/usr/bin/env bash
# Times the program on an export whose last record is a line of 40 MB, read
# once from a regular file and once through a pipe (a FIFO of the export's
# name, fed by cat). A pipe hands the reader 64 KiB per read, so a reader that
# searched a long line again after each read would take quadratic time there;
# the two must stay within a factor of 2.
#
#   bench/long_line.sh [--rounds N] [--runs N] [--megabytes N]
#
# Rounds alternate the two commands (hyperfine, --runs runs each), so that a
# change in the load of the machine weighs on both alike; the ratio is taken
# within each round, then its median. The release build (preset "release") is
# brought up to date first; BUILD_DIR points elsewhere. Exits with 1 when the
# pipe takes more than twice as long as the file.
set -euo pipefail

rounds=9
runs=3
megabytes=40
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --megabytes) megabytes="$2"; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--runs N] [--megabytes N]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || { echo "long_line.sh: hyperfine is needed" >&2; exit 2; }

source "$(dirname "$0")/common.sh"
release_build
cache="$build/bench-cache/long-line-${megabytes}mb"
line="$cache/line.txt"
mkdir -p "$cache/file" "$cache/pipe"

# One indoor sensor, one ordinary record, then the long one: its cells past
# the sensor's are eight bytes each.
if [[ ! -s "$line" ]]; then
  {
    printf 'Date;INT A;x\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n2024-05-01 08:00;20.5;40\r\n'
    printf '2024-05-01 09:30;21.0;4;'
    (set +o pipefail; yes 'xxxxxxx;' | tr -d '\n' | head -c "$((megabytes * 1000 * 1000))")
    printf '\r\n'
  } >"$line.part"
  mv "$line.part" "$line"
fi
cp "$line" "$cache/file/WLL_2024-05.txt"
rm -f "$cache/pipe/WLL_2024-05.txt"
mkfifo "$cache/pipe/WLL_2024-05.txt"

from_file="cd '$cache/file' && printf '5\\n2024\\n' | '$program' >/dev/null"
from_pipe="cd '$cache/pipe' && { cat '$line' >WLL_2024-05.txt & } && printf '5\\n2024\\n' | '$program' >/dev/null; wait"

: >"$cache/rounds.txt"
for ((r = 0; r < rounds; r++)); do
  times=()
  for command in "$from_file" "$from_pipe"; do
    hyperfine --style none --runs "$runs" --prepare "cat '$line' >/dev/null" \
      --export-csv "$cache/hyperfine.csv" "$command" >/dev/null 2>>"$cache/hyperfine.log"
    times+=("$(awk -F, 'NR == 2 { print $4 }' "$cache/hyperfine.csv")")
  done
  echo "${times[0]} ${times[1]}" >>"$cache/rounds.txt"
done

file_median=$(awk '{ print $1 }' "$cache/rounds.txt" | median)
pipe_median=$(awk '{ print $2 }' "$cache/rounds.txt" | median)
ratio=$(awk '{ print $2 / $1 }' "$cache/rounds.txt" | median)
spread=$(awk '{ r = $2 / $1; lo = NR == 1 || r < lo ? r : lo; hi = NR == 1 || r > hi ? r : hi }
              END { printf "%.2f to %.2f", lo, hi }' "$cache/rounds.txt")
echo "a line of $megabytes MB, $rounds rounds of $runs runs each (medians)"
printf '  from a file    %.3f s\n  through a pipe %.3f s\n  ratio %.2f (rounds: %s)\n' \
  "$file_median" "$pipe_median" "$ratio" "$spread"
if awk "BEGIN { exit !($ratio <= 2) }"; then
  echo "  pipe within 2 x the file: ok"
else
  echo "  pipe within 2 x the file: MISSED"
  exit 1
fi
