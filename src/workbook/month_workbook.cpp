/*
 * Fills a month's workbook from within the callback that SaveWorkbookWith runs between opening and
 * closing the file. One layout serves all three sheets. Each sheet has its own writer, and the
 * writers' errors are gathered once everything is written.
 */
#include "workbook/month_workbook.hpp"

#include <xlsxwriter.h>

#include <iterator>
#include <string>
#include <string_view>

#include "table/bilan.hpp"
#include "table/month_of_days.hpp"
#include "workbook/bilan_sheet.hpp"
#include "workbook/chart_sheet.hpp"
#include "workbook/day_layout.hpp"
#include "workbook/day_sheet.hpp"
#include "workbook/library_session.hpp"
#include "workbook/sheet_names.hpp"
#include "workbook/sheet_writer.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

lxw_error WriteMonthSheets(lxw_workbook* workbook, const DayTable& table) {
  // The order here is the order of the tabs and fixes the indices below: sheets[0] takes the days,
  // sheets[1] the charts, sheets[2] the bilan.
  constexpr std::string_view names[] = {DaySheetName, ChartSheetName, BilanSheetName};
  lxw_worksheet* sheets[std::size(names)];
  if (const lxw_error error = AddSheets(workbook, names, sheets); error != LXW_NO_ERROR) {
    return error;
  }
  const TFormats formats = MakeFormats(workbook);
  // Every page under the days' title.
  const std::string header = PageHeader(DaysTitle("Relevés", table));
  SheetWriter writers[] = {
      {sheets[0], formats, header}, {sheets[1], formats, header}, {sheets[2], formats, header}};
  const DaySheetLayout layout = DaySheetLayout::OfMonth(table);
  WriteDaySheet(writers[0], layout);
  WriteChartSheet(writers[1], workbook, layout);
  WriteBilanSheet(writers[2], layout, DaysTitle("Bilan", table), MonthBilan(table));
  // A failed sheet does not stop the next ones; the result is the first error in tab order.
  return FirstError(writers);
}

}  // namespace

void SaveMonthWorkbook(const TWorkbookTarget& target, const DayTable& table) {
  SaveWorkbookWith(target,
                   [&table](lxw_workbook* workbook) { return WriteMonthSheets(workbook, table); });
}

}  // namespace resumemois
