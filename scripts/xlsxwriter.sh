#!/usr/bin/env bash
# Builds libxlsxwriter for one target from Debian's source package (bookworm:
# 1.1.4), with our patches of third_party/libxlsxwriter applied, as a static
# library with its bundled minizip and its own MD5 (no OpenSSL):
#   bash scripts/xlsxwriter.sh linux    the host's gcc, against zlib1g-dev's libz.a
#   bash scripts/xlsxwriter.sh mingw    MinGW-w64, against libz-mingw-w64-dev
#   bash scripts/xlsxwriter.sh arm64    g++-aarch64-linux-gnu, against zlib1g-dev:arm64
# It installs into build/xlsxwriter-<target>/install, where CMake looks for it
# (CMake runs this script when it configures a build). The source package is
# fetched once into build/xlsxwriter-source with apt-get, which checks it
# against the signed archive; it needs a deb-src entry, which
# scripts/deps.sh adds. The library's build output goes to
# build/xlsxwriter-<target>/build.log. An installed library is kept only when
# its stamp names this version, these patches and this script; otherwise it
# is built again from a fresh copy of the source. Nothing of it goes into
# the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:-}"
case "$target" in
  linux | mingw | arm64) ;;
  *)
    echo "usage: $0 linux|mingw|arm64" >&2
    exit 2
    ;;
esac

suite=bookworm
upstream=1.1.4
root="$PWD/build/xlsxwriter-$target"
prefix="$root/install"
stamp="$prefix/resume-mois.stamp"
source_cache="$PWD/build/xlsxwriter-source"
log="$root/build.log"
mkdir -p "$root" "$source_cache"

# Two configures at once (two presets) build it once.
exec 9>"$root.lock"
flock 9

# What the installed library must have been built from.
patches=(third_party/libxlsxwriter/*.patch)
wanted="libxlsxwriter $upstream $target
$(sha256sum "${patches[@]}" scripts/xlsxwriter.sh | awk '{ print $1, $2 }')"
if [ -f "$prefix/lib/libxlsxwriter.a" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi

dsc=$(find "$source_cache" -maxdepth 1 -name "libxlsxwriter_$upstream-*.dsc" | sort | tail -n 1)
if [ -z "$dsc" ]; then
  # apt-get checks the files against the signed index of the suite.
  echo "xlsxwriter.sh: fetching Debian's source package libxlsxwriter/$suite" >&2
  if ! (cd "$source_cache" && apt-get source --download-only "libxlsxwriter/$suite") >>"$log" 2>&1; then
    echo "xlsxwriter.sh: apt-get source failed (see $log); run bash scripts/deps.sh, which adds a deb-src entry" >&2
    exit 1
  fi
  dsc=$(find "$source_cache" -maxdepth 1 -name "libxlsxwriter_$upstream-*.dsc" | sort | tail -n 1)
  if [ -z "$dsc" ]; then
    echo "xlsxwriter.sh: $suite no longer has libxlsxwriter $upstream, which our patches are for" >&2
    exit 1
  fi
fi

echo "xlsxwriter.sh: building libxlsxwriter $upstream for $target (output in $log)" >&2
rm -rf "$root/src" "$root/build" "$prefix"
: >"$log"
dpkg-source -x "$dsc" "$root/src" >>"$log" 2>&1
for patch in "${patches[@]}"; do
  echo "applying $patch" >>"$log"
  patch -d "$root/src" -p1 --forward --batch <"$patch" >>"$log" 2>&1
done

options=(
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  -DUSE_SYSTEM_MINIZIP=OFF
  -DUSE_OPENSSL_MD5=OFF -DUSE_NO_MD5=OFF
  # Numbers written by the library's own shortest form, which reads back as
  # the same double (a cached value is the program's own), whatever the
  # locale, several times faster than printf's "%.16G".
  -DUSE_DTOA_LIBRARY=ON
)
if [ "$target" = mingw ]; then
  options+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake")
else
  # Linked into a static program, and into the sanitizer and fuzz builds.
  options+=(-DCMAKE_POSITION_INDEPENDENT_CODE=ON)
  if [ "$target" = arm64 ]; then
    options+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake")
  fi
fi
if ! {
  cmake -S "$root/src" -B "$root/build" "${options[@]}" &&
    cmake --build "$root/build" -j "$(($(nproc) < 6 ? $(nproc) : 6))" &&
    cmake --install "$root/build"
} >>"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "xlsxwriter.sh: the build of libxlsxwriter failed; its output is in $log" >&2
  exit 1
fi
printf '%s\n' "$wanted" >"$stamp"
