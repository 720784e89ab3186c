#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace resumemois {

// The bytes of the export as workbook text: valid UTF-8 stays as it is,
// every other byte is read as Windows-1252, and control characters (tab
// excepted) become U+FFFD, as do the two non-characters XML refuses.
std::string WorkbookText(std::string_view bytes);

// The characters of a valid UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace resumemois
