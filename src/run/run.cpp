#include "run/run.hpp"

#include <cstdint>

#include "export/export_reader.hpp"
#include "export/sensors.hpp"
#include "fields/fields.hpp"
#include "platform/files.hpp"
#include "report/report.hpp"
#include "report/workbook.hpp"
#include "run/month_files.hpp"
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
  if (const IoError openError = exportFile.Open(prefix + names.ExportFile)) {
    console.WriteLine(openError.Kind() == IoErrorKind::FileNotFound ? NotFoundMessage
                                                                    : ReadErrorMessage);
    console.WriteLine(FailureEndMessage);
    console.WaitForKey();
    return 0;
  }

  // A report name that is a link to the export would replace the export.
  if (exportFile.IsSameFile(prefix + names.ReportFile)) {
    throw RunError(InOutErrorKind, "Report \"" + names.ReportFile + "\" is the export file itself");
  }
  // Another run of the same month writes its files first; this one then
  // writes them again, from the same export.
  TMonthFiles files(exportFile, folder, names.ReportFile, WorkbookName(names.ReportFile));
  files.Begin();

  ExportReader reader(exportFile);
  reader.ReadHeader();
  const TSensors sensors = DiscoverSensors(reader.LineCells().ToArray());
  const std::size_t requiredCells = RequiredCellCount(sensors);
  reader.SkipPreamble();

  THeaderRows headers;
  headers.SeedHeaderRows();
  for (const TSensorEntry& sensor : sensors) headers.AppendHeaderCells(sensor);

  DayStatistics stats(sensors);
  TDayRows days;
  // A line that lacks a cell of a sensor stops the run before any of its
  // measurement cells is converted.
  auto readRecord = [&] {
    const TTimestamp stamp = reader.ReadRecord();
    if (reader.LineCells().size() < requiredCells) {
      CheckRecordWidth(sensors, reader.LineCells().size(), reader.LineNumber());
    }
    return stamp;
  };

  TTimestamp first = readRecord();
  std::string currentDate(first.Date);
  std::int32_t prevMinuteOfDay = first.MinuteOfDay;
  stats.StartDay(reader.LineCells(), first.Time);
  TStringArray sensorRowCells;
  SplitFields(headers.SensorRow, sensorRowCells);
  days.InitEmptyColumns(sensorRowCells.size());

  while (!reader.AtEnd()) {
    const TTimestamp record = readRecord();
    const std::int32_t minuteStep = record.MinuteOfDay - prevMinuteOfDay;
    if (SameText(record.Date, currentDate)) {
      stats.UpdateDay(reader.LineCells(), record.Time, minuteStep);
    } else {
      days.FinishDay(currentDate, sensors, stats);
      currentDate.assign(record.Date);
      stats.StartDay(reader.LineCells(), record.Time);
    }
    prevMinuteOfDay = record.MinuteOfDay;
  }
  days.FinishDay(currentDate, sensors, stats);
  WriteReport(files.Report(), sensors, headers, days);

  const bool fits = FitsInSheet(sensors, days);
  if (fits) {
    SaveWorkbook(files.BeginWorkbook(), files.Folder(), files.WorkbookName(), sensors, headers,
                 days);
    files.EndWorkbook();
  }
  files.Commit();
  if (!fits) console.WriteLine(WorkbookTooLargeMessage);
  console.WriteLine("");
  console.WriteLine("");
  console.WriteLine(NormalEndMessage);
  console.WaitForKey();
  return 0;
}

}  // namespace resumemois
