"""Runs the built program on exports, has LibreOffice recalculate each
workbook, and checks that the formulas give the program's own figures:

    check_recalculation.py --program EXE [--emulator WINE]
                           [--year-program EXE --year-folder FOLDER] EXPORT...

First as written: every cell of the day sheet and of the bilan that LibreOffice
recalculates equals the value the program stored. Then with one day's lowest
outdoor temperature (Tn) changed in the day sheet to below every other (a day
of the last block of its panel): the bilan's figures, dates and times equal a
computation (check_workbook.py's) from the CSV with that day's Tn changed
alike. Each EXPORT is run as May 2024 and needs an outdoor sensor with Tn
kept; besides them, forty days of one, in two blocks. With a year's program,
its workbook of the exports of FOLDER (the year 2023, as
check_year_workbook.py makes it) likewise: as written, every cell of "Mois",
"Jours" and "Bilan"; then with a July day's Tn changed in "Jours", July's row
and the year's row of "Mois" and the year's bilan equal their computation
from the days changed alike, and the "Mois" cells that the months' means
chart reads hold them. Without soffice the check is skipped (exit status
77) and says so.
"""

import argparse
import datetime
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import check_workbook as cw
import check_year_workbook as cyw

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


def recalculated(soffice, path, scratch, names=("Jours", "Bilan")):
    """The workbook at `path` as LibreOffice saves it after recalculating
    it on load: openpyxl's values of its sheets `names`."""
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
    return {name: Cells(book[name]) for name in names}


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

    def rows(self):
        """The values row by row, from A1 to the last cell that holds one."""
        last_row = max(r for r, _ in self.values)
        last_column = max(c for _, c in self.values)
        return [[self.values.get((r, c)) for c in range(1, last_column + 1)]
                for r in range(1, last_row + 1)]


def same(got, wanted):
    if isinstance(wanted, bool) or not isinstance(wanted, (int, float)):
        return (got or None) == (wanted or None)
    return isinstance(got, (int, float)) and \
        abs(got - wanted) <= TOLERANCE * max(1.0, abs(wanted))


def check_unchanged(path, again):
    """Every cell of the recalculated sheets (`again`) as stored."""
    stored = cw.openpyxl.load_workbook(path, data_only=True)
    for name in again:
        for row in stored[name].iter_rows():
            for cell in row:
                got = again[name].cell(cell.row, cell.column).value
                assert same(got, cell.value), (name, cell.coordinate, got, cell.value)


def edit_day_sheet(path, edited, cell, value, typed=False, sheet=1):
    """A copy of the workbook at `edited` with the day sheet's `cell` (its
    number) set to `value`; `typed`: an empty cell of column B typed in,
    after its row's date. The day sheet is the workbook's sheet `sheet`."""
    day_sheet = "xl/worksheets/sheet%d.xml" % sheet
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(edited, "w",
                                                          zipfile.ZIP_DEFLATED) as target:
        for item in source.infolist():
            data = source.read(item.filename)
            if item.filename == day_sheet and typed:
                assert cell.startswith("B") and b'<c r="%s"' % cell.encode() not in data, cell
                pattern = re.compile(rb'(<c r="A%s"[^>]*>.*?</c>)' % cell[1:].encode())
                data, count = pattern.subn(rb'\g<1><c r="%s"><v>%s</v></c>' % (cell.encode(), value),
                                           data, count=1)
                assert count == 1, (cell, count)
            elif item.filename == day_sheet:
                pattern = re.compile(rb'(<c r="%s"[^>]*>)<v>[^<]*</v>' % cell.encode())
                data, count = pattern.subn(rb"\g<1><v>%s</v>" % value, data)
                assert count == 1, (cell, count)
            target.writestr(item, data)


def check_edited(rows, groups, records, layout, bilan):
    """The bilan's figures against their computation from `rows`."""
    days = rows[6:]
    row = 3
    for title, figures in cw.expected_bilan(rows, groups, records, layout):
        row += 2
        for figure in figures:
            where = (row, figure.label)
            if math.isfinite(figure.value):
                assert same(bilan.cell(row, 2).value, figure.value), \
                    (where, bilan.cell(row, 2).value, figure.value)
            # The readings count days themselves: no count of days behind them.
            days_behind = None if title == "Relevés" else figure.days
            assert bilan.cell(row, 6).value == days_behind, (where, bilan.cell(row, 6).value)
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


YEAR = 2023
JULY = 7
MEANS_SERIES = re.compile(r"<c:f>Mois!\$([A-Z]+)\$(\d+):\$[A-Z]+\$\d+</c:f>")


def check_month_row(months, sensor, label, expected, count):
    """The row `label` of `sensor`'s block of the recalculated months' sheet
    (month_sheet's `months`) against `expected` (year_figures' of its days),
    and its `count` days."""
    assert months[sensor]["Jours avec relevés"][label][0] == count, (sensor, label)
    for head, (value, date) in expected.items():
        got, got_date = months[sensor][head][label]
        assert same(got, value), (sensor, label, head, got, value)
        assert cyw.as_date(got_date) == date, (sensor, label, head, got_date, date)


