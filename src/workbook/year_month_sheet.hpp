#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "report/bilan.hpp"
#include "report/year_tables.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

inline constexpr std::string_view MonthSheetName = "Mois";
inline constexpr std::string_view NoReadingText = "aucun relevé";

// Where the months' sheet put one sensor's figures: the sheet row of
// January (December eleven rows below it, the year's row after), and for
// each figure of the sensor's block of the year's bilan, in its order, the
// sheet column of its value.
struct TMonthSheetBlock {
  std::size_t Sensor;  // an index into the year's days' Sensors()
  lxw_row_t January;
  std::vector<const TBilanRow*> Figures;
  std::vector<lxw_col_t> Columns;
};

// The months' sheet: a block per sensor of the year's days (its title, the
// figures' labels and units, a row per calendar month of that month's own
// bilan, "aucun relevé" for a month without the sensor, then the row of
// `yearBilan`), and its pages. Gives where each block stands.
std::vector<TMonthSheetBlock> WriteMonthSheet(SheetWriter& sheet, const TYearTables& year,
                                              const std::vector<TBilanBlock>& yearBilan);

}  // namespace resumemois
