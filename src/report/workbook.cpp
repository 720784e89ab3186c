#include "report/workbook.hpp"

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "errors/run_error.hpp"
#include "fields/fields.hpp"
#include "platform/files.hpp"
#include "report/month_of_days.hpp"
#include "report/workbook_layout.hpp"

namespace resumemois {

namespace {

// Rows of the day sheet, counted from 0: four header rows, then the days.
constexpr lxw_row_t TitleRow = 0;
constexpr lxw_row_t QuantityRow = 1;
constexpr lxw_row_t StatisticRow = 2;
constexpr lxw_row_t FirstDayRow = 4;
constexpr std::size_t HeaderRowCount = 4;
constexpr std::size_t MonthRowCount = 2;

constexpr char32_t ReplacementCharacter = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; 0 where the code page has no character.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the valid UTF-8 sequence at the start of `bytes` (overlong
// forms, surrogates and values past U+10FFFF are not valid), or 0.
std::size_t Utf8SequenceLength(std::string_view bytes, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  return length;
}

bool IsControl(char32_t c) {
  return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Two decimal digits at `text[at]`, or -1.
int TwoDigits(std::string_view text, std::size_t at) {
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

bool ParseDate(std::string_view text, lxw_datetime& date) {
  const std::optional<TCalendarDate> day = CalendarDate(text);
  if (!day) return false;
  date = {day->Year, day->Month, day->Day, 0, 0, 0.0};
  return true;
}

// A time of day "HH:MM" as a fraction of a day.
bool ParseTime(std::string_view text, double& fraction) {
  if (text.size() != 5 || text[2] != ':') return false;
  const int hour = TwoDigits(text, 0);
  const int minute = TwoDigits(text, 3);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
  fraction = (hour * 60 + minute) / 1440.0;
  return true;
}

bool ParseNumber(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && std::isfinite(value);
}

// A kept column of the pruned table: where its cells stand in the complete
// rows, and what it shows.
struct TKeptColumn {
  std::size_t Cell;  // index in a complete row
  std::size_t Sensor;
  const TColumn* Column;
};

std::vector<TKeptColumn> KeptColumns(const TSensors& sensors, const std::vector<bool>& empty) {
  std::vector<TKeptColumn> kept;
  std::size_t cell = 1;
  for (std::size_t slot = 0; slot < sensors.size(); ++slot) {
    for (const TColumn& column : DescribeKind(sensors[slot].Kind).Columns) {
      if (cell < empty.size() && !empty[cell]) kept.push_back({cell, slot, &column});
      ++cell;
    }
  }
  return kept;
}

// The date of each day row: its first cell.
std::vector<std::string_view> DayDates(const TDayRows& days) {
  std::vector<std::string_view> dates;
  dates.reserve(days.DayRows().size());
  for (std::string_view row : days.DayRows()) dates.push_back(row.substr(0, row.find(';')));
  return dates;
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

class TWorkbookWriter {
 public:
  TWorkbookWriter(lxw_workbook* workbook, const TSensors& sensors, const THeaderRows& headers,
                  const TDayRows& days)
      : workbook_(workbook),
        sensors_(sensors),
        headers_(headers),
        days_(days),
        kept_(KeptColumns(sensors, days.EmptyColumns())) {}

  // The first failure of the library, or LXW_NO_ERROR.
  lxw_error Write() {
    sheet_ = workbook_add_worksheet(workbook_, std::string(DaySheetName).c_str());
    charts_ = workbook_add_worksheet(workbook_, std::string(ChartSheetName).c_str());
    if (sheet_ == nullptr || charts_ == nullptr) return LXW_ERROR_MEMORY_MALLOC_FAILED;
    MakeFormats();
    widths_.assign(kept_.size() + 1, 0);
    WriteHeader();
    WriteDays();
    WriteMonthRows();
    for (std::size_t c = 0; c < widths_.size(); ++c) {
      Check(worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 static_cast<double>(widths_[c]) + 2, nullptr));
    }
    worksheet_freeze_panes(sheet_, FirstDayRow, 1);
    SetUpPages();
    WriteCharts();
    return error_;
  }

 private:
  void Check(lxw_error error) {
    if (error_ == LXW_NO_ERROR) error_ = error;
  }

  // Every page on A4 in landscape, under the days' title and over its number;
  // the day sheet's pages each repeat the header rows and the dates.
  void SetUpPages() {
    const std::vector<std::string_view> dates = DayDates(days_);
    const std::string header = PageHeader(DaysTitle("Relevés", dates));
    for (lxw_worksheet* sheet : {sheet_, charts_}) {
      worksheet_set_paper(sheet, A4Paper);
      worksheet_set_landscape(sheet);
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

  lxw_format* ValueFormat(const TColumn& column) const {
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

  void WriteHeader() {
    const TStringArray* rows[3] = {&quantities_, &statistics_, &units_};
    SplitFields(headers_.QuantityRow, quantities_);
    SplitFields(headers_.StatisticRow, statistics_);
    SplitFields(headers_.UnitRow, units_);
    for (lxw_row_t r = 0; r < 3; ++r) {
      WriteText(QuantityRow + r, 0, TrimBlanks((*rows[r])[0]), label_);
      for (std::size_t k = 0; k < kept_.size(); ++k) {
        const std::string_view label = TrimBlanks((*rows[r])[kept_[k].Cell]);
        if (!label.empty()) WriteText(QuantityRow + r, SheetColumn(k), label, label_);
      }
    }
    // Each sensor's title over its kept columns, which stand side by side.
    for (std::size_t k = 0; k < kept_.size();) {
      std::size_t last = k;
      while (last + 1 < kept_.size() && kept_[last + 1].Sensor == kept_[k].Sensor) ++last;
      const std::string title = WorkbookText(sensors_[kept_[k].Sensor].Title);
      if (last == k) {
        Check(worksheet_write_string(sheet_, TitleRow, SheetColumn(k), title.c_str(), title_));
      } else {
        Check(worksheet_merge_range(sheet_, TitleRow, SheetColumn(k), TitleRow, SheetColumn(last),
                                    title.c_str(), title_));
      }
      k = last + 1;
    }
  }

  static lxw_col_t SheetColumn(std::size_t kept) { return static_cast<lxw_col_t>(kept + 1); }

  void WriteDays() {
    figures_.assign(kept_.size(), {});
    TStringArray cells;
    lxw_row_t row = FirstDayRow;
    for (const std::string& dayRow : days_.DayRows()) {
      SplitFields(dayRow, cells);
      lxw_datetime date{};
      if (ParseDate(cells[0], date)) {
        Widen(0, 10);
        Check(worksheet_write_datetime(sheet_, row, 0, &date, date_));
      } else {
        WriteText(row, 0, cells[0], text_);
      }
      for (std::size_t k = 0; k < kept_.size(); ++k) {
        WriteDayCell(row, k, TrimBlanks(cells[kept_[k].Cell]));
      }
      ++row;
    }
  }

  void WriteDayCell(lxw_row_t row, std::size_t k, std::string_view text) {
    if (text == MissingMark) return;  // a gap in the charts, skipped by the formulas
    const TColumn& column = *kept_[k].Column;
    const lxw_col_t sheetColumn = SheetColumn(k);
    double value = 0;
    if (column.Form == TForm::Time ? ParseTime(text, value) : ParseNumber(text, value)) {
      if (column.Form != TForm::Time) figures_[k].Add(value);
      Widen(sheetColumn, text.size());
      Check(worksheet_write_number(sheet_, row, sheetColumn, value,
                                   column.Form == TForm::Time ? time_ : ValueFormat(column)));
    } else {
      WriteText(row, sheetColumn, text, text_);
    }
  }

  void WriteMonthRows() {
    const lxw_row_t lastDay = FirstDayRow + static_cast<lxw_row_t>(days_.DayRows().size()) - 1;
    const lxw_row_t monthRow = lastDay + 1;
    const lxw_row_t meanRow = lastDay + 2;
    WriteText(monthRow, 0, "Mois", label_);
    WriteText(meanRow, 0, "Moyenne", label_);
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      const TColumn& column = *kept_[k].Column;
      const TColumnFigures& figures = figures_[k];
      if (column.Sheet.Month == TMonthFigure::None || figures.Count == 0) continue;
      const lxw_col_t sheetColumn = SheetColumn(k);
      const std::string range = RangeText(FirstDayRow, sheetColumn, lastDay);
      const char* function = "SUM";
      double value = figures.Sum;
      if (column.Sheet.Month == TMonthFigure::Min) {
        function = "MIN";
        value = figures.Min;
      } else if (column.Sheet.Month == TMonthFigure::Max) {
        function = "MAX";
        value = figures.Max;
      }
      WriteFormula(monthRow, sheetColumn, std::string("=") + function + "(" + range + ")", value,
                   ValueFormat(column));
      WriteFormula(meanRow, sheetColumn, "=AVERAGE(" + range + ")",
                   figures.Sum / static_cast<double>(figures.Count), oneDecimal_);
    }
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
    const lxw_row_t lastDay = FirstDayRow + static_cast<lxw_row_t>(days_.DayRows().size()) - 1;
    const std::string sheetName(DaySheetName);
    std::size_t chartCount = 0;
    std::vector<bool> drawn(kept_.size(), false);
    std::vector<std::size_t> members;
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      const TSheetUse& use = kept_[k].Column->Sheet;
      if (drawn[k] || use.Style == TChartStyle::None) continue;
      lxw_chart* chart = workbook_add_chart(
          workbook_, use.Style == TChartStyle::Line ? LXW_CHART_LINE : LXW_CHART_COLUMN);
      if (chart == nullptr) return Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
      members.clear();
      for (std::size_t other = k; other < kept_.size(); ++other) {
        const TSheetUse& otherUse = kept_[other].Column->Sheet;
        if (kept_[other].Sensor != kept_[k].Sensor || otherUse.Chart != use.Chart) continue;
        drawn[other] = true;
        members.push_back(other);
      }
      for (std::size_t other : members) {
        const lxw_col_t column = SheetColumn(other);
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        if (series == nullptr) return Check(LXW_ERROR_MEMORY_MALLOC_FAILED);
        chart_series_set_categories(series, sheetName.c_str(), FirstDayRow, 0, lastDay, 0);
        chart_series_set_values(series, sheetName.c_str(), FirstDayRow, column, lastDay, column);
        chart_series_set_name_range(series, sheetName.c_str(), StatisticRow, column);
        Colour(series, use.Style, SeriesColour(kept_[other].Column->Sheet.Month, members.size()));
      }
      const std::string title =
          WorkbookText(sensors_[kept_[k].Sensor].Title) + " - " + std::string(use.Chart);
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
  }

  lxw_workbook* workbook_;
  const TSensors& sensors_;
  const THeaderRows& headers_;
  const TDayRows& days_;
  const std::vector<TKeptColumn> kept_;
  lxw_worksheet* sheet_ = nullptr;
  lxw_worksheet* charts_ = nullptr;
  lxw_format* label_ = nullptr;
  lxw_format* title_ = nullptr;
  lxw_format* text_ = nullptr;
  lxw_format* date_ = nullptr;
  lxw_format* time_ = nullptr;
  lxw_format* oneDecimal_ = nullptr;
  lxw_format* whole_ = nullptr;
  TStringArray quantities_;
  TStringArray statistics_;
  TStringArray units_;
  std::vector<std::size_t> widths_;
  std::vector<TColumnFigures> figures_;
  lxw_error error_ = LXW_NO_ERROR;
};

[[noreturn]] void FailWorkbook(const std::string& message, const std::string& name) {
  throw RunError(InOutErrorKind, message + ": " + name);
}

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The temporary workbook, removed unless it was renamed into place.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string path) : path_(std::move(path)) {}
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile() {
    if (!path_.empty()) RemoveFile(path_);
  }
  const std::string& Path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

std::string WorkbookName(std::string_view reportName) {
  std::string name(reportName);
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".csv") == 0)
    name.resize(name.size() - 4);
  return name + ".xlsx";
}

std::string WorkbookText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    char32_t c = lead;
    std::size_t length = 1;
    if (lead >= 0x80) {
      length = Utf8SequenceLength(bytes, c);
      if (length == 0) {
        // Not UTF-8: a byte of Windows-1252.
        length = 1;
        c = lead < 0xA0 ? Cp1252High[lead - 0x80] : lead;
        if (c == 0) c = ReplacementCharacter;
      }
    }
    if (IsControl(c)) c = ReplacementCharacter;
    if (c == lead && lead < 0x80) {
      text += static_cast<char>(lead);
    } else if (length > 1 && c != ReplacementCharacter) {
      text.append(bytes.substr(0, length));
    } else {
      AppendUtf8(text, c);
    }
    bytes.remove_prefix(length);
  }
  return text;
}

bool FitsInSheet(const TSensors& sensors, const TDayRows& days) {
  const std::vector<TKeptColumn> kept = KeptColumns(sensors, days.EmptyColumns());
  if (HeaderRowCount + days.DayRows().size() + MonthRowCount > SheetMaxRows) return false;
  if (1 + kept.size() > SheetMaxColumns) return false;
  // A text is never longer in characters than in bytes; only a title can be long.
  for (const TKeptColumn& column : kept) {
    const std::string& title = sensors[column.Sensor].Title;
    if (title.size() > SheetMaxText && CharacterCount(WorkbookText(title)) > SheetMaxText) {
      return false;
    }
  }
  return true;
}

void RemoveOlderWorkbook(const std::string& folder, const std::string& name) {
  if (const int removed = RemoveFile(PathIn(folder, name)); removed != IoSuccess) {
    FailWorkbook(IoErrorMessage(removed), name);
  }
}

void SaveWorkbook(const std::string& folder, const std::string& name, const TSensors& sensors,
                  const THeaderRows& headers, const TDayRows& days) {
  const std::string finalPath = PathIn(folder, name);
  // The library's own temporary files go beside the report: a bare
  // tmpfile() fails on Windows for users who are not administrators.
  std::string temporaryFolder = folder.empty() ? std::string(".") : folder;
  lxw_workbook_options options{};
  options.tmpdir = temporaryFolder.data();

  TTemporaryFile temporary(finalPath + ".tmp");
  lxw_workbook* workbook = workbook_new_opt(temporary.Path().c_str(), &options);
  if (workbook == nullptr) throw RunError(OutOfMemoryKind, std::string(OutOfMemoryMessage));
  const lxw_error writeError = TWorkbookWriter(workbook, sensors, headers, days).Write();
  lxw_error closeError = LXW_NO_ERROR;
  std::string systemMessage;
  {
    const SilencedStandardError quiet;
    ClearRuntimeFileError();
    closeError = workbook_close(workbook);
    systemMessage = RuntimeFileErrorMessage();
  }
  if (closeError != LXW_NO_ERROR && !systemMessage.empty()) FailWorkbook(systemMessage, name);
  if (writeError != LXW_NO_ERROR || closeError != LXW_NO_ERROR) {
    FailWorkbook(lxw_strerror(writeError != LXW_NO_ERROR ? writeError : closeError), name);
  }
  if (const int moved = RenameOver(temporary.Path(), finalPath); moved != IoSuccess) {
    FailWorkbook(IoErrorMessage(moved), name);
  }
  temporary.Keep();
}

}  // namespace resumemois
