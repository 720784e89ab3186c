#include "workbook/workbook.hpp"

#include <xlsxwriter.h>

#include <cerrno>
#include <functional>
#include <string>

#include "errors/run_error.hpp"
#include "fields/workbook_text.hpp"
#include "platform/files.hpp"
#include "platform/runtime_files.hpp"
#include "report/derived_days.hpp"
#include "report/month_of_days.hpp"
#include "workbook/bilan_sheet.hpp"
#include "workbook/chart_sheet.hpp"
#include "workbook/day_sheet.hpp"
#include "workbook/sheet_writer.hpp"
#include "workbook/workbook_layout.hpp"
#include "workbook/workbook_session.hpp"

namespace resumemois {

namespace {

[[noreturn]] void OutOfMemory() {
  throw RunError(OutOfMemoryKind, std::string(OutOfMemoryMessage));
}

// While it lives, the library names its temporary part files with the
// target's prefix, and an allocation of the library
// that fails throws the error of memory that runs out, through the library
// (built to let it pass), from wherever it happens: most of the library's
// callers would go on with the null pointer. The workbook is then left as
// it was, unclosed.
class LibrarySettings {
 public:
  explicit LibrarySettings(const std::string& partFilePrefix) {
    lxw_set_alloc_failure_handler(&OutOfMemory);
    if (lxw_set_tmpfile_prefix(partFilePrefix.c_str()) != LXW_NO_ERROR) {
      OutOfMemory();
    }
  }
  ~LibrarySettings() {
    lxw_set_alloc_failure_handler(nullptr);
    lxw_set_tmpfile_prefix(nullptr);
  }
  LibrarySettings(const LibrarySettings&) = delete;
  LibrarySettings& operator=(const LibrarySettings&) = delete;
};

bool IsOutOfMemory(lxw_error error) {
  return error == LXW_ERROR_MEMORY_MALLOC_FAILED;
}

}  // namespace

lxw_error WriteMonthSheets(lxw_workbook* workbook, const MonthTable& table) {
  lxw_worksheet* days = workbook_add_worksheet(workbook, std::string(DaySheetName).c_str());
  lxw_worksheet* charts = workbook_add_worksheet(workbook, std::string(ChartSheetName).c_str());
  lxw_worksheet* bilan = workbook_add_worksheet(workbook, std::string(BilanSheetName).c_str());
  // In constant-memory mode a sheet creates its part file at once.
  if (days == nullptr || charts == nullptr || bilan == nullptr) {
    return errno == ENOMEM ? LXW_ERROR_MEMORY_MALLOC_FAILED : LXW_ERROR_CREATING_TMPFILE;
  }
  const TFormats formats = MakeFormats(workbook);
  // Every page under the days' title.
  const std::string header = PageHeader(DaysTitle("Relevés", table));
  SheetWriter sheets[] = {
      {days, formats, header}, {charts, formats, header}, {bilan, formats, header}};
  WriteDaySheet(sheets[0], table);
  WriteChartSheet(sheets[1], workbook, table);
  WriteBilanSheet(sheets[2], workbook, table);
  for (const SheetWriter& sheet : sheets) {
    if (sheet.Error() != LXW_NO_ERROR) return sheet.Error();
  }
  return LXW_NO_ERROR;
}

bool FitsInSheet(const MonthTable& table) {
  if (HeaderRowCount + table.DayCount() + MonthRowCount > SheetMaxRows) return false;
  // The dates, the kept and derived columns, the records.
  if (1 + table.Columns().size() + TableDerivedColumns(table).size() + 1 > SheetMaxColumns) {
    return false;
  }
  // A text is never longer in characters than in bytes; only a title can be long.
  for (const TTableSensor& sensor : table.Sensors()) {
    const std::string& title = sensor.Entry.Title;
    if (title.size() > SheetMaxText && CharacterCount(WorkbookText(title)) > SheetMaxText) {
      return false;
    }
  }
  return true;
}

void SaveWorkbookWith(const TWorkbookTarget& target,
                      const std::function<lxw_error(lxw_workbook*)>& writeSheets) {
  // The library's own temporary files go beside the report: a bare
  // tmpfile() fails on Windows for users who are not administrators.
  std::string temporaryFolder = target.PartsFolder.empty() ? std::string(".") : target.PartsFolder;
  lxw_workbook_options options{};
  options.tmpdir = temporaryFolder.data();
  // Each row goes to a part file once it is complete, instead of every cell
  // being kept in memory until the end: the workbook's memory does not grow
  // with the days. Strings are then stored in their cells, and charts carry
  // no copy of their values (spreadsheets read them from the sheet).
  options.constant_memory = LXW_TRUE;
  // Not opened by name: a link put at the file's name is not written through.
  options.output_stream = target.Stream;

  const LibrarySettings librarySettings(target.PartFilePrefix);
  lxw_error writeError = LXW_NO_ERROR;
  lxw_error closeError = LXW_NO_ERROR;
  std::string writeMessage;
  bool systemOutOfMemory = false;
  std::string systemMessage;
  {
    // The library prints its own lines about the failures that the run
    // reports itself.
    const SilencedStandardError quiet;
    lxw_workbook* workbook = workbook_new_opt(target.Name.c_str(), &options);
    if (workbook == nullptr) OutOfMemory();
    ClearRuntimeFileError();
    writeError = writeSheets(workbook);
    if (writeError == LXW_ERROR_CREATING_TMPFILE) writeMessage = RuntimeFileErrorMessage();
    ClearRuntimeFileError();
    closeError = workbook_close(workbook);
    // Memory can also run out in the C runtime or zlib under the library.
    systemOutOfMemory = errno == ENOMEM;
    systemMessage = RuntimeFileErrorMessage();
  }
  if (IsOutOfMemory(writeError) || IsOutOfMemory(closeError) ||
      (closeError != LXW_NO_ERROR && systemOutOfMemory)) {
    OutOfMemory();
  }
  if (!writeMessage.empty()) ThrowFileError(writeMessage, target.Name);
  if (closeError != LXW_NO_ERROR && !systemMessage.empty()) {
    ThrowFileError(systemMessage, target.Name);
  }
  if (writeError != LXW_NO_ERROR || closeError != LXW_NO_ERROR) {
    ThrowFileError(lxw_strerror(writeError != LXW_NO_ERROR ? writeError : closeError), target.Name);
  }
}

void SaveWorkbook(const TWorkbookTarget& target, const MonthTable& table) {
  SaveWorkbookWith(target,
                   [&table](lxw_workbook* workbook) { return WriteMonthSheets(workbook, table); });
}

}  // namespace resumemois
