/*
 * Builds the year's workbook through libxlsxwriter from the year's tables. The day sheet's layout
 * and the bilans are made once and shared by the sheets, so that formulas and figures agree on the
 * same cells. The months' sheet is written before the charts, which need the places it returns.
 */
#include "workbook/year_workbook.hpp"

#include <xlsxwriter.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fields/calendar.hpp"
#include "table/bilan.hpp"
#include "table/month_of_days.hpp"
#include "workbook/bilan_sheet.hpp"
#include "workbook/day_layout.hpp"
#include "workbook/day_sheet.hpp"
#include "workbook/library_session.hpp"
#include "workbook/sheet_names.hpp"
#include "workbook/sheet_writer.hpp"
#include "workbook/workbook_layout.hpp"
#include "workbook/year_chart_sheet.hpp"
#include "workbook/year_month_sheet.hpp"

namespace resumemois {

namespace {

std::string OfYear(int year) {
  return "de l'année " + std::to_string(year);
}

// The readings' block of each calendar month, titled by its month: the
// month's own bilan's, or none of its days for a month without readings.
// Their figures are the month's, no function of the year's day sheet. The
// blocks' titles are kept in `titles`.
void AddMonthReadings(const TYearTables& year, const TYearBilans& bilans,
                      std::vector<std::string>& titles, std::vector<TBilanBlock>& blocks) {
  // Room for the twelve titles is taken at once, so that no later push_back moves a string that an
  // earlier block's title refers to.
  titles.reserve(MonthsInYear);
  for (std::size_t m = 0; m < MonthsInYear; ++m) {
    const int month = static_cast<int>(m) + 1;
    titles.push_back(std::string(ReadingsTitle) + " " + OfMonth(month));
    TBilanBlock block;
    if (year.Months[m]) {
      // The readings' block is the last of a bilan. It is copied, so clearing the formulas below
      // leaves `bilans` as it was.
      block = bilans.Months[m].back();
    } else {
      // A missing February 2023 gives 0 days with readings, 28 without and 0 incomplete.
      const auto length = static_cast<std::size_t>(DaysInMonth(year.Year, month));
      block.Rows = {CountRow(DaysWithReadings, 0, 0), CountRow(DaysWithoutReading, length, 0),
                    CountRow(IncompleteDays, 0, 0)};
    }
    for (TBilanRow& row : block.Rows) row.Formula = {};
    block.Title = titles.back();
    blocks.push_back(std::move(block));
  }
}

lxw_error WriteYearSheets(lxw_workbook* workbook, const TYearTables& year) {
  constexpr std::string_view names[] = {MonthSheetName, DaySheetName, ChartSheetName,
                                        BilanSheetName};
  // Filled in the order of `names`; the writers below take the sheets by the same indices.
  lxw_worksheet* sheets[std::size(names)];
  if (const lxw_error error = AddSheets(workbook, names, sheets); error != LXW_NO_ERROR) {
    return error;
  }
  const TFormats formats = MakeFormats(workbook);
  const std::string header = PageHeader("Relevés " + OfYear(year.Year));
  SheetWriter writers[] = {{sheets[0], formats, header},
                           {sheets[1], formats, header},
                           {sheets[2], formats, header},
                           {sheets[3], formats, header}};
  const DaySheetLayout layout = DaySheetLayout::OfYear(year.Days, year.Year);
  TYearBilans bilans;
  bilans.Year = YearBilan(year.Days, year.Year);
  for (std::size_t m = 0; m < MonthsInYear; ++m) {
    // A month without a table keeps an empty vector, on which back() would be undefined: test
    // `year.Months[m]` before reading it.
    if (year.Months[m]) bilans.Months[m] = MonthBilan(*year.Months[m]);
  }
  const std::vector<TMonthSheetBlock> months = WriteMonthSheet(writers[0], year, layout, bilans);
  WriteDaySheet(writers[1], layout);
  WriteYearChartSheet(writers[2], workbook, layout, months);
  // The months' sheet and the charts hold pointers into the year's blocks.
  std::vector<std::string> titles;
  // A copy takes the months' blocks, since the months' sheet reads `bilans.Year.back()` as the
  // year's own readings.
  std::vector<TBilanBlock> bilanSheet = bilans.Year;
  AddMonthReadings(year, bilans, titles, bilanSheet);
  WriteBilanSheet(writers[3], layout, "Bilan " + OfYear(year.Year), bilanSheet);
  return FirstError(writers);
}

}  // namespace

void SaveYearWorkbook(const TWorkbookTarget& target, const TYearTables& year) {
  SaveWorkbookWith(target,
                   [&year](lxw_workbook* workbook) { return WriteYearSheets(workbook, year); });
}

}  // namespace resumemois
