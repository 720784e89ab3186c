#include "report/workbook.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "fields/calendar.hpp"
#include "fields/workbook_text.hpp"
#include "platform/files.hpp"
#include "platform/runtime_files.hpp"
#include "report/bilan.hpp"
#include "report/month_of_days.hpp"
#include "report/workbook_layout.hpp"

namespace resumemois {

namespace {

// Rows of the day sheet, counted from 0: four header rows, then the days.
constexpr lxw_row_t TitleRow = 0;
constexpr lxw_row_t QuantityLabelRow = 1;
constexpr lxw_row_t StatisticLabelRow = 2;
constexpr lxw_row_t FirstDayRow = 4;
constexpr std::size_t HeaderRowCount = 4;
constexpr std::size_t MonthRowCount = 2;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The numbers of one column over the days, for the stored month values.
struct TColumnFigures {
  std::size_t Count = 0;
  double Min = 0;
  double Max = 0;
  double Sum = 0;

  void Add(double value) {
    Min = Count == 0 || value < Min ? value : Min;
    Max = Count == 0 || value > Max ? value : Max;
    Sum += value;
    ++Count;
  }
};

std::string RangeText(lxw_row_t firstRow, lxw_col_t column, lxw_row_t lastRow) {
  char range[64];
  lxw_rowcol_to_range(range, firstRow, column, lastRow, column);
  return range;
}

// Renders the month table. Every row of the day sheet is written whole and in
// order, the title row first, as the library's constant-memory mode needs.
class WorkbookWriter {
 public:
  WorkbookWriter(lxw_workbook* workbook, const MonthTable& table)
      : workbook_(workbook), table_(table), calendar_(CalendarOfDays(table)) {}

  // The first failure of the library, or LXW_NO_ERROR.
  lxw_error Write() {
    sheet_ = workbook_add_worksheet(workbook_, std::string(DaySheetName).c_str());
    charts_ = workbook_add_worksheet(workbook_, std::string(ChartSheetName).c_str());
    bilan_ = workbook_add_worksheet(workbook_, std::string(BilanSheetName).c_str());
    // In constant-memory mode a sheet creates its part file at once.
    if (sheet_ == nullptr || charts_ == nullptr || bilan_ == nullptr) {
      return errno == ENOMEM ? LXW_ERROR_MEMORY_MALLOC_FAILED : LXW_ERROR_CREATING_TMPFILE;
    }
    MakeFormats();
    widths_.assign(table_.Columns().size() + 1, 0);
    WriteTitles();
    WriteLabels();
    WriteDays();
    WriteMonthRows();
    for (std::size_t c = 0; c < widths_.size(); ++c) {
      Check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 static_cast<double>(widths_[c]) + 2, nullptr));
    }
    worksheet_freeze_panes(sheet_, FirstDayRow, 1);
    SetUpPages();
    WriteCharts();
    WriteBilan();
    return error_;
  }

 private:
  void Check(lxw_error error) {
    if (error_ == LXW_NO_ERROR) error_ = error;
  }

  // Every page on A4, under the days' title and over its number; the day and
  // chart sheets in landscape, the day sheet's pages each repeating the
  // header rows and the dates; the bilan upright, one page wide.
  void SetUpPages() {
    const std::string header = PageHeader(DaysTitle("Relevés", table_));
    for (lxw_worksheet* sheet : {sheet_, charts_, bilan_}) {
      worksheet_set_paper(sheet, A4Paper);
      if (sheet != bilan_) worksheet_set_landscape(sheet);
      Check(worksheet_set_header(sheet, header.c_str()));
      lxw_header_footer_options footer{};
      footer.margin = FooterMargin;
      Check(worksheet_set_footer_opt(sheet, std::string(PageFooter).c_str(), &footer));
    }
    Check(worksheet_repeat_rows(sheet_, TitleRow, FirstDayRow - 1));
    Check(worksheet_repeat_columns(sheet_, 0, 0));
    worksheet_set_print_scale(sheet_, DayPrintScale);
    worksheet_set_print_scale(charts_, ChartPrintScale);
    worksheet_set_default_row(charts_, ChartRowHeight, LXW_FALSE);
    Check(worksheet_set_column(charts_, 0, ChartSheetColumns - 1, ChartColumnWidth, nullptr));
    worksheet_set_portrait(bilan_);
    worksheet_set_print_scale(bilan_, BilanPrintScale);
    worksheet_set_margins(bilan_, BilanSideMargin, BilanSideMargin, -1, -1);
  }

