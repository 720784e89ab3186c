#include "workbook/day_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "fields/calendar.hpp"
#include "fields/workbook_text.hpp"
#include "table/bilan.hpp"
#include "table/column_figures.hpp"
#include "workbook/sheet_names.hpp"
#include "workbook/sheet_writer.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

using TKind = TDayColumnKind::TKind;

// The row of the month's totals, after its days.
constexpr std::string_view MonthRowLabel = "Mois";
constexpr std::string_view MeanRowLabel = "Moyenne";
constexpr std::string_view RecordsLabel = "Relevés";
constexpr std::string_view DateLabel = "Date";
constexpr std::string_view TimeLabel = "Heure";

std::string Cell(lxw_row_t row, lxw_col_t column) {
  char cell[LXW_MAX_CELL_NAME_LENGTH];
  lxw_rowcol_to_cell(cell, row, column);
  return cell;
}

// Whether every day has a sheet date, each after the one before.
bool DatesAscend(const DayTable& table) {
  for (std::size_t day = 1; day < table.DayCount(); ++day) {
    const std::optional<TDate> before = SheetDate(table, day - 1);
    const std::optional<TDate> date = SheetDate(table, day);
    if (!before || !date || *date <= *before) return false;
  }
  return true;
}

// The characters of `value` as a cell of `form` shows it: whole, or with
// one decimal.
std::size_t NumberWidth(double value, bool whole) {
  if (!std::isfinite(value)) return 0;
  char text[32];
  const int length = std::snprintf(text, sizeof text, whole ? "%.0f" : "%.1f", value);
  return length < 0 ? 0 : static_cast<std::size_t>(length);
}

std::size_t Characters(std::string_view bytes) {
  return CharacterCount(WorkbookText(bytes));
}

// The longest word of `bytes`, in characters.
std::size_t LongestWord(std::string_view bytes) {
  const std::string text = WorkbookText(bytes);
  std::size_t longest = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    longest = std::max(longest, CharacterCount(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return longest;
}

// The lines that `bytes` takes wrapped at its blanks in `room` characters.
std::size_t WrappedLines(std::string_view bytes, std::size_t room) {
  const std::string text = WorkbookText(bytes);
  std::size_t lines = 1;
  std::size_t line = 0;  // the characters on the current line
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::size_t word = CharacterCount(std::string_view(text).substr(start, end - start));
    if (line > 0 && line + 1 + word > room) {
      ++lines;
      line = word;
    } else {
      line += (line > 0 ? 1 : 0) + word;
    }
    start = end + 1;
  }
  return lines;
}

// The pixels of a column of `characters` (the sheet's columns are two wider
// than their widest value) in the default font, as the spreadsheets count
// them: seven a character and five of padding.
std::size_t Pixels(std::size_t characters) {
  return (characters + ColumnPadding) * 7 + 5;
}

// The characters that a cell of columns `widths` holds on one line.
std::size_t Room(std::span<const std::size_t> widths) {
  std::size_t room = 0;
  for (std::size_t width : widths) room += width + ColumnPadding;
  return room > ColumnPadding ? room - ColumnPadding : 0;
}

// Widens the last of `cells` so that they hold `characters` on one line, to
// at most WidestColumn: a longer text runs over the cells beyond.
void Widen(std::span<std::size_t> cells, std::size_t characters) {
  const std::size_t room = Room(cells);
  if (characters <= room) return;
  std::size_t& last = cells.back();
  last = std::max(last, std::min(last + characters - room, WidestColumn));
}

// Whether two neighbouring columns share a header cell of their words: the
// same sensor's, of the same quantity.
bool WordsShared(const TDayColumnKind& a, const TDayColumnKind& b, const TColumnHeads& aHeads,
                 const TColumnHeads& bHeads) {
  return SameSensor(a, b) && aHeads.Words == bHeads.Words;
}

}  // namespace

