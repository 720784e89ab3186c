#!/usr/bin/python3
"""Fails unless two workbooks hold the same parts, in the same order, each with
the same bytes once unzipped; the creation and modification times of
docProps/core.xml, which differ between two runs, are left out.

    same-workbook.py A.xlsx B.xlsx
"""
import re
import sys
import zipfile

TIMES = re.compile(rb"(<dcterms:(?:created|modified)[^>]*>)[^<]*(</dcterms:)")


def parts(path):
    with zipfile.ZipFile(path) as archive:
        found = []
        for name in archive.namelist():
            data = archive.read(name)
            if name == "docProps/core.xml":
                data = TIMES.sub(rb"\1\2", data)
            found.append((name, data))
        return found


def main(first, second):
    a, b = parts(first), parts(second)
    names_a, names_b = [n for n, _ in a], [n for n, _ in b]
    if names_a != names_b:
        sys.exit("%s and %s hold different parts:\n  %s\n  %s" % (first, second, names_a, names_b))
    for (name, data_a), (_, data_b) in zip(a, b):
        if data_a != data_b:
            sys.exit("%s differs between %s and %s" % (name, first, second))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
