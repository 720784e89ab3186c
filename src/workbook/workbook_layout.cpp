#include "workbook/workbook_layout.hpp"

namespace resumemois {

std::string PageHeader(std::string_view title) {
  std::string header = "&C";
  for (std::size_t i = 0; i < title.size(); ++i) {
    header += title[i];
    if (title[i] != '&') continue;
    header += '&';
    if (i + 1 < title.size() && (title[i + 1] == 'G' || title[i + 1] == '[')) {
      header += "\xE2\x80\x8B";  // U+200B, zero width space
    }
  }
  return header;
}

std::uint32_t SeriesColour(TMonthFigure figure, std::size_t seriesCount) {
  return seriesCount > 1 && figure == TMonthFigure::Max ? SeriesRed : SeriesBlue;
}

}  // namespace resumemois
