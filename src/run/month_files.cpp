#include "run/month_files.hpp"

#include "errors/run_error.hpp"

namespace resumemois {

namespace {

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

TMonthFiles::TMonthFiles(InputFile& exportFile, const std::string& folder,
                         const std::string& reportName, const std::string& workbookName)
    : export_(exportFile),
      folder_(folder),
      reportName_(reportName),
      workbookName_(workbookName),
      reportPath_(PathIn(folder, reportName)),
      workbookPath_(PathIn(folder, workbookName)),
      reportTemporary_(reportPath_ + ".tmp"),
      workbookTemporary_(workbookPath_ + ".tmp") {}

TMonthFiles::~TMonthFiles() {
  if (!committed_) Abandon();
  ForgetTemporaryFile(reportTemporary_);
  ForgetTemporaryFile(workbookTemporary_);
}

void TMonthFiles::Fail(int systemError, const std::string& name) const {
  throw RunError(InOutErrorKind, IoErrorMessage(systemError) + ": " + name);
}

void TMonthFiles::Begin() {
  export_.Lock();
  // Asked first, so that a spreadsheet holding last month's files (Windows)
  // or a folder at their names stops the run before anything changes.
  if (const int result = CheckReplaceable(reportPath_); result != IoSuccess) {
    Fail(result, reportName_);
  }
  if (const int result = CheckReplaceable(workbookPath_); result != IoSuccess) {
    Fail(result, workbookName_);
  }
  WatchTemporaryFile(reportTemporary_);
  WatchTemporaryFile(workbookTemporary_);
  // What a killed run left under the temporary names goes first.
  if (const int result = RemoveFile(workbookTemporary_); result != IoSuccess) {
    Fail(result, workbookName_);
  }
  report_.emplace().CreateNew(reportTemporary_, reportName_);
  begun_ = true;
}

const std::string& TMonthFiles::BeginWorkbook() {
  workbook_.emplace().CreateNew(workbookTemporary_, workbookName_);
  return workbookTemporary_;
}

void TMonthFiles::EndWorkbook() {
  // The library opens the file by its name: it must have written the file
  // created above, not another one put at that name meanwhile.
  if (!workbook_->IsAt(workbookTemporary_)) Fail(IoAccessDenied, workbookName_);
  workbook_->Sync();
  workbook_->Close();
  workbookWritten_ = true;
}

void TMonthFiles::Commit() {
  report_->Sync();
  report_->Close();
  // The older workbook goes first: a run killed between the renames leaves
  // the new report alone, never beside last month's workbook.
  if (const int result = RemoveFile(workbookPath_); result != IoSuccess) {
    Fail(result, workbookName_);
  }
  if (const int result = RenameOver(reportTemporary_, reportPath_); result != IoSuccess) {
    Fail(result, reportName_);
  }
  if (workbookWritten_) {
    if (const int result = RenameOver(workbookTemporary_, workbookPath_); result != IoSuccess) {
      Fail(result, workbookName_);
    }
  }
  if (const int result = SyncFolder(folder_); result != IoSuccess) Fail(result, reportName_);
  export_.Close();
  committed_ = true;
}

void TMonthFiles::Abandon() {
  if (!begun_) return;
  // Closed first: Windows removes no file that is still open.
  report_.reset();
  workbook_.reset();
  // A failure here cannot be reported any more: the run's own is.
  (void)RemoveFile(workbookTemporary_);
  (void)RemoveFile(workbookPath_);
  (void)ReplaceWithEmptyFile(reportTemporary_, reportPath_);
  (void)RemoveFile(reportTemporary_);
}

}  // namespace resumemois
