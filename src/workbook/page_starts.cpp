#include "workbook/page_starts.hpp"

#include <string>

namespace resumemois {

namespace {

std::string SheetRange(std::string_view sheetName, lxw_col_t lastColumn, lxw_row_t first,
                       lxw_row_t last) {
  char range[LXW_MAX_CELL_RANGE_LENGTH];
  lxw_rowcol_to_range_abs(range, first, 0, last, lastColumn);
  return std::string(sheetName) + "!" + range;
}

void SetPrintRanges(SheetWriter& sheet, lxw_workbook* workbook, std::string_view sheetName,
                    lxw_col_t lastColumn, const std::vector<lxw_row_t>& starts, lxw_row_t lastRow) {
  if (starts.empty()) return;
  // A name's text holds at most LXW_DEFINED_NAME_LENGTH characters: the
  // last range it holds runs to the end, paged by the spreadsheet.
  std::string area;
  lxw_row_t first = 0;
  for (std::size_t i = 0; i <= starts.size(); ++i) {
    const bool lastRange = i == starts.size();
    const std::string range =
        SheetRange(sheetName, lastColumn, first, lastRange ? lastRow : starts[i] - 1);
    const std::string rest = SheetRange(sheetName, lastColumn, first, lastRow);
    if (!lastRange && area.size() + range.size() + 1 + rest.size() + 1 > LXW_DEFINED_NAME_LENGTH) {
      area += "," + rest;
      break;
    }
    area += (area.empty() ? "" : ",") + range;
    if (!lastRange) first = starts[i];
  }
  const std::string name = std::string(sheetName) + "!_xlnm.Print_Area";
  sheet.KeepFirstError(workbook_define_name(workbook, name.c_str(), area.c_str()));
}

void SetGnumericBreaks(SheetWriter& sheet, const std::vector<lxw_row_t>& starts) {
  if (starts.empty()) return;
  // A column break stands before a column, as many as the sheet's columns
  // and at most LXW_BREAKS_MAX of them; a longer sheet is paged by Gnumeric
  // from there.
  std::vector<lxw_col_t> breaks;
  for (lxw_row_t start : starts) {
    if (start >= LXW_COL_MAX || breaks.size() == LXW_BREAKS_MAX) break;
    breaks.push_back(static_cast<lxw_col_t>(start));
  }
  breaks.push_back(0);  // the end of the list
  sheet.KeepFirstError(worksheet_set_v_pagebreaks(sheet.Sheet(), breaks.data()));
}

}  // namespace

void SetRowBreaks(SheetWriter& sheet, const std::vector<lxw_row_t>& starts,
                  std::size_t columnCount) {
  if (starts.empty()) return;
  std::vector<lxw_row_t> rows;
  std::vector<lxw_col_t> columns;
  for (lxw_row_t start : starts) {
    if (rows.size() == LXW_BREAKS_MAX) break;
    rows.push_back(start);
    if (start < LXW_COL_MAX) columns.push_back(static_cast<lxw_col_t>(start));
  }
  rows.push_back(0);  // the ends of the lists
  columns.push_back(0);
  sheet.KeepFirstError(worksheet_set_h_pagebreaks(sheet.Sheet(), rows.data()));
  sheet.KeepFirstError(worksheet_set_v_pagebreaks(sheet.Sheet(), columns.data()));
  if (columnCount >= LXW_COL_MAX) return;
  lxw_row_col_options hidden{};
  hidden.hidden = LXW_TRUE;
  sheet.KeepFirstError(worksheet_set_column_opt(sheet.Sheet(), static_cast<lxw_col_t>(columnCount),
                                                LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH, nullptr,
                                                &hidden));
}

void SetPageStarts(SheetWriter& sheet, lxw_workbook* workbook, std::string_view sheetName,
                   lxw_col_t lastColumn, const std::vector<lxw_row_t>& starts,
                   const std::vector<lxw_row_t>& gnumericStarts, lxw_row_t lastRow) {
  SetPrintRanges(sheet, workbook, sheetName, lastColumn, starts, lastRow);
  SetGnumericBreaks(sheet, gnumericStarts);
}

}  // namespace resumemois
