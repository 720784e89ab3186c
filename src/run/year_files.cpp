#include "run/year_files.hpp"

#include <utility>
#include <vector>

#include "errors/run_error.hpp"
#include "platform/signals.hpp"
#include "run/month_files.hpp"
#include "run/part_files.hpp"

namespace resumemois {

YearFiles::YearFiles(const std::string& folder, const TYearFileNames& names)
    : folder_(folder),
      exportNames_(names.ExportFiles),
      workbookName_(names.WorkbookFile),
      workbookPath_(PathIn(folder, workbookName_)),
      temporary_(workbookPath_ + ".tmp") {
  for (std::size_t m = 0; m < MonthsInYear; ++m) exportPaths_[m] = PathIn(folder, exportNames_[m]);
}

YearFiles::~YearFiles() {
  if (!committed_) Abandon();
  ForgetTemporaryFile(temporary_);
}

std::size_t YearFiles::OpenExports() {
  std::size_t found = 0;
  for (std::size_t m = 0; m < MonthsInYear; ++m) {
    const TIoError error = exports_[m].Open(exportPaths_[m]);
    if (error.Kind() == TIoErrorKind::FileNotFound) continue;
    ++found;
    opened_[m] = !error;
    openErrors_[m] = error;
  }
  return found;
}

void YearFiles::Begin() {
  // The folder's lock first, as the month's run takes it: a month's run and
  // a year's run of the folder wait for each other.
  folderLock_.Lock(folder_);
  // One file at two months' names (a link, there from the start or put at a
  // name while the locks are taken) is locked once: a second lock of it
  // would wait for this run's own first one. Each month reads the file its
  // name gives once its lock is held.
  std::vector<const InputFile*> held;
  for (std::size_t m = 0; m < MonthsInYear; ++m) {
    if (!opened_[m]) continue;
    LockAtItsName(exports_[m], exportPaths_[m], exportNames_[m], held);
    held.push_back(&exports_[m]);
  }
  RefuseNamesOfTheExports();
  // Asked first, so that a spreadsheet holding last year's workbook
  // (Windows) or a folder at its name stops the run before anything changes.
  if (const TIoError error = CheckReplaceable(workbookPath_)) ThrowFileError(error, workbookName_);
  RemoveStalePartFiles(folder_, workbookName_);
  TryRemovalAt(temporary_, workbookName_);
  begun_ = true;
}

void YearFiles::RefuseNamesOfTheExports() const {
  const std::vector<std::string> names = FileNamesOf(folder_);
  for (std::size_t m = 0; m < MonthsInYear; ++m) {
    if (!opened_[m]) continue;
    const ExportNameRefusal refuse(exports_[m], exportNames_[m]);
    // Refused through a link too: the rename would replace the link, and the
    // year's workbook would then stand at the export's name.
    refuse.IfSameFile("Workbook", workbookName_, workbookPath_);
    // The export may be a link to one of these names, which the run removes
    // or renames over: the export would be lost.
    refuse.IfNamedBy("Temporary file", workbookName_ + ".tmp", temporary_);
    refuse.IfPartFile(names, folder_, workbookName_);
  }
}

TWorkbookTarget YearFiles::BeginWorkbook() {
  return BeginTemporaryWorkbook(workbook_, stream_, temporary_, folder_, workbookName_);
}

void YearFiles::Commit() {
  EndTemporaryWorkbook(*workbook_, stream_, temporary_, folder_, workbookName_);
  // Read to their ends: closed while a failure still leaves the older
  // workbook, since the new one is not in place yet. The folder's lock keeps
  // the next run out until it is.
  for (std::size_t m = 0; m < MonthsInYear; ++m) {
    if (opened_[m]) exports_[m].Close();
  }
  // From the rename on the older workbook is gone: the new one is kept
  // whatever fails, and a failure says that it is complete.
  std::vector<std::string> complete;
  try {
    PutInPlace(*workbook_, temporary_, workbookPath_, workbookName_, renamed_, complete);
    if (const TIoError error = SyncFolder(folder_)) ThrowFileError(error, workbookName_);
  } catch (const RunError& error) {
    throw NamingComplete(error, complete);
  }
  folderLock_.Release();
  committed_ = true;
}

void YearFiles::Abandon() {
  if (!begun_) return;
  const DeferredSignals deferred;
  // Closed first: Windows removes no file that is still open.
  if (stream_ != nullptr) std::fclose(std::exchange(stream_, nullptr));
  workbook_.reset();
  // A failure here cannot be reported any more: the run's own is. Once
  // renamed, whatever stands at the workbook's name is kept: the new
  // workbook, or another program's file, as it is.
  if (!renamed_) (void)RemoveFile(temporary_);
  std::string partFile;
  (void)RemoveWorkbookPartFiles(folder_, workbookName_, partFile);
}

}  // namespace resumemois
