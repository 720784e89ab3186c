#!/usr/bin/env bash
# The Debian packages: built for amd64 and, cross-built, arm64; their fields
# and files listed and checked; lintian; the amd64 package installed with
# dpkg into a fresh folder tree and run there on the example month; the arm64
# programs run under qemu-aarch64-static on every export of the fixtures and
# on the year's, each output equal to the amd64 program's, and the workbook
# read-backs run on the arm64 programs. Needs: bash scripts/deps.sh deb.
set -euo pipefail
cd "$(dirname "$0")/.."

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export LC_ALL=C.UTF-8
qemu=qemu-aarch64-static
version=$(sed -n 's/^project(resume_mois VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "deb-test: no version in CMakeLists.txt" >&2; exit 1; }

fail() {
  echo "deb-test: $*" >&2
  exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for arch in amd64 arm64; do
  cmake --workflow --preset "deb-$arch" >"$tmp/build-$arch.log" 2>&1 ||
    { tail -n 40 "$tmp/build-$arch.log" >&2; fail "the $arch package was not built"; }
done

# The packages' fields and files, as dpkg-deb shows them.
expected_files="./usr/bin/resume-annee
./usr/bin/resume-mois
./usr/share/doc/resume-mois/LISEZMOI.txt
./usr/share/doc/resume-mois/README.md
./usr/share/doc/resume-mois/changelog.gz
./usr/share/doc/resume-mois/copyright
./usr/share/doc/resume-mois/examples/Resume-Mois_2024-05.csv
./usr/share/doc/resume-mois/examples/WLL_2024-05.txt
./usr/share/lintian/overrides/resume-mois
./usr/share/man/fr/man1/resume-annee.1.gz
./usr/share/man/fr/man1/resume-mois.1.gz
./usr/share/man/man1/resume-annee.1.gz
./usr/share/man/man1/resume-mois.1.gz"
for arch in amd64 arm64; do
  deb="build/deb-$arch/resume-mois_${version}_$arch.deb"
  [ -f "$deb" ] || fail "no $deb"
  echo "== $deb"
  dpkg-deb -I "$deb"
  dpkg-deb -c "$deb"
  [ "$(dpkg-deb -f "$deb" Package)" = resume-mois ] || fail "$deb: Package"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: Version"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture"
  # Each program is one static file: nothing to depend on.
  for field in Depends Pre-Depends Recommends; do
    [ -z "$(dpkg-deb -f "$deb" "$field")" ] || fail "$deb has a $field field"
  done
  for field in Maintainer Installed-Size Section Priority Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "$deb has no $field field"
  done
  # The description: a summary line, then the long text.
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "$deb: no long description"
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
  [ "$files" = "$expected_files" ] || fail "$deb holds other files:
$files"
  dpkg-deb -x "$deb" "$tmp/$arch"
  for program in resume-mois resume-annee; do
    binary="$tmp/$arch/usr/bin/$program"
    description=$(file -b "$binary")
    case "$description" in
      *"statically linked"*", stripped") ;;
      *) fail "$arch $program is not a stripped static program: $description" ;;
    esac
    if readelf -d "$binary" | grep -q NEEDED; then
      fail "$arch $program needs a shared library"
    fi
    if readelf -SW "$binary" | grep -Eq '\.(symtab|comment|debug)'; then
      fail "$arch $program keeps symbols, .comment or debug sections"
    fi
  done
  case "$arch" in
    amd64) machine="x86-64" ;;
    arm64) machine="ARM aarch64" ;;
  esac
  file -b "$tmp/$arch/usr/bin/resume-mois" | grep -q "$machine" || fail "$deb: not built for $machine"
  # Errors and warnings fail; information and pedantic tags are shown, and
  # then the package's overrides (which count as failures when shown).
  status=0
  lintian --fail-on error,warning -I --pedantic "$deb" >"$tmp/lintian" 2>&1 || status=$?
  grep -v '^running with root privileges' "$tmp/lintian" || true
  [ "$status" -eq 0 ] || fail "lintian fails $deb"
  lintian --show-overrides "$deb" 2>&1 | grep '^O:' || true
done

# The amd64 package installed with dpkg into an empty tree of its own, as
# root and without a chroot (it has no maintainer scripts), then verified.
root="$tmp/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" -i "build/deb-amd64/resume-mois_${version}_amd64.deb"
dpkg --root="$root" -s resume-mois | grep -qx 'Status: install ok installed' || fail "not installed"
dpkg --root="$root" --verify resume-mois || fail "the installed files differ from the package"
bin="$root/usr/bin"
doc="$root/usr/share/doc/resume-mois"

# The installed programs on the example month.
mkdir "$tmp/month"
cp "$doc/examples/WLL_2024-05.txt" "$tmp/month/"
(cd "$tmp/month" && printf '5\n2024\n' | "$bin/resume-mois" >/dev/null)
cmp "$tmp/month/Resume-Mois_2024-05.csv" examples/Resume-Mois_2024-05.csv
(cd "$tmp/month" && printf '2024\n' | "$bin/resume-annee" >/dev/null)
test -s "$tmp/month/Resume-Annee_2024.xlsx"

