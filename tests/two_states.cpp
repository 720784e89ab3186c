/*
 * Decides which end a run of a month came to, from its folder, its exit status and its console
 * text. A Month lays out the files, and Remember snapshots them before the run. Judge then takes a
 * second snapshot and holds it against the first and against the TReference of a clean run. A run
 * in process goes through EndedOf first, so the same rules serve it and a real process. Two
 * helpers at the end let a case swap a file under a run and tell files apart by number.
 */
#include "two_states.hpp"

#include <gtest/gtest.h>

#include <set>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "support/zip.hpp"

namespace resumemois::testing {

namespace fs = std::filesystem;

// Turns each digit of the core properties into '0', so "2024-05-31T10:07:09Z" becomes
// "0000-00-00T00:00:00Z". The length stays, so a missing or longer text still shows as a
// difference. Both sides of a comparison must have gone through here.
std::map<std::string, std::string> Comparable(std::map<std::string, std::string> members) {
  const auto core = members.find("docProps/core.xml");
  if (core != members.end()) {
    for (char& c : core->second) {
      if (c >= '0' && c <= '9') c = '0';
    }
  }
  return members;
}

// With "A\r\nBC\r\nD", first is 1 and second is 5, so the result is the 2 characters from 3, "BC".
// Without a second line end, npos as the count takes the rest; without a first one, the message is
// empty.
std::string Message(const TProcessResult& ended) {
  const std::string& err = ended.err;
  const std::size_t first = err.find("\r\n");
  if (first == std::string::npos) return "";
  const std::size_t second = err.find("\r\n", first + 2);
  return err.substr(first + 2, second == std::string::npos ? second : second - first - 2);
}

// The signal stays 0, as a run in process has none to report. Status counts only when no error was
// thrown, since it keeps its initial -1 otherwise.
TProcessResult EndedOf(const TRunOutcome& outcome) {
  TProcessResult ended;
  ended.exitStatus = outcome.Error ? ErrorStopStatus : outcome.Status;
  ended.out = outcome.Console.output;
  if (outcome.Error) ended.err = FormatErrorReport(*outcome.Error);
  return ended;
}

// Starts no run itself: `folder` must already hold the files of a finished one. The zip check does
// not stop the function, and runTime is left at zero for the caller.
TReference ReferenceFrom(const std::string& exportText, const fs::path& folder) {
  TReference reference;
  reference.exportText = exportText;
  reference.report = ReadFile((folder / ReportName).string());
  const std::string workbook = ReadFile((folder / WorkbookName).string());
  reference.workbookSize = workbook.size();
  std::map<std::string, std::string> members;
  EXPECT_EQ(ReadZip(workbook, members), "");
  reference.workbook = Comparable(members);
  return reference;
}

// Looks at one level only and does not follow links, so a link is recorded by its target, even a
// dangling one. Whatever is neither a link nor a folder is taken as a file.
TSnapshot Take(const fs::path& folder) {
  TSnapshot snapshot;
  for (const auto& item : fs::directory_iterator(folder)) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(item.path(), error);
    if (error) continue;
    TEntry& entry = snapshot[item.path().filename().string()];
#ifndef _WIN32
    struct stat info {};
    // With the inode compared too, a file replaced by another of the same bytes counts as changed.
    // Where it stays 0, type and content alone decide.
    if (lstat(item.path().c_str(), &info) == 0) entry.node = info.st_ino;
#endif
    if (fs::is_symlink(status)) {
      entry.type = 'l';
      entry.content = fs::read_symlink(item.path()).string();
    } else if (fs::is_directory(status)) {
      entry.type = 'd';
    } else {
      entry.type = 'f';
      entry.content = ReadFile(item.path().string());
    }
  }
  return snapshot;
}

std::string Names(const TSnapshot& snapshot) {
  std::string names;
  for (const auto& [name, entry] : snapshot) names += " " + name + "(" + entry.type + ")";
  return names;
}

// Only a reference to `reference` is kept, so it must outlive the Month. No snapshot is taken
// here, which lets a case change the folder before it calls Remember.
Month::Month(const TReference& reference, bool olderPair) : reference_(reference) {
  WriteFile(File(ExportName), reference.exportText);
  WriteFile(OutsideFile(), "a file outside the folder\r\n");
  if (olderPair) PutOlderPair();
}

void Month::PutOlderPair() {
  WriteFile(File(ReportName), OlderReport);
  WriteFile(File(WorkbookName), OlderWorkbook);
}

// Must come before the run that Judge looks at. Without it outsideBefore_ is empty while the
// folder holds outside.txt, and the verdict is Broken.
void Month::Remember() {
  before_ = Take(Folder());
  outsideBefore_ = Take(outside_.Path());
}

