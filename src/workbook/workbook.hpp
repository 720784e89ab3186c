#pragma once

#include <cstdio>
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

// Whether the table (header rows, days, month rows; the date column and the
// kept columns; each sensor title) fits in one sheet.
bool FitsInSheet(const MonthTable& table);

// Where a workbook is written, as the month's files give it: a stream on a
// new file created for it, which the caller closes (nothing opens the file by
// its name, so that a link put at that name is not written through); the
// folder of the library's own temporary files (the current directory when
// empty) and the start of their names; the name that a failure shows.
struct TWorkbookTarget {
  std::FILE* Stream = nullptr;
  std::string PartsFolder;
  std::string PartFilePrefix;
  std::string Name;
};

// Writes the table as a workbook to `target`. A failure throws a RunError
// naming the workbook.
void SaveWorkbook(const TWorkbookTarget& target, const MonthTable& table);

}  // namespace resumemois
