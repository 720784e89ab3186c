"""Makes the year's workbook of the exports of a folder and reads it back with
openpyxl.

    check_year_workbook.py --program EXE --month-program EXE [--emulator WINE]
                           --year YYYY FOLDER

EXE (the year's maker) runs in a fresh folder holding FOLDER's exports of
the year, the year on standard input, and writes Resume-Annee_<year>.xlsx.
The month program runs on each export alone, in a folder of its own. Checked:
each month's row of the "Mois" sheet equals, figure for figure, the bilan of
the workbook that the month program writes for that month (for the months
whose export holds only their own days); a month without readings of a
sensor says so; the year's row equals the year's figures computed here from
the days of every month's CSV (a date from its own month's CSV when that one
holds it, otherwise from the first in month order), and the year's bilan
says the same; the day sheet "Jours" holds every day of the year, those days'
cells, in panels of a block per month, checked as check_workbook.py checks a
month's; the bilan's formulas read its columns' days where they stand; the
charts are there, the days' series over each month's block, the months' rain
on a second axis of its own, their value axes labelled in the reader's locale,
and print as the month's do. A missing openpyxl is a failure.
"""

import argparse
import calendar
import datetime
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

try:
    import openpyxl
    from openpyxl.utils import get_column_letter
except ImportError:
    sys.exit("check_year_workbook.py: openpyxl is missing (Debian: python3-openpyxl, "
             "for /usr/bin/python3)")

import check_workbook as cw

MONTHS = ["janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août",
          "septembre", "octobre", "novembre", "décembre"]
NO_READING = "aucun relevé"


def run(command, folder, answer):
    result = subprocess.run(command, input=answer, cwd=folder, capture_output=True,
                            timeout=300)
    if result.returncode != 0:
        raise AssertionError("%r: exit status %d, stderr %r"
                             % (command, result.returncode, result.stderr[-2000:]))


def command_of(args, program):
    return ([args.emulator] if args.emulator else []) + [program]


class MonthRun:
    """The month program's run on one export alone: its CSV's rows, as texts
    stripped and as check_workbook reads them (bytes), the export's numbers
    of records of the CSV's days, its workbook's values."""
    def __init__(self, rows, raw, records, workbook):
        self.rows, self.raw, self.records, self.workbook = rows, raw, records, workbook


def month_run(args, export, year, month):
    folder = tempfile.mkdtemp(prefix="check-year-month-")
    name = "WLL_%04d-%02d.txt" % (year, month)
    shutil.copy(export, os.path.join(folder, name))
    run(command_of(args, args.month_program), folder, b"%d\n%d\n" % (month, year))
    csv = "Resume-Mois_%04d-%02d.csv" % (year, month)
    with open(os.path.join(folder, csv), "rb") as f:
        lines = f.read().decode("utf-8").split("\r\n")
    assert lines[-1] == "", "the CSV ends with CR LF"
    rows = [[cell.strip() for cell in line.split(";")[:-1]] for line in lines[:-1]]
    raw = cw.csv_rows(folder, csv)
    records = cw.export_records(folder, name)
    assert len(records) == len(raw) - 6, (month, len(records), len(raw) - 6)
    workbook = openpyxl.load_workbook(
        os.path.join(folder, "Resume-Mois_%04d-%02d.xlsx" % (year, month)), data_only=True)
    shutil.rmtree(folder)
    return MonthRun(rows, raw, records, workbook)


def csv_days(rows):
    """{date: {(sensor, quantity, statistic): number or None}} of a CSV."""
    titles, quantity, statistic = rows[0], rows[2], rows[3]
    sensor, sensors = None, []
    for title in titles:
        if title:
            sensor = title
        sensors.append(sensor)
    days = {}
    for row in rows[6:]:
        if not re.fullmatch(r"\d{4}-\d\d-\d\d", row[0]):
            continue
        cells = {}
        for k in range(1, len(row)):
            try:
                value = float(row[k])
            except ValueError:
                value = None
            cells[(sensors[k], quantity[k], statistic[k])] = value
        days.setdefault(datetime.date.fromisoformat(row[0]), cells)
    return days


