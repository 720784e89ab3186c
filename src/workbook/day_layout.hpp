#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/day_table.hpp"
#include "table/derived_days.hpp"
#include "table/month_of_days.hpp"

namespace resumemois {

// The header rows of each block of days, counted from the block's first
// row: the sensors' titles, the quantities' words, the statistics, the
// units. A panel's two total rows follow its last block.
inline constexpr lxw_row_t TitleRow = 0;
inline constexpr lxw_row_t QuantityLabelRow = 1;
inline constexpr lxw_row_t StatisticLabelRow = 2;
inline constexpr lxw_row_t UnitLabelRow = 3;
inline constexpr std::size_t HeaderRowCount = 4;
inline constexpr std::size_t MonthRowCount = 2;

// At most this many days stand in a block: a calendar month's, or as many
// of the table's rows where the days are not a calendar's.
inline constexpr std::size_t BlockDays = 31;

// Whether the table's day sheet (every panel with its blocks, header rows,
// days and total rows; each sensor's title) fits in one sheet.
bool FitsInSheet(const DayTable& table);

// A column of the day sheet: the panel it stands in and its sheet column.
struct TDayColumn {
  std::size_t Panel = 0;
  lxw_col_t Column = 0;
};

// What one column of the day sheet shows.
struct TDayColumnKind {
  enum class TKind { Date, Kept, Derived, Records };
  TKind Kind = TKind::Date;
  std::size_t Index = 0;   // the kept column, or the derived one (an index into Derived())
  std::size_t Sensor = 0;  // the kept or derived column's sensor
};

// Whether two columns are the same sensor's (kept or derived).
bool SameSensor(const TDayColumnKind& a, const TDayColumnKind& b);

// The three header words of a column: its quantity (across the
// neighbouring columns of the same quantity and sensor), its statistic (or
// "Heure" for the time of an extreme), its unit (or the extreme's statistic).
struct TColumnHeads {
  std::string_view Words;
  std::string_view Statistic;
  std::string_view Unit;
};

// Where everything of one workbook's day sheet stands, made once for the
// workbook and read by every sheet writer.
//
// The sheet prints on A4 in landscape at DayPrintScale, so its figures stay
// large enough to read, and each printed page is the sheet's own layout:
// the columns stand in panels one below the other, each panel as wide as a
// page, of whole sensors where they fit (a sensor wider than a page is cut
// between its quantities), each with the dates in its first column and the
// days' numbers of records in the last panel's last column. A panel's days
// stand in blocks of a calendar month (or of BlockDays rows of the table),
// each under its own header rows, and its two total rows follow its last
// block, the next panel's first block right after them. A page breaks
// before a block that would not end on it. So every
// page shows its dates and its headers in every reader, with no repeated
// rows or columns. A kept or derived column's days are the cells of its
// column from its panel's first day to its last: the header rows between
// blocks hold texts, left aside by the functions of the formulas.
class DaySheetLayout {
 public:
  // The month's: the calendar month of CalendarOfDays when there is one,
  // whose every day has a row, a day without readings showing its date
  // alone; otherwise a row per day of the table. The total row says "Mois".
  static DaySheetLayout OfMonth(const DayTable& table);
  // The year's: every day of calendar year `year`, when the table's days are
  // the year's, distinct and ascending, and the year is one of sheet dates;
  // otherwise a row per day of the table. The total row says "Année".
  static DaySheetLayout OfYear(const DayTable& days, int year);

  const DayTable& Table() const { return *table_; }
  std::string_view SheetName() const;

  // The calendar whose every day has a row, the table's dates distinct,
  // ascending and within it; none when the rows are the table's days.
  const std::optional<TDateSpan>& Calendar() const { return calendar_; }
  // The rows' days: the calendar's length, or the table's days.
  std::size_t RowDays() const { return rowDays_; }
  // The label of the days' totals' row.
  std::string_view TotalLabel() const { return totalLabel_; }
  // The days the charts span, when the rows stand in the order of their
  // dates: the calendar, or the first to the last day of the table; none
  // otherwise (a text date, dates out of order).
  const std::optional<TDateSpan>& ChartDays() const { return chartDays_; }

