#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/files.hpp"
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

// The library writes each part of the workbook `<name>` to a temporary file
// in the report's folder, `<name>.part.` and ten letters or digits, which it
// removes at once (POSIX) or which the system removes when it is closed
// (Windows): a process killed at the wrong moment can leave one.
inline constexpr std::string_view PartFileInfix = ".part.";
inline constexpr std::size_t PartFileRandomLength = 10;

// Whether `fileName` is the name of such a part file of the workbook `name`.
bool IsWorkbookPartFile(std::string_view fileName, std::string_view name);

// Removes the part files of the workbook `name` in `folder` (the current
// directory when empty) that a killed run left, or that the library could not
// remove: files and links whose name is such a part file's, nothing else.
// Gives the first failure, with the name of the file in `failedName`.
IoError RemoveWorkbookPartFiles(const std::string& folder, const std::string& name,
                                std::string& failedName);

// Writes the table as a workbook to `output`, a stream on a new file that the
// run created for it, which the caller closes; the library's own temporary
// files go to `partsFolder` (the current directory when empty). A failure
// throws a RunError naming the workbook `name`.
void SaveWorkbook(std::FILE* output, const std::string& partsFolder, const std::string& name,
                  const MonthTable& table);

}  // namespace resumemois
