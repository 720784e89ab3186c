#include "run/part_files.hpp"

#include <vector>

namespace resumemois {

std::string PartFilePrefix(std::string_view name) {
  return std::string(name) + std::string(PartFileInfix);
}

bool IsWorkbookPartFile(std::string_view fileName, std::string_view name) {
  const std::string prefix = PartFilePrefix(name);
  if (fileName.size() != prefix.size() + PartFileRandomLength) return false;
  if (fileName.substr(0, prefix.size()) != prefix) return false;
  for (const char c : fileName.substr(prefix.size())) {
    const bool letterOrDigit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

TIoError RemoveWorkbookPartFiles(const std::string& folder, const std::string& name,
                                 std::string& failedName) {
  std::vector<std::string> names;
  // A folder that cannot be listed, or not to its end, gives the names it gave.
  (void)FileNamesIn(folder.empty() ? std::string(".") : folder, names);
  TIoError first;
  for (const std::string& fileName : names) {
    if (!IsWorkbookPartFile(fileName, name)) continue;
    // A link goes, not what it points to.
    if (const TIoError removed = RemoveFile(PathIn(folder, fileName)); removed && !first) {
      first = removed;
      failedName = fileName;
    }
  }
  return first;
}

}  // namespace resumemois
