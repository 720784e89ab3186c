#include "report/workbook.hpp"

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "fields/calendar.hpp"
#include "fields/workbook_text.hpp"
#include "platform/files.hpp"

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
      : workbook_(workbook), table_(table) {}

  // The first failure of the library, or LXW_NO_ERROR.
  lxw_error Write() {
    sheet_ = workbook_add_worksheet(workbook_, std::string(DaySheetName).c_str());
    charts_ = workbook_add_worksheet(workbook_, std::string(ChartSheetName).c_str());
    // In constant-memory mode a sheet creates its part file at once.
    if (sheet_ == nullptr || charts_ == nullptr) {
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
    // Printed, the two charts of a row stand on one page instead of being cut
    // at its edge.
    worksheet_set_landscape(charts_);
    worksheet_fit_to_pages(charts_, 1, 0);
    WriteCharts();
    return error_;
  }

 private:
  void Check(lxw_error error) {
    if (error_ == LXW_NO_ERROR) error_ = error;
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
  }

  lxw_format* NumberFormat(const TColumn& column) const {
    return column.Form == TForm::Whole ? whole_ : oneDecimal_;
  }

  // Writes a text of the export or of the report, made valid first.
  void WriteText(lxw_row_t row, lxw_col_t column, std::string_view bytes, lxw_format* format) {
    const std::string text = WorkbookText(bytes);
    Widen(column, CharacterCount(text));
    Check(worksheet_write_string(sheet_, row, column, text.c_str(), format));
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

  void WriteDays() {
    const std::size_t columnCount = table_.Columns().size();
    figures_.assign(columnCount, {});
    for (std::size_t day = 0; day < table_.DayCount(); ++day) {
      const lxw_row_t row = FirstDayRow + static_cast<lxw_row_t>(day);
      const std::optional<TDate> date = table_.Date(day);
      // Spreadsheet dates begin with 1900.
      if (date && date->Year >= 1900) {
        lxw_datetime cell = {date->Year, date->Month, date->Day, 0, 0, 0.0};
        Widen(0, 10);
        Check(worksheet_write_datetime(sheet_, row, 0, &cell, date_));
      } else {
        WriteText(row, 0, table_.DateText(day), text_);
      }
      for (std::size_t k = 0; k < columnCount; ++k) WriteDayCell(row, k, table_.Cell(day, k));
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

  lxw_row_t LastDayRow() const {
    return FirstDayRow + static_cast<lxw_row_t>(table_.DayCount()) - 1;
  }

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

  // One chart per sensor and quantity, two per row of the chart sheet.
  void WriteCharts() {
    const lxw_row_t lastDay = LastDayRow();
    const std::string sheetName(DaySheetName);
    const std::span<const TTableColumn> columns = table_.Columns();
    std::size_t chartCount = 0;
    std::vector<bool> drawn(columns.size(), false);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const TSheetUse& use = columns[k].Column->Sheet;
      if (drawn[k] || use.Style == TChartStyle::None) continue;
      lxw_chart* chart = workbook_add_chart(
          workbook_, use.Style == TChartStyle::Line ? LXW_CHART_LINE : LXW_CHART_COLUMN);
      if (chart == nullptr) return Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
      std::size_t seriesCount = 0;
      for (std::size_t other = k; other < columns.size(); ++other) {
        const TSheetUse& otherUse = columns[other].Column->Sheet;
        if (columns[other].Sensor != columns[k].Sensor || otherUse.Chart != use.Chart) continue;
        drawn[other] = true;
        const lxw_col_t column = SheetColumn(other);
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        if (series == nullptr) return Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
        chart_series_set_categories(series, sheetName.c_str(), FirstDayRow, 0, lastDay, 0);
        chart_series_set_values(series, sheetName.c_str(), FirstDayRow, column, lastDay, column);
        chart_series_set_name_range(series, sheetName.c_str(), StatisticLabelRow, column);
        ++seriesCount;
      }
      const TTableSensor& sensor = table_.Sensors()[columns[k].Sensor];
      const std::string title = WorkbookText(sensor.Entry.Title) + " - " + std::string(use.Chart);
      chart_title_set_name(chart, title.c_str());
      chart_axis_set_name(chart->y_axis, std::string(use.Axis).c_str());
      chart_axis_set_name(chart->x_axis, "Jour");
      // The day of the month: the dates' own format is too wide for 31 labels.
      chart_axis_set_num_format(chart->x_axis, "dd");
      chart_axis_set_interval_unit(chart->x_axis, 2);
      if (use.Style == TChartStyle::Column) {
        // A spreadsheet that writes every label under columns (LibreOffice
        // does) would run 31 of them together: upright, they fit.
        lxw_chart_font upright{};
        upright.rotation = -90;
        chart_axis_set_num_font(chart->x_axis, &upright);
      }
      chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_GAP);
      if (seriesCount == 1) chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
      const auto chartRow = static_cast<lxw_row_t>(chartCount / 2 * 16);
      const auto chartColumn = static_cast<lxw_col_t>(chartCount % 2 * 9);
      Check(worksheet_insert_chart(charts_, chartRow, chartColumn, chart));
      ++chartCount;
    }
  }

  lxw_workbook* workbook_;
  const MonthTable& table_;
  lxw_worksheet* sheet_ = nullptr;
  lxw_worksheet* charts_ = nullptr;
  lxw_format* label_ = nullptr;
  lxw_format* title_ = nullptr;
  lxw_format* text_ = nullptr;
  lxw_format* date_ = nullptr;
  lxw_format* time_ = nullptr;
  lxw_format* oneDecimal_ = nullptr;
  lxw_format* whole_ = nullptr;
  std::vector<std::size_t> widths_;
  std::vector<TColumnFigures> figures_;
  lxw_error error_ = LXW_NO_ERROR;
};

[[noreturn]] void FailWorkbook(const std::string& message, const std::string& name) {
  throw RunError(InOutErrorKind, message + ": " + name);
}

[[noreturn]] void OutOfMemory() {
  throw RunError(OutOfMemoryKind, std::string(OutOfMemoryMessage));
}

// While it lives, the library names its temporary part files after the
// workbook (the prefix `<workbook>.part.`), and an allocation of the library
// that fails throws the error of memory that runs out, through the library
// (built to let it pass), from wherever it happens: most of the library's
// callers would go on with the null pointer. The workbook is then left as
// it was, unclosed.
class TLibrarySettings {
 public:
  explicit TLibrarySettings(const std::string& name) {
    lxw_set_alloc_failure_handler(&OutOfMemory);
    if (lxw_set_tmpfile_prefix((name + std::string(PartFileInfix)).c_str()) != LXW_NO_ERROR) {
      OutOfMemory();
    }
  }
  ~TLibrarySettings() {
    lxw_set_alloc_failure_handler(nullptr);
    lxw_set_tmpfile_prefix(nullptr);
  }
  TLibrarySettings(const TLibrarySettings&) = delete;
  TLibrarySettings& operator=(const TLibrarySettings&) = delete;
};

bool IsOutOfMemory(lxw_error error) {
  return error == LXW_ERROR_MEMORY_MALLOC_FAILED;
}

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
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

  const TLibrarySettings librarySettings(name);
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
  if (!writeMessage.empty()) FailWorkbook(writeMessage, name);
  if (closeError != LXW_NO_ERROR && !systemMessage.empty()) FailWorkbook(systemMessage, name);
  if (writeError != LXW_NO_ERROR || closeError != LXW_NO_ERROR) {
    FailWorkbook(lxw_strerror(writeError != LXW_NO_ERROR ? writeError : closeError), name);
  }
}

}  // namespace resumemois
