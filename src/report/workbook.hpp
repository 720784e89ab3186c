#pragma once

#include <string>
#include <string_view>

#include "export/sensors.hpp"
#include "report/report.hpp"

namespace resumemois {

// The workbook's sheets.
inline constexpr std::string_view DaySheetName = "Jours";
inline constexpr std::string_view ChartSheetName = "Graphiques";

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

// The bytes of the export as workbook text: valid UTF-8 stays as it is,
// every other byte is read as Windows-1252, and control characters (tab
// excepted) become U+FFFD, as do the two non-characters XML refuses.
std::string WorkbookText(std::string_view bytes);

// Whether the pruned table (header rows, days, month rows; the date column
// and the kept columns; each sensor title) fits in one sheet.
bool FitsInSheet(const TSensors& sensors, const TDayRows& days);

// Removes an older workbook `name` in `folder` (the current directory when
// empty), so that a run that fails leaves no stale summary beside its empty
// report. Throws a RunError naming the workbook when it cannot.
void RemoveOlderWorkbook(const std::string& folder, const std::string& name);

// The library writes each part of the workbook `<name>` to a temporary file
// in the report's folder, `<name>.part.` and ten letters or digits, which it
// removes at once (POSIX) or which the system removes when it is closed
// (Windows): a process killed at the wrong moment can leave one.
inline constexpr std::string_view PartFileInfix = ".part.";
inline constexpr std::size_t PartFileRandomLength = 10;

// Whether `fileName` is the name of such a part file of the workbook `name`.
bool IsWorkbookPartFile(std::string_view fileName, std::string_view name);

// Removes the part files that earlier runs left of the workbook `name` in
// `folder` (the current directory when empty): files and links whose name
// is such a part file's, nothing else. Throws a RunError naming the file
// when one cannot be removed.
void RemoveWorkbookPartFiles(const std::string& folder, const std::string& name);

// Writes the pruned table as the workbook `name` in `folder`: under a
// temporary name there, then renamed over any file of that name, so nobody
// sees a half-written workbook. A failure throws a RunError naming the
// workbook, once the temporary file is removed.
void SaveWorkbook(const std::string& folder, const std::string& name, const TSensors& sensors,
                  const THeaderRows& headers, const TDayRows& days);

}  // namespace resumemois
