#pragma once

// The two states that a run of a month ends in, whatever fails: status 0
// with the report and a complete workbook, or status 217 with an empty
// report and no workbook (a failure before anything changed leaves the
// folder as it was); nothing else is left in the folder, and the export and
// every other file keep their bytes. Once the new report is renamed into
// place it is kept: a later failure ends with 217 and the message names the
// complete files, and another program's file that the rename put at a
// month's name (it stood at the temporary name) is left there as it is. The
// fault sweeps judge each run with it: the strace one of the built program,
// and the in-process one of the fault point.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/run_in_process.hpp"
#include "support/scripted_console.hpp"

namespace resumemois::testing {

inline const std::string ExportName = MayExport;
inline const std::string ReportName = MayReport;
inline const std::string WorkbookName = MayWorkbook;
inline const std::string ReportTemporary = ReportName + ".tmp";
inline const std::string WorkbookTemporary = WorkbookName + ".tmp";
inline const std::string OlderReport = "an older report\r\n";
inline const std::string OlderWorkbook = "PK an older workbook";

// The workbook's members as two runs of one export must give them alike:
// the creation time in the document properties aside.
std::map<std::string, std::string> Comparable(std::map<std::string, std::string> members);

// The kind and message of the error report of a run ("EInOutError: Disk
// Full: ..."), its second line.
std::string Message(const TProcessResult& ended);
// A run in process told as the program would have as a process: its status,
// its console and the error report that main writes.
TProcessResult EndedOf(const TRunOutcome& outcome);

// What a clean run of an export gives.
struct TReference {
  std::string exportText;
  std::string report;
  std::map<std::string, std::string> workbook;  // Comparable members
  std::size_t workbookSize = 0;
  std::chrono::steady_clock::duration runTime{};
};
// The reference of the month's files of a clean run in `folder`; a
// workbook that is not a whole zip fails the test.
TReference ReferenceFrom(const std::string& exportText, const std::filesystem::path& folder);

// What a folder holds, by name.
struct TEntry {
  char type = '?';         // 'f' a file, 'l' a symbolic link, 'd' a folder
  std::uint64_t node = 0;  // the inode on POSIX systems; 0 elsewhere
  std::string content;     // a file's bytes, a link's target
  bool operator==(const TEntry&) const = default;
};
using TSnapshot = std::map<std::string, TEntry>;
TSnapshot Take(const std::filesystem::path& folder);
// " name(type)" for each entry.
std::string Names(const TSnapshot& snapshot);

// A case's folder: the export, often an older pair beside it, and a file
// outside the folder that links may point at.
class Month {
 public:
  explicit Month(const TReference& reference, bool olderPair = true);
  void PutOlderPair();
  const std::filesystem::path& Folder() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::string OutsideFile() const { return outside_.File("outside.txt"); }
  const TReference& Expected() const { return reference_; }
  // What the folder holds before the run, and the outside file.
  void Remember();
  const TSnapshot& Before() const { return before_; }
  bool OutsideUnchanged() const;

 private:
  const TReference& reference_;
  TempDir dir_;
  TempDir outside_;
  TSnapshot before_;
  TSnapshot outsideBefore_;
};

// The states a run may end in.
enum class TEnd {
  Written,        // status 0, the report and a complete workbook
  Emptied,        // status 217 naming the file that failed, an empty report, no workbook
  Untouched,      // status 217, the folder as it was
  ConsoleFailed,  // status 217 from the closing text alone, both files complete
  Kept,           // status 217 naming the new files in place as complete: the report, and
                  // the workbook or none
  Foreign,        // status 217, another program's file at the report's name (no workbook)
                  // or at the workbook's (beside the new report), left as it is
  ReadError,      // the export could not be opened: status 0, the folder as it was
  Broken,         // none of these
};
const char* NameOf(TEnd end);
std::ostream& operator<<(std::ostream& out, TEnd end);

struct TVerdict {
  TEnd end = TEnd::Broken;
  std::string why;  // what is wrong, when Broken; the folder and the run's end otherwise
};
std::ostream& operator<<(std::ostream& out, const TVerdict& verdict);

// Why the month's new files in `now` are not the reference's ("" when they
// are).
std::string NewFilesDiffer(const TSnapshot& now, const TReference& reference);

// Which state the run ended in, every other file checked too: the export
// and the outside file unchanged, nothing else left in the folder.
TVerdict Judge(const TProcessResult& ended, const Month& month);

// The number of the file at `path` (a link not followed): its inode on POSIX
// systems, its file index on Windows; 0 when it cannot be looked at.
std::uint64_t FileNumber(const std::string& path);

// What another process does to a run's file at `temporary`, held open by
// the run: the file's name removed, files created beside it until one gets
// the run's file's number (which only a closed file gives up), and that one,
// or the last, holding `content`, renamed to `temporary`. Only that file is
// left, when the rename could be made. `numberTaken` tells whether one got
// the number.
struct TReplaced {
  bool numberTaken = false;
  std::string failed;  // what went wrong, when anything did
};
TReplaced ReplaceTakingItsNumber(const std::string& temporary, const std::string& content);

}  // namespace resumemois::testing
