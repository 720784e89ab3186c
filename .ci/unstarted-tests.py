"""Reads the JUnit file of a CTest run and sorts its failed tests.

    unstarted-tests.py JUNIT

Prints, one per line, the name of each failed test that printed nothing at
all: wine did not start its process (every test prints from its first
moment: GoogleTest its banner, the scripts their lines), so it is run
again. Exits with 1 when a failed test printed something: that one failed
for real and is not run again.
"""

import sys
import xml.etree.ElementTree as ElementTree


def main():
    suite = ElementTree.parse(sys.argv[1]).getroot()
    real = []
    for case in suite.iter("testcase"):
        if case.get("status") != "fail":
            continue
        output = case.findtext("system-out") or ""
        if output.strip():
            real.append(case.get("name"))
        else:
            print(case.get("name"))
    for name in real:
        print("failed: " + name, file=sys.stderr)
    sys.exit(1 if real else 0)


if __name__ == "__main__":
    main()