bool Month::OutsideUnchanged() const {
  return Take(outside_.Path()) == outsideBefore_;
}

const char* NameOf(TEnd end) {
  switch (end) {
    case TEnd::Written:
      return "Written";
    case TEnd::Emptied:
      return "Emptied";
    case TEnd::Untouched:
      return "Untouched";
    case TEnd::ConsoleFailed:
      return "ConsoleFailed";
    case TEnd::Kept:
      return "Kept";
    case TEnd::Foreign:
      return "Foreign";
    case TEnd::ReadError:
      return "ReadError";
    case TEnd::Broken:
      return "Broken";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, TEnd end) {
  return out << NameOf(end);
}

std::ostream& operator<<(std::ostream& out, const TVerdict& verdict) {
  return out << NameOf(verdict.end) << ": " << verdict.why;
}

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test comes first: for a shorter text the subtraction would wrap round and compare
  // would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether an error report names the export or a file of the month.
bool NamesAFile(const std::string& message) {
  // The name must close the message, so one ending in a temporary name, with ".tmp" after it, does
  // not count, nor does one with the "complete)" words behind it.
  for (const std::string& name : {ExportName, ReportName, WorkbookName}) {
    if (EndsWith(message, ": " + name)) return true;
  }
  return false;
}

// The words of a run that found, at a month's name after the rename,
// something else than its own file: "Found <what> in place of the new
// file, left as it is: <name>", and what stands there for those words.
std::string FoundInPlace(const std::string& name, char type) {
  const std::string what = type == 'l'   ? "a symbolic link"
                           : type == 'd' ? "a folder"
                                         : "another file";
  return "EInOutError: Found " + what + " in place of the new file, left as it is: " + name;
}

// Takes the report as present and looks only for the workbook: " (R and W are complete)" with it,
// " (R is complete)" without, R and W being the two names.
std::string AreComplete(const std::set<std::string>& names) {
  const bool both = names.count(WorkbookName) != 0;
  return " (" + ReportName + (both ? " and " + WorkbookName + " are" : " is") + " complete)";
}

}  // namespace

// The report is compared byte for byte, the workbook member by member after Comparable, since its
// creation time differs from run to run.
std::string NewFilesDiffer(const TSnapshot& now, const TReference& reference) {
  const auto report = now.find(ReportName);
  if (report == now.end() || report->second.type != 'f') return "no report";
  if (report->second.content != reference.report) {
    return "report of " + std::to_string(report->second.content.size()) + " bytes, not the " +
           std::to_string(reference.report.size()) + " of a clean run";
  }
  const auto workbook = now.find(WorkbookName);
  if (workbook == now.end() || workbook->second.type != 'f') return "no workbook";
  std::map<std::string, std::string> members;
  if (const std::string why = ReadZip(workbook->second.content, members); !why.empty()) {
    return "workbook of " + std::to_string(workbook->second.content.size()) + " bytes: " + why;
  }
  members = Comparable(members);
  for (const auto& [name, content] : reference.workbook) {
    const auto member = members.find(name);
    if (member == members.end()) return "workbook without " + name;
    if (member->second != content) {
      return "workbook's " + name + " of " + std::to_string(member->second.size()) +
             " bytes, not the " + std::to_string(content.size()) + " of a clean run";
    }
  }
  // Each member of the reference has been found by now, so a different count can only mean extra
  // ones.
  if (members.size() != reference.workbook.size()) return "workbook with other members";
  return "";
}

