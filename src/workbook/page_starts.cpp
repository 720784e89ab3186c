/*
 * Computes where printed pages begin and sets those breaks on a sheet. BlockPageStarts simulates
 * filling pages with blocks, FewestPagesScale repeats that simulation for each scale, and
 * SetRowBreaks takes such a list of rows and hands it to the library.
 */
#include "workbook/page_starts.hpp"

#include "workbook/workbook_layout.hpp"

namespace resumemois {

void SetRowBreaks(SheetWriter& sheet, lxw_col_t columnCount, const std::vector<lxw_row_t>& starts) {
  // Both lists end with a 0, which the library reads as their end.
  std::vector<lxw_row_t> rows;
  std::vector<lxw_col_t> columns;
  for (const lxw_row_t start : starts) {
    // The starts ascend, so once one is too large for a column number the rest are too.
    if (start >= LXW_COL_MAX || rows.size() == LXW_BREAKS_MAX) break;
    // A 0 inside the list would end it early.
    if (start == 0 || (!rows.empty() && start <= rows.back())) continue;
    rows.push_back(start);
    columns.push_back(static_cast<lxw_col_t>(start));
  }
  if (rows.empty()) return;
  rows.push_back(0);
  columns.push_back(0);
  sheet.KeepFirstError(worksheet_set_h_pagebreaks(sheet.Sheet(), rows.data()));
  sheet.KeepFirstError(worksheet_set_v_pagebreaks(sheet.Sheet(), columns.data()));
  if (columnCount < LXW_COL_MAX) {
    // Of the default width, which leaves the sheet's extent as it is.
    lxw_row_col_options hidden{};
    hidden.hidden = LXW_TRUE;
    sheet.KeepFirstError(worksheet_set_column_opt(sheet.Sheet(), columnCount, LXW_COL_MAX - 1,
                                                  LXW_DEF_COL_WIDTH, nullptr, &hidden));
  }
}

std::vector<lxw_row_t> BlockPageStarts(lxw_row_t first, std::span<const std::size_t> blockRows,
                                       std::size_t rowsPerPage) {
  std::vector<lxw_row_t> starts;
  lxw_row_t row = first;
  std::size_t onPage = first;  // the rows on the page so far, empty rows included
  bool blockOnPage = false;    // more than the rows above the first block
  for (std::size_t b = 0; b < blockRows.size(); ++b) {
    const bool last = b + 1 == blockRows.size();
    const std::size_t printed = blockRows[b] + (last ? 0 : 1);
    // With first 0, three blocks of 10 rows and 32 rows a page, the last block brings the count to
    // 22 + 10 = 32 and stays; with 31 rows a page it starts a new page at row 22.
    if (blockOnPage && onPage + printed > rowsPerPage) {
      starts.push_back(row);
      onPage = 0;
    }
    onPage += blockRows[b] + 1;
    blockOnPage = true;
    row += static_cast<lxw_row_t>(blockRows[b] + 1);
  }
  return starts;
}

std::uint16_t FewestPagesScale(lxw_row_t first, std::span<const std::size_t> blockRows,
                               std::uint16_t largest, std::uint16_t smallest) {
  std::uint16_t best = largest;
  std::size_t fewest = BlockPageStarts(first, blockRows, RowsPerPage(largest)).size();
  for (std::uint16_t scale = largest; scale > smallest;) {
    --scale;
    const std::size_t breaks = BlockPageStarts(first, blockRows, RowsPerPage(scale)).size();
    // Strictly fewer, so among scales with equal breaks the largest stays.
    if (breaks < fewest) {
      best = scale;
      fewest = breaks;
    }
  }
  return best;
}

}  // namespace resumemois