  lxw_format* Format(const char* numberFormat, bool bold) {
    lxw_format* format = workbook_add_format(workbook_);
    if (numberFormat != nullptr) format_set_num_format(format, numberFormat);
    if (bold) format_set_bold(format);
    format_set_align(format, LXW_ALIGN_CENTER);
    return format;
  }

  void MakeFormats() {
    label_ = Format(nullptr, true);
    title_ = Format(nullptr, true);
    text_ = Format(nullptr, false);
    date_ = Format("yyyy-mm-dd", false);
    time_ = Format("hh:mm", false);
    oneDecimal_ = Format("0.0", false);
    whole_ = Format("0", false);
    bilanBold_ = workbook_add_format(workbook_);
    format_set_bold(bilanBold_);
  }

  lxw_format* NumberFormat(const TColumn& column) const {
    return column.Form == TForm::Whole ? whole_ : oneDecimal_;
  }

  // Writes a text of the export or of the report on the day sheet, made
  // valid first.
  void WriteText(lxw_row_t row, lxw_col_t column, std::string_view bytes, lxw_format* format) {
    const std::string text = WorkbookText(bytes);
    Widen(column, CharacterCount(text));
    Check(worksheet_write_string(sheet_, row, column, text.c_str(), format));
  }

  // The same on another sheet, which keeps its own widths.
  void WriteText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, std::string_view bytes,
                 lxw_format* format) {
    const std::string text = WorkbookText(bytes);
    Check(worksheet_write_string(sheet, row, column, text.c_str(), format));
  }

  void Widen(lxw_col_t column, std::size_t characters) {
    // A long text may overflow its neighbours rather than make a wide column.
    constexpr std::size_t WidestColumn = 40;
    if (characters > WidestColumn) characters = WidestColumn;
    if (characters > widths_[column]) widths_[column] = characters;
  }

  static lxw_col_t SheetColumn(std::size_t kept) { return static_cast<lxw_col_t>(kept + 1); }

  // Each sensor's title over its kept columns, merged when there are several.
  void WriteTitles() {
    for (const TTableSensor& sensor : table_.Sensors()) {
      const std::string title = WorkbookText(sensor.Entry.Title);
      const lxw_col_t first = SheetColumn(sensor.FirstColumn);
      if (sensor.ColumnCount == 1) {
        Check(worksheet_write_string(sheet_, TitleRow, first, title.c_str(), title_));
      } else {
        const lxw_col_t last = SheetColumn(sensor.FirstColumn + sensor.ColumnCount - 1);
        Check(
            worksheet_merge_range(sheet_, TitleRow, first, TitleRow, last, title.c_str(), title_));
      }
    }
  }

  // The quantity, statistic and unit rows, blanks trimmed; no dash rows.
  void WriteLabels() {
    constexpr std::string_view DateLabels[3] = {"Date", "", ""};
    for (lxw_row_t r = 0; r < 3; ++r) {
      const lxw_row_t row = QuantityLabelRow + r;
      WriteText(row, 0, DateLabels[r], label_);
      const std::span<const TTableColumn> columns = table_.Columns();
      for (std::size_t k = 0; k < columns.size(); ++k) {
        const TColumn& column = *columns[k].Column;
        const std::string_view label = TrimBlanks(r == 0   ? column.Quantity
                                                  : r == 1 ? column.Statistic
                                                           : column.Unit);
        if (!label.empty()) WriteText(row, SheetColumn(k), label, label_);
      }
    }
  }

  // The days' rows: when the days stand in a calendar month, a row for each
  // day of it, a day without readings showing its date alone, so that the
  // charts show the gap in its place; otherwise the table's days.
  void WriteDays() {
    figures_.assign(table_.Columns().size(), {});
    if (!calendar_) {
      for (std::size_t day = 0; day < table_.DayCount(); ++day) {
        const lxw_row_t row = FirstDayRow + static_cast<lxw_row_t>(day);
        if (const std::optional<TDate> date = SheetDate(table_, day)) {
          WriteDate(row, *date);
        } else {
          WriteText(row, 0, table_.DateText(day), text_);
        }
        WriteDayCells(row, day);
      }
      return;
    }
    std::size_t day = 0;  // the next day of the table: its dates ascend
    const int length = DaysInMonth(calendar_->Year, calendar_->Month);
    for (int dayOfMonth = 1; dayOfMonth <= length; ++dayOfMonth) {
      const lxw_row_t row = FirstDayRow + static_cast<lxw_row_t>(dayOfMonth - 1);
      WriteDate(row, {calendar_->Year, calendar_->Month, dayOfMonth});
      if (day < table_.DayCount() && table_.Date(day)->Day == dayOfMonth) WriteDayCells(row, day++);
    }
  }

  void WriteDate(lxw_row_t row, const TDate& date) {
    lxw_datetime cell = {date.Year, date.Month, date.Day, 0, 0, 0.0};
    Widen(0, 10);
    Check(worksheet_write_datetime(sheet_, row, 0, &cell, date_));
  }

  void WriteDayCells(lxw_row_t row, std::size_t day) {
    for (std::size_t k = 0; k < table_.Columns().size(); ++k) {
      WriteDayCell(row, k, table_.Cell(day, k));
    }
  }

  void WriteDayCell(lxw_row_t row, std::size_t k, const TCell& cell) {
    const lxw_col_t sheetColumn = SheetColumn(k);
    switch (cell.Kind) {
      case TCellKind::Missing:
        return;  // a gap in the charts, skipped by the formulas
      case TCellKind::Text:
        WriteText(row, sheetColumn, TrimBlanks(cell.Text), text_);
        return;
      case TCellKind::Time:
        Widen(sheetColumn, cell.Text.size());
        Check(worksheet_write_number(sheet_, row, sheetColumn, cell.Value, time_));
        return;
      case TCellKind::Number:
        figures_[k].Add(cell.Value);
        Widen(sheetColumn, cell.Text.size());
        Check(worksheet_write_number(sheet_, row, sheetColumn, cell.Value,
                                     NumberFormat(*table_.Columns()[k].Column)));
        return;
    }
  }

  std::size_t DayRowCount() const {
    if (calendar_) return static_cast<std::size_t>(DaysInMonth(calendar_->Year, calendar_->Month));
    return table_.DayCount();
  }

  lxw_row_t LastDayRow() const { return FirstDayRow + static_cast<lxw_row_t>(DayRowCount()) - 1; }

  void WriteMonthRows() {
    const lxw_row_t lastDay = LastDayRow();
    const lxw_row_t monthRow = lastDay + 1;
    const lxw_row_t meanRow = lastDay + 2;
    const std::span<const TTableColumn> columns = table_.Columns();
    WriteText(monthRow, 0, "Mois", label_);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const TColumn& column = *columns[k].Column;
      const TColumnFigures& figures = figures_[k];
      if (column.Sheet.Month == TMonthFigure::None || figures.Count == 0) continue;
      const char* function = "SUM";
      double value = figures.Sum;
      if (column.Sheet.Month == TMonthFigure::Min) {
        function = "MIN";
        value = figures.Min;
      } else if (column.Sheet.Month == TMonthFigure::Max) {
        function = "MAX";
        value = figures.Max;
      }
      WriteFormula(monthRow, SheetColumn(k), std::string("=") + function + "(" + DayRange(k) + ")",
                   value, NumberFormat(column));
    }
    WriteText(meanRow, 0, "Moyenne", label_);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const TColumnFigures& figures = figures_[k];
      if (columns[k].Column->Sheet.Month == TMonthFigure::None || figures.Count == 0) continue;
      WriteFormula(meanRow, SheetColumn(k), "=AVERAGE(" + DayRange(k) + ")",
                   figures.Sum / static_cast<double>(figures.Count), oneDecimal_);
    }
  }

  std::string DayRange(std::size_t k) const {
    return RangeText(FirstDayRow, SheetColumn(k), LastDayRow());
  }

  // A formula with its value stored, for viewers that do not recompute; a
  // value beyond the doubles (a sum of huge days) has no number to store.
  void WriteFormula(lxw_row_t row, lxw_col_t column, const std::string& formula, double value,
                    lxw_format* format) {
    if (!std::isfinite(value)) return;
    Check(worksheet_write_formula_num(sheet_, row, column, formula.c_str(), format, value));
  }

  // One chart per sensor and quantity, ChartsPerRow per row of the chart sheet.
  void WriteCharts() {
    const lxw_row_t lastDay = LastDayRow();
    const std::string sheetName(DaySheetName);
    const std::span<const TTableColumn> columns = table_.Columns();
    std::size_t chartCount = 0;
    std::vector<bool> drawn(columns.size(), false);
    std::vector<std::size_t> members;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const TSheetUse& use = columns[k].Column->Sheet;
      if (drawn[k] || use.Style == TChartStyle::None) continue;
      lxw_chart* chart = workbook_add_chart(
          workbook_, use.Style == TChartStyle::Line ? LXW_CHART_LINE : LXW_CHART_COLUMN);
      if (chart == nullptr) return Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
      members.clear();
      for (std::size_t other = k; other < columns.size(); ++other) {
        const TSheetUse& otherUse = columns[other].Column->Sheet;
        if (columns[other].Sensor != columns[k].Sensor || otherUse.Chart != use.Chart) continue;
        drawn[other] = true;
        members.push_back(other);
      }
      for (std::size_t other : members) {
        const lxw_col_t column = SheetColumn(other);
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        if (series == nullptr) return Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
        chart_series_set_categories(series, sheetName.c_str(), FirstDayRow, 0, lastDay, 0);
        chart_series_set_values(series, sheetName.c_str(), FirstDayRow, column, lastDay, column);
        chart_series_set_name_range(series, sheetName.c_str(), StatisticLabelRow, column);
        Colour(series, use.Style, SeriesColour(columns[other].Column->Sheet.Month, members.size()));
      }
      const TTableSensor& sensor = table_.Sensors()[columns[k].Sensor];
      const std::string title = WorkbookText(sensor.Entry.Title) + " - " + std::string(use.Chart);
      chart_title_set_name(chart, title.c_str());
      chart_axis_set_name(chart->y_axis, std::string(use.Axis).c_str());
      SetDayAxis(chart->x_axis);
      chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_GAP);
      if (members.size() == 1) chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
      const auto chartRow = static_cast<lxw_row_t>(chartCount / ChartsPerRow);
      const auto chartColumn = static_cast<lxw_col_t>(chartCount % ChartsPerRow * ChartColumnStep);
      lxw_chart_options place{};
      place.x_offset = ChartOffset;
      place.y_offset = ChartOffset;
      Check(worksheet_insert_chart_opt(charts_, chartRow, chartColumn, chart, &place));
      ++chartCount;
    }
  }

  static void Colour(lxw_chart_series* series, TChartStyle style, std::uint32_t colour) {
    lxw_chart_line line{};
    line.color = colour;
    // The width spreadsheets give a line of their own; Gnumeric's is thinner.
    if (style == TChartStyle::Line) line.width = 2.25f;
    chart_series_set_line(series, &line);
    if (style == TChartStyle::Column) {
      // A pattern of one colour, not a solid fill: Gnumeric draws a solid
      // fill in a colour of its own.
      lxw_chart_pattern pattern{};
      pattern.fg_color = colour;
      pattern.bg_color = colour;
      pattern.type = LXW_CHART_PATTERN_PERCENT_50;
      chart_series_set_pattern(series, &pattern);
    }
  }

  // The day axis: the day of the month, upright, under every second day.
  // LibreOffice takes dates for a date axis, ignores the interval and writes
  // every label it has room for: lying, 28 to 30 of them run together
  // ("0102030405"); upright, 31 stand apart. Gnumeric keeps the interval.
  static void SetDayAxis(lxw_chart_axis* axis) {
    chart_axis_set_name(axis, "Jour");
    // The dates' own format is too wide for 31 labels.
    chart_axis_set_num_format(axis, "dd");
    chart_axis_set_interval_unit(axis, 2);
    lxw_chart_font upright{};
    upright.rotation = -90;
    chart_axis_set_num_font(axis, &upright);
    // Below the plot, not where the axis crosses zero: a month of frost
    // would write them over its lines.
    chart_axis_set_label_position(axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
  }

  // The bilan sheet: its title, then a block per sensor (its title, the
  // column heads, a row per figure, an empty row), then the readings' block.
  // Rows go down the sheet one after the other, each written whole.
  void WriteBilan() {
    const std::vector<TBilanBlock> blocks = MonthBilan(table_);
    std::size_t labelWidth = CharacterCount(BilanHeads[0]);
    std::vector<lxw_row_t> breaks;
    lxw_row_t row = 0;
    WriteText(bilan_, row, 0, DaysTitle("Bilan", table_), bilanBold_);
    row += 2;
    std::size_t onPage = row;  // the rows on the page so far
    for (const TBilanBlock& block : blocks) {
      const std::size_t blockRows = 2 + block.Rows.size();
      if (onPage + blockRows > BilanRowsPerPage) {
        breaks.push_back(row);
        onPage = 0;
      }
      onPage += blockRows + 1;
      WriteText(bilan_, row++, 0, block.Title, bilanBold_);
      for (lxw_col_t c = 0; c < std::size(BilanHeads); ++c) {
        WriteText(bilan_, row, c, BilanHeads[c], c == 0 ? bilanBold_ : label_);
      }
      ++row;
      for (const TBilanRow& figure : block.Rows) {
        labelWidth = std::max(labelWidth, CharacterCount(figure.Label));
        WriteBilanRow(row++, figure);
      }
      ++row;
    }
    // The figures' labels in full; the titles may run over the empty cells
    // beside them.
    Check(worksheet_set_column(bilan_, 0, 0, static_cast<double>(labelWidth) + 1, nullptr));
    for (lxw_col_t c = 1; c <= std::size(BilanColumnWidths); ++c) {
      Check(worksheet_set_column(bilan_, c, c, BilanColumnWidths[c - 1], nullptr));
    }
    if (!breaks.empty()) {
      // A sheet holds LXW_BREAKS_MAX page breaks; a bilan that long (over a
      // thousand sensors) is left to break where the spreadsheet wants.
      if (breaks.size() > LXW_BREAKS_MAX) breaks.resize(LXW_BREAKS_MAX);
      breaks.push_back(0);  // the end of the list
      Check(worksheet_set_h_pagebreaks(bilan_, breaks.data()));
    }
  }

  void WriteBilanRow(lxw_row_t row, const TBilanRow& figure) {
    WriteText(bilan_, row, 0, figure.Label, nullptr);
    if (figure.Value) {
      Check(worksheet_write_number(bilan_, row, 1, *figure.Value,
                                   figure.Form == TForm::Whole ? whole_ : oneDecimal_));
    }
    WriteText(bilan_, row, 2, figure.Unit, text_);
    if (figure.Day == NoDay) return;
    if (const std::optional<TDate> date = SheetDate(table_, figure.Day)) {
      lxw_datetime cell = {date->Year, date->Month, date->Day, 0, 0, 0.0};
      Check(worksheet_write_datetime(bilan_, row, 3, &cell, date_));
    } else if (const std::string_view text = table_.DateText(figure.Day); !text.empty()) {
      WriteText(bilan_, row, 3, text, text_);
    }
    if (figure.TimeColumn == NoColumn) return;
    const TCell time = table_.Cell(figure.Day, figure.TimeColumn);
    if (time.Kind == TCellKind::Time) {
      Check(worksheet_write_number(bilan_, row, 4, time.Value, time_));
    } else if (const std::string_view text = TrimBlanks(time.Text); !text.empty()) {
      WriteText(bilan_, row, 4, text, text_);
    }
  }

  static constexpr std::string_view BilanHeads[] = {"Indicateur", "Valeur", "Unité", "Date",
                                                    "Heure"};

  lxw_workbook* workbook_;
  const MonthTable& table_;
  const std::optional<TCalendarMonth> calendar_;  // the month the day sheet shows in full
  lxw_worksheet* sheet_ = nullptr;
  lxw_worksheet* charts_ = nullptr;
  lxw_worksheet* bilan_ = nullptr;
  lxw_format* label_ = nullptr;
  lxw_format* title_ = nullptr;
  lxw_format* text_ = nullptr;
  lxw_format* date_ = nullptr;
  lxw_format* time_ = nullptr;
  lxw_format* oneDecimal_ = nullptr;
  lxw_format* whole_ = nullptr;
  lxw_format* bilanBold_ = nullptr;
  std::vector<std::size_t> widths_;
  std::vector<TColumnFigures> figures_;
  lxw_error error_ = LXW_NO_ERROR;
};