bool SameSensor(const TDayColumnKind& a, const TDayColumnKind& b) {
  const auto ofSensor = [](const TDayColumnKind& column) {
    return column.Kind == TKind::Kept || column.Kind == TKind::Derived;
  };
  return ofSensor(a) && ofSensor(b) && a.Sensor == b.Sensor;
}

bool DaySheetLayout::ShareWords(const TDayColumnKind& a, const TDayColumnKind& b) const {
  return WordsShared(a, b, Heads(a), Heads(b));
}

bool FitsInSheet(const DayTable& table) {
  // A text is never longer in characters than in bytes; only a title can be long.
  for (const TTableSensor& sensor : table.Sensors()) {
    const std::string& title = sensor.Entry.Title;
    if (title.size() > SheetMaxText && CharacterCount(WorkbookText(title)) > SheetMaxText) {
      return false;
    }
  }
  // Every column stands in some panel, and every panel holds the rows: a
  // table whose one panel would not fit is not laid out.
  const std::size_t columns = 1 + table.Columns().size() + TableDerivedColumns(table).size() + 1;
  if (columns > SheetMaxColumns) return false;
  if (HeaderRowCount + table.DayCount() + MonthRowCount > SheetMaxRows) return false;
  const DaySheetLayout layout = DaySheetLayout::OfMonth(table);
  return static_cast<std::size_t>(layout.LastRow()) < SheetMaxRows;
}

DaySheetLayout DaySheetLayout::OfMonth(const DayTable& table) {
  std::optional<TDateSpan> calendar;
  if (const std::optional<TCalendarMonth> month = CalendarOfDays(table)) {
    calendar = MonthSpan(month->Year, month->Month);
  }
  DaySheetLayout layout(table, calendar, MonthRowLabel);
  if (!calendar && DatesAscend(table)) layout.chartDays_ = SpanOfDays(table);
  return layout;
}

DaySheetLayout DaySheetLayout::OfYear(const DayTable& days, int year) {
  std::optional<TDateSpan> calendar = YearSpan(year);
  if (year < FirstSheetYear) calendar.reset();
  for (std::size_t day = 0; calendar && day < days.DayCount(); ++day) {
    const std::optional<TDate> date = days.Date(day);
    if (!date || date->Year != year || (day > 0 && *date <= *days.Date(day - 1))) {
      calendar.reset();
    }
  }
  return DaySheetLayout(days, calendar, YearRowLabel);
}

DaySheetLayout::DaySheetLayout(const DayTable& table, std::optional<TDateSpan> calendar,
                               std::string_view totalLabel)
    : table_(&table),
      calendar_(calendar),
      totalLabel_(totalLabel),
      rowDays_(calendar ? SpanLength(*calendar) : table.DayCount()),
      chartDays_(calendar),
      derived_(TableDerivedColumns(table)) {
  SetBlocks();
  SetPanels();
  SetRows();
}

void DaySheetLayout::SetBlocks() {
  blockFirst_.push_back(0);
  if (calendar_) {
    // A block for each calendar month.
    TDate date = calendar_->First;
    for (std::size_t day = 0; day < rowDays_; ++day, date = NextDate(date)) {
      if (day > 0 && date.Day == 1) blockFirst_.push_back(day);
    }
    return;
  }
  for (std::size_t day = BlockDays; day < rowDays_; day += BlockDays) blockFirst_.push_back(day);
}

std::size_t DaySheetLayout::BlockDayCount(std::size_t block) const {
  const std::size_t end = block + 1 < blockFirst_.size() ? blockFirst_[block + 1] : rowDays_;
  return end - blockFirst_[block];
}

TColumnHeads DaySheetLayout::Heads(const TDayColumnKind& column) const {
  switch (column.Kind) {
    case TKind::Date:
      return {DateLabel, "", ""};
    case TKind::Records:
      return {RecordsLabel, "", ""};
    case TKind::Kept: {
      const TColumn& kept = *table_->Columns()[column.Index].Column;
      const TSheetUse& use = kept.Sheet;
      if (kept.Form == TForm::Time) return {use.Words, TimeLabel, use.Statistic};
      return {use.Words, use.Statistic, use.Unit};
    }
    case TKind::Derived: {
      const TDerivedColumn& derived = *derived_[column.Index].Column;
      return {derived.Words, derived.Statistic, derived.Unit};
    }
  }
  return {};
}

