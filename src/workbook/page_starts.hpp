#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "workbook/sheet_writer.hpp"

namespace resumemois {

// Makes the pages of a sheet of `columnCount` columns begin, after the
// first, at the rows `starts` (from 0, ascending), in the one form that
// LibreOffice, Excel and Gnumeric all read as row breaks: a row break and a
// column break at each of those numbers, and the columns from `columnCount`
// on hidden. LibreOffice and Excel read the breaks as written. Gnumeric
// reads a column break at N as a row break at N, and a row break at N as a
// column break at N, after which it prints the columns up to the last such
// break on pages of their own, empty but for those hidden columns, which it
// leaves out. (Measured with LibreOffice 7.4 and Gnumeric 1.12.55.)
// The column breaks fall beyond the sheet's last column, and so break
// nothing, as long as the sheet has fewer columns than its first start's
// row number. A start at a row number N below `columnCount` would also cut
// the sheet's columns at N (in Gnumeric always, in LibreOffice and Excel at
// a fixed scale): the rows above it would print on pages of a few columns
// each.
// A start at row 0, or not after the one before it, is left out, as are the
// starts from row LXW_COL_MAX on (no column break stands there) and those
// past the LXW_BREAKS_MAX-th: from there each reader pages the rows by
// itself. LibreOffice leaves manual breaks aside on a sheet fitted to pages:
// give the sheet a fixed scale (worksheet_set_print_scale). The sheet's
// writer gives no width to a column from `columnCount` on.
void SetRowBreaks(SheetWriter& sheet, lxw_col_t columnCount, const std::vector<lxw_row_t>& starts);

// The rows, from 0, at which a page begins after the first, for blocks
// that stand one under the other from row `first` (the rows above it are on
// the first page), block i of `blockRows[i]` rows followed by an empty row,
// on pages of `rowsPerPage` rows. A block begins a page unless it ends on
// the page so far with its empty row (which would otherwise stand alone at
// the top of a page of its own, before the break); the last block's empty
// row is not printed. A block taller than a page stands on pages of its own,
// cut by the reader.
std::vector<lxw_row_t> BlockPageStarts(lxw_row_t first, std::span<const std::size_t> blockRows,
                                       std::size_t rowsPerPage);

// Of the scales from `largest` down to `smallest` percent, the largest at
// which those blocks, paged as BlockPageStarts does on pages of
// RowsPerPage(scale) rows, print on the fewest pages.
std::uint16_t FewestPagesScale(lxw_row_t first, std::span<const std::size_t> blockRows,
                               std::uint16_t largest, std::uint16_t smallest);

}  // namespace resumemois