# Both manual pages render without a warning, the English ones and the
# French ones. man -L fr finds the French ones by their language under the
# tree's manual folder (MANPATH: -M would not look into its language
# folders) and shows their French words, the no-break spaces of French
# typography kept.
for page in resume-mois resume-annee; do
  for manual in "man1/$page.1.gz" "fr/man1/$page.1.gz"; do
    [ -f "$root/usr/share/man/$manual" ] || fail "no usr/share/man/$manual"
    man --warnings -l "$root/usr/share/man/$manual" >/dev/null 2>"$tmp/man.err"
    [ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err" >&2; fail "man warns about $manual"; }
  done
  MANPATH="$root/usr/share/man" MANWIDTH=80 man -L fr -w "$page" >"$tmp/man.where"
  [ "$(cat "$tmp/man.where")" = "$root/usr/share/man/fr/man1/$page.1.gz" ] ||
    fail "man -L fr $page finds $(cat "$tmp/man.where")"
  MANPATH="$root/usr/share/man" MANWIDTH=80 man -L fr "$page" >"$tmp/man.fr"
  for words in "CODE DE RETOUR" "VOIR AUSSI" "Fin du traitement. Taper une touche" \
               "DONNER L'ANNEE DES RELEVES (4 chiffres) :" "L'année, prise" \
               "Le programme efface le terminal et pose"; do
    grep -qF "$words" "$tmp/man.fr" || fail "man -L fr $page does not show: $words"
  done
  grep -qF $'\u00a0:' "$tmp/man.fr" || fail "man -L fr $page shows no no-break space before a colon"
done

# One run in a fresh folder: the export, the answers; its console output,
# standard error and status kept beside the files it writes.
run() {  # folder answers program... (the exports already in folder)
  local folder="$1" answers="$2"
  shift 2
  local status=0
  (cd "$folder" && printf "$answers" | "$@" >stdout 2>stderr) || status=$?
  echo "$status" >"$folder/status"
}

# The same run by both architectures gives the same files: the report, the
# console output, the status byte for byte, the workbook part for part.
same_outputs() {  # folder-amd64 folder-arm64
  local name
  [ "$(cd "$1" && ls)" = "$(cd "$2" && ls)" ] ||
    fail "$1 and $2 hold other files: $(cd "$1" && ls | tr '\n' ' ') / $(cd "$2" && ls | tr '\n' ' ')"
  for name in $(cd "$1" && ls); do
    case "$name" in
      *.xlsx) /usr/bin/python3 .ci/same-workbook.py "$1/$name" "$2/$name" ;;
      *) cmp "$1/$name" "$2/$name" ;;
    esac
  done
}

arm="$tmp/arm64/usr/bin"
# The run of an installed amd64 program, or of the arm64 one under qemu.
run_on() {  # arch folder answers program
  if [ "$1" = amd64 ]; then
    run "$2" "$3" "$bin/$4"
  else
    run "$2" "$3" "$qemu" "$arm/$4"
  fi
}
runs=0
for export in examples/WLL_2024-05.txt tests/data/*.txt; do
  name=$(basename "$export" .txt)
  for arch in amd64 arm64; do
    folder="$tmp/fixtures/$arch/$name"
    mkdir -p "$folder"
    cp "$export" "$folder/WLL_2024-05.txt"
    run_on "$arch" "$folder" '5\n2024\n' resume-mois
  done
  [ "$(cat "$tmp/fixtures/amd64/$name/status")" = 0 ] || fail "$export: status $(cat "$tmp/fixtures/amd64/$name/status")"
  same_outputs "$tmp/fixtures/amd64/$name" "$tmp/fixtures/arm64/$name"
  if [ -f "tests/data/$name.csv" ]; then
    cmp "$tmp/fixtures/arm64/$name/Resume-Mois_2024-05.csv" "tests/data/$name.csv"
  fi
  runs=$((runs + 1))
done
# The year of the crafted months, and of the example month alone.
for year in 2023 2024; do
  for arch in amd64 arm64; do
    folder="$tmp/years/$arch/$year"
    mkdir -p "$folder"
    if [ "$year" = 2023 ]; then
      cp tests/data/year/WLL_2023-*.txt "$folder/"
    else
      cp examples/WLL_2024-05.txt "$folder/"
    fi
    run_on "$arch" "$folder" "$year\\n" resume-annee
  done
  [ "$(cat "$tmp/years/amd64/$year/status")" = 0 ] || fail "the year $year: status $(cat "$tmp/years/amd64/$year/status")"
  same_outputs "$tmp/years/amd64/$year" "$tmp/years/arm64/$year"
done
echo "deb-test: $runs months and 2 years give the same files on arm64 (qemu) as on amd64"

# The workbook read-backs of the test suite, on the arm64 programs.
/usr/bin/python3 tests/check_workbook.py --program "$arm/resume-mois" --emulator "$qemu" \
  examples/WLL_2024-05.txt tests/data/*.txt
/usr/bin/python3 tests/check_year_workbook.py --program "$arm/resume-annee" \
  --month-program "$arm/resume-mois" --emulator "$qemu" --year 2023 tests/data/year

# Removed again, the tree keeps none of the package's files.
dpkg --root="$root" -r resume-mois
if [ -n "$(find "$root/usr" -type f 2>/dev/null)" ]; then
  fail "files left after removal: $(find "$root/usr" -type f)"
fi
echo "deb-test: both packages built, checked, the amd64 one installed and removed"
