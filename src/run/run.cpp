/*
 * Asks for a month and a year, then turns that month's export into a CSV report and, when the
 * table fits in a sheet, a workbook. The export is read whole into one table before either file is
 * filled from it. MonthFiles carries the output through Begin, the writing and Commit, and the
 * closing lines are printed only after Commit. An export that cannot be opened ends the run
 * earlier, with a message and status 0.
 */
#include "run/run.hpp"

#include "export/export_reader.hpp"
#include "platform/files.hpp"
#include "platform/signals.hpp"
#include "run/month_files.hpp"
#include "table/csv_report.hpp"
#include "table/day_table.hpp"
#include "table/read_day_table.hpp"
#include "workbook/day_layout.hpp"
#include "workbook/month_workbook.hpp"

namespace resumemois {

int EndWithoutFiles(Console& console, std::string_view message) {
  console.WriteLine(message);
  console.WriteLine(FailureEndMessage);
  console.WaitForKey();
  return 0;
}

int EndWithFilesInPlace(Console& console, const std::vector<std::string>& written,
                        std::optional<std::string_view> note) {
  try {
    if (note) console.WriteLine(*note);
    console.WriteLine("");
    console.WriteLine("");
    console.WriteLine(NormalEndMessage);
  } catch (const RunError& error) {
    throw RunError(error.Kind(),
                   error.Message() + ": standard output (" + AreComplete(written) + ")");
  }
  console.WaitForKey();
  return 0;
}

int Run(Console& console, const std::string& folder) {
  PrepareForEndingSignals();
  console.Clear();
  console.WriteLine(MonthPrompt);
  const std::string monthText = console.ReadLine();
  console.WriteLine(YearPrompt);
  const std::string yearText = console.ReadLine();
  const TFileNames names = BuildFileNames(monthText, yearText);

  // Declared before `files`, which keeps a reference to it and so has to be destroyed first.
  InputFile exportFile;
  if (const TIoError openError = exportFile.Open(PathIn(folder, names.ExportFile))) {
    return EndWithoutFiles(console, openError.Kind() == TIoErrorKind::FileNotFound
                                        ? NotFoundMessage
                                        : ReadErrorMessage);
  }

  // Another run of the same month writes its files first; this one then
  // writes them again, from the same export.
  MonthFiles files(exportFile, folder, names);
  files.Begin();

  // Made after Begin, which may have reopened `exportFile` on another file now at its name.
  ExportReader reader(exportFile);
  const DayTable table = ReadDayTable(reader);
  WriteReport(files.Report(), table);

  const bool fits = FitsInSheet(table);
  if (fits) {
    SaveMonthWorkbook(files.BeginWorkbook(), table);
    files.EndWorkbook();
  }
  // Needed without a workbook too: Commit then removes an older one, which would not match the new
  // report.
  files.Commit();
  if (!fits) return EndWithFilesInPlace(console, {names.ReportFile}, WorkbookTooLargeMessage);
  return EndWithFilesInPlace(console, {names.ReportFile, names.WorkbookFile});
}

}  // namespace resumemois