def check_year(soffice, args, scratch):
    """The year's workbook, as written and with a July day's Tn changed."""
    exports = {int(re.search(r"-(\d\d)\.txt$", p).group(1)): p
               for p in glob.glob(os.path.join(args.year_folder, "WLL_%04d-??.txt" % YEAR))}
    folder = tempfile.mkdtemp(prefix="resume-annee-recalculation-", dir=scratch)
    for export in exports.values():
        shutil.copy(export, folder)
    cyw.run(cyw.command_of(args, args.year_program), folder, b"%d\n" % YEAR)
    path = os.path.join(folder, "Resume-Annee_%04d.xlsx" % YEAR)
    sheets = ("Mois", "Jours", "Bilan")
    check_unchanged(path, recalculated(soffice, path, scratch, sheets))

    # The year's days as check_year_workbook.py gathers them, by CSV row
    # and by date.
    runs = argparse.Namespace(month_program=args.program, emulator=args.emulator)
    by_month = {m: cyw.month_run(runs, exports[m], YEAR, m) for m in sorted(exports)}
    rows, records, sheet_days = cyw.year_table(by_month, YEAR)
    days = {}
    for own in (True, False):
        for month, ran in by_month.items():
            for date, cells in cyw.csv_days(ran.rows).items():
                if date.year == YEAR and (date.month == month or not own):
                    days.setdefault(date, cells)
    groups = cw.sensor_groups(rows)
    layout = cw.day_layout_of(path, rows, "Année")
    start, end = next((s, e) for s, e in groups if rows[0][s][:3] == b"ISS")
    tn = next(j for j in range(start, end + 1)
              if (rows[2][j].strip(b" "), rows[3][j].strip(b" ")) == (b"Temp", b"Min"))
    sensor = rows[0][start].strip(b" ").decode("utf-8")
    # A July day with a Tn, below every other of the year: a frost day.
    held = [(n, d) for n, (date, d) in enumerate(sheet_days)
            if date.month == JULY and d is not None and rows[6 + d][tn].strip(b" ") != b"----"]
    sheet_day, day = held[len(held) // 2]
    date = sheet_days[sheet_day][0].date()
    edited = os.path.join(scratch, "edited-year.xlsx")
    edit_day_sheet(path, edited, layout.cell(tn, sheet_day), EDITED_TN, sheet=2)
    rows[6 + day][tn] = EDITED_TN
    assert days[date][(sensor, "Temp", "Min")] is not None, date
    days[date][(sensor, "Temp", "Min")] = float(EDITED_TN)
    again = recalculated(soffice, edited, scratch, ("Mois", "Bilan"))

    months = cyw.month_rows(again["Mois"].rows())
    july = {d: cells for d, cells in days.items() if d.month == JULY}
    expected_july = cyw.year_figures(july)
    assert expected_july[sensor]["Température\u00a0: minimum"] == (float(EDITED_TN), date)
    assert expected_july[sensor]["Jours de gel (minimale ≤ 0\u00a0°C)"][0] >= 1
    for name, figures in ((n, f) for n, f in expected_july.items() if f):
        check_month_row(months, name, cyw.MONTHS[JULY - 1], figures, len(july))
    expected_year = cyw.year_figures(days)
    for name, figures in expected_year.items():
        check_month_row(months, name, "Année", figures, len(days))
    check_edited(rows, groups, records, layout, again["Bilan"])

    # The months' means chart reads the Mois cells that now hold July's
    # recalculated means.
    stored = cw.openpyxl.load_workbook(path, data_only=True)["Mois"]
    with zipfile.ZipFile(path) as archive:
        charts = [archive.read(n).decode("utf-8") for n in archive.namelist()
                  if re.fullmatch(r"xl/charts/chart\d+\.xml", n)]
    combined = [t for t in charts if "<c:lineChart>" in t and "<c:barChart>" in t]
    assert len(combined) == 1, "the months' means with the rain"
    read = 0
    for letter, first in MEANS_SERIES.findall(combined[0]):
        column = cw.openpyxl.utils.column_index_from_string(letter)
        if column == 1:
            continue  # the months' names
        row = int(first) + JULY - 1
        head = stored.cell(int(first) - 2, column).value
        if head not in expected_july[sensor]:
            continue
        got = again["Mois"].cell(row, column).value
        assert same(got, expected_july[sensor][head][0]), (letter, row, head, got)
        read += 1
        if head == "Température\u00a0: moyenne des minima":
            assert not same(stored.cell(row, column).value, got), "July's mean Tn unchanged"
    assert read >= 3, ("the means chart's series of Mois", read)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--year-program")
    parser.add_argument("--year-folder")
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
    if args.year_program:
        scratch = tempfile.mkdtemp(prefix="resume-annee-recalculation-")
        try:
            check_year(soffice, args, scratch)
        except AssertionError as error:
            raise AssertionError("the year %d: %s" % (YEAR, error)) from error
        finally:
            shutil.rmtree(scratch)
        print("ok: the year", YEAR)


if __name__ == "__main__":
    main()
