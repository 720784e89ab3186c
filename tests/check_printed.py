"""Prints the workbooks as a French user does, in LibreOffice and in Gnumeric,
and checks what a reader sees on every page:

    check_printed.py --program EXE --year-program EXE --make-export EXE [--emulator WINE]

The workbooks (WORKBOOKS below) are made in a temporary folder, each printed
by both readers with LC_ALL=fr_FR.UTF-8 into one PDF holding all its sheets,
and the PDFs read with `pdftotext -bbox`. A page's sheet is told by its
content: day rows (a line that starts with a date) are the day sheet's,
lines that start with a month's name the year's months sheet's, lines that
start with one of the bilan's labels the bilan's, a chart's title the chart
sheet's; a page with none of these is taken as the same sheet as the page
before it. Every failure is reported with its check, reader, workbook, page
and sheet, then counted; the exit status is 1 when any check failed, 77
(skipped) when a reader, pdftotext or the fr_FR.UTF-8 locale is missing.
"""

import argparse
import calendar
import collections
import glob
import html
import locale
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

SKIPPED = 77
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FRENCH = "fr_FR.UTF-8"


def copied(*patterns):
    """Exports copied from the source tree: (pattern, name in the folder or
    None for the file's own name)."""
    def make(args, folder):
        for pattern, name in patterns:
            for path in sorted(glob.glob(os.path.join(ROOT, pattern))):
                shutil.copy(path, os.path.join(folder, name or os.path.basename(path)))
    return make


def made_year(year, sensors, cadence):
    """A whole year of exports written by make-export, seeded by the month."""
    def make(args, folder):
        for month in range(1, 13):
            days = calendar.monthrange(year, month)[1]
            run(args, args.make_export, folder, b"",
                "--year", str(year), "--month", str(month), "--days", str(days),
                "--sensors", sensors, "--cadence", str(cadence), "--seed", str(month),
                "--output", "WLL_%04d-%02d.txt" % (year, month))
    return make


# The workbooks: name, program, exports, answers, the workbook it writes, and
# the words of the month's or year's name that every page's header shows.
Workbook = collections.namedtuple("Workbook", "name program exports answers workbook title")
WORKBOOKS = {w.name: w for w in [
    Workbook("example-month", "month", copied(("examples/WLL_2024-05.txt", None)),
             b"5\n2024\n", "Resume-Mois_2024-05.xlsx", ("mai", "2024")),
    Workbook("four-sensors", "month", copied(("tests/data/four_kinds.txt", "WLL_2024-05.txt")),
             b"5\n2024\n", "Resume-Mois_2024-05.xlsx", ("mai", "2024")),
    Workbook("crafted-year", "year", copied(("tests/data/year/WLL_2023-*.txt", None)),
             b"2023\n", "Resume-Annee_2023.xlsx", ("l'année", "2023")),
    Workbook("full-year", "year", made_year(2023, "ISS,INT,BAR", 3600), b"2023\n",
             "Resume-Annee_2023.xlsx", ("l'année", "2023")),
]}
# The sheets whose rows every print shows, by program.
SHEETS = {"month": ["Jours", "Bilan"], "year": ["Mois", "Jours", "Bilan"]}
READERS = ("LibreOffice", "Gnumeric")

# The aim is text of at least 8 pt on paper. The workbook's font is Calibri,
# printed with Carlito (its metrics). pdftotext's box of a word (yMax - yMin)
# is the font's ascent to descent: measured here on Carlito text at 100 %,
# LibreOffice's boxes are 1.30 times the font size (10.39 pt at 8 pt, 14.30
# at 11, 18.20 at 14), Gnumeric's the font size itself (8.00 at 8). Each
# threshold is 8 pt times that, less 0.1 pt for the rounding of coordinates.
MIN_POINTS = 8.0
BOX_PER_POINT = {"LibreOffice": 1.30, "Gnumeric": 1.00}
MIN_HEIGHT = {reader: MIN_POINTS * ratio - 0.1 for reader, ratio in BOX_PER_POINT.items()}
MAX_PAGE_DIFFERENCE = 2

DATE = re.compile(r"\d\d/\d\d/\d{4}|\d{4}-\d\d-\d\d")
FOOTER = re.compile(r"Page \d+ / \d+")
# The row labels of the months' sheet: the months, then the whole year.
MONTHS = ("janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août",
          "septembre", "octobre", "novembre", "décembre", "année")
UNITS = {"°C", "%", "mm", "mm/h", "hPa", "km/h", "m/s", "W/m²", "kWh/m²", "MJ/m²", "cb",
         "DJU", "jours"}
