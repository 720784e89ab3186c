#pragma once

#include <cstddef>
#include <string_view>

namespace resumemois {

// The workbooks' sheets: the month's are the days, the charts and the
// bilan; the year's add the months before them.
inline constexpr std::string_view MonthSheetName = "Mois";
inline constexpr std::string_view DaySheetName = "Jours";
inline constexpr std::string_view ChartSheetName = "Graphiques";
inline constexpr std::string_view BilanSheetName = "Bilan";

// What a sheet holds at most: rows, columns, characters of a cell's text.
inline constexpr std::size_t SheetMaxRows = 1048576;
inline constexpr std::size_t SheetMaxColumns = 16384;
inline constexpr std::size_t SheetMaxText = 32767;

}  // namespace resumemois
