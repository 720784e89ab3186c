// Where the printed pages of the bilan and the months' sheet begin: the rows
// a page begins at, and the breaks that write them in the form every reader
// takes. How LibreOffice and Gnumeric then print them is checked outside
// these tests, by printing the workbooks.
#include "workbook/page_starts.hpp"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/zip.hpp"
#include "workbook/sheet_writer.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Pages of 20 rows, the blocks from row 2 (under a title and an empty row),
// each followed by an empty row but the last.
TEST(BlockPageStarts, ABlockBeginsAPageUnlessItEndsOnThePageWithItsEmptyRow) {
  struct Case {
    const char* what;
    std::vector<std::size_t> blocks;  // the rows of each
    std::vector<lxw_row_t> starts;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one page", {5, 5}, {}},
      // Rows 2 to 19, empty rows included: the page is full.
      {"three blocks fill the page exactly", {5, 5, 5, 5}, {20}},
      // The third block would end on row 19, its empty row on row 20, alone
      // at the top of the next page: it begins that page.
      {"a block that ends on the page without its empty row", {5, 5, 6, 3}, {14}},
      // The last block's empty row is not printed.
      {"the last block ends on the page's last row", {5, 5, 6}, {}},
      {"the last block one row too tall", {5, 5, 7}, {14}},
      // Taller than a page: on pages of its own, from the top of one.
      {"a block taller than a page", {3, 30, 3}, {6, 37}},
      // The first block stays under the sheet's title, however tall.
      {"a first block taller than a page", {25, 3}, {28}},
      {"pages after the first counted from their top", {5, 5, 5, 10, 9, 3}, {20, 31}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockPageStarts(2, c.blocks, 20), c.starts) << c.what;
  }
}

TEST(BlockPageStarts, TheRowsAboveTheBlocksAreOnTheFirstPage) {
  const std::vector<std::size_t> blocks = {6, 6, 7};
  EXPECT_EQ(BlockPageStarts(0, blocks, 20), std::vector<lxw_row_t>{14});
  EXPECT_EQ(BlockPageStarts(1, blocks, 20), std::vector<lxw_row_t>{15});
  EXPECT_EQ(BlockPageStarts(7, blocks, 20), std::vector<lxw_row_t>{14});
}

// Pages of RowsPerPage(scale) rows: 30 at 100 %, 41 at 72 %, 50 at 60 %.
TEST(FewestPagesScale, TheLargestScaleOfTheFewestPages) {
  struct Case {
    const char* what;
    std::vector<std::size_t> blocks;
    std::uint16_t largest, smallest, scale;
  };
  const Case cases[] = {
      {"one page already", {10, 10}, 100, 60, 100},
      // 2 + 39 + 1 + 5 rows: one page of 47 rows from 63 % (47.6).
      {"a short block alone on the second page", {39, 5}, 72, 60, 63},
      {"not below the smallest", {39, 5}, 72, 64, 72},
      // Three pages at every scale down to 60 %: kept as large as it was.
      {"no page saved", {30, 30, 30}, 90, 60, 90},
      // Three pages at 100 % (30 rows), two from 93 % (32 rows).
      {"the largest of those that save", {20, 10, 10, 10}, 100, 60, 93},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FewestPagesScale(2, c.blocks, c.largest, c.smallest), c.scale) << c.what;
  }
}

// The break ids of the <rowBreaks> or <colBreaks> of a sheet's XML, each a
// manual break. (Found by hand: std::regex recurses once a character, which
// the sanitizers' stacks do not hold for a thousand breaks.)
std::vector<int> BreakIds(const std::string& xml, const std::string& list) {
  std::vector<int> ids;
  const std::size_t open = xml.find("<" + list);
  if (open == std::string::npos) return ids;
  const std::size_t close = xml.find("</" + list + ">", open);
  const std::string breaks = xml.substr(open, close - open);
  const std::string brk = "<brk id=\"";
  for (std::size_t at = breaks.find(brk); at != std::string::npos; at = breaks.find(brk, at + 1)) {
    const std::size_t end = breaks.find("/>", at);
    const std::string element = breaks.substr(at, end - at);
    if (element.find(" man=\"1\"") == std::string::npos) continue;
    ids.push_back(std::stoi(element.substr(brk.size())));
  }
  return ids;
}

