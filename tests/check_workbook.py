"""Runs the built program on exports and reads the workbook it writes back with
openpyxl, checking it against the CSV written by the same run.

    check_workbook.py --program EXE [--emulator WINE] EXPORT...

Each EXPORT is run as the month of May 2024 in a fresh folder. Besides the
given exports, generated ones hold titles and dates made of every byte value
and of invalid UTF-8, days of two months, dates out of order, forty days,
the first and last days of Februaries, and dates holding '&'. The day
sheet's panels and blocks are read from the sheet itself (read_day_layout)
and every column is checked where it stands. The bilan is checked row by
row against its own computation from the CSV. A missing openpyxl is a
failure, never a skip.
"""

import argparse
import calendar
import datetime
import itertools
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

try:
    import openpyxl
    from openpyxl.utils import get_column_letter
except ImportError:
    sys.exit("check_workbook.py: openpyxl is missing (Debian: python3-openpyxl, "
             "for /usr/bin/python3)")

EXPORT_NAME = "WLL_2024-05.txt"
CSV_NAME = "Resume-Mois_2024-05.csv"
WORKBOOK_NAME = "Resume-Mois_2024-05.xlsx"

MONTHS = ["janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août",
          "septembre", "octobre", "novembre", "décembre"]
A4_PAPER = 9
A4_LANDSCAPE = (841.89, 595.28)  # points, width and height
BLUE, RED = "1F5FA8", "C8281E"
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
EMU_PER_PIXEL = 9525

# The month figure of a column, by its statistic label.
MONTH_FIGURE = {"Min": min, "Max": max, "MoyMax": max, "Index": max, "Jour": sum, "Sol": sum}
COLUMN_CHARTS = {"Pluie", "Rad", "UV"}
# The units of values read whole, shown whole in the workbook: soil moisture
# (whole in the report too) and relative humidity (one decimal there).
WHOLE_UNITS = (b"cb", b"%")
FROM_ZERO = COLUMN_CHARTS | {"Vent", "Raf"}


def expected_text(data):
    """The workbook text of export bytes: UTF-8 where valid, else Windows-1252;
    controls but tab, and U+FFFE / U+FFFF, as U+FFFD."""
    def one_byte(error):
        byte = error.object[error.start:error.start + 1]
        try:
            return byte.decode("cp1252"), error.start + 1
        except UnicodeDecodeError:
            return "\ufffd", error.start + 1
    import codecs
    codecs.register_error("cp1252_byte", one_byte)
    text = data.decode("utf-8", errors="cp1252_byte")
    return "".join("\ufffd" if (ord(c) < 0x20 and c != "\t") or 0x7F <= ord(c) <= 0x9F
                   or c in "\ufffe\uffff" else c for c in text)


def run_program(args, export_bytes):
    folder = tempfile.mkdtemp(prefix="resume-mois-workbook-")
    with open(os.path.join(folder, EXPORT_NAME), "wb") as out:
        out.write(export_bytes)
    command = ([args.emulator] if args.emulator else []) + [args.program]
    result = subprocess.run(command, input=b"5\n2024\n", cwd=folder, capture_output=True,
                            timeout=120)
    if result.returncode != 0:
        raise AssertionError("exit status %d, stderr %r" % (result.returncode, result.stderr))
    names = sorted(os.listdir(folder))
    if names != sorted([EXPORT_NAME, CSV_NAME, WORKBOOK_NAME]):
        raise AssertionError("files after the run: %r" % names)
    return folder


