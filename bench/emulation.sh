#!/usr/bin/env bash
# What the arm64 build costs under emulation, for the record (no target): the
# one-second month run by the amd64 package's program natively and by the
# arm64 package's program under qemu-aarch64-static, paired within each round;
# the ratio of the medians and the median of the paired ratios.
#   bench/emulation.sh [--rounds N]
# Builds the programs of the deb-amd64 and deb-arm64 presets (bash
# scripts/deps.sh deb) and reads the benchmark's one-second month, generated
# once into build/deb-amd64/bench-cache.
set -euo pipefail

rounds=7
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    *) echo "usage: $0 [--rounds N]" >&2; exit 2 ;;
  esac
done
for tool in hyperfine qemu-aarch64-static awk; do
  command -v "$tool" >/dev/null || { echo "emulation.sh: $tool is needed" >&2; exit 2; }
done

source "$(dirname "$0")/common.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
for arch in amd64 arm64; do
  (cd "$root" && cmake --preset "deb-$arch" >/dev/null && cmake --build --preset "deb-$arch" >/dev/null)
done
build="$root/build/deb-amd64"
native="$build/resume-mois"
emulated="$root/build/deb-arm64/resume-mois"
bench_inputs
folder="$(input_folder 31 1)"

# Per round, each command once after the export is read through.
: >"$cache/emulation-rounds.txt"
for ((r = 0; r < rounds; r++)); do
  line=""
  for command in "'$native'" "qemu-aarch64-static '$emulated'"; do
    hyperfine --style none --runs 1 --prepare "cat '$folder/WLL_2024-05.txt' >/dev/null" \
      --export-csv "$cache/hyperfine.csv" \
      "cd '$folder' && printf '5\\n2024\\n' | $command >/dev/null" >/dev/null 2>>"$cache/hyperfine.log"
    line+="$(awk -F, 'NR == 2 { print $2 }' "$cache/hyperfine.csv") "
  done
  echo "$line" >>"$cache/emulation-rounds.txt"
done
native_median=$(awk '{ print $1 }' "$cache/emulation-rounds.txt" | median)
emulated_median=$(awk '{ print $2 }' "$cache/emulation-rounds.txt" | median)
paired=$(awk '{ print $2 / $1 }' "$cache/emulation-rounds.txt" | median)
echo "cores: $(nproc); one-second month: $(wc -c <"$folder/WLL_2024-05.txt") bytes, $rounds rounds"
printf '  amd64 native median %.3f s, arm64 under qemu median %.3f s\n' \
  "$native_median" "$emulated_median"
printf '  ratio of the medians %.1f, median of the paired ratios %.1f\n' \
  "$(awk -v e="$emulated_median" -v n="$native_median" 'BEGIN { print e / n }')" "$paired"