std::vector<std::size_t> DaySheetLayout::ValueWidths(
    const std::vector<TDayColumnKind>& columns) const {
  const DayTable& table = *table_;
  std::vector<std::size_t> widths;
  widths.reserve(columns.size());
  for (const TDayColumnKind& column : columns) {
    const TColumnHeads heads = Heads(column);
    std::size_t width =
        std::max({LongestWord(heads.Words), Characters(heads.Statistic), Characters(heads.Unit)});
    switch (column.Kind) {
      case TKind::Date: {
        width = std::max({width, Characters(totalLabel_), Characters(MeanRowLabel)});
        width = std::max<std::size_t>(width, 10);  // dd/mm/yyyy
        if (calendar_) break;
        for (std::size_t day = 0; day < table.DayCount(); ++day) {
          if (!SheetDate(table, day)) width = std::max(width, Characters(table.DateText(day)));
        }
        break;
      }
      case TKind::Records: {
        for (std::size_t day = 0; day < table.DayCount(); ++day) {
          width = std::max(width, std::to_string(table.Records(day)).size());
        }
        break;
      }
      case TKind::Kept: {
        const TColumn& kept = *table.Columns()[column.Index].Column;
        for (std::size_t day = 0; day < table.DayCount(); ++day) {
          const TCell cell = table.Cell(day, column.Index);
          if (cell.Kind == TCellKind::Text) {
            width = std::max(width, Characters(TrimBlanks(cell.Text)));
          } else if (cell.Kind != TCellKind::Missing) {
            width = std::max(width, cell.Text.size());
          }
        }
        if (kept.Sheet.Month == TMonthFigure::None) break;
        const TColumnFigures figures = ColumnFigures(table, column.Index);
        if (figures.Count == 0) break;
        const double total = kept.Sheet.Month == TMonthFigure::Min   ? figures.Min
                             : kept.Sheet.Month == TMonthFigure::Max ? figures.Max
                                                                     : figures.Sum;
        width = std::max({width, NumberWidth(total, SheetForm(kept) == TForm::Whole),
                          NumberWidth(figures.Mean(), false)});
        break;
      }
      case TKind::Derived: {
        const TTableDerived& derived = derived_[column.Index];
        TColumnFigures figures;
        const std::vector<std::optional<double>> values = DerivedValues(table, derived);
        for (std::size_t day = 0; day < values.size(); ++day) {
          if (!values[day]) continue;
          width = std::max(width, NumberWidth(*values[day], false));
          figures.Add(day, *values[day]);
        }
        if (figures.Count == 0) break;
        if (derived.Column->Month == TMonthFigure::Sum) {
          width = std::max(width, NumberWidth(figures.Sum, false));
        }
        if (derived.Column->Mean) width = std::max(width, NumberWidth(figures.Mean(), false));
        break;
      }
    }
    widths.push_back(std::min(width, WidestColumn));
  }
  return widths;
}

