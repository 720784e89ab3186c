#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <string>
#include <vector>

#include "report/derived_days.hpp"
#include "report/month_table.hpp"

namespace resumemois {

// A number as a formula of the workbook writes it, whatever the locale: the
// shortest text that reads back as it, with a dot.
std::string FormulaNumber(double value);

// Where the day sheet's columns stand: the dates first, then each sensor's
// kept columns followed by its derived columns (TableDerivedColumns), then
// the days' numbers of records.
class DayColumns {
 public:
  // The days' rows end at sheet row `lastDay` (LastDayRow's), the month's
  // by default.
  explicit DayColumns(const MonthTable& table);
  DayColumns(const MonthTable& table, lxw_row_t lastDay);

  // The sheet column of kept column `kept`.
  lxw_col_t Kept(std::size_t kept) const { return kept_[kept]; }
  const std::vector<TTableDerived>& Derived() const { return derived_; }
  // The sheet column of derived column `i` (an index into Derived()).
  lxw_col_t OfDerived(std::size_t i) const { return derivedColumns_[i]; }
  // The last sheet column of sensor `sensor`: its last kept or derived one.
  lxw_col_t SensorEnd(std::size_t sensor) const { return sensorEnds_[sensor]; }
  lxw_col_t Records() const { return records_; }
  // The sheet's columns: the dates to the records.
  std::size_t Count() const { return static_cast<std::size_t>(records_) + 1; }

  // The days' cells of sheet column `column`, absolute and after the sheet's
  // name ("Jours!$B$5:$B$35"), for the formulas of another sheet.
  std::string DayRange(lxw_col_t column) const;

  // The formula of derived column `i` in sheet row `row`: a spreadsheet
  // function of that row's cells (of the days from the first to it, for a
  // running sum), an empty text where a cell it reads holds no number.
  std::string Formula(std::size_t i, lxw_row_t row) const;

 private:
  std::vector<lxw_col_t> kept_;
  std::vector<TTableDerived> derived_;
  std::vector<lxw_col_t> derivedColumns_;
  std::vector<lxw_col_t> sensorEnds_;
  lxw_col_t records_ = 1;
  lxw_row_t lastDay_;
};

}  // namespace resumemois
