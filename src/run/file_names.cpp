#include "run/file_names.hpp"

namespace resumemois {

TFileNames BuildFileNames(std::string monthText, const std::string& yearText) {
  if (monthText.size() == 1) monthText.insert(0, 1, '0');
  const std::string month = yearText + "-" + monthText;
  return {"WLL_" + month + ".txt", "Resume-Mois_" + month + ".csv",
          "Resume-Mois_" + month + ".xlsx"};
}

}  // namespace resumemois
