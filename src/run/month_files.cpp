#include "run/month_files.hpp"

#include "platform/signals.hpp"
#include "report/workbook.hpp"

namespace resumemois {

MonthFiles::MonthFiles(InputFile& exportFile, const std::string& folder,
                       const std::string& reportName, const std::string& workbookName)
    : export_(exportFile),
      folder_(folder),
      reportName_(reportName),
      workbookName_(workbookName),
      reportPath_(PathIn(folder, reportName)),
      workbookPath_(PathIn(folder, workbookName)),
      reportTemporary_(reportPath_ + ".tmp"),
      workbookTemporary_(workbookPath_ + ".tmp") {}

MonthFiles::~MonthFiles() {
  if (!committed_) Abandon();
  ForgetTemporaryFile(reportTemporary_);
  ForgetTemporaryFile(workbookTemporary_);
}

void MonthFiles::RemovePartFiles() const {
  std::string partFile;
  if (const IoError error = RemoveWorkbookPartFiles(folder_, workbookName_, partFile)) {
    ThrowFileError(error, partFile);
  }
}

void MonthFiles::Begin() {
  export_.Lock();
  // Asked first, so that a spreadsheet holding last month's files (Windows)
  // or a folder at their names stops the run before anything changes.
  if (const IoError error = CheckReplaceable(reportPath_)) ThrowFileError(error, reportName_);
  if (const IoError error = CheckReplaceable(workbookPath_)) ThrowFileError(error, workbookName_);
  WatchTemporaryFile(reportTemporary_);
  WatchTemporaryFile(workbookTemporary_);
  // What a killed run left under the temporary names goes first, and the
  // workbook library's part files that a kill can leave.
  if (const IoError error = RemoveFile(workbookTemporary_)) ThrowFileError(error, workbookName_);
  RemovePartFiles();
  report_.emplace().CreateNew(reportTemporary_, reportName_);
  begun_ = true;
}

const std::string& MonthFiles::BeginWorkbook() {
  workbook_.emplace().CreateNew(workbookTemporary_, workbookName_);
  return workbookTemporary_;
}

void MonthFiles::EndWorkbook() {
  // The library opens the file by its name: it must have written the file
  // created above, not another one put at that name meanwhile.
  if (!workbook_->IsAt(workbookTemporary_))
    ThrowFileError(IoError(IoErrorKind::AccessDenied), workbookName_);
  workbook_->Sync();
  workbook_->Close();
  // The library removes each of its part files at once; one it could not
  // remove must not stay beside the month's files.
  RemovePartFiles();
  workbookWritten_ = true;
}

void MonthFiles::Commit() {
  report_->Sync();
  report_->Close();
  // The older workbook goes first: a run killed between the renames leaves
  // the new report alone, never beside last month's workbook.
  if (const IoError error = RemoveFile(workbookPath_)) ThrowFileError(error, workbookName_);
  if (const IoError error = RenameOver(reportTemporary_, reportPath_))
    ThrowFileError(error, reportName_);
  if (workbookWritten_) {
    if (const IoError error = RenameOver(workbookTemporary_, workbookPath_)) {
      ThrowFileError(error, workbookName_);
    }
  }
  if (const IoError error = SyncFolder(folder_)) ThrowFileError(error, reportName_);
  export_.Close();
  committed_ = true;
}

void MonthFiles::Abandon() {
  if (!begun_) return;
  // Closed first: Windows removes no file that is still open.
  report_.reset();
  workbook_.reset();
  // A failure here cannot be reported any more: the run's own is.
  (void)RemoveFile(workbookTemporary_);
  (void)RemoveFile(workbookPath_);
  std::string partFile;
  (void)RemoveWorkbookPartFiles(folder_, workbookName_, partFile);
  (void)ReplaceWithEmptyFile(reportTemporary_, reportPath_);
  (void)RemoveFile(reportTemporary_);
}

}  // namespace resumemois
