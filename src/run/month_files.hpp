#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/run_error.hpp"
#include "platform/files.hpp"
#include "platform/signals.hpp"
#include "run/file_names.hpp"
#include "workbook/workbook_target.hpp"

namespace resumemois {

// Takes the lock of `exportFile`, opened from `path`, once it is the file
// that `path` names: one put at the name while the run waited for the lock
// is opened instead, and locked in turn. A file that one of `held` is open
// on (the year's exports of the earlier months, each under a lock) is not
// locked again, since a second lock of it would wait for the run's own
// first one: it is compared by what it is, not by name, and read from
// `exportFile` under the lock already held. Failures name `name`.
void LockAtItsName(InputFile& exportFile, const std::string& path, const std::string& name,
                   const std::vector<const InputFile*>& held = {});

// The refusal of a run whose export is at a name that the run writes,
// renames over or removes: the run would lose the export. Nothing has
// changed yet when it throws. Its RunError says `<what> "<name>" is the
// export file itself`, with the export's name before "itself" when one is
// given (the year's, which has several).
class ExportNameRefusal {
 public:
  explicit ExportNameRefusal(const InputFile& exportFile, std::string exportName = {})
      : export_(exportFile), exportName_(std::move(exportName)) {}

  // Refuses a `path` that leads to the export, through a link too: a rename
  // over it would replace the link, and the run's own file would then stand
  // at the export's name.
  void IfSameFile(std::string_view what, const std::string& name, const std::string& path) const;
  // Refuses a `path` that is itself a name of the export (a link there is not
  // followed): the run removes or renames over it, a link there removed.
  void IfNamedBy(std::string_view what, const std::string& name, const std::string& path) const;
  // IfNamedBy for each part file of the workbook `workbookName` among
  // `folderNames`, the names of the files in `folder`.
  void IfPartFile(const std::vector<std::string>& folderNames, const std::string& folder,
                  const std::string& workbookName) const;

 private:
  [[noreturn]] void Refuse(std::string_view what, const std::string& name) const;

  const InputFile& export_;
  std::string exportName_;
};

// The pieces of writing a workbook that the month's and the year's files
// share. Failures name `name`, the workbook's (a part file's own name for
// its removal).
//
// Creates an empty file at `temporary` and removes it: a folder where files
// can be created but not removed stops the run here, before anything changes.
void TryRemovalAt(const std::string& temporary, const std::string& name);
// Removes the workbook library's part files of `workbookName` in `folder`.
void RemoveStalePartFiles(const std::string& folder, const std::string& workbookName);
// Creates the workbook's temporary file exclusively, watched from its
// creation, and gives the library's target: a stream on it (kept in
// `stream`) and its part files named as RemoveStalePartFiles finds them.
TWorkbookTarget BeginTemporaryWorkbook(std::optional<OutputFile>& file, std::FILE*& stream,
                                       const std::string& temporary, const std::string& folder,
                                       const std::string& name);
// Closes that stream, checks that `temporary` still names the file, flushes
// it and removes any part file the library left. The file stays open until
// it is put in place (PutInPlace): its checks look at it through its handle.
void EndTemporaryWorkbook(OutputFile& file, std::FILE*& stream, const std::string& temporary,
                          const std::string& folder, const std::string& name);
// Refuses a `temporary` name that is not the open `file` alone: another file
// put there (a link to any file) would be renamed into place instead.
void RequireAlone(const OutputFile& file, const std::string& temporary, const std::string& name);
// Renames the run's `file`, written and flushed, from `temporary` over
// `path`, checked through its handle on both sides of the rename, then closes
// it. `renamed` is set once the rename is made: the older file is gone, and
// whatever then stands at `path` is never removed or emptied because of a
// check. The file is added to `complete` once it stands at its name (also
// when another name of it was made there meanwhile, a backup's link), or
// when the check after the rename cannot be made, the rename having put it
// there. What else stands there is left as it is and reported: "Found
// another file in place of the new file, left as it is: <name>".
void PutInPlace(OutputFile& file, const std::string& temporary, const std::string& path,
                const std::string& name, bool& renamed, std::vector<std::string>& complete);
// "<a> is complete", "<a> and <b> are complete".
std::string AreComplete(const std::vector<std::string>& names);
// A failure after a file of the run was put in place, its message followed
// by the files that are complete: "Input/output error: Resume-Mois_2024-05.csv
// (Resume-Mois_2024-05.csv and Resume-Mois_2024-05.xlsx are complete)". As it
// is when none is.
RunError NamingComplete(const RunError& error, const std::vector<std::string>& complete);

// The month's two files, the report and the workbook, written as one step.
// Both are written under temporary names beside them ("<name>.tmp"), flushed
// to the disk, and put in place together once both are complete. A run that
// fails once it has begun, before the report is renamed into place, leaves
// an empty report and no workbook; one that fails before (a folder where
// nothing can be created, an older file that cannot be replaced) changes
// nothing. From the report's rename on, what is in place is kept: a failure
// then names the complete files, and another program's file found at a
// month's name is left as it is. A killed run leaves the older files or the
// new ones, never a part of one, and its temporary files are removed by the
// next run (by the run itself when a signal ends it).
class MonthFiles {
 public:
  // The report and the workbook of `names` in `folder` (the current
  // directory when empty), made from `exportFile`, which holds the month's
  // lock from Begin until the files are in place: another run of the month
  // waits for it.
  MonthFiles(InputFile& exportFile, const std::string& folder, const TFileNames& names);
  MonthFiles(const MonthFiles&) = delete;
  MonthFiles& operator=(const MonthFiles&) = delete;
  // Not put in place: the temporary files are removed; before the report's
  // rename, the report emptied and the older workbook removed (when the run
  // had begun).
  ~MonthFiles();