# Lines of a word's box whose centres are this close (points) are one line.
SAME_LINE = 1.5

Word = collections.namedtuple("Word", "x0 y0 x1 y1 text")
Failure = collections.namedtuple("Failure", "check reader workbook page sheet message")
Print = collections.namedtuple("Print", "pages log")


def run(args, program, folder, answer, *arguments):
    command = ([args.emulator] if args.emulator else []) + [program, *arguments]
    result = subprocess.run(command, input=answer, cwd=folder, capture_output=True,
                            timeout=300)
    if result.returncode != 0:
        raise SystemExit("%r: exit status %d, stderr %r"
                         % (command, result.returncode, result.stderr[-2000:]))


def make_workbooks(args, scratch):
    """{name: path} of the workbooks of WORKBOOKS, each under its own name."""
    programs = {"month": args.program, "year": args.year_program}
    paths = {}
    for w in WORKBOOKS.values():
        folder = os.path.join(scratch, w.name)
        os.makedirs(folder)
        w.exports(args, folder)
        run(args, programs[w.program], folder, w.answers)
        paths[w.name] = os.path.join(scratch, w.name + ".xlsx")
        shutil.copy(os.path.join(folder, w.workbook), paths[w.name])
    return paths


def print_all(paths, scratch):
    """{(reader, name): (pdf, stderr)}: LibreOffice prints every workbook in
    one run (its own profile, so that other runs do not meet it) while
    Gnumeric prints them one by one."""
    env = dict(os.environ, LC_ALL=FRENCH)
    out = os.path.join(scratch, "pdf")
    os.makedirs(out)
    soffice = subprocess.Popen(
        ["soffice", "-env:UserInstallation=file://" + os.path.join(scratch, "profile"),
         "--headless", "--convert-to", "pdf", "--outdir", out, *paths.values()],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    printed = {}
    try:
        for name, path in paths.items():
            pdf = os.path.join(out, name + ".gnumeric.pdf")
            result = subprocess.run(["ssconvert", "-T", "Gnumeric_pdf:pdf_assistant", path, pdf],
                                    capture_output=True, env=env, timeout=300)
            if result.returncode != 0 or not os.path.exists(pdf):
                raise SystemExit("ssconvert %s: exit status %d, stderr %r"
                                 % (name, result.returncode, result.stderr[-2000:]))
            printed[("Gnumeric", name)] = (pdf, result.stderr.decode("utf-8", "replace"))
        log = soffice.communicate(timeout=600)[0]
    finally:
        if soffice.poll() is None:
            soffice.kill()
            soffice.wait()
    for name in paths:
        pdf = os.path.join(out, name + ".pdf")
        if soffice.returncode != 0 or not os.path.exists(pdf):
            raise SystemExit("soffice: exit status %d, no %s.pdf, output %r"
                             % (soffice.returncode, name, log[-2000:]))
        printed[("LibreOffice", name)] = (pdf, "")
    return printed


class Page:
    """A printed page: its words, their lines (top to bottom, each left to
    right), the words other than the page's header and footer, its sheet."""

    def __init__(self, number, words, title):
        self.number = number
        self.words = words
        self.lines = []
        for word in sorted(words, key=lambda w: (w.y0 + w.y1) / 2):
            centre = (word.y0 + word.y1) / 2
            if self.lines and centre - self.lines[-1][0] <= SAME_LINE:
                self.lines[-1][1].append(word)
            else:
                self.lines.append((centre, [word]))
        self.lines = [sorted(line, key=lambda w: w.x0) for _, line in self.lines]
        body = list(self.lines)
        if body and contains([w.text for w in body[0]], title):
            body.pop(0)
        if body and FOOTER.fullmatch(" ".join(w.text for w in body[-1])):
            body.pop()
        self.body = body
        self.sheet, self.sheet_rows = None, []

    def rows(self, starts):
        """The lines (of the body) for which `starts(texts)` holds."""
        return [line for line in self.body if starts([w.text for w in line])]

    def above(self, line):
        """The texts of the body's words wholly above `line`."""
        top = min(w.y0 for w in line)
        return {w.text.strip("()") for l in self.body for w in l if w.y1 <= top + 0.5}


def read_pdf(pdf, title):
    text = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, check=True,
                          timeout=300).stdout.decode("utf-8")
    pages = []
    for number, body in enumerate(re.findall(r"<page [^>]*>(.*?)</page>", text, re.S), 1):
        words = [Word(float(a), float(b), float(c), float(d), html.unescape(t))
                 for a, b, c, d, t in re.findall(
                     r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" '
                     r'yMax="([-\d.]+)">(.*?)</word>', body)]
        pages.append(Page(number, words, title))
    return pages


