#pragma once

// A reader of zip files (the workbooks), checking them whole.
#include <map>
#include <string>

namespace resumemois::testing {

// Why `bytes` is not a whole zip ("" when it is): its end record closing the
// file, every member there, each inflating to its recorded size and CRC;
// its members by name into `members`.
std::string ReadZip(const std::string& bytes, std::map<std::string, std::string>& members);

}  // namespace resumemois::testing
