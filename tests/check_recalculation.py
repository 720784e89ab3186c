"""Runs the built program on exports, has LibreOffice recalculate each
workbook, and checks that the formulas give the program's own figures:

    check_recalculation.py --program EXE [--emulator WINE] EXPORT...

First as written: every cell of the day sheet and of the bilan that LibreOffice
recalculates equals the value the program stored. Then with one day's lowest
outdoor temperature (Tn) changed in the day sheet to below every other (a day
of the last block of its panel): the bilan's figures, dates and times equal a
computation (check_workbook.py's) from the CSV with that day's Tn changed
alike. Each EXPORT is run as May 2024 and needs an outdoor sensor with Tn
kept; besides them, forty days of one, in two blocks. Without soffice the
check is skipped (exit status 77) and says so.
"""

import argparse
import datetime
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import check_workbook as cw

SKIPPED = 77
EDITED_TN = b"-7.5"
# LibreOffice adds with compensated sums: its totals may differ from a
# sum taken in order in their last digits.
TOLERANCE = 1e-9

# A profile that recalculates every formula of an Excel file when it is loaded
# (0: always; the default asks, which headless means never).
PROFILE = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry"
 xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode"
 oor:op="fuse"><value>0</value></prop></item>
</oor:items>
"""


def recalculated(soffice, path, scratch):
    """The workbook at `path` as LibreOffice saves it after recalculating
    it on load: openpyxl's values of it."""
    profile = os.path.join(scratch, "profile")
    os.makedirs(os.path.join(profile, "user"), exist_ok=True)
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
        f.write(PROFILE)
    out = os.path.join(scratch, "out")
    os.makedirs(out, exist_ok=True)
    result = subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless",
                             "--convert-to", "xlsx", "--outdir", out, path],
                            capture_output=True, timeout=300)
    converted = os.path.join(out, os.path.basename(path))
    assert result.returncode == 0 and os.path.exists(converted), result
    # Read only, its charts as LibreOffice writes them left unread; each
    # sheet's cells read once.
    book = cw.openpyxl.load_workbook(converted, data_only=True, read_only=True)
    return {name: Cells(book[name]) for name in ("Jours", "Bilan")}


class Cells:
    """A sheet's values by row and column, as a sheet's cell() gives them."""

    class Value:
        def __init__(self, value):
            self.value = value

    def __init__(self, sheet):
        self.values = {}
        for row in sheet.iter_rows():
            for cell in row:
                if hasattr(cell, "row"):
                    self.values[(cell.row, cell.column)] = cell.value

    def cell(self, row, column):
        return Cells.Value(self.values.get((row, column)))


def same(got, wanted):
    if isinstance(wanted, bool) or not isinstance(wanted, (int, float)):
        return (got or None) == (wanted or None)
    return isinstance(got, (int, float)) and \
        abs(got - wanted) <= TOLERANCE * max(1.0, abs(wanted))


def check_unchanged(path, again):
    """Every cell of the day sheet and of the bilan as stored."""
    stored = cw.openpyxl.load_workbook(path, data_only=True)
    for name in ("Jours", "Bilan"):
        for row in stored[name].iter_rows():
            for cell in row:
                got = again[name].cell(cell.row, cell.column).value
                assert same(got, cell.value), (name, cell.coordinate, got, cell.value)


def edit_day_sheet(path, edited, cell, value, typed=False):
    """A copy of the workbook at `edited` with the day sheet's `cell` (its
    number) set to `value`; `typed`: an empty cell of column B typed in,
    after its row's date."""
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(edited, "w",
                                                          zipfile.ZIP_DEFLATED) as target:
        for item in source.infolist():
            data = source.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml" and typed:
                assert cell.startswith("B") and b'<c r="%s"' % cell.encode() not in data, cell
                pattern = re.compile(rb'(<c r="A%s"[^>]*>.*?</c>)' % cell[1:].encode())
                data, count = pattern.subn(rb'\g<1><c r="%s"><v>%s</v></c>' % (cell.encode(), value),
                                           data, count=1)
                assert count == 1, (cell, count)
            elif item.filename == "xl/worksheets/sheet1.xml":
                pattern = re.compile(rb'(<c r="%s"[^>]*>)<v>[^<]*</v>' % cell.encode())
                data, count = pattern.subn(rb"\g<1><v>%s</v>" % value, data)
                assert count == 1, (cell, count)
            target.writestr(item, data)


