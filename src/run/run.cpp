#include "run/run.hpp"

#include "export/export_reader.hpp"
#include "platform/files.hpp"
#include "report/month_table.hpp"
#include "report/read_month_table.hpp"
#include "report/report.hpp"
#include "run/month_files.hpp"
#include "workbook/day_layout.hpp"
#include "workbook/month_workbook.hpp"

namespace resumemois {

int Run(Console& console, const std::string& folder) {
  console.Clear();
  console.WriteLine(MonthPrompt);
  const std::string monthText = console.ReadLine();
  console.WriteLine(YearPrompt);
  const std::string yearText = console.ReadLine();
  const TFileNames names = BuildFileNames(monthText, yearText);

  InputFile exportFile;
  if (const TIoError openError = exportFile.Open(PathIn(folder, names.ExportFile))) {
    console.WriteLine(openError.Kind() == TIoErrorKind::FileNotFound ? NotFoundMessage
                                                                     : ReadErrorMessage);
    console.WriteLine(FailureEndMessage);
    console.WaitForKey();
    return 0;
  }

  // Another run of the same month writes its files first; this one then
  // writes them again, from the same export.
  MonthFiles files(exportFile, folder, names);
  files.Begin();

  ExportReader reader(exportFile);
  const MonthTable table = ReadMonthTable(reader);
  WriteReport(files.Report(), table);

  const bool fits = FitsInSheet(table);
  if (fits) {
    SaveMonthWorkbook(files.BeginWorkbook(), table);
    files.EndWorkbook();
  }
  files.Commit();
  try {
    if (!fits) console.WriteLine(WorkbookTooLargeMessage);
    console.WriteLine("");
    console.WriteLine("");
    console.WriteLine(NormalEndMessage);
  } catch (const RunError& error) {
    // The files are in place: the user must not take them for lost.
    const std::string complete =
        fits ? names.ReportFile + " and " + names.WorkbookFile + " are" : names.ReportFile + " is";
    throw RunError(error.Kind(), error.Message() + ": standard output (" + complete + " complete)");
  }
  console.WaitForKey();
  return 0;
}

}  // namespace resumemois
