#include "run/run.hpp"

#include "export/export_reader.hpp"
#include "platform/files.hpp"
#include "report/month_table.hpp"
#include "report/read_month_table.hpp"
#include "report/report.hpp"
#include "run/month_files.hpp"
#include "workbook/workbook.hpp"

namespace resumemois {

int Run(Console& console, const std::string& folder) {
  console.Clear();
  console.WriteLine(MonthPrompt);
  const std::string monthText = console.ReadLine();
  console.WriteLine(YearPrompt);
  const std::string yearText = console.ReadLine();
  const TFileNames names = BuildFileNames(monthText, yearText);

  InputFile exportFile;
  if (const IoError openError = exportFile.Open(PathIn(folder, names.ExportFile))) {
    console.WriteLine(openError.Kind() == IoErrorKind::FileNotFound ? NotFoundMessage
                                                                    : ReadErrorMessage);
    console.WriteLine(FailureEndMessage);
    console.WaitForKey();
    return 0;
  }

  // A report name that is a link to the export would replace the export.
  if (exportFile.IsSameFile(PathIn(folder, names.ReportFile))) {
    throw RunError(InOutErrorKind, "Report \"" + names.ReportFile + "\" is the export file itself");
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
    SaveWorkbook(files.BeginWorkbook(), table);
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
