#include "run/month_files.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "errors/run_error.hpp"
#include "platform/signals.hpp"
#include "run/part_files.hpp"

namespace resumemois {

MonthFiles::MonthFiles(InputFile& exportFile, const std::string& folder, const TFileNames& names)
    : export_(exportFile),
      folder_(folder),
      exportName_(names.ExportFile),
      exportPath_(PathIn(folder, exportName_)),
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

void ExportNameRefusal::Refuse(std::string_view what, const std::string& name) const {
  const std::string exportFile =
      exportName_.empty() ? "the export file" : "the export file " + exportName_;
  throw RunError(InOutErrorKind,
                 std::string(what) + " \"" + name + "\" is " + exportFile + " itself");
}

void ExportNameRefusal::IfSameFile(std::string_view what, const std::string& name,
                                   const std::string& path) const {
  if (export_.IsSameFile(path)) Refuse(what, name);
}

void ExportNameRefusal::IfNamedBy(std::string_view what, const std::string& name,
                                  const std::string& path) const {
  if (export_.IsNamedBy(path)) Refuse(what, name);
}

void ExportNameRefusal::IfPartFile(const std::vector<std::string>& folderNames,
                                   const std::string& folder,
                                   const std::string& workbookName) const {
  for (const std::string& name : folderNames) {
    if (IsWorkbookPartFile(name, workbookName))
      IfNamedBy("Temporary file", name, PathIn(folder, name));
  }
}

void TryRemovalAt(const std::string& temporary, const std::string& name) {
  // A folder where files can be created but not removed (append-only) would
  // keep every temporary file of every run: an empty one is tried first. In
  // such a folder it stays, and stops every later run where this one stops.
  const DeferredSignals deferred;
  OutputFile().CreateNew(temporary, name);
  if (const TIoError error = RemoveFile(temporary)) {
    // A failure of a moment leaves nothing.
    (void)RemoveFile(temporary);
    ThrowFileError(error, name);
  }
}

void RemoveStalePartFiles(const std::string& folder, const std::string& workbookName) {
  std::string partFile;
  if (const TIoError error = RemoveWorkbookPartFiles(folder, workbookName, partFile)) {
    ThrowFileError(error, partFile);
  }
}

TWorkbookTarget BeginTemporaryWorkbook(std::optional<OutputFile>& file, std::FILE*& stream,
                                       const std::string& temporary, const std::string& folder,
                                       const std::string& name) {
  {
    // Watched from its creation on: a signal between the two leaves nothing.
    const DeferredSignals deferred;
    file.emplace().CreateNew(temporary, name);
    WatchTemporaryFile(temporary);
  }
  stream = file->OpenStream();
  return {stream, folder, PartFilePrefix(name), name};
}

void EndTemporaryWorkbook(OutputFile& file, std::FILE*& stream, const std::string& temporary,
                          const std::string& folder, const std::string& name) {
  if (std::fclose(std::exchange(stream, nullptr)) != 0) {
    ThrowFileError(TIoError::FromRuntime(errno), name);
  }
  RequireAlone(file, temporary, name);
  file.Sync();
  // The library removes each of its part files at once; one it could not
  // remove must not stay beside the workbook.
  RemoveStalePartFiles(folder, name);
}

void RequireAlone(const OutputFile& file, const std::string& temporary, const std::string& name) {
  const TAtName found = file.WhatStandsAt(temporary);
  if (found.What == TAtName::Unknown) ThrowFileError(found.Error, name);
  if (!found.ThisFileAlone()) ThrowFileError(TIoError(TIoErrorKind::AccessDenied), name);
}

void PutInPlace(OutputFile& file, const std::string& temporary, const std::string& path,
                const std::string& name, bool& renamed, std::vector<std::string>& complete) {
  RequireAlone(file, temporary, name);
  {
    // The name is forgotten in the same step: once renamed, it is free for
    // the next run, which may create it while this one waits for its key,
    // and whose own temporary file a signal must not remove.
    const DeferredSignals deferred;
    if (const TIoError error = RenameOver(temporary, path)) ThrowFileError(error, name);
    renamed = true;
    ForgetTemporaryFile(temporary);
  }
  // Checked through the open file, whose number no other file can take: a
  // file put at the temporary name between the check above and the rename
  // now stands at `path` instead. It stays there as it is.
  const TAtName found = file.WhatStandsAt(path);
  if (found.What == TAtName::Unknown) {
    complete.push_back(name);
    ThrowFileError(found.Error, name);
  }
  if (found.What != TAtName::ThisFile) {
    ThrowFileError(std::string("Found ") + found.Found() + " in place of the new file" +
                       (found.What == TAtName::NoFile ? "" : ", left as it is"),
                   name);
  }
  complete.push_back(name);
  file.Close();
}

std::string AreComplete(const std::vector<std::string>& names) {
  std::string complete;
  for (const std::string& name : names) complete += (complete.empty() ? "" : " and ") + name;
  return complete + (names.size() == 1 ? " is complete" : " are complete");
}

RunError NamingComplete(const RunError& error, const std::vector<std::string>& complete) {
  if (complete.empty()) return error;
  return RunError(error.Kind(), error.Message() + " (" + AreComplete(complete) + ")");
}

void LockAtItsName(InputFile& exportFile, const std::string& path, const std::string& name,
                   const std::vector<const InputFile*>& held) {
  constexpr int Tries = 8;
  for (int tried = 1;; ++tried) {
    // This may be a file that the run holds already: a name made a link to
    // an earlier month's export, opened again here. It is read under that
    // lock, and not locked twice.
    const bool heldAlready = std::any_of(held.begin(), held.end(), [&](const InputFile* other) {
      return exportFile.IsSameFileAs(*other);
    });
    if (!heldAlready) exportFile.Lock();
    // Asked once the lock is held: a file put at the name while the run
    // waited is opened instead.
    if (exportFile.IsSameFile(path)) return;
    if (tried == Tries) ThrowFileError("File replaced again and again", name);
    exportFile.Close();
    if (const TIoError error = exportFile.Open(path)) ThrowFileError(error, name);
  }
}

void MonthFiles::LockExport() {
  // The lock of the folder does not change when another file is put at the
  // export's name (a copy renamed over it) while this run waits; the
  // export's own lock does, and the run then reads the file its name gives.
  folderLock_.Lock(folder_);
  LockAtItsName(export_, exportPath_, exportName_);
}

void MonthFiles::RefuseNamesOfTheExport() const {
  const ExportNameRefusal refuse(export_);
  // The report is refused through a link too: the rename would replace the
  // link, the run's own report would then be the export's name.
  refuse.IfSameFile("Report", reportName_, reportPath_);
  // The export may be a link to one of the names below, which the run
  // removes or renames over: the export would be lost. A link at one of them
  // to the export is removed, never followed.
  refuse.IfNamedBy("Workbook", workbookName_, workbookPath_);
  refuse.IfNamedBy("Temporary file", reportName_ + ".tmp", reportTemporary_);
  refuse.IfNamedBy("Temporary file", workbookName_ + ".tmp", workbookTemporary_);
  refuse.IfPartFile(FileNamesOf(folder_), folder_, workbookName_);
}

void MonthFiles::Begin() {
  LockExport();
  RefuseNamesOfTheExport();
  // Asked first, so that a spreadsheet holding last month's files (Windows)
  // or a folder at their names stops the run before anything changes.
  if (const TIoError error = CheckReplaceable(reportPath_)) ThrowFileError(error, reportName_);
  if (const TIoError error = CheckReplaceable(workbookPath_)) ThrowFileError(error, workbookName_);
  // What a killed run left under the temporary names goes first, and the
  // workbook library's part files that a kill can leave.
  if (const TIoError error = RemoveFile(workbookTemporary_)) ThrowFileError(error, workbookName_);
  RemoveStalePartFiles(folder_, workbookName_);
  TryRemovalAt(reportTemporary_, reportName_);
  {
    // Watched from its creation on: a signal between the two leaves nothing.
    const DeferredSignals deferred;
    report_.emplace().CreateNew(reportTemporary_, reportName_);
    WatchTemporaryFile(reportTemporary_);
  }
  begun_ = true;
}

TWorkbookTarget MonthFiles::BeginWorkbook() {
  return BeginTemporaryWorkbook(workbook_, workbookStream_, workbookTemporary_, folder_,
                                workbookName_);
}

void MonthFiles::EndWorkbook() {
  EndTemporaryWorkbook(*workbook_, workbookStream_, workbookTemporary_, folder_, workbookName_);
  workbookWritten_ = true;
}

void MonthFiles::Commit() {
  report_->Sync();
  // A signal waits until the pair is in place, or until a failure here has
  // left the empty report (the destructor ends the wait then).
  held_.emplace();
  // Nothing of the older pair is touched until both of its files can be
  // replaced: another program that has taken hold of one since the run
  // began (a spreadsheet showing last month's workbook) stops the run here,
  // and the older pair stays as it was, never an empty report beside the
  // older workbook nor the older report without it.
  RequireReplaceable(reportPath_, reportName_);
  RequireReplaceable(workbookPath_, workbookName_);
  // The older workbook goes first, and its removal reaches the disk before
  // the rename (a file system that reorders them, vfat, would not keep
  // it): a run killed or a power lost between the renames leaves the new
  // report alone, never beside last month's workbook.
  if (const TIoError error = RemoveFile(workbookPath_)) ThrowFileError(error, workbookName_);
  if (const TIoError error = SyncFolder(folder_)) ThrowFileError(error, workbookName_);
  // Another file at the workbook's temporary name is found while the older
  // report still stands, which the failed run then empties.
  if (workbookWritten_) RequireAlone(*workbook_, workbookTemporary_, workbookName_);
  std::vector<std::string> complete;
  try {
    PutPairInPlace(complete);
  } catch (const RunError& error) {
    throw NamingComplete(error, complete);
  }
  folderLock_.Release();
  committed_ = true;
}

void MonthFiles::RequireReplaceable(const std::string& path, const std::string& name) {
  if (const TIoError error = CheckStillReplaceable(path)) {
    olderPairKept_ = true;
    ThrowFileError(error, name);
  }
}

void MonthFiles::PutPairInPlace(std::vector<std::string>& complete) {
  PutInPlace(*report_, reportTemporary_, reportPath_, reportName_, reportRenamed_, complete);
  if (workbookWritten_) {
    PutInPlace(*workbook_, workbookTemporary_, workbookPath_, workbookName_, workbookRenamed_,
               complete);
  }
  held_.reset();
  if (const TIoError error = SyncFolder(folder_)) ThrowFileError(error, reportName_);
  export_.Close();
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
  if (!workbookRenamed_) (void)RemoveFile(workbookTemporary_);
  std::string partFile;
  (void)RemoveWorkbookPartFiles(folder_, workbookName_, partFile);
  // From the report's rename on, the month's names hold the new files, or
  // another program's file that stood at a temporary name: kept as they are.
  if (reportRenamed_) return;
  if (olderPairKept_) {
    (void)RemoveFile(reportTemporary_);
    return;
  }
  (void)RemoveFile(workbookPath_);
  (void)ReplaceWithEmptyFile(reportTemporary_, reportPath_);
  (void)RemoveFile(reportTemporary_);
}

}  // namespace resumemois
