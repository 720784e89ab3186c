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

// Rows of the day sheet, counted from 0: four header rows, then the days,
// then the two total rows.
inline constexpr lxw_row_t TitleRow = 0;
inline constexpr lxw_row_t QuantityLabelRow = 1;
inline constexpr lxw_row_t StatisticLabelRow = 2;
inline constexpr lxw_row_t FirstDayRow = 4;
inline constexpr std::size_t HeaderRowCount = 4;
inline constexpr std::size_t MonthRowCount = 2;

// Whether the table's day sheet (header rows, days, total rows; the date
// column, the kept and derived columns, the records; each sensor's title)
// fits in one sheet.
bool FitsInSheet(const DayTable& table);

// Where everything of one workbook's day sheet stands, made once for the
// workbook and read by every sheet writer: the table, its rows (a row per
// day of a calendar, or per day of the table), the columns (the dates
// first, then each sensor's kept columns followed by its derived ones
// (TableDerivedColumns), then the days' numbers of records), their ranges of
// the days, and the days the charts span.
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
  // The label of the days' totals' row.
  std::string_view TotalLabel() const { return totalLabel_; }
  // The sheet row of the last day.
  lxw_row_t LastDay() const { return lastDay_; }
  // The days the charts span, when the rows stand in the order of their
  // dates: the calendar, or the first to the last day of the table; none
  // otherwise (a text date, dates out of order).
  const std::optional<TDateSpan>& ChartDays() const { return chartDays_; }

  // The sheet column of kept column `kept`.
  lxw_col_t Kept(std::size_t kept) const { return kept_[kept]; }
  const std::vector<TTableDerived>& Derived() const { return derived_; }
  // The sheet column of derived column `i` (an index into Derived()).
  lxw_col_t OfDerived(std::size_t i) const { return derivedColumns_[i]; }
  // The last sheet column of sensor `sensor`: its last kept or derived one.
  lxw_col_t SensorEnd(std::size_t sensor) const { return sensorEnds_[sensor]; }
  lxw_col_t Records() const { return records_; }
  // The sheet's columns: the dates to the records.
  std::size_t ColumnCount() const { return static_cast<std::size_t>(records_) + 1; }

  // The days' cells of sheet column `column`, absolute and after the sheet's
  // name ("Jours!$B$5:$B$35"), for the formulas of another sheet.
  std::string DayRange(lxw_col_t column) const;
  // The same cells as the day sheet's own formulas name them ("B5:B35").
  std::string OwnDayRange(lxw_col_t column) const;

  // The formula of derived column `i` in sheet row `row`: a spreadsheet
  // function of that row's cells (of the days from the first to it, for a
  // running sum), an empty text where a cell it reads holds no number.
  std::string Formula(std::size_t i, lxw_row_t row) const;

 private:
  DaySheetLayout(const DayTable& table, std::optional<TDateSpan> calendar,
                 std::string_view totalLabel);

  const DayTable* table_;
  std::optional<TDateSpan> calendar_;
  std::string_view totalLabel_;
  lxw_row_t lastDay_;
  std::optional<TDateSpan> chartDays_;
  std::vector<lxw_col_t> kept_;
  std::vector<TTableDerived> derived_;
  std::vector<lxw_col_t> derivedColumns_;
  std::vector<lxw_col_t> sensorEnds_;
  lxw_col_t records_ = 1;
};

}  // namespace resumemois
