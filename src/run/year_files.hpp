#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/files.hpp"
#include "run/file_names.hpp"
#include "table/year_tables.hpp"
#include "workbook/workbook_target.hpp"

namespace resumemois {

// The year's files: the exports of its months, each read under its lock,
// and the year's workbook, written under a temporary name beside it
// ("<name>.tmp"), flushed to the disk and renamed over the older one once it
// is complete. A run that fails before the rename leaves the older workbook
// as it was, and nothing else; after it, what the rename put at the name is
// kept (the new workbook, its failure saying that it is complete, or another
// program's file that stood at the temporary name, left as it is). A killed
// one may leave its temporary file, which the next run removes (the run
// itself does when a signal ends it).
class YearFiles {
 public:
  // The files of `names` in `folder` (the current directory when empty).
  YearFiles(const std::string& folder, const TYearFileNames& names);
  YearFiles(const YearFiles&) = delete;
  YearFiles& operator=(const YearFiles&) = delete;
  // Not put in place: the temporary and part files are removed, the older
  // workbook is kept (or what the rename put at its name).
  ~YearFiles();

  // Opens the export of each month; a month without one has none, and one
  // that cannot be opened keeps its failure (OpenError). Gives the number of
  // months whose export exists.
  std::size_t OpenExports();
  // The failure of the month's opening; none when it opened or has no export.
  const TIoError& OpenError(std::size_t month) const { return openErrors_[month]; }
  // The open export of a month, or none.
  InputFile* Export(std::size_t month) { return opened_[month] ? &exports_[month] : nullptr; }

  // Takes the folder's lock and each export's (the exports reopened when
  // another file was put at their name meanwhile; one whose name now gives
  // an export already held read from that one, not locked twice), checks
  // that no name the run writes, renames or removes is an export's and that
  // the older workbook can be replaced, and removes what a killed run left;
  // nothing is changed when this throws.
  void Begin();
  // Creates the temporary file and gives the stream on it that the workbook's
  // library writes, its part files named as they are looked for.
  TWorkbookTarget BeginWorkbook();
  // Closes that stream, checks that the temporary name still names the file,
  // flushes it, closes the exports (their locks given back), renames it over
  // the older workbook and checks it stands there (PutInPlace).
  void Commit();

 private:
  void Abandon();
  void RefuseNamesOfTheExports() const;

  std::string folder_;
  std::array<std::string, MonthsInYear> exportNames_;
  std::array<std::string, MonthsInYear> exportPaths_;
  std::string workbookName_;
  std::string workbookPath_;
  std::string temporary_;
  std::array<InputFile, MonthsInYear> exports_;
  std::array<bool, MonthsInYear> opened_ = {};
  std::array<TIoError, MonthsInYear> openErrors_;
  std::optional<OutputFile> workbook_;
  std::FILE* stream_ = nullptr;
  bool begun_ = false;
  bool renamed_ = false;  // the temporary file renamed to the workbook's name
  bool committed_ = false;
  FolderLock folderLock_;
};

}  // namespace resumemois
