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

// Writes the pruned table as a workbook at `path`, a new file that the run
// created for it; the library's own temporary files go to `partsFolder` (the
// current directory when empty). A failure throws a RunError naming the
// workbook `name`.
void SaveWorkbook(const std::string& path, const std::string& partsFolder, const std::string& name,
                  const TSensors& sensors, const THeaderRows& headers, const TDayRows& days);

}  // namespace resumemois