def check_edited(rows, groups, records, layout, bilan):
    """The bilan's figures against their computation from `rows`."""
    days = rows[6:]
    row = 3
    for _, figures in cw.expected_bilan(rows, groups, records, layout):
        row += 2
        for figure in figures:
            where = (row, figure.label)
            if math.isfinite(figure.value):
                assert same(bilan.cell(row, 2).value, figure.value), \
                    (where, bilan.cell(row, 2).value, figure.value)
            assert bilan.cell(row, 6).value == figure.days, (where, bilan.cell(row, 6).value)
            if figure.day is not None:
                day = days[figure.day]
                date = cw.parse_date(day[0].decode("latin-1")) or cw.expected_text(day[0])
                assert bilan.cell(row, 4).value == date, (where, bilan.cell(row, 4).value, date)
                text = day[figure.time_column].strip(b" ") \
                    if figure.time_column is not None else b"----"
                got = bilan.cell(row, 5).value
                if isinstance(got, datetime.datetime):
                    got = got.time()
                if text != b"----":
                    time = cw.parse_time(text.decode("latin-1")) or cw.expected_text(text)
                    assert got == time, (where, got, time)
                elif figure.time_column is not None:
                    # A day without a time (one typed in): no 00:00.
                    assert got in (None, ""), (where, got)
            row += 1
        row += 1


def check(soffice, args, export_bytes):
    folder = cw.run_program(args, export_bytes)
    scratch = tempfile.mkdtemp(prefix="resume-mois-recalculation-")
    try:
        path = os.path.join(folder, cw.WORKBOOK_NAME)
        check_unchanged(path, recalculated(soffice, path, scratch))

        rows = cw.csv_rows(folder)
        records = cw.export_records(folder)
        groups = cw.sensor_groups(rows)
        layout = cw.day_layout_of(path, rows)
        tn = [j for start, end in groups if rows[0][start][:3] == b"ISS"
              for j in range(start, end + 1)
              if (rows[2][j].strip(b" "), rows[3][j].strip(b" ")) == (b"Temp", b"Min")]
        assert tn, "no outdoor Tn"
        days = rows[6:]
        sheet_days = cw.day_rows(days, list(range(len(days))))
        # A day with a Tn in the middle of the last block of its panel: its
        # date and time found again across the header rows before it.
        last_block = set(layout.panel(tn[0]).blocks[-1][1])
        held = [(n, d) for n, (_, d) in enumerate(sheet_days)
                if d is not None and days[d][tn[0]].strip(b" ") != b"----"
                and layout.row(tn[0], n) in last_block]
        sheet_day, day = held[len(held) // 2]
        cell = layout.cell(tn[0], sheet_day)
        edited = os.path.join(scratch, "edited.xlsx")
        edit_day_sheet(path, edited, cell, EDITED_TN)
        rows[6 + day][tn[0]] = EDITED_TN
        check_edited(rows, groups, records, layout, recalculated(soffice, edited, scratch)["Bilan"])
        # A Tn typed on a day of the last block that has none, below every
        # other: the bilan's minimum is that day's, its time empty.
        empty = [(n, d) for n, (_, d) in enumerate(sheet_days)
                 if d is not None and days[d][tn[0]].strip(b" ") == b"----"
                 and layout.row(tn[0], n) in last_block and layout.column(tn[0]) == 2]
        if empty:
            sheet_day, day = empty[0]
            typed = os.path.join(scratch, "typed.xlsx")
            edit_day_sheet(edited, typed, layout.cell(tn[0], sheet_day), b"-9.5", typed=True)
            rows[6 + day][tn[0]] = b"-9.5"
            check_edited(rows, groups, records, layout,
                         recalculated(soffice, typed, scratch)["Bilan"])
    finally:
        shutil.rmtree(folder)
        shutil.rmtree(scratch)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("exports", nargs="+")
    args = parser.parse_args()
    soffice = shutil.which("soffice")
    if soffice is None:
        print("check_recalculation.py: skipped: soffice is missing "
              "(LibreOffice Calc: bash scripts/deps.sh picture)")
        sys.exit(SKIPPED)
    print("check_recalculation.py: recalculating with", soffice, flush=True)
    cases = []
    for export in args.exports:
        with open(export, "rb") as f:
            cases.append((os.path.basename(export), f.read()))
    # Days in blocks of 31 rows, the edited day in the second.
    cases.append(("forty days", cw.forty_days_export()))
    for name, data in cases:
        try:
            check(soffice, args, data)
        except AssertionError as error:
            raise AssertionError("%s: %s" % (name, error)) from error
        print("ok:", name)


if __name__ == "__main__":
    main()
