/*
 * Reckons how the sheets fit on paper, in points and percent, and chooses the number formats and
 * colours of the charts. BilanScale sums its columns through ColumnPoints and gives the total to
 * PrintScale with the room that PageWidth leaves. Results rest on the arguments and the header's
 * constants alone.
 */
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

double ColumnPoints(double characters) {
  // The file holds 5/7 of a character more, the padding of its pixels.
  return (characters + 5.0 / 7) * 5.55;
}

// Rounding down keeps the sheet inside the page: 600 points over 523.28 give 87.2, so 87. A zero
// width or height sets no limit.
std::uint16_t PrintScale(double width, double pageWidth, double tallest) {
  double scale = 100;
  if (width > 0) scale = std::min(scale, 100 * pageWidth / width);
  if (tallest > 0) scale = std::min(scale, 100 * PageRowsHeight / tallest);
  return static_cast<std::uint16_t>(std::max<double>(MinimumScale, std::floor(scale)));
}

std::size_t RowsPerPage(std::uint16_t scale) {
  // Only whole rows count: at 73 percent a row takes 10.95 points, and 450 / 10.95 gives 41.
  return static_cast<std::size_t>(PageRowsHeight / (RowHeight * scale / 100));
}

std::uint16_t BilanScale(std::span<const double> widths, std::size_t tallestRows) {
  double width = 0;
  for (const double characters : widths) width += ColumnPoints(characters);
  return PrintScale(width, PageWidth(false, BilanSideMargin),
                    RowHeight * static_cast<double>(tallestRows));
}

double PageWidth(bool landscape, double margin) {
  constexpr double A4Width = 595.28, A4Height = 841.89;  // points, upright
  return (landscape ? A4Height : A4Width) - 72 * 2 * margin;
}

TValueAxisFormat ValueAxisFormat(TForm form) {
  if (form == TForm::Whole) return {"0", 1};
  return {"0.0", 0.1};
}

std::uint32_t SeriesColour(TMonthFigure figure, std::size_t seriesCount) {
  return seriesCount > 1 && figure == TMonthFigure::Max ? SeriesRed : SeriesBlue;
}

}  // namespace resumemois