def contains(texts, words):
    return any(tuple(texts[i:i + len(words)]) == tuple(words) for i in range(len(texts)))


def is_day_row(texts, _):
    return len(texts) > 1 and DATE.fullmatch(texts[0]) and not DATE.fullmatch(texts[1])


def is_month_row(texts, _):
    return len(texts) > 1 and texts[0].lower() in MONTHS and texts[1].lower() not in MONTHS


def is_bilan_row(texts, book):
    return any(tuple(texts[:len(label)]) == label for label in book.labels)


def is_chart_title(texts, book):
    return any(contains(texts, title) for title in book.titles)


# What tells a page's sheet, in this order: its rows (and the words that a
# page of them shows above the first: a unit is any of UNITS), else a chart's
# title.
ROWS = [
    ("Jours", is_day_row, ("Date", "a unit")),
    ("Mois", is_month_row, ("Mois", "a unit")),
    ("Bilan", is_bilan_row, ("Indicateur",)),
    ("Graphiques", is_chart_title, ()),
]


class Book:
    """What the workbook holds that its pages show: its sheets in order, the
    bilan's labels (column A of the rows that hold more, at most four words
    of each) and the charts' titles (likewise)."""

    def __init__(self, path):
        import openpyxl
        book = openpyxl.load_workbook(path, read_only=True)
        self.sheets = book.sheetnames
        self.labels = set()
        for row in book["Bilan"].iter_rows(values_only=True):
            if isinstance(row[0], str) and row[0] != "Indicateur" and \
                    any(v not in (None, "") for v in row[1:]) and len(row[0].split()) > 1:
                self.labels.add(tuple(row[0].split()[:4]))
        book.close()
        self.titles = set()
        with zipfile.ZipFile(path) as z:
            for item in z.namelist():
                if re.fullmatch(r"xl/charts/chart\d+\.xml", item):
                    title = re.search(r"<c:title>(.*?)</c:title>", z.read(item).decode("utf-8"),
                                      re.S)
                    if title:
                        words = "".join(re.findall(r"<a:t>([^<]*)</a:t>", title.group(1)))
                        self.titles.add(tuple(html.unescape(words).split()[:4]))


def attribute_sheets(pages, book):
    """Each page's sheet and its rows of that sheet: the first of ROWS whose
    rows the page holds, unless that sheet comes before the page before's
    (the sheets print in the workbook's order); else the page before's."""
    sheet = "?"
    for page in pages:
        for name, is_row, _ in ROWS:
            if name in book.sheets and page.rows(lambda texts: is_row(texts, book)) and \
                    (sheet == "?" or book.sheets.index(name) >= book.sheets.index(sheet)):
                sheet = name
                break
        page.sheet = sheet
        of_sheet = next((is_row for name, is_row, _ in ROWS if name == sheet), None)
        page.sheet_rows = page.rows(lambda texts: of_sheet(texts, book)) if of_sheet else []


# The checks. Each takes the reader, the workbook's name, its pages and the
# whole table of prints (for the checks across readers), and yields its
# failures: (page or None for the whole print, message).

def check_text_size(reader, name, pages, _):
    for page in pages:
        heights = [w.y1 - w.y0 for w in page.words]
        if heights and statistics.median(heights) < MIN_HEIGHT[reader]:
            yield (page, "median word height %.2f pt < %.2f pt (text of %.1f pt, under %.0f pt)"
                   % (statistics.median(heights), MIN_HEIGHT[reader],
                      statistics.median(heights) / BOX_PER_POINT[reader], MIN_POINTS))


def check_headers(reader, name, pages, _):
    for sheet in SHEETS[WORKBOOKS[name].program]:
        if not any(page.sheet == sheet and page.sheet_rows for page in pages):
            yield (None, "no page holds rows of %s" % sheet)
    headers = {sheet: wanted for sheet, _, wanted in ROWS}
    for page in pages:
        if not page.sheet_rows or not headers.get(page.sheet):
            continue
        first = page.sheet_rows[0]
        above = page.above(first)
        missing = [word for word in headers[page.sheet]
                   if not (above & UNITS if word == "a unit" else word in above)]
        if missing:
            yield (page, "rows from \"%s\" without %s above them"
                   % (" ".join(w.text for w in first[:6]), " nor ".join(missing)))


def check_hashes(reader, name, pages, _):
    for page in pages:
        for line in page.lines:
            cells = [w for w in line if "###" in w.text]
            if cells:
                yield (page, "%d cell(s) shown as ### on the line of \"%s\""
                       % (len(cells), " ".join(w.text for w in line[:4])))