def csv_rows(folder, name=CSV_NAME):
    with open(os.path.join(folder, name), "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    assert lines[-1] == b"", "the CSV ends with CR LF"
    return [line.split(b";")[:-1] for line in lines[:-1]]


def parse_time(text):
    m = re.fullmatch(r"(\d\d):(\d\d)", text)
    if m and int(m.group(1)) < 24 and int(m.group(2)) < 60:
        return datetime.time(int(m.group(1)), int(m.group(2)))
    return None


def parse_date(text):
    if re.fullmatch(r"\d{4}-\d\d-\d\d", text) and int(text[:4]) >= 1900:
        try:
            return datetime.datetime.strptime(text, "%Y-%m-%d")
        except ValueError:
            return None
    return None


def parse_number(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if value == value and abs(value) != float("inf") else None


def check(name, args, export_bytes):
    folder = run_program(args, export_bytes)
    try:
        check_folder(folder)
    except AssertionError as error:
        raise AssertionError("%s: %s" % (name, error)) from error
    finally:
        shutil.rmtree(folder)


def export_records(folder, name=EXPORT_NAME):
    """The number of records of each day of the export, in its order: runs of
    records of one date (the first ten bytes of the first cell)."""
    with open(os.path.join(folder, name), "rb") as f:
        data = f.read().split(b"\x1a")[0]
    lines = re.split(b"\r\n|\r|\n", data)
    if lines and lines[-1] == b"":
        lines.pop()
    counts = []
    last = None
    for line in lines[7:]:
        date = line.split(b";")[0][:10]
        if counts and date == last:
            counts[-1] += 1
        else:
            counts.append(1)
        last = date
    return counts


def incomplete_below(records):
    return 0.9 * statistics.median(records)


def check_folder(folder):
    rows = csv_rows(folder)
    records = export_records(folder)
    assert len(records) == len(rows) - 6, (len(records), len(rows) - 6)
    path = os.path.join(folder, WORKBOOK_NAME)
    formulas = openpyxl.load_workbook(path)
    stored = openpyxl.load_workbook(path, data_only=True)
    assert formulas.sheetnames == ["Jours", "Graphiques", "Bilan"], formulas.sheetnames
    days = rows[6:]
    layout = check_day_sheet(formulas["Jours"], stored["Jours"], rows, records,
                             day_rows(days, list(range(len(days)))), "Mois",
                             calendar_month(days) is not None)
    groups = sensor_groups(rows)
    check_charts(formulas["Graphiques"], rows, groups, layout)
    check_print(path, formulas, days, layout)
    check_bilan(formulas["Bilan"], stored["Bilan"], rows, groups, records, layout)


def sensor_groups(rows):
    """The (first, last) CSV columns of each sensor: from its title on."""
    width = len(rows[2])
    starts = [j for j in range(1, width) if rows[0][j].strip(b" ")]
    return [(start, (starts[n + 1] if n + 1 < len(starts) else width) - 1)
            for n, start in enumerate(starts)]


# The day sheet. Its columns stand in panels one below the other, each with
# the dates in column A; a panel's days stand in blocks, each under its
# header rows, counted from the block's first row: the sensors' titles, the
# quantities' words, the statistics, the units. A panel's total row and its
# mean row follow its last block, then the next panel's first block.
TITLE_ROW, WORDS_ROW, STATISTIC_ROW, UNIT_ROW = range(4)
HEADER_ROWS = 4
BLOCK_DAYS = 31  # the rows of a block where the days are not a calendar's


class DayColumn:
    """A column that the day sheet shows after the dates, as the CSV gives
    it: its key (the CSV column of a kept one, ("derived", n), "records"),
    its sensor (its group's index; None for the records), that sensor's
    title and the column's three header words."""
    def __init__(self, key, sensor, title, heads):
        self.key, self.sensor, self.title, self.heads = key, sensor, title, heads


class DayPanel:
    """A panel read back (rows and columns counted from 1): the title row and
    the day rows of each of its blocks, its total row, its last column."""
    def __init__(self, blocks, total_row, width):
        self.blocks, self.total_row, self.width = blocks, total_row, width
        self.days = [row for _, rows in blocks for row in rows]
        self.first_row = blocks[0][0]
        self.mean_row = total_row + 1


class DayLayout:
    """The day sheet's panels read back, and where each DayColumn's key
    stands: at[key] = (panel, sheet column)."""
    def __init__(self, panels, at):
        self.panels, self.at = panels, at

    def panel(self, key):
        return self.panels[self.at[key][0]]

    def column(self, key):
        return self.at[key][1]

    def row(self, key, day):
        """The sheet row of the sheet's day `day` (counted from 0) in key's panel."""
        return self.panel(key).days[day]

    def cell(self, key, day):
        return "%s%d" % (get_column_letter(self.column(key)), self.row(key, day))

    def cells(self, key, dates=False, absolute=False):
        """Key's column (its panel's dates with `dates`) from the panel's first
        day row to its last, the header rows of its later blocks between."""
        panel = self.panel(key)
        return span_of(get_column_letter(1 if dates else self.column(key)), panel.days[0],
                       panel.days[-1], absolute)

    def range(self, key, dates=False):
        """The same cells as another sheet's formulas name them."""
        return "Jours!" + self.cells(key, dates, absolute=True)

    def chart(self, key, dates=False):
        """A chart series' cells: each block's days, between brackets when
        several."""
        letter = get_column_letter(1 if dates else self.column(key))
        areas = ["Jours!" + span_of(letter, rows[0], rows[-1], True)
                 for _, rows in self.panel(key).blocks if rows]
        return areas[0] if len(areas) == 1 else "(%s)" % ",".join(areas)

    def series_name(self, key):
        """A series' name: key's statistic in its panel's first block."""
        return "Jours!$%s$%d" % (get_column_letter(self.column(key)),
                                 self.panel(key).first_row + STATISTIC_ROW)


def span_of(letter, first, last, absolute):
    cell = ("$%s$%d" if absolute else "%s%d")
    if first == last:
        return cell % (letter, first)
    return (cell + ":" + cell) % (letter, first, letter, last)


def sheet_grid(sheet):
    """The values of a sheet's cells, {(row, column): value} of those that
    hold one, and its merged ranges as (row, first column, last column):
    read before the checks, as openpyxl adds every cell that one reads."""
    grid = {}
    for r, row in enumerate(sheet.iter_rows(values_only=True), start=1):
        for c, value in enumerate(row, start=1):
            if value is not None:
                grid[(r, c)] = value
    merges = []
    for merge in sheet.merged_cells.ranges:
        assert merge.min_row == merge.max_row, str(merge)
        merges.append((merge.min_row, merge.min_col, merge.max_col))
    return grid, merges, sheet.max_row


def read_day_layout(sheet, columns, total_label):
    """The day sheet's panels and blocks as its column A shows them, and the
    place of every column of `columns` (DayColumn, in the sheet's order). A
    block begins with its four header rows, column A empty but in the words
    row ("Date"); its days follow, up to the next block's header rows or the
    panel's total row (`total_label`, then "Moyenne"), then the next panel.
    A panel's columns are B to the last that a cell of its rows reaches; `columns` fill them in turn, panel after
    panel (check_day_sheet checks each one's header words there)."""
    grid, merges, last_row = sheet_grid(sheet)
    widths = {}  # the last column that each row's cells reach
    for r, c in grid:
        widths[r] = max(widths.get(r, 0), c)
    for r, _, last in merges:
        widths[r] = max(widths.get(r, 0), last)

    def a(r):
        return grid.get((r, 1))

    def heads_at(r):
        return [a(r + k) for k in range(HEADER_ROWS)] == [None, "Date", None, None]

    def totals_at(r):
        return a(r) == total_label and a(r + 1) == "Moyenne"

    panels, row = [], 1
    while True:
        blocks = []
        while not totals_at(row):
            assert heads_at(row), ("no block's header rows at row %d" % row,
                                   [a(row + k) for k in range(HEADER_ROWS)])
            title, row = row, row + HEADER_ROWS
            while row <= last_row and not totals_at(row) and not heads_at(row):
                row += 1
            assert row <= last_row, "no total row after the block at row %d" % title
            blocks.append((title, list(range(title + HEADER_ROWS, row))))
        width = max(widths.get(r, 0) for r in range(blocks[0][0], row + 2))
        panels.append(DayPanel(blocks, row, width))
        if row + 1 == last_row:
            break
        row += 2
    places = [(p, c) for p, panel in enumerate(panels) for c in range(2, panel.width + 1)]
    found = [(p, c, grid.get((panels[p].first_row + WORDS_ROW, c)),
              grid.get((panels[p].first_row + STATISTIC_ROW, c))) for p, c in places]
    assert len(places) == len(columns), \
        ("the panels' columns", found, [column.heads for column in columns])
    return DayLayout(panels, {column.key: place for column, place in zip(columns, places)})


def day_layout_of(path, rows, total_label="Mois"):
    """The DayLayout of the workbook at `path`, of the CSV `rows`."""
    columns, _ = day_columns(rows, sensor_groups(rows))
    return read_day_layout(openpyxl.load_workbook(path)["Jours"], columns, total_label)


def day_columns(rows, groups):
    """The columns that the day sheet shows after the dates (DayColumn), in
    its order: each sensor's kept CSV columns, then its derived ones, the
    records last; and the derived ones, [(key, rule, CSV columns read)]: an
    outdoor sensor's mean temperature and degree-days when Tn and Tx are
    kept, its cumulated rain when the day's rain is."""
    columns, derived = [], []
    for sensor, (start, end) in enumerate(groups):
        kind = rows[0][start][:3].decode()
        title = expected_text(rows[0][start])
        for j in range(start, end + 1):
            labels = [rows[2 + r][j].strip(b" ").decode() for r in range(3)]
            columns.append(DayColumn(j, sensor, title, header_words(kind, labels)))
        if kind != "ISS":
            continue
        kept = {(rows[2][j].strip(b" "), rows[3][j].strip(b" ")): j
                for j in range(start, end + 1)}
        tn, tx = kept.get((b"Temp", b"Min")), kept.get((b"Temp", b"Max"))
        rain = kept.get((b"Pluie", b"Jour"))
        wanted = []
        if tn is not None and tx is not None:
            wanted += [("mean", (tn, tx), ["Température", "moyenne", "°C"]),
                       ("heating", (tn, tx), ["Degrés-jours de chauffage", "base 18\u00a0°C", "DJU"]),
                       ("cooling", (tn, tx), ["Degrés-jours de climatisation", "base 18\u00a0°C",
                                               "DJU"])]
        if rain is not None:
            wanted.append(("rain", (rain,), ["Pluie", "cumulée", "mm"]))
        for rule, reads, words in wanted:
            key = ("derived", len(derived))
            derived.append((key, rule, reads))
            columns.append(DayColumn(key, sensor, title, words))
    columns.append(DayColumn("records", None, None, ["Relevés", None, None]))
    return columns, derived


def check_day_sheet(sheet, values, rows, records, sheet_days, total_label, calendar):
    """The day sheet of the CSV `rows` (their days' numbers of `records`),
    whose day rows are `sheet_days` [(date or None, CSV day or None)]: its
    panels and blocks (`calendar` when each calendar month of the rows is a
    block), every block's header rows, every day's cells in every panel,
    the panels' total rows; the freeze of its dates. Returns its DayLayout."""
    days = rows[6:]
    columns, derived = day_columns(rows, sensor_groups(rows))
    layout = read_day_layout(sheet, columns, total_label)
    check_day_structure(layout, columns, sheet_days, calendar)
    check_day_heads(sheet, layout, columns)
    assert sheet.freeze_panes == "B1", sheet.freeze_panes

    # The dates in every panel, continuing across its blocks.
    for panel in layout.panels:
        for (date, day), row in zip(sheet_days, panel.days):
            cell = sheet.cell(row, 1)
            if date is not None:
                assert cell.value == date and cell.number_format == "dd/mm/yyyy", \
                    (row, cell.value, date)
            else:
                assert cell.value == expected_text(days[day][0]), (row, cell.value)

    # The kept columns' cells, as the CSV shows them.
    for column in columns:
        j = column.key
        if not isinstance(j, int):
            continue
        heure = rows[2][j].strip(b" ") == b"Heure"
        whole = rows[4][j].strip(b" ") in WHOLE_UNITS
        for d, (_, day) in enumerate(sheet_days):
            row = layout.row(j, d)
            cell = sheet.cell(row, layout.column(j))
            text = days[day][j].strip(b" ") if day is not None else b"----"
            if text == b"----":  # or a day of the month without readings
                assert cell.value is None, (row, j, cell.value)
                continue
            decoded = text.decode("latin-1")
            wanted = parse_time(decoded) if heure else parse_number(decoded)
            if wanted is None:
                assert cell.value == expected_text(text), (row, j, cell.value)
            elif heure:
                assert cell.value == wanted and cell.number_format == "hh:mm", (row, j)
            else:
                assert cell.value == wanted, (row, j, cell.value, decoded)
                assert cell.number_format == ("0" if whole else "0.0"), (row, j)

    # The records of each day; an incomplete day's row filled along its
    # length in every panel, its empty cells too, no other day's.
    below = incomplete_below(records)
    for d, (_, day) in enumerate(sheet_days):
        cell = sheet.cell(layout.row("records", d), layout.column("records"))
        if day is None:
            assert cell.value is None, (cell.coordinate, cell.value)
        else:
            assert cell.value == records[day] and cell.number_format == "0", \
                (cell.coordinate, cell.value)
        incomplete = day is not None and records[day] < below
        for p, panel in enumerate(layout.panels):
            for c in range(1, panel.width + 1):
                cell = sheet.cell(panel.days[d], c)
                filled = cell.fill.fill_type == "solid" and cell.fill.fgColor.rgb == "FFFFD966"
                assert filled == incomplete and (filled or cell.fill.fill_type is None), \
                    (cell.coordinate, day, below, cell.fill.fill_type)

    # The derived columns: on every day's row a formula of that day's cells
    # wherever they stand, its value stored, an empty text where a cell it
    # reads holds no number.
    derived_days = {}
    for key, rule, reads in derived:
        by_day = derived_values(rule, reads, days)
        derived_days[key] = by_day
        for d, (_, day) in enumerate(sheet_days):
            row, column = layout.row(key, d), layout.column(key)
            formula = derived_formula(rule, reads, layout, d)
            assert sheet.cell(row, column).value == formula, \
                (row, column, sheet.cell(row, column).value, formula)
            value = by_day[day] if day is not None else None
            got = values.cell(row, column).value
            if value is None or not math.isfinite(value):
                assert got in ("", None), (row, column, got)
            else:
                # The library stores 16 significant digits.
                assert abs(got - value) <= 1e-12 * max(1.0, abs(value)), (row, column, got, value)
                assert sheet.cell(row, column).number_format == "0.0", (row, column)

    # Each panel's total rows: formulas over its day rows, their values
    # stored; the kept columns' figures of the month, the degree-days' sums,
    # the means but the cumulated rain's; nothing under the times and the
    # records.
    for panel in layout.panels:
        assert sheet.cell(panel.total_row, 1).value == total_label
        assert sheet.cell(panel.mean_row, 1).value == "Moyenne"
    rules = {key: rule for key, rule, _ in derived}
    for column in columns:
        key = column.key
        wanted = {}
        cells = layout.cells(key)
        if key in rules:
            numbers = [v for v in derived_days[key] if v is not None]
            if numbers and rules[key] in ("heating", "cooling"):
                wanted["total"] = ("=SUM(%s)" % cells, add(numbers))
            if numbers and rules[key] != "rain":
                wanted["mean"] = ("=AVERAGE(%s)" % cells, add(numbers) / len(numbers))
        elif key != "records" and rows[2][key].strip(b" ") != b"Heure":
            numbers = [n for n in (parse_number(day[key].strip(b" ").decode("latin-1"))
                                   for day in days if day[key].strip(b" ") != b"----")
                       if n is not None]
            figure = MONTH_FIGURE[rows[3][key].strip(b" ").decode()]
            name = {min: "MIN", max: "MAX", sum: "SUM"}[figure]
            wanted["total"] = ("=%s(%s)" % (name, cells), figure(numbers))
            wanted["mean"] = ("=AVERAGE(%s)" % cells, add(numbers) / len(numbers))
        panel = layout.panel(key)
        for which, row in (("total", panel.total_row), ("mean", panel.mean_row)):
            cell = sheet.cell(row, layout.column(key))
            # A sum beyond the doubles has no value to store: no formula.
            if which not in wanted or not math.isfinite(wanted[which][1]):
                assert cell.value is None, (cell.coordinate, cell.value)
                continue
            formula, value = wanted[which]
            assert cell.value == formula, (cell.coordinate, cell.value, formula)
            got = values.cell(row, layout.column(key)).value
            assert abs(got - value) <= 1e-9 * max(1.0, abs(got)), (cell.coordinate, got, value)
    return layout


def check_day_structure(layout, columns, sheet_days, calendar):
    """The panels' blocks: a calendar month each where the rows are a
    calendar's, otherwise runs of BLOCK_DAYS rows, the same in every panel.
    Each sensor in one panel, or cut between its quantities: then it begins
    a panel and goes on at the start of the next ones."""
    if calendar:
        wanted = [len(list(days)) for _, days in
                  itertools.groupby(sheet_days, key=lambda row: (row[0].year, row[0].month))]
    else:
        wanted = [min(BLOCK_DAYS, len(sheet_days) - first)
                  for first in range(0, len(sheet_days), BLOCK_DAYS)]
    for p, panel in enumerate(layout.panels):
        found = [len(rows) for _, rows in panel.blocks]
        assert found == wanted, ("the blocks of panel %d" % p, found, wanted)
    for sensor in {column.sensor for column in columns} - {None}:
        own = [column for column in columns if column.sensor == sensor]
        places = [layout.at[column.key] for column in own]
        if places[0][0] == places[-1][0]:
            continue
        assert places[0][1] == 2, ("a cut sensor begins mid-panel", own[0].title, places[0])
        for before, after, (p, _), (q, c) in zip(own, own[1:], places, places[1:]):
            if p != q:
                assert q == p + 1 and c == 2, ("a sensor's columns apart", after.title, (q, c))
                assert before.heads[0] != after.heads[0], \
                    ("a quantity cut between panels", after.title, before.heads[0], (q, c))


def check_day_heads(sheet, layout, columns):
    """Every block's four header rows, nothing else in them: the date's
    column says "Date"; each sensor's title across its columns of the panel
    (centred across blank cells of its format after it); a quantity's words
    across the neighbouring columns of its sensor that share them, or
    wrapped in its one column; each column's statistic and unit. Nothing of
    the sheet is merged (Gnumeric reports an internal error printing a
    merged cell that holds a value)."""
    assert not sheet.merged_cells.ranges, [str(r) for r in sheet.merged_cells.ranges]
    width = max(panel.width for panel in layout.panels)
    for p, panel in enumerate(layout.panels):
        placed = sorted((layout.column(column.key), column) for column in columns
                        if layout.at[column.key][0] == p)
        for title_row, _ in panel.blocks:
            wanted = {(title_row + WORDS_ROW, 1): "Date"}
            across = set()  # the cells centred across
            wrapped = set()

            def put(row, first, run, text):
                wanted[(row, first)] = text
                if len(run) > 1:
                    across.update((row, first + k) for k in range(len(run)))
                elif row == title_row + WORDS_ROW:
                    wrapped.add((row, first))
            for first, run in runs(placed, lambda column: column.sensor):
                if run[0].sensor is not None:
                    put(title_row + TITLE_ROW, first, run, run[0].title)
                    across.update((title_row + TITLE_ROW, first + k) for k in range(len(run)))
            for first, run in runs(placed, lambda column: (column.sensor, column.heads[0])):
                put(title_row + WORDS_ROW, first, run, run[0].heads[0])
            for c, column in placed:
                wanted[(title_row + STATISTIC_ROW, c)] = column.heads[1]
                wanted[(title_row + UNIT_ROW, c)] = column.heads[2]
            for r in range(title_row, title_row + HEADER_ROWS):
                for c in range(1, width + 1):
                    cell = sheet.cell(r, c)
                    assert cell.value == wanted.get((r, c)), \
                        (cell.coordinate, cell.value, wanted.get((r, c)))
                    centred = cell.alignment.horizontal == "centerContinuous"
                    assert centred == ((r, c) in across), (cell.coordinate, cell.alignment.horizontal)
                    if (r, c) in wrapped:
                        assert cell.alignment.wrap_text, cell.coordinate


def runs(placed, key_of):
    """The runs of neighbouring columns of `placed` [(column, DayColumn)] of
    one key: (first column, [DayColumn])."""
    found = []
    for c, column in placed:
        if found and key_of(found[-1][1][-1]) == key_of(column):
            found[-1][1].append(column)
        else:
            found.append((c, [column]))
    return found


def derived_values(rule, reads, days):
    """Each CSV day's value of a derived column, or None."""
    def number(day, j):
        text = day[j].strip(b" ")
        return None if text == b"----" else parse_number(text.decode("latin-1"))
    found = []
    running = 0.0
    for day in days:
        values = [number(day, j) for j in reads]
        if None in values:
            found.append(None)
            continue
        if rule == "rain":
            running += values[0]
            found.append(running)
            continue
        mean = (values[0] + values[1]) / 2
        found.append({"mean": mean, "heating": 18 - mean if mean < 18 else 0.0,
                      "cooling": mean - 18 if mean > 18 else 0.0}[rule])
    return found


def derived_formula(rule, reads, layout, day):
    """A derived column's formula on the sheet's day `day`: of that day's
    cells of the columns it reads, in their panels (the running sum from its
    column's first day)."""
    if rule == "rain":
        cell = layout.cell(reads[0], day)
        start = "%s$%d" % (get_column_letter(layout.column(reads[0])), layout.row(reads[0], 0))
        return '=IF(ISNUMBER(%s),SUM(%s:%s),"")' % (cell, start, cell)
    a, b = layout.cell(reads[0], day), layout.cell(reads[1], day)
    mean = "(%s+%s)/2" % (a, b)
    value = {"mean": mean, "heating": "MAX(0,18-%s)" % mean,
             "cooling": "MAX(0,%s-18)" % mean}[rule]
    return '=IF(COUNT(%s,%s)=2,%s,"")' % (a, b, value)


def calendar_month(days):
    """The (year, month) whose every day the day sheet shows: when each day's
    date is a date of that one month, the dates distinct and ascending."""
    dates = [parse_date(day[0].decode("latin-1")) for day in days]
    if None in dates or len({(d.year, d.month) for d in dates}) != 1:
        return None
    if any(later <= earlier for earlier, later in zip(dates, dates[1:])):
        return None
    return dates[0].year, dates[0].month


def day_rows(days, of_day=None):
    """The rows of the day sheet: (the date cell's date or None, the CSV day
    or None for a day of the month without readings); with `of_day`, a list
    beside the days, its entry in place of the CSV day."""
    month = calendar_month(days)
    of_day = of_day or days
    if month is None:
        return [(parse_date(day[0].decode("latin-1")), of) for day, of in zip(days, of_day)]
    by_day = {parse_date(day[0].decode("latin-1")).day: of for day, of in zip(days, of_day)}
    length = calendar.monthrange(*month)[1]
    return [(datetime.datetime(month[0], month[1], n), by_day.get(n))
            for n in range(1, length + 1)]


# The bilan. The chart name of each quantity, by the sensor's kind and the
# column's quantity label.
QUANTITY_NAMES = {
    "ISS": {"Temp": "Température", "Hum": "Humidité", "Vent": "Vent moyen", "Raf": "Rafales",
            "Pluie": "Pluie", "Rad": "Énergie solaire", "UV": "Indice UV"},
    "AGR": {"Temp1": "Température 1", "Temp2": "Température 2", "Temp3": "Température 3",
            "Temp4": "Température 4", "Moist1": "Humidité du sol 1",
            "Moist2": "Humidité du sol 2"},
    "INT": {"TempIn": "Température intérieure", "HumIn": "Humidité intérieure"},
    "BAR": {"BarMer": "Pression au niveau de la mer", "BarAbs": "Pression absolue"},
}
# What of the day a column shows, in words, by its statistic label.
STATISTIC_WORDS = {"Min": "minimum", "Max": "maximum", "MoyMax": "maximum", "Index": "maximum",
                   "Jour": "du jour", "Sol": "du jour"}
SOIL = {"Temp1": "Température du sol 1", "Temp2": "Température du sol 2",
        "Temp3": "Température du sol 3", "Temp4": "Température du sol 4"}


def header_words(kind, labels):
    """The day sheet's words, statistic and unit rows of a kept column, from
    the CSV's labels: a value column's quantity, statistic and unit in
    words; a time column its extreme's quantity, "Heure" and the extreme's
    statistic."""
    quantity, statistic, unit = labels
    if quantity == "Heure":
        return [words_of(kind, statistic), "Heure", STATISTIC_WORDS[unit]]
    return [words_of(kind, quantity), STATISTIC_WORDS[statistic], unit or None]


def words_of(kind, quantity):
    return SOIL.get(quantity) if kind == "AGR" and quantity in SOIL \
        else QUANTITY_NAMES[kind][quantity]


BILAN_HEADS = ("Indicateur", "Valeur", "Unité", "Date", "Heure", "Jours")


def add(values):
    """The sum of `values` taken in their order, as the program adds them."""
    total = 0.0
    for v in values:
        total += v
    return total


def mean(values):
    return add(values) / len(values)


def first_extreme(pairs, lowest):
    """The (day, value) of the lowest or highest value, the first of equal ones."""
    best = pairs[0]
    for pair in pairs[1:]:
        if (pair[1] < best[1]) if lowest else (pair[1] > best[1]):
            best = pair
    return best


class Figure:
    """An expected row of the bilan: label, value, number format, unit, the
    days with a value behind it, and the day of an extreme with the time
    column of its time; the formula of its value and the day sheet's column
    that it reads, a DayColumn's key (its days counted, an extreme's row
    searched there)."""
    def __init__(self, label, value, number_format, unit, days, day=None, time_column=None,
                 formula=None, source=None):
        self.label, self.value, self.number_format, self.unit = label, value, number_format, unit
        self.days, self.day, self.time_column = days, day, time_column
        self.formula, self.source = formula, source


class Quantity:
    """A kept value column as the bilan reads it: its chart name, unit, own
    number format, time column, the (day, value) of its numbers, its key
    and range in the day sheet."""
    def __init__(self, name, unit, own, time_column, pairs, key=None, range_=None):
        self.name, self.unit, self.own, self.time_column, self.pairs = \
            name, unit, own, time_column, pairs
        self.key, self.range = key, range_


def span_words(days):
    """' du mois' when every day's date is of one month, else ' de la période'."""
    dates = [parse_date(day[0].decode("latin-1")) for day in days]
    one = None not in dates and len({(d.year, d.month) for d in dates}) == 1
    return " du mois" if one else " de la période"


def column_figures(q, statistic, span, highest_day="journée la plus forte"):
    """The rows of a kept value column of a sensor other than the outdoor one."""
    if not q.pairs:
        return []
    figure = MONTH_FIGURE[statistic]
    if figure is min:
        return [lowest(q, "minimum" + span), average(q, "moyenne des minima")]
    if figure is max:
        return [highest(q, "maximum" + span), average(q, "moyenne des maxima")]
    return [total(q, span), average(q, "moyenne par jour"), highest(q, highest_day)]


def lowest(q, words):
    d, v = first_extreme(q.pairs, lowest=True)
    return Figure(q.name + "\u00a0: " + words, v, q.own, q.unit, len(q.pairs), d, q.time_column,
                  "=MIN(%s)" % q.range, q.key)


# The quantities counted from zero: a highest of zero is no day's event, and
# has no date.
ZERO_WITHOUT_DATE = ("Pluie", "Énergie solaire", "Indice UV", "Vent moyen", "Rafales")


def highest(q, words):
    d, v = first_extreme(q.pairs, lowest=False)
    if v == 0 and q.name in ZERO_WITHOUT_DATE:
        d = None
    return Figure(q.name + "\u00a0: " + words, v, q.own, q.unit, len(q.pairs), d, q.time_column,
                  "=MAX(%s)" % q.range, q.key)


def average(q, words):
    return Figure(q.name + "\u00a0: " + words, mean([v for _, v in q.pairs]), "0.0", q.unit,
                  len(q.pairs), formula="=AVERAGE(%s)" % q.range, source=q.key)


def total(q, span):
    return Figure(q.name + "\u00a0: total" + span, add([v for _, v in q.pairs]), "0.0", q.unit,
                  len(q.pairs), formula="=SUM(%s)" % q.range, source=q.key)


def expected_bilan(rows, groups, records, layout):
    """The blocks of the bilan, (title, [Figure]), computed from the CSV;
    `layout` is the day sheet's DayLayout."""
    days = rows[6:]
    span = span_words(days)
    label = [[row[j].strip(b" ").decode("utf-8") for j in range(len(rows[2]))]
             for row in rows[2:5]]

    def values(j):
        """(day index, value) of the days whose cell shows a number."""
        found = []
        for d, day in enumerate(days):
            text = day[j].strip(b" ")
            if text != b"----":
                value = parse_number(text.decode("latin-1"))
                if value is not None:
                    found.append((d, value))
        return found

    blocks = []
    for start, end in groups:
        title = expected_text(rows[0][start])
        kind = rows[0][start][:3].decode()
        figures = []
        quantities = {}
        for j in range(start, end + 1):
            quantity, statistic, unit = label[0][j], label[1][j], label[2][j]
            if quantity == "Heure":
                continue
            times = [t for t in range(start, end + 1) if label[0][t] == "Heure"
                     and (label[1][t], label[2][t]) == (quantity, statistic)]
            q = Quantity(QUANTITY_NAMES[kind][quantity], unit or None,
                         "0" if unit.encode() in WHOLE_UNITS else "0.0", times[0] if times else None,
                         values(j),
                         j, layout.range(j))
            quantities[(quantity, statistic)] = q
            if kind != "ISS":
                figures += column_figures(q, statistic, span)
        if kind == "ISS":
            of_sensor = {rule: key for key, rule, reads in day_columns(rows, groups)[1]
                         if start <= reads[0] <= end}
            figures += outdoor_figures(quantities, span, of_sensor, layout)
        blocks.append((title, figures))

    kept = "records"
    figures = [Figure("Jours avec relevés", len(days), "0", "jours", len(days),
                      formula="=COUNT(%s)" % layout.range(kept), source=kept)]
    dates = [parse_date(day[0].decode("latin-1")) for day in days]
    if None not in dates:
        if len({(d.year, d.month) for d in dates}) == 1:
            length = calendar.monthrange(dates[0].year, dates[0].month)[1]
        else:
            length = (max(dates) - min(dates)).days + 1
        figures.append(Figure("Jours sans relevé", length - len(set(dates)), "0", "jours",
                              len(days), source=kept))
    below = incomplete_below(records)
    figures.append(Figure("Journées incomplètes", sum(1 for r in records if r < below), "0",
                          "jours", len(days), source=kept))
    blocks.append(("Relevés", figures))
    return blocks


def outdoor_figures(quantities, span, derived, layout):
    """The outdoor sensor's figures by theme, each only when its columns are
    kept and a day has its values; `derived` the keys of its derived
    columns by rule."""
    figures = []
    none = Quantity("", None, "0.0", None, [])
    tn = quantities.get(("Temp", "Min"), none)
    tx = quantities.get(("Temp", "Max"), none)
    highs = dict(tx.pairs)
    tm = [(tn_value + highs[d]) / 2 for d, tn_value in tn.pairs if d in highs]

    def when(q, figure):
        if q.pairs:
            figures.append(figure(q))

    def count(label, q, test, criterion):
        if q.pairs:
            figures.append(Figure(label, sum(1 for _, v in q.pairs if test(v)), "0", "jours",
                                  len(q.pairs), formula='=COUNTIF(%s,"%s")' % (q.range, criterion),
                                  source=q.key))

    when(tn, lambda q: average(q, "moyenne des minima"))
    when(tx, lambda q: average(q, "moyenne des maxima"))
    if tm:
        figures.append(Figure("Température moyenne (minimale + maximale) / 2", mean(tm), "0.0",
                              "°C", len(tm),
                              formula="=AVERAGE(%s)" % layout.range(derived["mean"]),
                              source=derived["mean"]))
    when(tn, lambda q: lowest(q, "minimum" + span))
    when(tn, lambda q: highest(q, "minimale la plus élevée"))
    when(tx, lambda q: highest(q, "maximum" + span))
    when(tx, lambda q: lowest(q, "maximale la plus basse"))
    count("Jours de gel (minimale ≤ 0\u00a0°C)", tn, lambda v: v <= 0, "<=0")
    count("Jours de forte gelée (minimale ≤ \u22125\u00a0°C)", tn, lambda v: v <= -5, "<=-5")
    count("Jours sans dégel (maximale ≤ 0\u00a0°C)", tx, lambda v: v <= 0, "<=0")
    count("Jours de chaleur (maximale ≥ 25\u00a0°C)", tx, lambda v: v >= 25, ">=25")
    count("Jours de forte chaleur (maximale ≥ 30\u00a0°C)", tx, lambda v: v >= 30, ">=30")
    count("Jours de très forte chaleur (maximale ≥ 35\u00a0°C)", tx, lambda v: v >= 35, ">=35")
    count("Nuits tropicales (minimale ≥ 20\u00a0°C)", tn, lambda v: v >= 20, ">=20")
    if tm:
        for rule, label, degrees in (
                ("heating", "Degrés-jours de chauffage (base 18\u00a0°C)", lambda t: max(0.0, 18 - t)),
                ("cooling", "Degrés-jours de climatisation (base 18\u00a0°C)",
                 lambda t: max(0.0, t - 18))):
            figures.append(Figure(label, add(degrees(t) for t in tm), "0.0", "DJU", len(tm),
                                  formula="=SUM(%s)" % layout.range(derived[rule]),
                                  source=derived[rule]))
    for key in (("Hum", "Min"), ("Hum", "Max"), ("Vent", "MoyMax"), ("Raf", "Max")):
        figures += column_figures(quantities.get(key, none), key[1], span)
    rain = quantities.get(("Pluie", "Jour"), none)
    # The national sheet's words for the rain's highest day.
    figures += column_figures(rain, "Jour", span, "hauteur maximale en 24\u00a0h")
    for threshold in (1, 5, 10):
        count("Jours de pluie ≥ %d\u00a0mm" % threshold, rain, lambda v, t=threshold: v >= t,
              ">=%d" % threshold)
    figures += column_figures(quantities.get(("Rad", "Sol"), none), "Sol", span)
    figures += column_figures(quantities.get(("UV", "Index"), none), "Index", span)
    return figures


def check_bilan(sheet, values, rows, groups, records, layout):
    """Every row of the bilan against its computation from the CSV, nothing
    more: the title, then each block's title, heads, figures and an empty
    row."""
    days = rows[6:]
    # Taken first: openpyxl adds every cell that a check reads.
    last_row, last_column = sheet.max_row, sheet.max_column
    title = expected_title(days).replace("Relevés", "Bilan", 1) + over_days(days)
    assert sheet.cell(1, 1).value == title and sheet.cell(1, 1).font.b, sheet.cell(1, 1).value
    # An extreme that an incomplete day gives is filled, its unit, date and
    # time too, as that day's row of the day sheet; the legend says so under
    # the title, when there is one.
    below = incomplete_below(records)
    blocks = expected_bilan(rows, groups, records, layout)
    flagged = [[figure.day is not None and records[figure.day] < below for figure in figures]
               for _, figures in blocks]
    legend = ("Sur fond jaune\u00a0: chiffre d'une journée incomplète (moins de relevés que les "
              "autres jours)") if any(any(f) for f in flagged) else None
    assert sheet.cell(2, 1).value == legend, sheet.cell(2, 1).value
    row = 3
    for (block_title, figures), flags in zip(blocks, flagged):
        assert sheet.cell(row, 1).value == block_title and sheet.cell(row, 1).font.b, \
            (row, sheet.cell(row, 1).value, block_title)
        assert [sheet.cell(row + 1, c).value for c in range(1, 7)] == list(BILAN_HEADS), row
        assert all(sheet.cell(row + 1, c).font.b for c in range(1, 7)), row
        row += 2
        for figure, flag in zip(figures, flags):
            check_figure(sheet, values, row, figure, days, layout, block_title == "Relevés")
            for c in range(1, 7):
                cell = sheet.cell(row, c)
                filled = cell.fill.fill_type == "solid" and cell.fill.fgColor.rgb == "FFFFD966"
                assert filled == (flag and cell.value is not None and c in (2, 3, 4, 5)), \
                    (cell.coordinate, figure.label, flag, cell.value)
            row += 1
        assert all(sheet.cell(row, c).value is None for c in range(1, 7)), row
        row += 1
    assert (last_row, last_column) == (row - 2, 6), (last_row, last_column, row - 2)


def check_figure(sheet, values, row, figure, days, layout, readings=False):
    """A row of the bilan: each figure that a spreadsheet function of the
    day sheet gives is that formula, its stored value the program's own
    computation (read back exactly), the others plain cells. The formulas
    read the days of their column's panel of the day sheet (`layout`), an
    extreme's date those of the panel's dates, its time those of its time
    column."""
    where = (row, figure.label)
    assert sheet.cell(row, 1).value == figure.label, (row, sheet.cell(row, 1).value, figure.label)
    cell, stored = sheet.cell(row, 2), values.cell(row, 2)
    if math.isfinite(figure.value):
        if figure.formula is not None:
            assert cell.value == figure.formula, (where, cell.value, figure.formula)
        else:
            assert isinstance(cell.value, (int, float)), (where, cell.value)
        assert isinstance(stored.value, (int, float)), (where, stored.value)
        assert abs(stored.value - figure.value) <= 1e-12 * max(1.0, abs(figure.value)), \
            (where, stored.value, figure.value)
        assert cell.number_format == figure.number_format, (where, cell.number_format)
    else:
        assert cell.value is None, (where, cell.value)
    assert sheet.cell(row, 3).value == figure.unit, (where, sheet.cell(row, 3).value)
    days_cell = sheet.cell(row, 6)
    source = layout.range(figure.source) if figure.source is not None else None
    if readings:
        # The readings count days themselves: no count of days behind them.
        assert days_cell.value is None, (where, days_cell.value)
    else:
        if source is not None:
            assert days_cell.value == "=COUNT(%s)" % source, (where, days_cell.value)
        assert values.cell(row, 6).value == figure.days and days_cell.number_format == "0", \
            (where, values.cell(row, 6).value, figure.days)
    date_cell, time_cell = values.cell(row, 4), values.cell(row, 5)
    if figure.day is None:
        assert date_cell.value is None and time_cell.value is None, where
        return
    # The extreme's row: the first of the days' range that holds the value.
    match = "MATCH(B%d,%s,0)" % (row, source)
    dates = "=INDEX(%s,%s)" % (layout.range(figure.source, dates=True), match)
    day = days[figure.day]
    date = parse_date(day[0].decode("latin-1"))
    if date is not None:
        assert date_cell.value == date and date_cell.number_format == "dd/mm/yyyy", \
            (where, date_cell.value)
        assert sheet.cell(row, 4).value == dates, (where, sheet.cell(row, 4).value, dates)
    else:
        assert date_cell.value == (expected_text(day[0]) or None), (where, date_cell.value)
        wanted = dates if date_cell.value else None
        assert sheet.cell(row, 4).value == wanted, (where, sheet.cell(row, 4).value)
    text = day[figure.time_column].strip(b" ") if figure.time_column is not None else b"----"
    if text == b"----":
        assert time_cell.value is None, (where, time_cell.value)
        return
    time = parse_time(text.decode("latin-1"))
    if time is not None:
        assert time_cell.value == time and time_cell.number_format == "hh:mm", \
            (where, time_cell.value)
    else:
        assert time_cell.value == expected_text(text), (where, time_cell.value)
    # The time column's row of the extreme, empty where that day has no time.
    index = "INDEX(%s,%s)" % (layout.range(figure.time_column), match)
    formula = '=IF(%s="","",%s)' % (index, index)
    assert sheet.cell(row, 5).value == formula, (where, sheet.cell(row, 5).value, formula)


def chart_title(chart):
    return "".join(run.t for p in chart.title.tx.rich.p for run in (p.r or []))


def check_charts(sheet, rows, groups, layout):
    """One chart per sensor and quantity: its series the kept value columns,
    each block's days of their panels of the day sheet (`layout`), named by
    their statistic, drawn over the days' dates."""
    heure = [rows[2][j].strip(b" ") == b"Heure" for j in range(len(rows[2]))]
    dates = [date for date, _ in day_rows(rows[6:])]
    wanted = []
    for start, end in groups:
        charts = {}
        for j in range(start, end + 1):
            if heure[j]:
                continue
            quantity = rows[2][j].strip(b" ").decode()
            charts.setdefault(quantity, []).append(j)
        for quantity, columns in charts.items():
            wanted.append((expected_text(rows[0][start]), quantity, columns))
    # Dated rows in their order: each day at its date.
    dated = None not in dates and all(a < b for a, b in zip(dates, dates[1:]))
    charts = sheet._charts
    assert len(charts) == len(wanted), (len(charts), len(wanted))
    # A sheet of no chart says so, rather than print as a blank page.
    assert sheet["A1"].value == (None if wanted else "Aucun graphique\u00a0: aucune valeur à tracer"), \
        sheet["A1"].value
    for chart, (title, quantity, columns) in zip(charts, wanted):
        columned = quantity in COLUMN_CHARTS
        kind = "BarChart" if columned else "ScatterChart" if dated else "LineChart"
        assert type(chart).__name__ == kind, (title, quantity, type(chart).__name__)
        assert chart_title(chart).startswith(title + " – "), (chart_title(chart), title)
        if kind == "ScatterChart":
            values = [s.yVal.numRef.f for s in chart.series]
            days = [s.xVal.numRef.f for s in chart.series]
        else:
            values = [s.val.numRef.f for s in chart.series]
            days = [(s.cat.numRef or s.cat.strRef).f for s in chart.series]
        assert values == [layout.chart(j) for j in columns], (quantity, values)
        assert days == [layout.chart(j, dates=True) for j in columns], (quantity, days)
        names = [s.tx.strRef.f for s in chart.series]
        assert names == [layout.series_name(j) for j in columns], (quantity, names)
        check_series_colours(chart, rows, columns, columned, title, quantity)
        check_day_axis(chart.x_axis, kind, dates if dated else None)
        if columned:
            check_unseen_days(chart, len(columns),
                              layout.chart(columns[0], dates=True) if dated else None)
        check_value_axis(chart.y_axis,
                         "0" if rows[4][columns[0]].strip(b" ") in WHOLE_UNITS else "0.0")
        # Speeds and amounts are read from zero.
        if quantity in FROM_ZERO:
            assert chart.y_axis.scaling.min == 0, (title, quantity, chart.y_axis.scaling.min)
        else:
            assert chart.y_axis.scaling.min is None, (title, quantity, chart.y_axis.scaling.min)


def check_value_axis(axis, number_format):
    """A value axis labels its values in the number format of their cells
    ("0.0" or "0", `number_format` when known), not linked to the source,
    and has a minor unit of that precision: Gnumeric writes the labels of an
    axis whose scale it sets all alone with a decimal point whatever the
    locale, in the locale's form once any of its bounds or units is given."""
    code = axis.numFmt.formatCode
    assert code in ("0.0", "0") and code == (number_format or code), (code, number_format)
    assert not axis.numFmt.sourceLinked, axis.numFmt.sourceLinked
    assert axis.minorUnit == (1 if code == "0" else 0.1), (code, axis.minorUnit)


def check_unseen_days(chart, seen, dates):
    """Over dated rows, a column chart's second group: the `dates` (their
    series' cells) as the values of an unseen series, neither fill nor line nor legend entry, on
    secondary axes, the category axis deleted and the value axis bare, above
    every date, but kept (Gnumeric counts the days by the longest series up to its last
    value, and scales the columns by a deleted secondary axis's values)."""
    if dates is None:
        assert len(chart._charts) == 1, len(chart._charts)
        return
    assert len(chart._charts) == 2, len(chart._charts)
    group = chart._charts[1]
    assert type(group).__name__ == "BarChart", type(group).__name__
    assert len(group.series) == 1, len(group.series)
    unseen = group.series[0]
    assert unseen.val.numRef.f == dates, (unseen.val.numRef.f, dates)
    assert unseen.cat.numRef.f == dates, (unseen.cat.numRef.f, dates)
    assert unseen.spPr.noFill and unseen.spPr.ln.noFill, unseen.spPr
    assert set(group.axId).isdisjoint(chart.axId), (group.axId, chart.axId)
    assert group.x_axis.delete, group.x_axis.delete
    axis = group.y_axis
    assert not axis.delete and axis.crosses == "max", (axis.delete, axis.crosses)
    # openpyxl reads a tick label position or tick mark of "none" as None.
    assert (axis.axPos, axis.tickLblPos, axis.majorTickMark) == ("r", None, None), \
        (axis.axPos, axis.tickLblPos, axis.majorTickMark)
    assert axis.spPr.ln.noFill and axis.majorGridlines is None, axis
    # Its scale above every date that a sheet can hold: the unseen columns
    # have no height, so nothing of them can be pointed at or drawn.
    assert axis.scaling.min > 2958465 and axis.scaling.max > axis.scaling.min, axis.scaling
    if seen > 1:
        hidden = [entry.idx for entry in chart.legend.legendEntry if entry.delete]
        assert hidden == [seen], hidden


def check_day_axis(axis, kind, dates):
    """The day of the month under every second day, below the plot, also
    when values are below zero. Over dated rows, lying: lines on a value axis
    from the first row's date to the last one's, columns on a date axis of
    days spanning their categories (Gnumeric takes a date axis's bounds for
    category numbers); otherwise upright categories."""
    assert axis.numFmt.formatCode == "dd", axis.numFmt.formatCode
    assert axis.tickLblPos == "low", axis.tickLblPos
    if dates is None:
        assert axis.tagname == "catAx", axis.tagname
        assert axis.tickLblSkip == 2, axis.tickLblSkip
        assert axis.txPr.bodyPr.rot == -5400000, axis.txPr.bodyPr.rot
        return
    assert axis.txPr.bodyPr.rot == 0, axis.txPr.bodyPr.rot
    assert axis.majorUnit == 2, axis.majorUnit
    if kind == "ScatterChart":
        assert axis.tagname == "valAx", axis.tagname
        serial = lambda date: (date - datetime.datetime(1899, 12, 30)).days
        assert (axis.scaling.min, axis.scaling.max) == (serial(dates[0]), serial(dates[-1])), \
            (axis.scaling.min, axis.scaling.max, dates[0], dates[-1])
        # At the foot of the values, where Gnumeric writes the labels.
        assert axis.crosses == "min", axis.crosses
    else:
        assert axis.tagname == "dateAx", axis.tagname
        assert (axis.scaling.min, axis.scaling.max) == (None, None), axis.scaling
        assert (axis.baseTimeUnit, axis.majorTimeUnit) == ("days", "days"), \
            (axis.baseTimeUnit, axis.majorTimeUnit)


def check_series_colours(chart, rows, columns, columned, title, quantity):
    """Minima blue, maxima red, a chart's only series blue; lines and columns
    alike, the columns filled with a pattern of that one colour."""
    for s, j in zip(chart.series, columns):
        statistic = rows[3][j].strip(b" ").decode()
        wanted = RED if statistic == "Max" and len(columns) > 1 else BLUE
        line = s.spPr.ln.solidFill
        assert str(line.srgbClr) == wanted, (title, quantity, statistic, line.srgbClr)
        if columned:
            fill = s.spPr.pattFill
            assert (str(fill.fgClr.srgbClr), str(fill.bgClr.srgbClr)) == (wanted, wanted), \
                (title, quantity, fill)
        else:
            assert s.spPr.ln.w == 2.25 * 12700, (title, quantity, s.spPr.ln.w)


def of_month(month):
    """'de' and the month's name, elided before a vowel."""
    name = MONTHS[month - 1]
    return ("d'" if name[0] in "aeiouy" else "de ") + name


def day_words(day):
    return "1er" if day == 1 else str(day)


def over_days(days):
    """What the bilan's title says of a month or span of valid dates, distinct
    and ascending, that has days without readings: over how many days it
    stands."""
    dates = [parse_date(day[0].decode("latin-1")) for day in days]
    if None in dates or any(b <= a for a, b in zip(dates, dates[1:])) or not dates:
        return ""
    if calendar_month(days) is not None:
        length = calendar.monthrange(dates[0].year, dates[0].month)[1]
    else:
        length = (dates[-1] - dates[0]).days + 1
    if len(dates) >= length:
        return ""
    return " (sur %d jour%s)" % (len(dates), "" if len(dates) == 1 else "s")


def expected_title(days):
    """The pages' title: the month of every day's date, the span of the dates
    in words, or the first and the last date's texts."""
    dates = [parse_date(day[0].decode("latin-1")) for day in days]
    months = {(d.year, d.month) if d else None for d in dates}
    if len(months) == 1 and None not in months:
        year, month = months.pop()
        return "Relevés %s %d" % (of_month(month), year)
    if None not in dates:
        first, last = min(dates), max(dates)
        start = day_words(first.day)
        if (first.year, first.month) != (last.year, last.month):
            start += " " + MONTHS[first.month - 1]
        if first.year != last.year:
            start += " %d" % first.year
        return "Relevés du %s au %s %s %d" % (start, day_words(last.day),
                                              MONTHS[last.month - 1], last.year)
    return "Relevés du %s au %s" % (expected_text(days[0][0]), expected_text(days[-1][0]))


def header_codes(text):
    """A text in the header's codes: '&' doubled, apart from a following 'G'
    or '[' by a zero-width space."""
    out = ""
    for i, c in enumerate(text):
        out += c
        if c == "&":
            out += "&"
            if text[i + 1:i + 2] in ("G", "["):
                out += "\u200b"
    return out


def sheet_xml(path, number):
    with zipfile.ZipFile(path) as z:
        return ElementTree.fromstring(z.read("xl/worksheets/sheet%d.xml" % number))


def printable(setup_xml, scale):
    """The width and height of a landscape A4 page inside its margins, in
    points of the sheet (at 100 %)."""
    margins = setup_xml.find("m:pageMargins", NS).attrib
    width = A4_LANDSCAPE[0] - 72 * (float(margins["left"]) + float(margins["right"]))
    height = A4_LANDSCAPE[1] - 72 * (float(margins["top"]) + float(margins["bottom"]))
    return width * 100 / scale, height * 100 / scale


def column_pixels(width):
    """The pixels of a column of `width` characters (Calibri 11)."""
    return int(((256 * width + int(128 / 7)) / 256) * 7)


def check_print(path, workbook, days, layout):
    """Every sheet prints on A4 under the month's title and over the page
    numbers, the day and chart sheets in landscape, the bilan upright; the
    day sheet at a fixed scale, its pages beginning at its blocks
    (check_day_pages), the others one page wide; on the chart sheet every
    page breaks between rows of charts and holds two charts across and two
    rows of them; the bilan's pages begin at its blocks."""
    header = "&C" + header_codes(expected_title(days))
    for number, name in ((1, "Jours"), (2, "Graphiques")):
        sheet = workbook[name]
        xml = sheet_xml(path, number)
        setup = sheet.page_setup
        assert int(setup.paperSize) == A4_PAPER, (name, setup.paperSize)
        assert setup.orientation == "landscape", (name, setup.orientation)
        if name == "Graphiques":
            check_fit(name, sheet, xml)
        codes = xml.find("m:headerFooter", NS)
        assert codes.find("m:oddHeader", NS).text == header, \
            (name, codes.find("m:oddHeader", NS).text, header)
        assert codes.find("m:oddFooter", NS).text == "&CPage &P / &N", name
        # The footer stands clear of the paper's edge in every spreadsheet.
        assert sheet.page_margins.footer >= 0.5, (name, sheet.page_margins.footer)

    # The bilan: upright, its labels and units in full.
    bilan = workbook["Bilan"]
    setup = bilan.page_setup
    assert int(setup.paperSize) == A4_PAPER, setup.paperSize
    assert setup.orientation == "portrait", setup.orientation
    xml = sheet_xml(path, 3)
    codes = xml.find("m:headerFooter", NS)
    assert codes.find("m:oddHeader", NS).text == header, codes.find("m:oddHeader", NS).text
    assert codes.find("m:oddFooter", NS).text == "&CPage &P / &N"
    assert bilan.page_margins.footer >= 0.5, bilan.page_margins.footer
    labels = [c.value for c in bilan["A"][2:] if c.value and not c.font.b]
    assert bilan.column_dimensions["A"].width >= max(len(v) for v in labels), \
        bilan.column_dimensions["A"].width
    # Units with room to spare: Gnumeric's glyphs are wider than a character.
    units = [c.value for c in bilan["C"][2:] if c.value and not c.font.b]
    assert bilan.column_dimensions["C"].width >= max((len(v) for v in units), default=0) + 2, \
        bilan.column_dimensions["C"].width
    check_bilan_pages("Bilan", bilan, xml)

    check_day_pages(workbook["Jours"], sheet_xml(path, 1), layout)

    check_chart_pages(workbook["Graphiques"], sheet_xml(path, 2))


# Gnumeric fits the columns to the page's width also when they are narrower,
# and they came out narrower there than in Calibri: 60.6 pixels for 64. Its
# pages held 44 points less than the paper between the top and bottom
# margins (a header and a footer of one line). Both measured with
# Gnumeric 1.12.55.
GNUMERIC_COLUMN_SHARE = 60.6 / 64
GNUMERIC_HEADER_ROOM = 44  # points
THIN_ROW = 2  # points: at most, a sheet row between rows of charts


def check_chart_pages(charts, xml):
    """The chart sheet prints two charts across and two rows of them a page
    (the last page may hold one). Each row of charts is a sheet row of the
    sheet's default height, holding its charts whole, thin rows between: a
    page breaks between sheet rows, so never through a chart. A page breaks
    before every second row of charts, written at the same number as a row
    break and a column break (LibreOffice and Excel read the row breaks,
    Gnumeric the column breaks as row breaks and the row breaks as column
    breaks), none after the last row of charts (no empty page). Gnumeric
    prints the columns up to its first column break: that one stands at the
    count of the columns under the charts, whose last the charts reach.
    Fitted to the page's width (LibreOffice shrinking only, in Calibri's
    widths; Gnumeric also widening, in its own), each page of rows holds in
    its height; where a reader's columns come out wider, the breaks keep two
    rows of charts a page."""
    tall = charts.sheet_format.defaultRowHeight  # points
    assert charts.sheet_format.customHeight, "rows of the charts' height"
    height = lambda row: charts.row_dimensions[row + 1].ht or tall  # from 0
    dimension = charts.column_dimensions["A"]
    assert dimension.min == 1, dimension.min
    columns = [column_pixels(dimension.width)] * dimension.max
    rows_of_charts = {}
    for chart in charts._charts:
        start, end = chart.anchor._from, chart.anchor.to
        # Within its row of the default height, which a page break never cuts.
        assert start.row == end.row and height(start.row) == tall, (start.row, end.row)
        assert end.rowOff <= tall / 72 * 96 * EMU_PER_PIXEL, (end.rowOff, tall)
        assert end.col < len(columns), (end.col, len(columns))
        rows_of_charts.setdefault(start.row, []).append((start.col, end.col))
    chart_rows = sorted(rows_of_charts)
    if not chart_rows:
        return
    # Two across, each row full but the last, the charts up to the last column.
    counts = [len(rows_of_charts[row]) for row in chart_rows]
    assert set(counts[:-1]) <= {2} and counts[-1] in (1, 2), counts
    assert max(end for row in chart_rows for _, end in rows_of_charts[row]) == len(columns) - 1
    # Thin rows above and between the rows of charts.
    thin = [row for row in range(chart_rows[-1]) if row not in rows_of_charts]
    assert all(height(row) <= THIN_ROW for row in thin), [(r, height(r)) for r in thin]
    assert len({b - a for a, b in zip(chart_rows, chart_rows[1:])}) <= 1, chart_rows

    # A break id N stands above the row N counted from 0.
    row_breaks = [b.id for b in charts.row_breaks.brk]
    column_breaks = [b.id for b in charts.col_breaks.brk]
    starts = chart_rows[2::2]
    assert row_breaks == starts and column_breaks == starts, (row_breaks, column_breaks, starts)
    if starts:
        assert starts[0] == len(columns), (starts, len(columns))

    width, page = printable(xml, 100)
    bounds = [0] + starts + [chart_rows[-1] + 1]
    tallest = max(sum(height(row) for row in range(a, b)) for a, b in zip(bounds, bounds[1:]))
    sheet_width = sum(columns) * 72 / 96  # points
    assert tallest * min(1.0, width / sheet_width) <= page, (tallest, sheet_width, page)
    gnumeric_scale = width / (sheet_width * GNUMERIC_COLUMN_SHARE)
    assert tallest * gnumeric_scale <= page - GNUMERIC_HEADER_ROOM, (tallest, gnumeric_scale)


# The day sheet's scale, and the room that Gnumeric gives its rows on a
# landscape A4 page within these margins (inches), under a header and over a
# footer, in points of paper. Measured with Gnumeric 1.12.55: at 75 % it
# prints rows of 610 points of the sheet on a page, not 615 (40 rows of 15
# points and one of 10, where LibreOffice 7.4 prints 44 rows).
DAY_PAGE_SCALE = 75
DAY_PAGE_MARGINS = {"left": 0.7, "right": 0.7, "top": 0.55, "bottom": 0.75, "header": 0.3,
                    "footer": 0.5}
GNUMERIC_DAY_ROOM = 610 * 0.75


def check_day_pages(sheet, xml, layout):
    """The day sheet prints at a fixed scale, with no repeated rows or
    columns: every page shows its own header rows. Its pages begin at its
    blocks' first rows, where both readers
    break them: row breaks and column breaks at the same rows, all of them
    after the sheet's last column, and then the columns after it hidden
    (Gnumeric would print them up to its column breaks). No page's rows are
    taller than Gnumeric's room for them (LibreOffice's is larger), so that
    no reader breaks a page elsewhere."""
    setup = xml.find("m:pageSetup", NS).attrib
    assert setup.get("scale") == str(DAY_PAGE_SCALE), setup
    assert "fitToWidth" not in setup and "fitToHeight" not in setup, setup
    assert not (sheet.sheet_properties.pageSetUpPr and sheet.sheet_properties.pageSetUpPr.fitToPage)
    margins = {k: float(v) for k, v in xml.find("m:pageMargins", NS).attrib.items()}
    assert margins == DAY_PAGE_MARGINS, ("the margins of the measured page", margins)
    assert sheet.print_title_rows is None and sheet.print_title_cols is None, \
        (sheet.print_title_rows, sheet.print_title_cols)
    breaks = [b.id for b in sheet.row_breaks.brk]  # a page begins after row `id`
    assert [b.id for b in sheet.col_breaks.brk] == breaks, \
        ([b.id for b in sheet.col_breaks.brk], breaks)
    assert breaks == sorted(set(breaks)), breaks
    width = max(panel.width for panel in layout.panels)
    for c in range(1, width + 1):
        assert not sheet.column_dimensions[get_column_letter(c)].hidden, c
    if breaks:
        assert breaks[0] > width, (breaks, width)
        after = sheet.column_dimensions[get_column_letter(width + 1)]
        assert (after.min, after.max, after.hidden) == (width + 1, 16384, True), \
            (after.min, after.max, after.hidden)
    starts = set()
    for panel in layout.panels:
        starts |= {title for title, _ in panel.blocks}
    assert {b + 1 for b in breaks} <= starts, (breaks, sorted(starts))
    last_row = layout.panels[-1].mean_row
    room = GNUMERIC_DAY_ROOM * 100 / DAY_PAGE_SCALE  # points of the sheet
    for first, last in zip([1] + [b + 1 for b in breaks], breaks + [last_row]):
        height = sum(sheet.row_dimensions[r].height or sheet.sheet_format.defaultRowHeight
                     for r in range(first, last + 1))
        assert height <= room, ("rows %d to %d on a page: %g points, Gnumeric's page holds %g"
                                % (first, last, height, room))


def check_fit(name, sheet, xml):
    """One page wide and as tall as needed, both written (Gnumeric takes a
    width left out for no limit), no fixed scale."""
    assert sheet.sheet_properties.pageSetUpPr.fitToPage, name
    setup = xml.find("m:pageSetup", NS).attrib
    assert (setup.get("fitToWidth"), setup.get("fitToHeight")) == ("1", "0"), (name, setup)
    assert "scale" not in setup, (name, setup)


# The rows of points a printed page holds at full size, in both readers
# (Gnumeric's pages, laid out on the first sheet's landscape paper, are the
# shorter) within a top margin of 0.5 inch, and the rows' height.
PAGE_ROWS_HEIGHT = 450
ROW_HEIGHT = 15


def rows_per_page(scale):
    return int(PAGE_ROWS_HEIGHT / (ROW_HEIGHT * scale / 100))


def check_row_breaks(name, sheet, xml, columns):
    """A fixed scale, no print area, the pages' starts as row breaks and
    column breaks at the same rows (Gnumeric reads the one as the other),
    past the sheet's `columns` columns, and the columns from there on
    hidden. Gives the scale and the rows (1-based) at which a page begins
    after the first."""
    assert not sheet.sheet_properties.pageSetUpPr or \
        not sheet.sheet_properties.pageSetUpPr.fitToPage, name
    setup = xml.find("m:pageSetup", NS).attrib
    assert "fitToWidth" not in setup and "fitToHeight" not in setup, (name, setup)
    scale = int(setup.get("scale", "100"))
    assert 50 <= scale <= 100, (name, scale)
    assert not sheet.print_area, (name, sheet.print_area)
    rows = [b.id for b in sheet.row_breaks.brk]
    assert rows == [b.id for b in sheet.col_breaks.brk], (name, rows, sheet.col_breaks.brk)
    assert all(b.man for b in sheet.row_breaks.brk + sheet.col_breaks.brk), name
    assert rows == sorted(set(rows)), (name, rows)
    if rows:
        assert rows[0] > columns, (name, rows, columns)
        hidden = sheet.column_dimensions[get_column_letter(columns + 1)]
        assert hidden.hidden and hidden.min == columns + 1 and hidden.max == 16384, \
            (name, hidden.hidden, hidden.min, hidden.max)
    return scale, [r + 1 for r in rows]


def check_bilan_pages(name, bilan, xml):
    """The bilan's pages begin at blocks (their bold titles, each under an
    empty row): a block begins a page exactly when it would not end on the
    page before with its empty row (the last block's is not printed)."""
    # The first block under the title and its empty row, or the legend.
    block_starts = [r for r in range(2, bilan.max_row + 1)
                    if bilan.cell(r, 1).font.b and (r == 3 or bilan.cell(r - 1, 1).value is None)]
    scale, starts = check_row_breaks(name, bilan, xml, 6)
    assert set(starts) <= set(block_starts), (name, starts, block_starts)
    per_page = rows_per_page(scale)
    page_top = 1
    for i, start in enumerate(block_starts):
        # The last row that must stand on the block's page: its empty row,
        # or its last figure for the last block.
        end = block_starts[i + 1] - 1 if i + 1 < len(block_starts) else bilan.max_row
        begins = i > 0 and end - page_top + 1 > per_page
        assert (start in starts) == begins, (name, start, end, page_top, per_page, starts)
        if begins:
            page_top = start


def hostile_export():
    """Titles and dates of every byte value that a cell may hold, and of
    invalid UTF-8; two days of one INT sensor each."""
    allowed = [b for b in range(256) if b not in (0x0A, 0x0D, 0x1A, 0x3B)]
    titles = [b"INT " + bytes(allowed[i:i + 60]) for i in range(0, len(allowed), 60)]
    titles += [b"INT \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82 \xef\xbf\xbe \xc2\x85 \xff",
               b"INT \xe9t\xe9 \x80 \x81 \xc3\xa9t\xc3\xa9"]
    header = [b"Horodatage"]
    for title in titles:
        header += [title, b"x"]
    lines = [b";".join(header)] + [b"preamble"] * 6
    dates = [b"2024-05-01", b"2024-02-30", b"\x00\x01\x7f\x80\x9f\xa0\xff\xc3\x28\xe2",
             b"\xc3\xa9t\xc3\xa9-05-0", b"\t\x1b[31m\x08\x0c\x0b\x85"]
    for n, date in enumerate(dates):
        for minute, (t, h) in enumerate([(b"21.5", b"40"), (b"----", b"41")]):
            cells = [date + b" 00:%02d" % minute]
            for _ in titles:
                cells += [t if n % 2 == 0 else b"19.%d" % n, h]
            lines.append(b";".join(cells))
    return b"\r\n".join(lines) + b"\r\n"


def int_export(dates):
    """An export of one INT sensor, one reading on each of `dates`."""
    lines = [b"Horodatage;INT Salon;x"] + [b"preamble"] * 6
    for n, date in enumerate(dates):
        lines.append(b"%s 12:00;2%d.5;4%d" % (date, n % 10, n % 10))
    return b"\r\n".join(lines) + b"\r\n"


def iss_export(days):
    """An export of one ISS sensor, one reading on each day: (date, temperature,
    rain) texts."""
    lines = [b"Horodatage;ISS Jardin" + b";x" * 30] + [b"preamble"] * 6
    for date, temperature, rain in days:
        cells = [b"0.0"] * 31
        cells[0], cells[26] = temperature, rain
        lines.append(b"%s 12:00;%s" % (date, b";".join(cells)))
    return b"\r\n".join(lines) + b"\r\n"


def forty_days_export():
    """An outdoor sensor's forty days from 2024-04-25, one without a
    temperature."""
    first = datetime.date(2024, 4, 25)
    return iss_export([((first + datetime.timedelta(days=n)).isoformat().encode(),
                        b"----" if n == 33 else b"%.1f" % (n % 23 - 4.5),
                        b"%.1f" % (n % 7 * 1.5)) for n in range(40)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("exports", nargs="*")
    args = parser.parse_args()
    cases = []
    for export in args.exports:
        with open(export, "rb") as f:
            cases.append((os.path.basename(export), f.read()))
    cases.append(("every byte in titles and dates", hostile_export()))
    cases.append(("two months", int_export([b"2024-05-31", b"2024-06-01"])))
    # One month, but not a calendar: the rows stay the table's, the bilan
    # counts the distinct days.
    cases.append(("dates out of order", int_export([b"2024-05-03", b"2024-05-01", b"2024-05-03"])))
    # The lowest values on a day before the sheets' dates begin, the highest
    # on their first day.
    cases.append(("before 1900", int_export([b"1899-12-31", b"1900-01-01"])))
    # Rain totals and temperature means beyond the doubles: figures without a
    # value, the others as usual.
    cases.append(("sums beyond the doubles", iss_export([
        (b"2024-05-01", b"1e308", b"1e308"), (b"2024-05-02", b"1.5e308", b"1.7e308"),
        (b"2024-05-03", b"-3.5", b"0.5")])))
    # Forty days across three months: blocks of 31 rows of the table, the
    # running sum and the totals over the header rows between them.
    cases.append(("forty days", forty_days_export()))
    # A span across two years: the title says each year.
    cases.append(("across years", int_export([b"2024-12-28", b"2025-01-03"])))
    # Februaries of a leap and of a common year, their first and last days alone.
    cases.append(("February 2024", int_export([b"2024-02-01", b"2024-02-29"])))
    cases.append(("February 2023", int_export([b"2023-02-01", b"2023-02-28"])))
    # Dates that the header's codes would take for a picture or a font size.
    cases.append(("ampersands in dates", int_export([b"&[Picture]", b"2024-05-02", b"a&Gb&&c&12"])))
    for name, data in cases:
        check(name, args, data)
        print("ok:", name)


if __name__ == "__main__":
    main()