void DaySheetLayout::SetPanels() {
  const DayTable& table = *table_;
  // Every column but the dates, in the sheet's order: each sensor's kept
  // columns, then its derived ones; the records last.
  std::vector<TDayColumnKind> columns;
  std::size_t d = 0;
  for (std::size_t s = 0; s < table.Sensors().size(); ++s) {
    const TTableSensor& sensor = table.Sensors()[s];
    for (std::size_t k = sensor.FirstColumn; k < sensor.FirstColumn + sensor.ColumnCount; ++k) {
      columns.push_back({TKind::Kept, k, s});
    }
    for (; d < derived_.size() && derived_[d].Sensor == s; ++d) {
      columns.push_back({TKind::Derived, d, s});
    }
  }
  columns.push_back({TKind::Records, 0, 0});
  const TDayColumnKind date{TKind::Date, 0, 0};
  const std::size_t dateWidth = ValueWidths({date}).front();
  const std::vector<std::size_t> own = ValueWidths(columns);
  std::vector<TColumnHeads> heads;
  for (const TDayColumnKind& column : columns) heads.push_back(Heads(column));

  // The columns fill panels in order: a sensor goes whole to the next panel
  // when it does not fit on this one but fits on one; a sensor wider than a
  // panel is cut between its quantities. A column is as wide as any column
  // at its place in another panel, so the cut is made again with those
  // widths until it no longer changes.
  std::vector<std::size_t> shared;                // by sheet column, from the previous cut
  std::vector<std::vector<std::size_t>> panelOf;  // the indices into `columns` of each panel
  for (int pass = 0; pass < 8; ++pass) {
    auto width = [&](std::size_t i, std::size_t place) {
      return std::max(own[i], place < shared.size() ? shared[place] : 0);
    };
    panelOf.assign(1, {});
    std::size_t pixels = Pixels(std::max(dateWidth, shared.empty() ? 0 : shared[0]));
    auto newPanel = [&] {
      panelOf.emplace_back();
      pixels = Pixels(std::max(dateWidth, shared.empty() ? 0 : shared[0]));
    };
    std::size_t i = 0;
    while (i < columns.size()) {
      // The sensor's columns, or the records alone.
      std::size_t end = i + 1;
      while (end < columns.size() && SameSensor(columns[i], columns[end])) ++end;
      std::size_t whole = 0;
      for (std::size_t j = i; j < end; ++j)
        whole += Pixels(width(j, panelOf.back().size() + 1 + j - i));
      if (!panelOf.back().empty() && pixels + whole > DayPanelPixels) newPanel();
      while (i < end) {
        // A quantity's columns: those that share their words.
        std::size_t group = i + 1;
        while (group < end &&
               WordsShared(columns[group - 1], columns[group], heads[group - 1], heads[group])) {
          ++group;
        }
        std::size_t groupPixels = 0;
        for (std::size_t j = i; j < group; ++j) {
          groupPixels += Pixels(width(j, panelOf.back().size() + 1 + j - i));
        }
        if (!panelOf.back().empty() && pixels + groupPixels > DayPanelPixels) {
          newPanel();
          groupPixels = 0;
          for (std::size_t j = i; j < group; ++j) {
            groupPixels += Pixels(width(j, panelOf.back().size() + 1 + j - i));
          }
        }
        for (std::size_t j = i; j < group; ++j) panelOf.back().push_back(j);
        pixels += groupPixels;
        i = group;
      }
    }
    // The widths of this cut: each column's own, widened where a shared
    // header cell (a quantity's words, a sensor's title) needs it, then the
    // widest at each place.
    std::vector<std::size_t> next(1, std::max(dateWidth, shared.empty() ? 0 : shared[0]));
    for (const std::vector<std::size_t>& panel : panelOf) {
      std::vector<std::size_t> widths;
      for (std::size_t place = 0; place < panel.size(); ++place) {
        widths.push_back(width(panel[place], place + 1));
      }
      for (std::size_t first = 0; first < panel.size();) {
        std::size_t last = first;
        while (last + 1 < panel.size() &&
               WordsShared(columns[panel[last]], columns[panel[last + 1]], heads[panel[last]],
                           heads[panel[last + 1]])) {
          ++last;
        }
        // A quantity's words over several columns stand on one line, across
        // them; over one column they wrap at their blanks.
        const std::span<std::size_t> cells(widths.data() + first, last - first + 1);
        const std::string_view words = heads[panel[first]].Words;
        Widen(cells, cells.size() > 1 ? Characters(words) : LongestWord(words));
        first = last + 1;
      }
      for (std::size_t first = 0; first < panel.size();) {
        std::size_t last = first;
        while (last + 1 < panel.size() &&
               SameSensor(columns[panel[first]], columns[panel[last + 1]])) {
          ++last;
        }
        const TDayColumnKind& column = columns[panel[first]];
        if (column.Kind != TKind::Records) {
          // The sensor's title on one line across its columns.
          const std::span<std::size_t> cells(widths.data() + first, last - first + 1);
          Widen(cells, Characters(table.Sensors()[column.Sensor].Entry.Title));
        }
        first = last + 1;
      }
      if (next.size() < widths.size() + 1) next.resize(widths.size() + 1, 0);
      for (std::size_t place = 0; place < widths.size(); ++place) {
        next[place + 1] = std::max(next[place + 1], widths[place]);
      }
    }
    if (next == shared) break;
    shared = std::move(next);
  }
  widths_ = shared;

  // Where each column stands, and the lines of each panel's header cells.
  kept_.resize(table.Columns().size());
  derivedColumns_.resize(derived_.size());
  for (std::size_t p = 0; p < panelOf.size(); ++p) {
    TPanel panel;
    panel.Columns.push_back(date);
    for (std::size_t place = 0; place < panelOf[p].size(); ++place) {
      const TDayColumnKind& column = columns[panelOf[p][place]];
      const TDayColumn at{p, static_cast<lxw_col_t>(place + 1)};
      panel.Columns.push_back(column);
      if (column.Kind == TKind::Kept) kept_[column.Index] = at;
      if (column.Kind == TKind::Derived) derivedColumns_[column.Index] = at;
      if (column.Kind == TKind::Records) records_ = at;
    }
    // The lines of the words of one column, wrapped.
    const std::vector<TDayColumnKind>& placed = panel.Columns;
    for (std::size_t c = 1; c < placed.size(); ++c) {
      const TColumnHeads heads = Heads(placed[c]);
      const bool alone =
          !(c > 1 && WordsShared(placed[c - 1], placed[c], Heads(placed[c - 1]), heads)) &&
          !(c + 1 < placed.size() &&
            WordsShared(placed[c], placed[c + 1], heads, Heads(placed[c + 1])));
      if (alone) {
        const std::span<const std::size_t> cell(widths_.data() + c, 1);
        panel.WordsLines = std::max(panel.WordsLines, WrappedLines(heads.Words, Room(cell)));
      }
    }
    panels_.push_back(std::move(panel));
  }
}