def bilan_cells(sheet):
    """{block title: {label: (value cell, date cell)}} of a bilan sheet."""
    blocks, title, rows = {}, None, list(sheet.iter_rows())
    for i, row in enumerate(rows):
        if row[0].value == "Indicateur":
            title = rows[i - 1][0].value
            blocks[title] = {}
        elif row[0].value is None:
            title = None
        elif title is not None:
            blocks[title][row[0].value] = (row[1], row[3])
    return blocks


def bilan_blocks(sheet):
    """{block title: {label: (value, date)}} of a bilan sheet."""
    return {title: {label: (value.value, date.value) for label, (value, date) in block.items()}
            for title, block in bilan_cells(sheet).items()}


COUNTS = ("Jours sans relevé", "Journées incomplètes")


def month_sheet(sheet):
    """{sensor: {head: {row label: (value, date)}}} of the months' sheet, the
    readings' counts among the heads; a month without readings as {"Jours
    avec relevés": NO_READING}."""
    return month_rows(list(sheet.iter_rows(values_only=True)))


def month_cells(sheet):
    """The same with the cells (openpyxl's) for the values and dates."""
    return month_rows(list(sheet.iter_rows()), lambda cell: cell.value)


def month_rows(rows, value_of=lambda value: value):
    """month_sheet's of `rows` (each a row of values, or of what `value_of`
    gives the value of)."""
    rows = [list(row) for row in rows]
    width = max(len(row) for row in rows)
    for row in rows:
        row.extend([None] * (width - len(row)))
    text = [[value_of(c) if c is not None else None for c in row] for row in rows]
    sensors, sensor, i = {}, None, 2
    while i < len(rows):
        row = text[i]
        if row[0] is not None and row[0] != "Mois" and all(c is None for c in row[1:]):
            sensor = sensors.setdefault(row[0], {})
            i += 1
            continue
        if row[0] == "Mois":
            heads = row
            assert heads[1:4] == ["Jours avec relevés", *COUNTS], heads[1:4]
            body = range(i + 2, i + 15)
            assert [text[r][0] for r in body] == MONTHS + ["Année"], [text[r][0] for r in body]
            for c in range(1, len(heads)):
                if heads[c] is None or heads[c] == "Date":
                    continue
                dated = c + 1 < len(heads) and heads[c + 1] == "Date"
                column = sensor.setdefault(heads[c], {})
                for r in body:
                    column[text[r][0]] = (rows[r][c], rows[r][c + 1] if dated else None)
            i += 16
            continue
        i += 1
    return sensors


def same_number(a, b):
    if a is None or b is None:
        return a is None and b is None
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-9)


def as_date(value):
    return value.date() if isinstance(value, datetime.datetime) else value


def check_month_rows(months, month, bilan, year):
    """The month's row of every sensor against the month's own bilan."""
    checked = 0
    for sensor, columns in months.items():
        own = bilan.get(sensor)
        for head, cells in columns.items():
            value, date = cells[MONTHS[month - 1]]
            if head == "Jours avec relevés":
                assert value != NO_READING or own is None, (sensor, month)
                continue
            if head in COUNTS:
                # The month's readings, beside its sensor's figures.
                expected = bilan["Relevés"][head][0] if own is not None else None
                assert value == expected and date is None, (sensor, month, head, value, expected)
                checked += 1
                continue
            if own is None:
                assert value is None, (sensor, month, head, value)
                continue
            label = head + " du mois" if head + " du mois" in own else head
            if label not in own:
                assert value is None, (sensor, month, head, value)
                continue
            expected, expected_date = own[label]
            assert same_number(value, expected), (sensor, month, head, value, expected)
            assert as_date(date) == as_date(expected_date), (sensor, month, head, date)
            checked += 1
    return checked


