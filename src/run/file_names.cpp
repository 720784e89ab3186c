#include "run/file_names.hpp"

namespace resumemois {

TFileNames BuildFileNames(std::string monthText, const std::string& yearText) {
  if (monthText.size() == 1) monthText.insert(0, 1, '0');
  const std::string month = yearText + "-" + monthText;
  return {"WLL_" + month + ".txt", "Resume-Mois_" + month + ".csv",
          "Resume-Mois_" + month + ".xlsx"};
}

TYearFileNames BuildYearFileNames(const std::string& yearText) {
  TYearFileNames names;
  for (std::size_t m = 0; m < names.ExportFiles.size(); ++m) {
    // The month program's name of the month, so that its exports serve as they are.
    names.ExportFiles[m] = BuildFileNames(std::to_string(m + 1), yearText).ExportFile;
  }
  names.WorkbookFile = "Resume-Annee_" + yearText + ".xlsx";
  return names;
}

}  // namespace resumemois
