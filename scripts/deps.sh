#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that a build needs and that are
# missing; installs nothing when all are present. A set that builds the
# program also makes sure apt can fetch Debian's source package of
# libxlsxwriter, which CMake builds with our patches (scripts/xlsxwriter.sh):
# it adds a deb-src entry for bookworm when apt has none.
#   bash scripts/deps.sh            the program (release build)
#   bash scripts/deps.sh test       the program and its test suite
#   bash scripts/deps.sh SET...     any of: build test fuzz windows deb format picture
# The picture set (the workbooks printed by LibreOffice and Gnumeric as a
# French user prints them) also generates the fr_FR.UTF-8 locale when it is
# missing.
# The deb set (the Debian packages, the arm64 one cross-built and run under
# qemu) takes zlib for arm64 from Debian's multiarch packages: it adds the
# arm64 architecture to dpkg when it is missing.
set -euo pipefail

declare -A sets=(
  [build]="cmake g++ make dpkg-dev zlib1g-dev"
  [test]="cmake g++ make dpkg-dev zlib1g-dev libgtest-dev python3-openpyxl strace"
  [fuzz]="clang libclang-rt-14-dev cmake make dpkg-dev zlib1g-dev"
  [windows]="cmake make g++-mingw-w64-x86-64-posix wine libz-mingw-w64-dev googletest dpkg-dev python3 python3-openpyxl"
  [deb]="cmake g++ make dpkg-dev zlib1g-dev g++-aarch64-linux-gnu zlib1g-dev:arm64 qemu-user-static lintian file binutils man-db python3 python3-openpyxl"
  [format]="clang-format"
  [picture]="libreoffice-calc gnumeric poppler-utils fonts-crosextra-carlito locales"
)
# The sets whose builds fetch libxlsxwriter's source package.
declare -A builds=([build]=1 [test]=1 [fuzz]=1 [windows]=1 [deb]=1)

wanted=()
source_needed=0
for set in "${@:-build}"; do
  if [ -z "${sets[$set]+x}" ]; then
    echo "deps.sh: unknown set '$set' (build, test, fuzz, windows, deb, format, picture)" >&2
    exit 2
  fi
  read -r -a packages <<<"${sets[$set]}"
  wanted+=("${packages[@]}")
  [ -n "${builds[$set]+x}" ] && source_needed=1
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    case " ${missing[*]} " in *" $package "*) ;; *) missing+=("$package") ;; esac
  fi
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
updated=0
if [ "$source_needed" -eq 1 ] &&
  ! grep -rqsE "^(Types:.*deb-src|deb-src )" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # apt-get source needs a deb-src entry of the suite the binaries come from.
  echo "deps.sh: adding a deb-src entry for bookworm" >&2
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
    "${sudo[@]}" tee /etc/apt/sources.list.d/resume-mois-deb-src.sources >/dev/null
  "${sudo[@]}" apt-get update </dev/null
  updated=1
fi
# The French locale that the printed workbooks are checked in, generated
# where it is missing (after the locales package, if that was missing too).
french_locale() {
  case " $* " in *" picture "*) ;; *) return 0 ;; esac
  locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8' && return 0
  echo "deps.sh: generating the fr_FR.UTF-8 locale" >&2
  if grep -qE '^# *fr_FR\.UTF-8 UTF-8' /etc/locale.gen; then
    "${sudo[@]}" sed -i -E 's/^# *(fr_FR\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  elif ! grep -qE '^fr_FR\.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'fr_FR.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo[@]}" locale-gen
}
if [ ${#missing[@]} -eq 0 ]; then
  french_locale "${@:-build}"
  exit 0
fi

# A package of another architecture (zlib1g-dev:arm64) needs that
# architecture in dpkg, and apt's lists of it.
for package in "${missing[@]}"; do
  case "$package" in
    *:*)
      arch="${package##*:}"
      if [ "$arch" != "$(dpkg --print-architecture)" ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        echo "deps.sh: adding the $arch architecture to dpkg" >&2
        "${sudo[@]}" dpkg --add-architecture "$arch"
        updated=0
      fi
      ;;
  esac
done

echo "deps.sh: installing ${missing[*]}" >&2
[ "$updated" -eq 1 ] || "${sudo[@]}" apt-get update </dev/null
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}" </dev/null
french_locale "${@:-build}"
