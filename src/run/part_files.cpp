/*
 * Finds the part files a workbook left in a folder by comparing each listed name with a fixed
 * prefix and a random tail of set length, then removes the matches.
 */
#include "run/part_files.hpp"

namespace resumemois {

std::string PartFilePrefix(std::string_view name) {
  return std::string(name) + std::string(PartFileInfix);
}

bool IsWorkbookPartFile(std::string_view fileName, std::string_view name) {
  const std::string prefix = PartFilePrefix(name);
  // The length is settled first, so the substr calls below stay in range: for "a.xlsx" the prefix
  // has 12 characters and a match exactly 22.
  if (fileName.size() != prefix.size() + PartFileRandomLength) return false;
  if (fileName.substr(0, prefix.size()) != prefix) return false;
  for (const char c : fileName.substr(prefix.size())) {
    const bool letterOrDigit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

std::vector<std::string> FileNamesOf(const std::string& folder) {
  std::vector<std::string> names;
  (void)FileNamesIn(FolderPath(folder), names);
  return names;
}

TIoError RemoveWorkbookPartFiles(const std::string& folder, const std::string& name,
                                 std::string& failedName) {
  TIoError first;
  for (const std::string& fileName : FileNamesOf(folder)) {
    if (!IsWorkbookPartFile(fileName, name)) continue;
    // A link goes, not what it points to.
    if (const TIoError removed = RemoveFile(PathIn(folder, fileName)); removed && !first) {
      // Only the first failure is kept, with its name; the loop still tries the remaining files.
      first = removed;
      failedName = fileName;
    }
  }
  return first;
}

}  // namespace resumemois