void DaySheetLayout::SetRows() {
  lxw_row_t first = 0;
  for (TPanel& panel : panels_) {
    panel.First = first;
    first = static_cast<lxw_row_t>(first + blockFirst_.size() * HeaderRowCount + rowDays_ +
                                   MonthRowCount);
  }
  // A page breaks before a block that would not end on it; a panel's total
  // rows end its last block.
  double onPage = 0;
  for (std::size_t p = 0; p < panels_.size(); ++p) {
    const double header =
        DayRowHeight * static_cast<double>(panels_[p].WordsLines + HeaderRowCount - 1);
    for (std::size_t b = 0; b < blockFirst_.size(); ++b) {
      const bool last = b + 1 == blockFirst_.size();
      const double block = header + DayRowHeight * static_cast<double>(BlockDayCount(b) +
                                                                       (last ? MonthRowCount : 0));
      if (onPage > 0 && onPage + block > DayPageHeight) {
        pageStarts_.push_back(BlockRow(p, b));
        onPage = 0;
      }
      onPage += block;
    }
  }
}

lxw_row_t DaySheetLayout::BlockRow(std::size_t panel, std::size_t block) const {
  return static_cast<lxw_row_t>(panels_[panel].First + block * HeaderRowCount + blockFirst_[block]);
}

lxw_row_t DaySheetLayout::DayRow(std::size_t panel, std::size_t day) const {
  const std::size_t block =
      static_cast<std::size_t>(std::upper_bound(blockFirst_.begin(), blockFirst_.end(), day) -
                               blockFirst_.begin()) -
      1;
  return static_cast<lxw_row_t>(BlockRow(panel, block) + HeaderRowCount +
                                (day - blockFirst_[block]));
}

