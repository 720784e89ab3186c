#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace resumemois {

// The workbook's library writes each part of the workbook `<name>` to a
// temporary file in the report's folder, named with the prefix it is given
// and PartFileRandomLength letters or digits (tmpfileplus's, as the patch
// third_party/libxlsxwriter/03-named-part-files.patch lets it), which it
// removes at once (POSIX) or which the system removes when it is closed
// (Windows): a process killed at the wrong moment can leave one. The run
// gives the prefix `<name>.part.`, so that such a file tells whose it is.
inline constexpr std::string_view PartFileInfix = ".part.";
inline constexpr std::size_t PartFileRandomLength = 10;

// The prefix of the part files of the workbook `name`.
std::string PartFilePrefix(std::string_view name);

// Whether `fileName` is the name of such a part file of the workbook `name`.
bool IsWorkbookPartFile(std::string_view fileName, std::string_view name);

// The names of the files and links in `folder` (the current directory when
// empty). A folder that cannot be listed, or not to its end, gives the names
// it gave.
std::vector<std::string> FileNamesOf(const std::string& folder);

// Removes the part files of the workbook `name` in `folder` (the current
// directory when empty) that a killed run left, or that the library could not
// remove: files and links whose name is such a part file's, nothing else.
// Gives the first failure, with the name of the file in `failedName`.
TIoError RemoveWorkbookPartFiles(const std::string& folder, const std::string& name,
                                 std::string& failedName);

}  // namespace resumemois
