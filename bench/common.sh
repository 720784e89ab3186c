# Shared by the benchmark scripts (sourced, not run).

# The release build (preset "release") brought up to date, unless BUILD_DIR
# points at another build: sets root, build and program.
release_build() {
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="${BUILD_DIR:-$root/build/release}"
  if [[ -z "${BUILD_DIR:-}" ]]; then
    (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
  fi
  program="$build/resume-mois"
}

median() {  # numbers on standard input
  sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Where the generated inputs are kept (<build>/bench-cache) and the answers
# piped to the program: sets generator, cache and answers.
bench_inputs() {
  generator="$build/bench/make-export"
  cache="$build/bench-cache"
  answers="$cache/answers.txt"
  mkdir -p "$cache"
  printf '5\n2024\n' >"$answers"
}

# The benchmark input: one sensor of each kind, an ISS block of 40 cells, INT
# with four extra cells, about 5 % missing cells.
input_folder() {  # days cadence [readings] -> folder holding WLL_2024-05.txt
  local days="$1" cadence="$2" readings="${3:-}"
  local folder="$cache/d${days}-c${cadence}${readings:+-r$readings}"
  if [[ ! -s "$folder/WLL_2024-05.txt" ]]; then
    mkdir -p "$folder"
    echo "generating $days days at a $cadence s cadence${readings:+, first $readings readings}..." >&2
    "$generator" --days "$days" --cadence "$cadence" --iss-cells 40 --int-extra 4 \
      --missing 0.05 --seed 1 ${readings:+--readings "$readings"} \
      --output "$folder/WLL_2024-05.txt.part"
    mv "$folder/WLL_2024-05.txt.part" "$folder/WLL_2024-05.txt"
  fi
  echo "$folder"
}

