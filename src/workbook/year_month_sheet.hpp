#pragma once

#include <xlsxwriter.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "table/bilan.hpp"
#include "table/year_tables.hpp"
#include "workbook/day_layout.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

inline constexpr std::string_view NoReadingText = "aucun relevé";

// Where the months' sheet put one figure of a sensor's block of the year's
// bilan: the sheet row of its January (December eleven rows below it, the
// year's row after) and its column.
struct TMonthFigureCells {
  const TBilanRow* Figure;
  lxw_row_t January;
  lxw_col_t Column;
};

// Where the months' sheet put one sensor's figures, in the block's order.
struct TMonthSheetBlock {
  std::size_t Sensor;  // an index into the year's days' Sensors()
  std::vector<TMonthFigureCells> Figures;
};

// The year's bilan and each calendar month's own (none for a month without
// an export), made once for the workbook's sheets.
struct TYearBilans {
  std::vector<TBilanBlock> Year;
  std::array<std::vector<TBilanBlock>, MonthsInYear> Months;
};

// A block of the months' sheet stands in panels of at most this many
// columns, one under the other, each with the months' rows: a page's width
// holds one, its figures large enough to read.
inline constexpr std::size_t MonthPanelColumns = 14;

// The months' sheet: a block per sensor of the year's days (its title, then
// panels of its figures: their labels and units, a row per calendar month of
// that month's own bilan, "aucun relevé" for a month without the sensor,
// then the row of the year's bilan), and its pages, a panel to a page. Each
// row counts its days with readings, without and incomplete before the
// figures. A figure that is a function of the days is a formula over the
// day sheet of `layout` (a month's over its block, the year's over every
// day) with the program's value stored. Gives where each figure stands.
std::vector<TMonthSheetBlock> WriteMonthSheet(SheetWriter& sheet, const TYearTables& year,
                                              const DaySheetLayout& layout,
                                              const TYearBilans& bilans);

}  // namespace resumemois