lxw_row_t DaySheetLayout::TotalRow(std::size_t panel) const {
  return static_cast<lxw_row_t>(panels_[panel].First + blockFirst_.size() * HeaderRowCount +
                                rowDays_);
}

std::string_view DaySheetLayout::SheetName() const {
  return DaySheetName;
}

std::string DaySheetLayout::DayRange(TDayColumn column) const {
  return std::string(DaySheetName) + "!" + OwnDayRange(column, true);
}

std::string DaySheetLayout::BlockRange(TDayColumn column, std::size_t block) const {
  // The block's first day's row to its last's: with no day, the row before
  // the first, as a range of no day.
  const lxw_row_t first = BlockRow(column.Panel, block) + static_cast<lxw_row_t>(HeaderRowCount);
  const lxw_row_t last = first + static_cast<lxw_row_t>(BlockDayCount(block)) - 1;
  char range[LXW_MAX_CELL_RANGE_LENGTH];
  lxw_rowcol_to_range_abs(range, first, column.Column, last, column.Column);
  return std::string(DaySheetName) + "!" + range;
}

std::string DaySheetLayout::OwnDayRange(TDayColumn column) const {
  return OwnDayRange(column, false);
}

std::string DaySheetLayout::OwnDayRange(TDayColumn column, bool absolute) const {
  // The first day's row to the last's: with no day, the row before the
  // first, as a range of no day.
  const lxw_row_t first = panels_[column.Panel].First + static_cast<lxw_row_t>(HeaderRowCount);
  const lxw_row_t last = TotalRow(column.Panel) - 1;
  char range[LXW_MAX_CELL_RANGE_LENGTH];
  if (absolute) {
    lxw_rowcol_to_range_abs(range, first, column.Column, last, column.Column);
  } else {
    lxw_rowcol_to_range(range, first, column.Column, last, column.Column);
  }
  return range;
}

std::string DaySheetLayout::ChartRange(TDayColumn column) const {
  std::string areas;
  std::size_t count = 0;
  for (std::size_t b = 0; b < blockFirst_.size(); ++b) {
    const std::size_t days = BlockDayCount(b);
    if (days == 0) continue;
    const lxw_row_t first = DayRow(column.Panel, blockFirst_[b]);
    char range[LXW_MAX_CELL_RANGE_LENGTH];
    lxw_rowcol_to_range_abs(range, first, column.Column, first + static_cast<lxw_row_t>(days) - 1,
                            column.Column);
    if (count++ > 0) areas.push_back(',');
    areas.append(DaySheetName).append("!").append(range);
  }
  if (count == 0) return std::string("=").append(DayRange(column));
  std::string formula(count == 1 ? "=" : "=(");
  formula.append(areas);
  if (count > 1) formula.push_back(')');
  return formula;
}

std::string DaySheetLayout::Formula(std::size_t i, std::size_t day) const {
  const TTableDerived& derived = derived_[i];
  const TDayColumn first = Kept(derived.First);
  const std::string a = Cell(DayRow(first.Panel, day), first.Column);
  if (derived.Column->Rule == TDerivedRule::RunningSum) {
    char start[LXW_MAX_CELL_NAME_LENGTH];
    lxw_rowcol_to_cell_abs(start, DayRow(first.Panel, 0), first.Column, 1, 0);
    return "=IF(ISNUMBER(" + a + "),SUM(" + start + ":" + a + "),\"\")";
  }
  const TDayColumn second = Kept(derived.Second);
  const std::string b = Cell(DayRow(second.Panel, day), second.Column);
  const std::string mean = "(" + a + "+" + b + ")/2";
  const std::string threshold = FormulaNumber(derived.Column->Threshold);
  std::string value = mean;
  if (derived.Column->Rule == TDerivedRule::Shortfall) {
    value = "MAX(0," + threshold + "-" + mean + ")";
  } else if (derived.Column->Rule == TDerivedRule::Excess) {
    value = "MAX(0," + mean + "-" + threshold + ")";
  }
  return "=IF(COUNT(" + a + "," + b + ")=2," + value + ",\"\")";
}

}  // namespace resumemois