def check_blank_pages(reader, name, pages, _):
    for page in pages:
        if not page.body:
            yield (page, "blank page (nothing but its header and footer)")


def check_page_counts(reader, name, pages, printed):
    if reader == "Gnumeric":
        theirs = len(printed[("LibreOffice", name)].pages)
        if abs(len(pages) - theirs) > MAX_PAGE_DIFFERENCE:
            yield (None, "%d pages, LibreOffice %d (more than %d apart)"
                   % (len(pages), theirs, MAX_PAGE_DIFFERENCE))


def check_gnumeric_log(reader, name, pages, printed):
    # A clean run of ssconvert prints nothing at all (no progress lines
    # either): every line but blank ones is an error or a warning. A line
    # said again (the same assertion failed on many cells) counts once.
    lines = collections.Counter(re.sub(r"^\*\* \(ssconvert:\d+\): (\w+) \*\*: [\d:.]+: ",
                                       r"\1: ", line.strip())
                                for line in printed[(reader, name)].log.splitlines()
                                if line.strip())
    for line, times in lines.items():
        yield (None, "stderr%s: %s" % (" (%d times)" % times if times > 1 else "", line[:200]))


CHECKS = [
    ("1 text size", check_text_size),
    ("2 headers", check_headers),
    ("3 ###", check_hashes),
    ("4 blank pages", check_blank_pages),
    ("5 page counts", check_page_counts),
    ("6 Gnumeric's log", check_gnumeric_log),
]


def missing_tools():
    missing = [tool for tool in ("soffice", "ssconvert", "pdftotext") if not shutil.which(tool)]
    try:
        locale.setlocale(locale.LC_ALL, FRENCH)
        locale.setlocale(locale.LC_ALL, "C")
    except locale.Error:
        missing.append("the %s locale" % FRENCH)
    return missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--year-program", required=True)
    parser.add_argument("--make-export", required=True)
    parser.add_argument("--emulator", default="")
    args = parser.parse_args()
    # The programs run in the workbooks' folders.
    for option in ("program", "year_program", "make_export"):
        setattr(args, option, os.path.abspath(getattr(args, option)))
    missing = missing_tools()
    if missing:
        print("check_printed.py: skipped, missing: %s (bash scripts/deps.sh picture)"
              % ", ".join(missing))
        sys.exit(SKIPPED)
    start = time.monotonic()
    scratch = tempfile.mkdtemp(prefix="resume-mois-printed-")
    try:
        paths = make_workbooks(args, scratch)
        books = {name: Book(path) for name, path in paths.items()}
        printed = {}
        for (reader, name), (pdf, log) in print_all(paths, scratch).items():
            pages = read_pdf(pdf, WORKBOOKS[name].title)
            attribute_sheets(pages, books[name])
            printed[(reader, name)] = Print(pages, log)
    finally:
        shutil.rmtree(scratch)

    failures = []
    for name in paths:
        for reader in READERS:
            pages = printed[(reader, name)].pages
            print("%s, %s: %d pages: %s" % (reader, name, len(pages), sheet_spans(pages)))
            for check, function in CHECKS:
                for page, message in function(reader, name, pages, printed):
                    failures.append(Failure(check, reader, name, page and page.number,
                                            page and page.sheet, message))
    report(failures, list(paths))
    print("check_printed.py: %d failures, %.0f s" % (len(failures), time.monotonic() - start))
    sys.exit(1 if failures else 0)


def sheet_spans(pages):
    """"Jours 1, Graphiques 2-6, ...": the pages of each sheet."""
    spans = []
    for page in pages:
        if spans and spans[-1][0] == page.sheet:
            spans[-1][2] = page.number
        else:
            spans.append([page.sheet, page.number, page.number])
    return ", ".join("%s %d" % (s, a) if a == b else "%s %d-%d" % (s, a, b)
                     for s, a, b in spans)


def report(failures, names):
    for f in failures:
        where = "page %d (%s)" % (f.page, f.sheet) if f.page else "whole print"
        print("FAIL [%s] %s, %s, %s: %s" % (f.check, f.reader, f.workbook, where, f.message))
    print("\nFailures by check, reader and workbook (%s):" % ", ".join(names))
    for check, _ in CHECKS:
        counts = ["%s %s" % (reader, "/".join(
            str(sum(1 for f in failures if (f.check, f.reader, f.workbook) == (check, reader, n)))
            for n in names)) for reader in READERS]
        print("  %-18s %s" % (check, "   ".join(counts)))


if __name__ == "__main__":
    main()