TVerdict Judge(const TProcessResult& ended, const Month& month) {
  const TSnapshot now = Take(month.Folder());
  const TReference& reference = month.Expected();
  const std::string seen = "status " + std::to_string(ended.exitStatus) +
                           (ended.signal ? " signal " + std::to_string(ended.signal) : "") +
                           ", \"" + Message(ended) + "\", folder" + Names(now);
  const auto broken = [&](const std::string& why) {
    return TVerdict{TEnd::Broken, why + "; " + seen};
  };
  if (!month.OutsideUnchanged()) return broken("the outside file changed");
  const auto exported = now.find(ExportName);
  // On POSIX this includes the inode, so an export rewritten as a new file fails even with the
  // same bytes.
  if (exported == now.end() || exported->second != month.Before().at(ExportName)) {
    return broken("the export changed");
  }
  const std::string message = Message(ended);
  // rfind from position 0 can match only at the start, which makes it a test of the prefix.
  const bool reported = ended.exitStatus == 217 && message.rfind("EInOutError: ", 0) == 0;
  // An unchanged folder is not enough: a run killed by a signal before it touched anything matches
  // neither case, goes on through the tests below and ends as Broken.
  if (now == month.Before()) {
    if (ended.exitStatus == 0 && ended.out == Prompts +
                                                  "Erreur de lecture du fichier\r\n"
                                                  "Fin du traitement. Tapez une touche.\r\n") {
      return {TEnd::ReadError, seen};
    }
    if (reported) return {TEnd::Untouched, seen};
  }
  // The sets hold every name in the folder, so a single leftover, such as a temporary file, equals
  // neither of them and leads to Broken.
  const std::set<std::string> pair = {ExportName, ReportName, WorkbookName};
  const std::set<std::string> reportAlone = {ExportName, ReportName};
  std::set<std::string> names;
  for (const auto& [name, entry] : now) names.insert(name);
  const auto newReport = [&] {
    return now.count(ReportName) != 0 && now.at(ReportName).type == 'f' &&
           now.at(ReportName).content == reference.report;
  };
  // The new files kept after a failure that came once the report was in
  // place: the message says which are complete.
  if (reported && (names == pair || names == reportAlone) && newReport() &&
      (names == reportAlone || NewFilesDiffer(now, reference).empty()) &&
      EndsWith(message, AreComplete(names)) &&
      message.find(": standard output (") == std::string::npos) {
    return {TEnd::Kept, seen};
  }
  // Another program's file renamed into place from the temporary name,
  // found there and left as it is: at the report's name, the older
  // workbook gone; at the workbook's, beside the new report. The clean-up of
  // a run that failed before its report's rename may also have renamed a
  // symbolic link into place; the message then is the run's own failure.
  if (reported && names == reportAlone) {
    // This has to come before the Emptied test: the words of FoundInPlace end with the report's
    // name, so an empty file of another program would otherwise pass for the run's own empty
    // report.
    const TEntry& at = now.at(ReportName);
    const bool notTheReport = at.type != 'f' || at.content != reference.report;
    if (notTheReport &&
        (message == FoundInPlace(ReportName, at.type) || (at.type == 'l' && NamesAFile(message)))) {
      return {TEnd::Foreign, seen};
    }
  }
  if (reported && names == pair && newReport()) {
    const TEntry& at = now.at(WorkbookName);
    // The message must call the report alone complete, although both names are there, because the
    // file at the workbook's name is not the run's.
    if (message == FoundInPlace(WorkbookName, at.type) + AreComplete(reportAlone)) {
      return {TEnd::Foreign, seen};
    }
  }
  if (names == pair && NewFilesDiffer(now, reference).empty()) {
    if (ended.exitStatus == 0 && ended.out == NormalTranscript && ended.err.empty()) {
      return {TEnd::Written, seen};
    }
    // Output shorter than the full transcript shows that the closing text was cut, and a message
    // that names a file would mean another failure.
    if (reported && !NamesAFile(message) && ended.out.size() < NormalTranscript.size()) {
      return {TEnd::ConsoleFailed, seen};
    }
  }
  if (reported && NamesAFile(message) && names == std::set<std::string>{ExportName, ReportName} &&
      now.at(ReportName).type == 'f' && now.at(ReportName).content.empty()) {
    return {TEnd::Emptied, seen};
  }
  if (names == pair) return broken(NewFilesDiffer(now, reference));
  return broken("neither state");
}

std::uint64_t FileNumber(const std::string& path) {
#ifdef _WIN32
  // Access 0 asks for attributes only, and full sharing keeps the handle from getting in the way
  // of other openers. The flags open a link itself rather than its target, and allow a folder.
  const HANDLE named = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(named, &info);
  CloseHandle(named);
  // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
  // and low 5 give 4294967301.
  return known ? (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
#else
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
#endif
}

TReplaced ReplaceTakingItsNumber(const std::string& temporary, const std::string& content) {
  TReplaced replaced;
  // Read before the removal, since the name leads to nothing afterwards.
  const std::uint64_t number = FileNumber(temporary);
  if (number == 0) return {false, "no file at " + temporary};
  std::error_code error;
  if (!fs::remove(temporary, error)) return {false, "not removed: " + error.message()};
  // A file system gives a freed number to one of the next files created
  // beside it, as ext4 does: a few hundred are plenty.
  std::vector<std::string> made;
  // The files made stay until the end: removing each one in turn could give the same number back
  // every time. The loop runs at least once, so made.back() below exists.
  for (int n = 0; n < 256 && !replaced.numberTaken; ++n) {
    made.push_back(temporary + ".other" + std::to_string(n));
    WriteFile(made.back(), content);
    replaced.numberTaken = FileNumber(made.back()) == number;
  }
  fs::rename(made.back(), temporary, error);
  if (error) {
    replaced.failed = "not renamed: " + error.message();
  } else {
    // Renamed, this one is no longer at its old name. After a failed rename it stays in the list
    // and is removed with the others.
    made.pop_back();
  }
  for (const std::string& other : made) fs::remove(other, error);
  return replaced;
}

}  // namespace resumemois::testing
