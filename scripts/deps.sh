#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that a build needs and that are
# missing; installs nothing when all are present.
#   bash scripts/deps.sh            the program (release build)
#   bash scripts/deps.sh test       the program and its test suite
#   bash scripts/deps.sh SET...     any of: build test fuzz windows format picture
set -euo pipefail

declare -A sets=(
  [build]="cmake g++ make pkg-config libxlsxwriter-dev"
  [test]="cmake g++ make pkg-config libxlsxwriter-dev libgtest-dev python3-openpyxl"
  [fuzz]="clang libclang-rt-14-dev pkg-config libxlsxwriter-dev"
  [windows]="cmake make g++-mingw-w64-x86-64-posix wine libz-mingw-w64-dev googletest dpkg-dev python3 python3-openpyxl"
  [format]="clang-format"
  [picture]="libreoffice-calc poppler-utils fonts-crosextra-carlito"
)

wanted=()
for set in "${@:-build}"; do
  if [ -z "${sets[$set]+x}" ]; then
    echo "deps.sh: unknown set '$set' (build, test, fuzz, windows, format, picture)" >&2
    exit 2
  fi
  read -r -a packages <<<"${sets[$set]}"
  wanted+=("${packages[@]}")
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    case " ${missing[*]} " in *" $package "*) ;; *) missing+=("$package") ;; esac
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps.sh: installing ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update </dev/null
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "${missing[@]}" </dev/null
