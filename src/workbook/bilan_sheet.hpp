#pragma once

#include <string_view>
#include <vector>

#include "report/bilan.hpp"
#include "report/month_table.hpp"
#include "workbook/day_columns.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

// The bilan sheet: its title, then a block per sensor (its title, the
// column heads, a row per figure, an empty row), then the readings' block,
// and its pages, upright, broken between blocks.
void WriteBilanSheet(SheetWriter& sheet, lxw_workbook* workbook, const MonthTable& table);

// A bilan sheet of `blocks` (of the days of `table`) under `title`, its
// formulas over the day sheet's `columns`.
void WriteBilanSheet(SheetWriter& sheet, lxw_workbook* workbook, const MonthTable& table,
                     const DayColumns& columns, std::string_view title,
                     const std::vector<TBilanBlock>& blocks);

}  // namespace resumemois