def year_figures(days):
    """The outdoor sensors' and indoor sensors' figures over the days, by the
    months' sheet's heads: (value, first date of an extreme or None)."""
    figures = {}
    order = sorted(days)
    keys = {key for cells in days.values() for key in cells}
    for sensor in {key[0] for key in keys}:
        def values(quantity, statistic):
            return [(d, days[d].get((sensor, quantity, statistic))) for d in order
                    if days[d].get((sensor, quantity, statistic)) is not None]

        def extreme(pairs, pick):
            best = pick(v for _, v in pairs)
            return best, next(d for d, v in pairs if v == best)

        def mean(pairs):
            return sum(v for _, v in pairs) / len(pairs)

        out = figures.setdefault(sensor, {})
        if sensor.startswith("ISS"):
            tn, tx, rain = values("Temp", "Min"), values("Temp", "Max"), values("Pluie", "Jour")
            tx_of = dict(tx)
            tm = [(d, (v + tx_of[d]) / 2) for d, v in tn if d in tx_of]
            out["Température\u00a0: moyenne des minima"] = (mean(tn), None)
            out["Température\u00a0: moyenne des maxima"] = (mean(tx), None)
            out["Température moyenne (minimale + maximale) / 2"] = (mean(tm), None)
            out["Température\u00a0: minimum"] = extreme(tn, min)
            out["Température\u00a0: maximum"] = extreme(tx, max)
            out["Température\u00a0: minimale la plus élevée"] = extreme(tn, max)
            out["Jours de gel (minimale ≤ 0\u00a0°C)"] = (sum(v <= 0 for _, v in tn), None)
            out["Jours de chaleur (maximale ≥ 25\u00a0°C)"] = (sum(v >= 25 for _, v in tx), None)
            out["Degrés-jours de chauffage (base 18\u00a0°C)"] = (
                sum(max(0, 18 - v) for _, v in tm), None)
            out["Pluie\u00a0: total"] = (sum(v for _, v in rain), None)
            out["Pluie\u00a0: hauteur maximale en 24\u00a0h"] = extreme(rain, max)
            out["Jours de pluie ≥ 1\u00a0mm"] = (sum(v >= 1 for _, v in rain), None)
        elif sensor.startswith("INT"):
            for quantity, name in (("TempIn", "Température intérieure"),
                                   ("HumIn", "Humidité intérieure")):
                low, high = values(quantity, "Min"), values(quantity, "Max")
                out[name + "\u00a0: minimum"] = extreme(low, min)
                out[name + "\u00a0: moyenne des minima"] = (mean(low), None)
                out[name + "\u00a0: maximum"] = extreme(high, max)
                out[name + "\u00a0: moyenne des maxima"] = (mean(high), None)
    return figures


def check_year_row(months, yearly, count, bilan, counts):
    """The year's row of every sensor: its days, the readings' `counts`
    ({head: count}), each figure of `yearly`, the same in the year's bilan."""
    checked = 0
    for sensor, figures in yearly.items():
        assert months[sensor]["Jours avec relevés"]["Année"][0] == count, sensor
        for head, expected in counts.items():
            assert months[sensor][head]["Année"] == (expected, None), (sensor, head)
            assert bilan["Relevés"][head][0] == expected, head
        for head, (value, date) in figures.items():
            shown, shown_date = months[sensor][head]["Année"]
            assert same_number(shown, value), (sensor, head, shown, value)
            assert as_date(shown_date) == date, (sensor, head, shown_date, date)
            label = head + " de l'année" if head + " de l'année" in bilan[sensor] else head
            in_bilan, bilan_date = bilan[sensor][label]
            assert same_number(in_bilan, value), (sensor, label, in_bilan, value)
            assert as_date(bilan_date) == date, (sensor, label, bilan_date, date)
            checked += 1
    return checked


