#pragma once

#include <string_view>

#include "report/month_table.hpp"
#include "workbook/workbook_target.hpp"

namespace resumemois {

// The console line of a run whose table does not fit in a sheet: the CSV is
// written, the workbook is not. Plain ASCII like the other console texts: the
// console gets the bytes as they are, and a Windows console's code page would
// garble accented letters.
inline constexpr std::string_view WorkbookTooLargeMessage =
    "Classeur non ecrit : le tableau depasse une feuille (1048576 lignes, 16384 colonnes, "
    "32767 caracteres par cellule)";

// Writes the month's workbook of the table to `target`: its days, its
// charts and its bilan. A failure throws a RunError naming the workbook.
void SaveMonthWorkbook(const TWorkbookTarget& target, const MonthTable& table);

}  // namespace resumemois
