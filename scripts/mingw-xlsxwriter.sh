#!/usr/bin/env bash
# Builds libxlsxwriter for the Windows cross build: Debian's source package of
# the version Linux uses (bookworm: 1.1.4), compiled with MinGW-w64 against
# Debian's libz-mingw-w64-dev, as a static library installed into
# build/mingw-xlsxwriter (the windows presets look for it there). Nothing of
# it goes into the repository. Does nothing when the library is already built.
#   bash scripts/mingw-xlsxwriter.sh
set -euo pipefail
cd "$(dirname "$0")/.."

root="$PWD/build/mingw-xlsxwriter"
prefix="$root/install"
[ -f "$prefix/lib/libxlsxwriter.a" ] && exit 0

suite=bookworm
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

mkdir -p "$root"
source_dir=$(find "$root" -maxdepth 1 -type d -name 'libxlsxwriter-*' | head -n 1)
if [ -z "$source_dir" ]; then
  # apt-get source needs a deb-src entry of the suite the binaries come from.
  if ! grep -rqsE "^(Types:.*deb-src|deb-src )" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "mingw-xlsxwriter.sh: adding a deb-src entry for $suite" >&2
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$suite" | "${sudo[@]}" tee /etc/apt/sources.list.d/resume-mois-deb-src.sources >/dev/null
    "${sudo[@]}" apt-get update
  fi
  # apt-get checks the files against the signed index; dpkg-source unpacks them.
  (cd "$root" && apt-get source "libxlsxwriter/$suite")
  source_dir=$(find "$root" -maxdepth 1 -type d -name 'libxlsxwriter-*' | head -n 1)
fi

echo "mingw-xlsxwriter.sh: building $(basename "$source_dir") with MinGW-w64" >&2
cmake -S "$source_dir" -B "$root/build" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
  -DUSE_SYSTEM_MINIZIP=OFF \
  >/dev/null
cmake --build "$root/build" -j "$(nproc)" >/dev/null
cmake --install "$root/build" >/dev/null