def year_table(by_month, year):
    """The year's days as one CSV would show them, for check_workbook's
    check of a day sheet: (rows, records, sheet days). Its sensors are those
    of every month's CSV, in the order they are first met, each with its
    columns (alike in every month), "----" on the days of a month without it;
    each date of the year from its own month's CSV when that one holds it,
    otherwise from the first in month order, its first day of that date;
    a sheet row for every day of the year."""
    sensors, order = {}, []
    for month, ran in by_month.items():
        for start, end in cw.sensor_groups(ran.raw):
            title = ran.raw[0][start].strip(b" ")
            heads = [[ran.raw[r][j] for j in range(start, end + 1)] for r in range(6)]
            if title not in sensors:
                sensors[title] = heads
                order.append(title)
            labels = [[cell.strip(b" ") for cell in row] for row in heads[2:5]]
            assert labels == [[cell.strip(b" ") for cell in row] for row in sensors[title][2:5]], \
                ("the columns of a sensor differ between months", title, month)
    first = next(iter(by_month.values())).raw
    rows = [[first[r][0]] + [cell for title in order for cell in sensors[title][r]]
            for r in range(6)]

    chosen = {}  # date: (month, CSV day)
    for own in (True, False):
        for month, ran in by_month.items():
            for d, day in enumerate(ran.raw[6:]):
                date = cw.parse_date(day[0].strip(b" ").decode("latin-1"))
                if date is not None and date.year == year and (date.month == month or not own):
                    chosen.setdefault(date, (month, d))
    records = []
    for date in sorted(chosen):
        month, d = chosen[date]
        ran = by_month[month]
        cells = {}
        for start, end in cw.sensor_groups(ran.raw):
            cells[ran.raw[0][start].strip(b" ")] = ran.raw[6 + d][start:end + 1]
        rows.append([ran.raw[6 + d][0]] + [cell for title in order for cell in
                                           cells.get(title, [b"----"] * len(sensors[title][0]))])
        records.append(ran.records[d])
    index = {date: n for n, date in enumerate(sorted(chosen))}
    length = 366 if calendar.isleap(year) else 365
    every = [datetime.datetime(year, 1, 1) + datetime.timedelta(days=n) for n in range(length)]
    return rows, records, [(date, index.get(date)) for date in every]


C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"


def check_charts(sheet, path, rows, layout, months):
    """Four charts: the days' Tn and Tx, and the cumulated rain, each series
    over the blocks of its column's panel of the day sheet and named by its
    statistic there; the months' means with the rain on a second axis; the
    months' degree-days, their categories and values the rows of January to
    December of the months' sheet `months`."""
    with zipfile.ZipFile(path) as archive:
        charts = sorted(n for n in archive.namelist() if re.fullmatch(r"xl/charts/chart\d+\.xml", n))
        texts = [archive.read(n).decode("utf-8") for n in charts]
    assert len(texts) == 4, charts
    read = 0
    for text in texts:
        for first, last in re.findall(r"<c:f>Mois!\$[A-Z]+\$(\d+):\$[A-Z]+\$(\d+)</c:f>", text):
            assert (months.cell(int(first), 1).value, months.cell(int(last), 1).value) == \
                (MONTHS[0], MONTHS[-1]), ("a series of the months' sheet", first, last)
            read += 1
    assert read >= 10, "the months' means, rain and degree-days: categories and values"
    combined = [t for t in texts if "<c:lineChart>" in t and "<c:barChart>" in t]
    assert len(combined) == 1, "the months' means with the rain"
    assert combined[0].count("<c:valAx>") == 2 and 'c:axPos val="r"' in combined[0]
    assert combined[0].count("<c:ser>") == 4
    assert sum("<c:barChart>" in t and "<c:lineChart>" not in t for t in texts) == 1, "DJU"
    check_combined_axes(ElementTree.fromstring(combined[0]))
    for text in texts:
        check_value_axes(ElementTree.fromstring(text))
    cw.check_chart_pages(sheet, cw.sheet_xml(path, 3))

    groups = cw.sensor_groups(rows)
    start, end = next((s, e) for s, e in groups if rows[0][s].strip(b" ").startswith(b"ISS"))
    kept = {(rows[2][j].strip(b" "), rows[3][j].strip(b" ")): j for j in range(start, end + 1)}
    _, derived = cw.day_columns(rows, groups)
    rain = next(key for key, rule, reads in derived if rule == "rain" and start <= reads[0] <= end)
    wanted = [[kept[(b"Temp", b"Min")], kept[(b"Temp", b"Max")]], [rain]]
    daily = [chart for chart in sheet._charts if type(chart).__name__ == "ScatterChart"]
    assert len(daily) == len(wanted), "the days' Tn and Tx, the cumulated rain"
    for chart, keys in zip(daily, wanted):
        series = [(s.yVal.numRef.f, s.xVal.numRef.f, s.tx.strRef.f) for s in chart.series]
        assert series == [(layout.chart(k), layout.chart(k, dates=True), layout.series_name(k))
                          for k in keys], series