[[noreturn]] void OutOfMemory() {
  throw RunError(OutOfMemoryKind, std::string(OutOfMemoryMessage));
}

// While it lives, the library names its temporary part files after the
// workbook (the prefix `<workbook>.part.`), and an allocation of the library
// that fails throws the error of memory that runs out, through the library
// (built to let it pass), from wherever it happens: most of the library's
// callers would go on with the null pointer. The workbook is then left as
// it was, unclosed.
class LibrarySettings {
 public:
  explicit LibrarySettings(const std::string& name) {
    lxw_set_alloc_failure_handler(&OutOfMemory);
    if (lxw_set_tmpfile_prefix((name + std::string(PartFileInfix)).c_str()) != LXW_NO_ERROR) {
      OutOfMemory();
    }
  }
  ~LibrarySettings() {
    lxw_set_alloc_failure_handler(nullptr);
    lxw_set_tmpfile_prefix(nullptr);
  }
  LibrarySettings(const LibrarySettings&) = delete;
  LibrarySettings& operator=(const LibrarySettings&) = delete;
};

bool IsOutOfMemory(lxw_error error) {
  return error == LXW_ERROR_MEMORY_MALLOC_FAILED;
}

}  // namespace

std::string WorkbookName(std::string_view reportName) {
  std::string name(reportName);
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".csv") == 0)
    name.resize(name.size() - 4);
  return name + ".xlsx";
}

