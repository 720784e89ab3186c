#include "workbook/workbook_layout.hpp"

#include <algorithm>
#include <cmath>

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

TBilanPageRows BilanRowsPerPage(std::span<const double> widths) {
  constexpr double A4Width = 595.28, A4Height = 841.89;  // points, upright
  constexpr double TopBottomMargins = 2 * 0.75;          // inches: the default ones
  constexpr double RowHeight = 15;                       // points
  constexpr double GnumericRowHeight = RowHeight * 1.125;
  // Measured: 32 rows of 41 on the month's blocks, 29 of 31 on the year's
  // blocks of three figures, whose bold titles and heads are more of them.
  constexpr double GnumericPageShare = 0.70;
  double width = 0;  // points
  for (double characters : widths) {
    // A column's pixels in Calibri 11: seven to a character, five of padding.
    width += std::floor(characters * 7 + 5) * 0.75;
  }
  const double scale = width > 0 ? (A4Width - 72 * 2 * BilanSideMargin) / width : 1;
  const double height = A4Height - 72 * TopBottomMargins;
  return {static_cast<std::size_t>(height / (RowHeight * std::min(scale, 1.0))),
          static_cast<std::size_t>(height / (GnumericRowHeight * scale) * GnumericPageShare)};
}

TValueAxisFormat ValueAxisFormat(TForm form) {
  if (form == TForm::Whole) return {"0", 1};
  return {"0.0", 0.1};
}

std::uint32_t SeriesColour(TMonthFigure figure, std::size_t seriesCount) {
  return seriesCount > 1 && figure == TMonthFigure::Max ? SeriesRed : SeriesBlue;
}

}  // namespace resumemois