def check_combined_axes(space):
    """The months' rain in columns on the means' plot: each chart of its own
    axes, four ids each of one axis; the rain's category axis deleted (no
    second row of months), the lines' one shown; the rain's values at the
    right, crossing the rain's categories."""
    area = space.find(C + "chart/" + C + "plotArea")
    ids = lambda group: [a.get("val") for a in area.find(C + group).findall(C + "axId")]
    line, bar = ids("lineChart"), ids("barChart")
    axes = [a for a in area if a.tag in (C + "catAx", C + "valAx", C + "dateAx")]
    of_id = {}
    for axis in axes:
        of_id.setdefault(axis.find(C + "axId").get("val"), []).append(axis)
    assert len(set(line + bar)) == 4 and sorted(of_id) == sorted(line + bar), (line, bar, of_id)
    assert all(len(found) == 1 for found in of_id.values()), of_id
    deleted = lambda axis: axis.find(C + "delete") is not None and \
        axis.find(C + "delete").get("val") in ("1", "true")
    rain_months, rain_values = of_id[bar[0]][0], of_id[bar[1]][0]
    assert rain_months.tag == C + "catAx" and deleted(rain_months), "the rain's months deleted"
    assert of_id[line[0]][0].tag == C + "catAx" and not deleted(of_id[line[0]][0])
    assert rain_values.find(C + "axPos").get("val") == "r"
    assert rain_values.find(C + "crossAx").get("val") == bar[0]


def check_value_axes(space):
    """Every value axis of the values (not the dates' of the days' charts)
    labels them with one decimal as their cells show them, not linked to the
    source, with a minor unit of that precision, ticks unseen: Gnumeric
    writes the labels of an axis whose scale it sets all alone with a
    decimal point whatever the locale."""
    area = space.find(C + "chart/" + C + "plotArea")
    for axis in area.findall(C + "valAx"):
        if axis.find(C + "axPos").get("val") == "b":
            continue  # the days' dates
        form = axis.find(C + "numFmt")
        assert (form.get("formatCode"), form.get("sourceLinked")) == ("0.0", "0"), form.attrib
        assert axis.find(C + "minorUnit").get("val") == "0.1"
        assert axis.find(C + "minorTickMark").get("val") == "none"


def check_print(path, workbook):
    """The bilan prints upright, its pages begun as the month's; the months'
    sheet in landscape, a panel to a page (the sensor's title over its first),
    each page's rows and columns within the page at its scale."""
    bilan = workbook["Bilan"]
    assert bilan.page_setup.orientation == "portrait", bilan.page_setup.orientation
    cw.check_bilan_pages("Bilan", bilan, cw.sheet_xml(path, 4))
    sheet = workbook["Mois"]
    assert sheet.page_setup.orientation == "landscape", sheet.page_setup.orientation
    columns = sheet.max_column
    scale, starts = cw.check_row_breaks("Mois", sheet,
                                                    cw.sheet_xml(path, 1), columns)
    heads = [r for r in range(3, sheet.max_row + 1) if sheet.cell(r, 1).value == "Mois"]
    tops = [r - 1 if sheet.cell(r - 1, 1).value is not None else r for r in heads]
    assert starts == tops[1:], (starts, tops)
    for top, head in zip(tops, heads):
        # The title, the heads and units, the months and the year, the empty
        # row but under the last.
        last = head == heads[-1]
        height = (head - top) * 15 + (sheet.row_dimensions[head].height or 15) + \
            15 * (14 if last else 15)
        assert height * scale / 100 <= cw.PAGE_ROWS_HEIGHT, (top, height, scale)
    margins = sheet.page_margins
    width = sum(5.55 * sheet.column_dimensions[get_column_letter(c)].width
                for c in range(1, columns + 1))
    page = cw.A4_LANDSCAPE[0] - 72 * (margins.left + margins.right)
    assert width * scale / 100 <= page, (width, scale, page)


