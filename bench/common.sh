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
