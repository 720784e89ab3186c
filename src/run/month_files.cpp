#include "run/month_files.hpp"

#include <cerrno>
#include <utility>

#include "platform/signals.hpp"
#include "run/part_files.hpp"

namespace resumemois {

MonthFiles::MonthFiles(InputFile& exportFile, const std::string& folder, const TFileNames& names)
    : export_(exportFile),
      folder_(folder),
      reportName_(names.ReportFile),
      workbookName_(names.WorkbookFile),
      reportPath_(PathIn(folder, reportName_)),
      workbookPath_(PathIn(folder, workbookName_)),
      reportTemporary_(reportPath_ + ".tmp"),
      workbookTemporary_(workbookPath_ + ".tmp") {}

MonthFiles::~MonthFiles() {
  if (!committed_) Abandon();
  ForgetTemporaryFile(reportTemporary_);
  ForgetTemporaryFile(workbookTemporary_);
  held_.reset();
}

void MonthFiles::TryRemoval() const {
  // A folder where files can be created but not removed (append-only) would
  // keep every temporary file of every run: an empty one is tried first. In
  // such a folder it stays, and stops every later run where this one stops.
  const DeferredSignals deferred;
  OutputFile().CreateNew(reportTemporary_, reportName_);
  if (const IoError error = RemoveFile(reportTemporary_)) {
    // A failure of a moment leaves nothing.
    (void)RemoveFile(reportTemporary_);
    ThrowFileError(error, reportName_);
  }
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
  // What a killed run left under the temporary names goes first, and the
  // workbook library's part files that a kill can leave.
  if (const IoError error = RemoveFile(workbookTemporary_)) ThrowFileError(error, workbookName_);
  RemovePartFiles();
  TryRemoval();
  {
    // Watched from its creation on: a signal between the two leaves nothing.
    const DeferredSignals deferred;
    report_.emplace().CreateNew(reportTemporary_, reportName_);
    WatchTemporaryFile(reportTemporary_);
  }
  begun_ = true;
}

TWorkbookTarget MonthFiles::BeginWorkbook() {
  {
    const DeferredSignals deferred;
    workbook_.emplace().CreateNew(workbookTemporary_, workbookName_);
    WatchTemporaryFile(workbookTemporary_);
  }
  workbookStream_ = workbook_->OpenStream();
  return {workbookStream_, folder_, PartFilePrefix(workbookName_), workbookName_};
}

void MonthFiles::EndWorkbook() {
  std::FILE* stream = std::exchange(workbookStream_, nullptr);
  if (std::fclose(stream) != 0) ThrowFileError(IoError::FromRuntime(errno), workbookName_);
  // Another file put at the temporary name meanwhile (a link to any file)
  // would be renamed into place as the workbook.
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
  // A signal waits until the pair is in place, or until a failure here has
  // left the empty report (the destructor ends the wait then).
  held_.emplace();
  // The older workbook goes first: a run killed between the renames leaves
  // the new report alone, never beside last month's workbook.
  if (const IoError error = RemoveFile(workbookPath_)) ThrowFileError(error, workbookName_);
  if (const IoError error = RenameOver(reportTemporary_, reportPath_))
    ThrowFileError(error, reportName_);
  // Once renamed, the name is free for the next run, which may create it
  // while this one waits for its key.
  ForgetTemporaryFile(reportTemporary_);
  if (workbookWritten_) {
    if (const IoError error = RenameOver(workbookTemporary_, workbookPath_)) {
      ThrowFileError(error, workbookName_);
    }
  }
  ForgetTemporaryFile(workbookTemporary_);
  held_.reset();
  if (const IoError error = SyncFolder(folder_)) ThrowFileError(error, reportName_);
  export_.Close();
  committed_ = true;
}

void MonthFiles::Abandon() {
  if (!begun_) return;
  // A signal meanwhile acts once the report is emptied.
  const DeferredSignals deferred;
  // Closed first: Windows removes no file that is still open.
  if (workbookStream_ != nullptr) std::fclose(std::exchange(workbookStream_, nullptr));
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
