#include "workbook/year_workbook.hpp"

#include "workbook/workbook_session.hpp"

namespace resumemois {

// A first form: the year's days through the month's sheets.
void SaveYearWorkbook(const TWorkbookTarget& target, const TYearTables& year) {
  SaveWorkbookWith(
      target, [&year](lxw_workbook* workbook) { return WriteMonthSheets(workbook, year.Days); });
}

}  // namespace resumemois
