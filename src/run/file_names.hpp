#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "table/year_tables.hpp"

namespace resumemois {

// The month's files, named from the answers: the export read, the report
// and the workbook written beside it.
struct TFileNames {
  std::string ExportFile;    // "WLL_<year>-<month>.txt"
  std::string ReportFile;    // "Resume-Mois_<year>-<month>.csv"
  std::string WorkbookFile;  // "Resume-Mois_<year>-<month>.xlsx"
};

// The file names for the answers as typed; a one-byte month gets a "0" in front.
TFileNames BuildFileNames(std::string monthText, const std::string& yearText);

// The year's files, named from the answer as typed: the export of each
// calendar month (January first) and the workbook written beside them.
struct TYearFileNames {
  std::array<std::string, MonthsInYear> ExportFiles;  // "WLL_<year>-<MM>.txt", MM 01 to 12
  std::string WorkbookFile;                           // "Resume-Annee_<year>.xlsx"
};

TYearFileNames BuildYearFileNames(const std::string& yearText);

}  // namespace resumemois