def check_month_readings(sheet):
    """Each month's readings block of the year's bilan holds its month's
    numbers alone: no formula, which over the year's day sheet would count
    the whole year once recalculated."""
    titles = ["Relevés " + ("d'" if m[0] in "ao" else "de ") + m for m in MONTHS]
    blocks = 0
    in_block = False
    for row in sheet.iter_rows():
        label = row[0].value
        if label in titles:
            in_block, blocks = True, blocks + 1
            continue
        if label is None:
            in_block = False
            continue
        if in_block:
            for cell in row:
                assert not (isinstance(cell.value, str) and cell.value.startswith("=")), \
                    (cell.coordinate, cell.value)
    assert blocks == 12, blocks


def check_bilan_ranges(sheet, layout):
    """Every range of the day sheet that the bilan's formulas read is the
    days of one of its columns, or the dates, in that column's panel, from
    its first day to its last; each formula reads one panel (an extreme's
    date and time found where its value stands)."""
    panel_of = {}
    for key, (panel, _) in layout.at.items():
        panel_of[layout.range(key)] = panel
        panel_of[layout.range(key, dates=True)] = panel
    read = 0
    for row in sheet.iter_rows():
        for cell in row:
            if not (isinstance(cell.value, str) and cell.value.startswith("=")):
                continue
            ranges = re.findall(r"Jours![$A-Z0-9:]+", cell.value)
            assert all(r in panel_of for r in ranges), (cell.coordinate, cell.value)
            assert len({panel_of[r] for r in ranges}) <= 1, (cell.coordinate, cell.value)
            read += len(ranges)
    assert read > 0, "no formula of the bilan reads the day sheet"


def block_ranges(formula, layout, month):
    """`formula` with each range of the day sheet's days of a panel (its
    first day to its last) cut to month `month`'s block of that panel."""
    def cut(match):
        letter, first, last = match.group(1), int(match.group(2)), int(match.group(4))
        panels = [p for p in layout.panels if (p.days[0], p.days[-1]) == (first, last)]
        assert letter == match.group(3) and len(panels) == 1, match.group(0)
        rows = panels[0].blocks[month - 1][1]
        return "Jours!$%s$%d:$%s$%d" % (letter, rows[0], letter, rows[-1])
    return re.sub(r"Jours!\$([A-Z]+)\$(\d+):\$([A-Z]+)\$(\d+)", cut, formula)


