#pragma once

#include <cstdio>
#include <string>

namespace resumemois {

// Where a workbook is written, as the run's files give it: a stream on a new
// file created for it, which the caller closes (nothing opens the file by
// its name, so that a link put at that name is not written through); the
// folder of the library's own temporary files (the current directory when
// empty) and the start of their names; the name that a failure shows.
struct TWorkbookTarget {
  std::FILE* Stream = nullptr;
  std::string PartsFolder;
  std::string PartFilePrefix;
  std::string Name;
};

}  // namespace resumemois
