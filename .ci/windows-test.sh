#!/usr/bin/env bash
# The Windows leg: builds resume-mois.exe, resume-annee.exe and the whole test suite with
# MinGW-w64 and runs every test under wine through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

export WINEDEBUG=-all
# wineserver needs the prefix folder; the first wine process fills it.
mkdir -p "${WINEPREFIX:-$HOME/.wine}"
# Start wine's server and background services once, detached from every
# pipe: if they inherited CTest's output pipes, CTest would wait for them
# forever. Later wine processes then start in milliseconds.
# (It refuses to start a second time when one is already running.)
wineserver -p </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

# Under wine a test process now and then fails to start at all: it prints
# nothing and fails within milliseconds. Such a test, and only such a one, is
# run once more; a test that printed anything and failed fails the leg.
cmake --preset windows-test
cmake --build --preset windows-test
junit=build/windows-test/junit.xml
if ! ctest --preset windows-test --output-junit "$PWD/$junit"; then
  if ! unstarted=$(/usr/bin/python3 .ci/unstarted-tests.py "$junit"); then
    echo "windows-test: tests failed under wine (above)" >&2
    exit 1
  fi
  [ -n "$unstarted" ] || { echo "windows-test: CTest failed without a failed test" >&2; exit 1; }
  echo "windows-test: wine did not start these, run once more:" $unstarted >&2
  # Each name as a regular expression that matches it alone.
  pattern=$(printf '%s\n' "$unstarted" | sed 's/[][\\.^$*+?(){}|]/\\&/g' | paste -sd '|')
  ctest --preset windows-test -R "^($pattern)\$"
fi

# The release archive as it is published: stripped program with its version
# resource, the French guide, the README and the example month.
cmake --preset windows-release
cmake --build --preset windows-release
cpack --preset windows-release
for archive in build/windows-release/resume-mois-*-windows-x86_64.zip; do
  /usr/bin/python3 .ci/check-windows-archive.py "$archive"
done