def check_month_formulas(months, bilan, layout):
    """Every figure of the months' sheet (`months`, month_cells' of the
    formulas) is the formula of the same figure of the year's bilan (`bilan`,
    bilan_cells'), its ranges cut to the month's block of the same column of
    the day sheet for a month's row, whole for the year's; an extreme's date
    found where the value stands in those ranges. The readings' counts are
    numbers. Gives the formulas checked."""
    checked = 0
    for sensor, columns in months.items():
        for head, cells in columns.items():
            if head == "Jours avec relevés":
                own = bilan["Relevés"][head]
            elif head in COUNTS:
                for label, (cell, _) in cells.items():
                    assert cell.value is None or isinstance(cell.value, int), \
                        (sensor, head, label, cell.value)
                continue
            else:
                label = head + " de l'année" if head + " de l'année" in bilan[sensor] else head
                own = bilan[sensor][label]
            for month, name in enumerate(MONTHS + ["Année"], start=1):
                cell, date = cells[name]
                if cell.value is None or cell.value == NO_READING:
                    continue
                whole = own[0].value
                assert isinstance(whole, str) and whole.startswith("="), (sensor, head, whole)
                expected = whole if name == "Année" else block_ranges(whole, layout, month)
                assert cell.value == expected, (sensor, head, name, cell.value, expected)
                checked += 1
                if date is None or date.value is None:
                    continue
                found = own[1].value.replace("MATCH(%s," % own[0].coordinate,
                                             "MATCH(%s," % cell.coordinate)
                expected = found if name == "Année" else block_ranges(found, layout, month)
                assert date.value == expected, (sensor, head, name, date.value, expected)
                checked += 1
    return checked


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--month-program", required=True)
    parser.add_argument("--emulator")
    parser.add_argument("--year", type=int, required=True)
    parser.add_argument("folder")
    args = parser.parse_args()
    year = args.year
    exports = {int(re.search(r"-(\d\d)\.txt$", p).group(1)): p
               for p in glob.glob(os.path.join(args.folder, "WLL_%04d-??.txt" % year))}
    folder = tempfile.mkdtemp(prefix="check-year-")
    try:
        for path in exports.values():
            shutil.copy(path, folder)
        run(command_of(args, args.program), folder, b"%d\n" % year)
        path = os.path.join(folder, "Resume-Annee_%04d.xlsx" % year)
        workbook = openpyxl.load_workbook(path, data_only=True)
        formulas = openpyxl.load_workbook(path)
        assert workbook.sheetnames == ["Mois", "Jours", "Graphiques", "Bilan"], workbook.sheetnames
        months = month_sheet(workbook["Mois"])
        bilan = bilan_blocks(workbook["Bilan"])
        assert workbook["Bilan"]["A1"].value.startswith("Bilan de l'année %d" % year), \
            workbook["Bilan"]["A1"].value
        assert workbook["Mois"]["A1"].value == "Récapitulatif mensuel de l'année %d" % year

        days, checked, own_only = {}, 0, 0
        by_month = {m: month_run(args, exports[m], year, m) for m in sorted(exports)}
        for month, ran in by_month.items():
            dates = csv_days(ran.rows)
            if all(d.year == year and d.month == month for d in dates):
                own = bilan_blocks(ran.workbook["Bilan"])
                checked += check_month_rows(months, month, own, year)
                own_only += 1
        # Each date from its own month's CSV first, then the first in month order.
        for month, ran in by_month.items():
            for date, cells in csv_days(ran.rows).items():
                if date.year == year and date.month == month:
                    days[date] = cells
        for month, ran in by_month.items():
            for date, cells in csv_days(ran.rows).items():
                if date.year == year:
                    days.setdefault(date, cells)
        for month in range(1, 13):
            if month not in exports and not any(d.month == month for d in days):
                for sensor in months:
                    assert months[sensor]["Jours avec relevés"][MONTHS[month - 1]][0] == \
                        NO_READING, (sensor, month)
                    assert all(months[sensor][head][MONTHS[month - 1]] == (None, None)
                               for head in COUNTS), (sensor, month)
                readings = bilan["Relevés " + ("d'" if MONTHS[month - 1][0] in "ao" else "de ")
                                 + MONTHS[month - 1]]
                assert readings["Jours sans relevé"][0] == calendar.monthrange(year, month)[1]
        length = 366 if calendar.isleap(year) else 365
        # A year of days without readings says over how many days it stands.
        over = "" if len(days) == length else " (sur %d jours)" % len(days)
        assert workbook["Bilan"]["A1"].value == "Bilan de l'année %d%s" % (year, over), \
            workbook["Bilan"]["A1"].value
        assert bilan["Relevés"]["Jours avec relevés"][0] == len(days)
        assert bilan["Relevés"]["Jours sans relevé"][0] == length - len(days)
        rows, records, sheet_days = year_table(by_month, year)
        below = cw.incomplete_below(records)
        counts = {"Jours sans relevé": length - len(days),
                  "Journées incomplètes": sum(r < below for r in records)}
        checked += check_year_row(months, year_figures(days), len(days), bilan, counts)
        assert sum(day is not None for _, day in sheet_days) == len(days), len(days)
        layout = cw.check_day_sheet(formulas["Jours"], workbook["Jours"], rows, records,
                                    sheet_days, "Année", calendar=True)
        assert formulas["Jours"].page_setup.orientation == "landscape"
        cw.check_day_pages(formulas["Jours"], cw.sheet_xml(path, 2), layout)
        check_charts(formulas["Graphiques"], path, rows, layout, formulas["Mois"])
        check_bilan_ranges(formulas["Bilan"], layout)
        formulas_checked = check_month_formulas(month_cells(formulas["Mois"]),
                                                bilan_cells(formulas["Bilan"]), layout)
        check_month_readings(formulas["Bilan"])
        check_print(path, formulas)
    finally:
        shutil.rmtree(folder)
    assert own_only >= 10 and checked > 300 and formulas_checked > 300, \
        (own_only, checked, formulas_checked)
    print("check_year_workbook.py: %d months against their own bilan, %d figures, %d formulas, "
          "%d days" % (own_only, checked, formulas_checked, len(days)))


if __name__ == "__main__":
    main()
