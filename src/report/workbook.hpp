#pragma once

#include <string>
#include <string_view>

#include "report/month_table.hpp"

namespace resumemois {

// The workbook's sheets.
inline constexpr std::string_view DaySheetName = "Jours";
inline constexpr std::string_view ChartSheetName = "Graphiques";
inline constexpr std::string_view BilanSheetName = "Bilan";

// What a sheet holds at most: rows, columns, characters of a cell's text.
inline constexpr std::size_t SheetMaxRows = 1048576;
inline constexpr std::size_t SheetMaxColumns = 16384;
inline constexpr std::size_t SheetMaxText = 32767;

// The console line of a run whose table does not fit in a sheet: the CSV is
// written, the workbook is not. Plain ASCII like the other console texts: the
// console gets the bytes as they are, and a Windows console's code page would
// garble accented letters.
inline constexpr std::string_view WorkbookTooLargeMessage =
    "Classeur non ecrit : le tableau depasse une feuille (1048576 lignes, 16384 colonnes, "
    "32767 caracteres par cellule)";

// The name of the workbook beside a report "<stem>.csv": "<stem>.xlsx".
std::string WorkbookName(std::string_view reportName);

// Whether the table (header rows, days, month rows; the date column and the
// kept columns; each sensor title) fits in one sheet.
bool FitsInSheet(const MonthTable& table);

// Removes an older workbook `name` in `folder` (the current directory when
// empty), so that a run that fails leaves no stale summary beside its empty
// report. Throws a RunError naming the workbook when it cannot.
void RemoveOlderWorkbook(const std::string& folder, const std::string& name);

// Writes the table as the workbook `name` in `folder`: under a temporary
// name there, then renamed over any file of that name, so nobody sees a
// half-written workbook. A failure throws a RunError naming the workbook,
// once the temporary file is removed.
void SaveWorkbook(const std::string& folder, const std::string& name, const MonthTable& table);

}  // namespace resumemois