bool FitsInSheet(const MonthTable& table) {
  if (HeaderRowCount + table.DayCount() + MonthRowCount > SheetMaxRows) return false;
  if (1 + table.Columns().size() > SheetMaxColumns) return false;
  // A text is never longer in characters than in bytes; only a title can be long.
  for (const TTableSensor& sensor : table.Sensors()) {
    const std::string& title = sensor.Entry.Title;
    if (title.size() > SheetMaxText && CharacterCount(WorkbookText(title)) > SheetMaxText) {
      return false;
    }
  }
  return true;
}

bool IsWorkbookPartFile(std::string_view fileName, std::string_view name) {
  const std::string prefix = std::string(name) + std::string(PartFileInfix);
  if (fileName.size() != prefix.size() + PartFileRandomLength) return false;
  if (fileName.substr(0, prefix.size()) != prefix) return false;
  for (const char c : fileName.substr(prefix.size())) {
    const bool letterOrDigit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

IoError RemoveWorkbookPartFiles(const std::string& folder, const std::string& name,
                                std::string& failedName) {
  std::vector<std::string> names;
  // A folder that cannot be listed, or not to its end, gives the names it gave.
  (void)FileNamesIn(folder.empty() ? std::string(".") : folder, names);
  IoError first;
  for (const std::string& fileName : names) {
    if (!IsWorkbookPartFile(fileName, name)) continue;
    // A link goes, not what it points to.
    if (const IoError removed = RemoveFile(PathIn(folder, fileName)); removed && !first) {
      first = removed;
      failedName = fileName;
    }
  }
  return first;
}

void SaveWorkbook(const std::string& path, const std::string& partsFolder, const std::string& name,
                  const MonthTable& table) {
  // The library's own temporary files go beside the report: a bare
  // tmpfile() fails on Windows for users who are not administrators.
  std::string temporaryFolder = partsFolder.empty() ? std::string(".") : partsFolder;
  lxw_workbook_options options{};
  options.tmpdir = temporaryFolder.data();
  // Each row goes to a part file once it is complete, instead of every cell
  // being kept in memory until the end: the workbook's memory does not grow
  // with the days. Strings are then stored in their cells, and charts carry
  // no copy of their values (spreadsheets read them from the sheet).
  options.constant_memory = LXW_TRUE;

  const LibrarySettings librarySettings(name);
  lxw_error writeError = LXW_NO_ERROR;
  lxw_error closeError = LXW_NO_ERROR;
  std::string writeMessage;
  bool systemOutOfMemory = false;
  std::string systemMessage;
  {
    // The library prints its own lines about the failures that the run
    // reports itself.
    const SilencedStandardError quiet;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    if (workbook == nullptr) OutOfMemory();
    ClearRuntimeFileError();
    writeError = WorkbookWriter(workbook, table).Write();
    if (writeError == LXW_ERROR_CREATING_TMPFILE) writeMessage = RuntimeFileErrorMessage();
    ClearRuntimeFileError();
    closeError = workbook_close(workbook);
    // Memory can also run out in the C runtime or zlib under the library.
    systemOutOfMemory = errno == ENOMEM;
    systemMessage = RuntimeFileErrorMessage();
  }
  if (IsOutOfMemory(writeError) || IsOutOfMemory(closeError) ||
      (closeError != LXW_NO_ERROR && systemOutOfMemory)) {
    OutOfMemory();
  }
  if (!writeMessage.empty()) ThrowFileError(writeMessage, name);
  if (closeError != LXW_NO_ERROR && !systemMessage.empty()) ThrowFileError(systemMessage, name);
  if (writeError != LXW_NO_ERROR || closeError != LXW_NO_ERROR) {
    ThrowFileError(lxw_strerror(writeError != LXW_NO_ERROR ? writeError : closeError), name);
  }
}

}  // namespace resumemois
