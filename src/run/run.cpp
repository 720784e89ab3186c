#include "run/run.hpp"

#include <utility>

#include "export/export_reader.hpp"
#include "export/sensors.hpp"
#include "platform/files.hpp"
#include "report/month_table.hpp"
#include "report/report.hpp"
#include "report/workbook.hpp"
#include "stats/day_loop.hpp"
#include "stats/day_stats.hpp"

namespace resumemois {

TFileNames BuildFileNames(std::string monthText, const std::string& yearText) {
  if (monthText.size() == 1) monthText.insert(0, 1, '0');
  return {"WLL_" + yearText + "-" + monthText + ".txt",
          "Resume-Mois_" + yearText + "-" + monthText + ".csv"};
}

int Run(Console& console, const std::string& folder) {
  console.Clear();
  console.WriteLine(MonthPrompt);
  const std::string monthText = console.ReadLine();
  console.WriteLine(YearPrompt);
  const std::string yearText = console.ReadLine();
  const TFileNames names = BuildFileNames(monthText, yearText);
  const std::string prefix = folder.empty() ? std::string() : folder + "/";

  InputFile exportFile;
  const int openResult = exportFile.Open(prefix + names.ExportFile);
  if (openResult != IoSuccess) {
    console.WriteLine(openResult == IoFileNotFound ? NotFoundMessage : ReadErrorMessage);
    console.WriteLine(FailureEndMessage);
    console.WaitForKey();
    return 0;
  }

  // A report name that is a link to the export would empty the export.
  if (exportFile.IsSameFile(prefix + names.ReportFile)) {
    throw RunError(InOutErrorKind, "Report \"" + names.ReportFile + "\" is the export file itself");
  }
  OutputFile reportFile;
  reportFile.Create(prefix + names.ReportFile);
  // An older workbook goes with the older report, so that a run that fails
  // leaves no stale summary beside its empty report.
  const std::string workbookName = WorkbookName(names.ReportFile);
  RemoveOlderWorkbook(folder, workbookName);

  ExportReader reader(exportFile);
  reader.ReadHeader();
  const TSensors sensors = DiscoverSensors(reader.LineCells().ToArray());
  reader.SkipPreamble();
  DayStatistics stats(sensors);
  MonthTableBuilder days(sensors);
  ReadDays(reader, sensors, stats, days);
  const MonthTable table = std::move(days).Finish();
  WriteReport(reportFile, table);
  exportFile.Close();

  // The report stays open until the workbook is written: a failure, leaving
  // it unclosed, empties it.
  const bool fits = FitsInSheet(table);
  if (fits) SaveWorkbook(folder, workbookName, table);
  reportFile.Close();
  if (!fits) console.WriteLine(WorkbookTooLargeMessage);
  console.WriteLine("");
  console.WriteLine("");
  console.WriteLine(NormalEndMessage);
  console.WaitForKey();
  return 0;
}

}  // namespace resumemois