  // Takes the month's lock, checks that no name the run writes, removes or
  // renames is the export's and that the older files can be replaced, then
  // creates the report's temporary file; nothing is changed when this
  // throws. The export is opened again when another file was put at its
  // name meanwhile, so that the run reads the one its name gives.
  void Begin();
  OutputFile& Report() { return *report_; }
  // Creates the workbook's temporary file, and gives the stream on it that the
  // workbook's library writes (nothing opens the file by its name again), its
  // part files named as RemoveStalePartFiles finds them.
  TWorkbookTarget BeginWorkbook();
  // Closes that stream, checks that the temporary name still names the file
  // and flushes it to the disk.
  void EndWorkbook();
  // Puts the report in place, with the workbook when one was written (an
  // older workbook is removed otherwise), each checked at its temporary name
  // and at its own (PutInPlace), then closes the export, which gives the lock
  // back.
  void Commit();

 private:
  void Abandon();
  void LockExport();
  void PutPairInPlace(std::vector<std::string>& complete);
  // Throws the failure of an older file at `path` that cannot be replaced
  // now, keeping the older pair.
  void RequireReplaceable(const std::string& path, const std::string& name);
  void RefuseNamesOfTheExport() const;

  InputFile& export_;
  std::string folder_;
  std::string exportName_;
  std::string exportPath_;
  std::string reportName_;
  std::string workbookName_;
  std::string reportPath_;
  std::string workbookPath_;
  std::string reportTemporary_;
  std::string workbookTemporary_;
  std::optional<OutputFile> report_;
  std::optional<OutputFile> workbook_;
  std::FILE* workbookStream_ = nullptr;
  bool begun_ = false;
  bool workbookWritten_ = false;
  // Renamed to their names: from the report's on, nothing at the month's
  // names is emptied or removed.
  bool reportRenamed_ = false;
  // An older file that cannot be replaced any more stopped the commit before
  // it changed anything: the failed run leaves the older pair as it is.
  bool olderPairKept_ = false;
  bool workbookRenamed_ = false;
  bool committed_ = false;
  // Signals held back from the commit's first removal until the pair is in
  // place or the report emptied.
  std::optional<DeferredSignals> held_;
  // Given back at the commit, or once the destructor has emptied the report.
  FolderLock folderLock_;
};

}  // namespace resumemois