  // The panels, each with its columns from the dates (sheet column 0) on.
  std::size_t PanelCount() const { return panels_.size(); }
  const std::vector<TDayColumnKind>& PanelColumns(std::size_t panel) const {
    return panels_[panel].Columns;
  }
  // The blocks of days: the first row day of each (days counted from 0 in
  // the rows' order) and their days.
  std::size_t BlockCount() const { return blockFirst_.size(); }
  std::size_t BlockFirstDay(std::size_t block) const { return blockFirst_[block]; }
  std::size_t BlockDayCount(std::size_t block) const;
  // The first (title) row of block `block` of panel `panel`.
  lxw_row_t BlockRow(std::size_t panel, std::size_t block) const;
  // The sheet row of row day `day` (counted from 0) in panel `panel`.
  lxw_row_t DayRow(std::size_t panel, std::size_t day) const;
  // The first of the panel's two total rows.
  lxw_row_t TotalRow(std::size_t panel) const;
  // The sheet's last row.
  lxw_row_t LastRow() const { return TotalRow(panels_.size() - 1) + MonthRowCount - 1; }
  // The lines of text of the quantities' row of each block of panel `panel`.
  std::size_t WordsLines(std::size_t panel) const { return panels_[panel].WordsLines; }
  // The rows before which a page begins.
  const std::vector<lxw_row_t>& PageStarts() const { return pageStarts_; }
  // The width in characters of each sheet column: the widest of the
  // columns that stand there in any panel, for its values and its words.
  const std::vector<std::size_t>& Widths() const { return widths_; }

  // Where kept column `kept`, derived column `i` (an index into Derived()),
  // the records and a panel's dates stand.
  TDayColumn Kept(std::size_t kept) const { return kept_[kept]; }
  const std::vector<TTableDerived>& Derived() const { return derived_; }
  TDayColumn OfDerived(std::size_t i) const { return derivedColumns_[i]; }
  TDayColumn Records() const { return records_; }
  static TDayColumn Dates(std::size_t panel) { return {panel, 0}; }

  // The days' cells of `column`, absolute and after the sheet's name
  // ("Jours!$B$5:$B$35"), for the formulas of another sheet.
  std::string DayRange(TDayColumn column) const;
  // The days' cells of `column` in block `block` alone, absolute and after
  // the sheet's name ("Jours!$B$38:$B$65"), for the formulas of one month.
  std::string BlockRange(TDayColumn column, std::size_t block) const;
  // The same cells as the day sheet's own formulas name them ("B5:B35").
  std::string OwnDayRange(TDayColumn column) const;
  // The days' cells of `column` for a chart's series: the range of each
  // block, several between brackets, the header rows between them left out.
  std::string ChartRange(TDayColumn column) const;

  // The formula of derived column `i` in the row of row day `day`: a
  // spreadsheet function of that day's cells (of the days from the first to
  // it, for a running sum), an empty text where a cell it reads holds no
  // number.
  std::string Formula(std::size_t i, std::size_t day) const;

  // The header words of a column.
  TColumnHeads Heads(const TDayColumnKind& column) const;
  // Whether two neighbouring columns share one cell of their words: the
  // same sensor's, of the same quantity.
  bool ShareWords(const TDayColumnKind& a, const TDayColumnKind& b) const;

 private:
  struct TPanel {
    std::vector<TDayColumnKind> Columns;
    lxw_row_t First = 0;
    std::size_t WordsLines = 1;
  };

  DaySheetLayout(const DayTable& table, std::optional<TDateSpan> calendar,
                 std::string_view totalLabel);
  void SetBlocks();
  void SetPanels();
  void SetRows();
  std::string OwnDayRange(TDayColumn column, bool absolute) const;
  // The width in characters of each column's values and own words.
  std::vector<std::size_t> ValueWidths(const std::vector<TDayColumnKind>& columns) const;

  const DayTable* table_;
  std::optional<TDateSpan> calendar_;
  std::string_view totalLabel_;
  std::size_t rowDays_;
  std::optional<TDateSpan> chartDays_;
  std::vector<TTableDerived> derived_;
  std::vector<std::size_t> blockFirst_;
  std::vector<TPanel> panels_;
  std::vector<TDayColumn> kept_;
  std::vector<TDayColumn> derivedColumns_;
  TDayColumn records_;
  std::vector<std::size_t> widths_;
  std::vector<lxw_row_t> pageStarts_;
};

}  // namespace resumemois
