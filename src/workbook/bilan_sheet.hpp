#pragma once

#include <xlsxwriter.h>

#include <string_view>
#include <vector>

#include "table/bilan.hpp"
#include "workbook/day_layout.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

// The bilan sheet under `title`: a block per entry of `blocks` (its title,
// the column heads, a row per figure, an empty row), their figures formulas
// over the day sheet of `layout`, and its pages, upright, broken between
// blocks.
void WriteBilanSheet(SheetWriter& sheet, const DaySheetLayout& layout, std::string_view title,
                     const std::vector<TBilanBlock>& blocks);

}  // namespace resumemois