// The XML of the one sheet of a workbook of `columns` columns of width 12
// whose pages begin at `starts`.
std::string SheetWithBreaks(lxw_col_t columns, const std::vector<lxw_row_t>& starts) {
  TempDir dir;
  const std::string path = dir.File("breaks.xlsx");
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Bilan");
  const TFormats formats = MakeFormats(workbook);
  SheetWriter writer(sheet, formats, "&CTitre");
  for (lxw_col_t c = 0; c < columns; ++c) {
    worksheet_set_column(sheet, c, c, 12, nullptr);
    worksheet_write_number(sheet, 100, c, 1, nullptr);
  }
  SetRowBreaks(writer, columns, starts);
  EXPECT_EQ(writer.Error(), LXW_NO_ERROR);
  EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
  std::map<std::string, std::string> members;
  EXPECT_EQ(testing::ReadZip(ReadFile(path), members), "");
  return members["xl/worksheets/sheet1.xml"];
}

// LibreOffice and Excel read the row breaks, Gnumeric the column breaks as
// row breaks; the row breaks, which Gnumeric reads as column breaks, fall
// among hidden columns, beyond the sheet's.
TEST(SetRowBreaks, RowAndColumnBreaksAtEachStartTheColumnsBeyondHidden) {
  const std::string xml = SheetWithBreaks(6, {40, 78, 116});
  const std::vector<int> starts = {40, 78, 116};
  EXPECT_EQ(BreakIds(xml, "rowBreaks"), starts);
  EXPECT_EQ(BreakIds(xml, "colBreaks"), starts);
  EXPECT_NE(xml.find("<col min=\"7\" max=\"16384\" width=\"0\" hidden=\"1\""), std::string::npos)
      << xml.substr(0, 2000);
  // The sheet's own columns as they were, its extent too.
  EXPECT_NE(xml.find("<col min=\"6\" max=\"6\" width=\"12.7109375\""), std::string::npos);
  EXPECT_NE(xml.find("<dimension ref=\"A101:F101\"/>"), std::string::npos);
}

TEST(SetRowBreaks, StartsThatNoBreakCanHoldAreLeftOut) {
  // Row 0, a repeat, one out of order; a row past the last column.
  const std::string xml = SheetWithBreaks(6, {0, 40, 40, 30, 78, LXW_COL_MAX, LXW_COL_MAX + 40});
  EXPECT_EQ(BreakIds(xml, "rowBreaks"), (std::vector<int>{40, 78}));
  EXPECT_EQ(BreakIds(xml, "colBreaks"), (std::vector<int>{40, 78}));
  // At most LXW_BREAKS_MAX of each, the same in both.
  std::vector<lxw_row_t> many;
  for (lxw_row_t row = 10; many.size() < LXW_BREAKS_MAX + 5; row += 10) many.push_back(row);
  const std::string longSheet = SheetWithBreaks(6, many);
  const std::vector<int> rows = BreakIds(longSheet, "rowBreaks");
  ASSERT_EQ(rows.size(), LXW_BREAKS_MAX);
  EXPECT_EQ(rows.back(), static_cast<int>(10 * LXW_BREAKS_MAX));
  EXPECT_EQ(BreakIds(longSheet, "colBreaks"), rows);
}

TEST(SetRowBreaks, NoStartNoBreakAndNoHiddenColumn) {
  const std::string xml = SheetWithBreaks(6, {0});
  EXPECT_EQ(xml.find("Breaks"), std::string::npos);
  EXPECT_EQ(xml.find("hidden"), std::string::npos);
}

// The scale: the largest whole one at which the sheet stands across the
// page and its tallest part down it, within the bounds.
TEST(PrintScale, TheLargestAtWhichTheSheetStandsOnThePage) {
  EXPECT_EQ(PrintScale(400, 500, 300), 100);
  EXPECT_EQ(PrintScale(1000, 500, 300), 50);
  EXPECT_EQ(PrintScale(520, 500, 0), 96);  // 96.15
  EXPECT_EQ(PrintScale(0, 500, PageRowsHeight * 2), 50);
  EXPECT_EQ(PrintScale(0, 500, 600), 75);  // 450 of 600 points
  EXPECT_EQ(PrintScale(5000, 500, 0), MinimumScale);
  // At a scale made for rows, a page holds them.
  for (std::size_t rows = 31; rows <= 57; ++rows) {  // more than 100 % holds
    const std::uint16_t scale = PrintScale(0, 500, RowHeight * static_cast<double>(rows));
    EXPECT_GE(RowsPerPage(scale), rows) << rows;
    EXPECT_LT(RowsPerPage(scale + 1), rows) << rows;
  }
}

}  // namespace
}  // namespace resumemois
