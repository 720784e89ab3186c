#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// and closes it, and removes any part file the library left.
void EndTemporaryWorkbook(OutputFile& file, std::FILE*& stream, const std::string& temporary,
                          const std::string& folder, const std::string& name);

// The month's two files, the report and the workbook, written as one step.
// Both are written under temporary names beside them ("<name>.tmp"), flushed
// to the disk, and put in place together once both are complete. A run that
// fails once it has begun leaves an empty report and no workbook; one that
// fails before (a folder where nothing can be created, an older file that
// cannot be replaced) changes nothing. A killed run leaves the older files
// or the new ones, never a part of one, and its temporary files are removed
// by the next run (by the run itself when a signal ends it).
class MonthFiles {
 public:
  // The report and the workbook of `names` in `folder` (the current
  // directory when empty), made from `exportFile`, which holds the month's
  // lock from Begin until the files are in place: another run of the month
  // waits for it.
  MonthFiles(InputFile& exportFile, const std::string& folder, const TFileNames& names);
  MonthFiles(const MonthFiles&) = delete;
  MonthFiles& operator=(const MonthFiles&) = delete;
  // Not put in place: the temporary files are removed, the report emptied and
  // the older workbook removed (when the run had begun).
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
  // older workbook is removed otherwise), each checked to stand at its name
  // once renamed, then closes the export, which gives the lock back.
  void Commit();

 private:
  void Abandon();
  void LockExport();
  static void PutInPlace(const OutputFile& file, const std::string& temporary,
                         const std::string& path, const std::string& name);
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
  bool committed_ = false;
  // Signals held back from the commit's first removal until the pair is in
  // place or the report emptied.
  std::optional<DeferredSignals> held_;
  // Given back at the commit, or once the destructor has emptied the report.
  FolderLock folderLock_;
};

}  // namespace resumemois
