// The month's files under the fault point, in process, on both systems: a
// run of the example month with one call of the platform's file primitives
// failing, each call of each kind in turn, judged by the two states' checker
// (two_states.hpp). The strace sweep of month_files_failed_calls_test.cpp
// (Linux) also fails the calls that the C runtime and the workbook's library
// make themselves, which no fault point of ours can reach.
#include "platform/fault_point.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/signals.hpp"
#include "run/run.hpp"
#include "support/error_of.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/run_in_process.hpp"
#include "support/scripted_console.hpp"
#include "two_states.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace resumemois {
namespace {

using namespace testing;
using faults::TFileCall;

// The system's codes of the failures given: an I/O error, a full disk, a
// refusal. Windows tries a refused removal or rename again (another program
// may hold the file for a moment), and the commit's look at the older files
// too: the sweep gives those an I/O error, which is not tried again.
#ifdef _WIN32
const TIoError IoFailure = TIoError::FromSystem(ERROR_GEN_FAILURE);
const TIoError DiskFull = TIoError::FromSystem(ERROR_DISK_FULL);
const TIoError Refused = TIoError::FromSystem(ERROR_ACCESS_DENIED);
#else
const TIoError IoFailure = TIoError::FromSystem(EIO);
const TIoError DiskFull = TIoError::FromSystem(ENOSPC);
const TIoError Refused = TIoError::FromSystem(EACCES);
#endif

// The run in `folder`, with the answers that ask for May 2024.
TProcessResult RunInFolder(const std::filesystem::path& folder) {
  TRunOutcome outcome{std::nullopt, -1, ScriptedConsole()};
  outcome.Error = ErrorOf([&] { outcome.Status = Run(outcome.Console, folder.string()); });
  return EndedOf(outcome);
}

struct Counted {
  TReference reference;
  std::size_t calls[faults::FileCallKinds] = {};
  // Those made up to the report's rename, that one included.
  std::size_t upToTheRename[faults::FileCallKinds] = {};
};

// A clean run of the example month, the reference of its files, then the
// calls of each kind that a run beside an older pair makes, in all and up
// to its first rename, the report's.
Counted CleanRunOfTheExampleMonth() {
  Counted counted;
  const std::string exportText = ReadFile(ExampleFile(ExportName));
  {
    TempDir dir;
    WriteFile(dir.File(ExportName), exportText);
    EXPECT_EQ(RunInFolder(dir.Path()).exitStatus, 0);
    counted.reference = ReferenceFrom(exportText, dir.Path());
  }
  Month month(counted.reference);
  month.Remember();
  faults::Reset();
  faults::At(TFileCall::Rename, 1, [&] {
    for (const TFileCall kind : faults::EveryFileCall) {
      counted.upToTheRename[static_cast<std::size_t>(kind)] = faults::CallsOf(kind);
    }
  });
  const TVerdict verdict = Judge(RunInFolder(month.Folder()), month);
  for (const TFileCall kind : faults::EveryFileCall) {
    counted.calls[static_cast<std::size_t>(kind)] = faults::CallsOf(kind);
  }
  EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
  return counted;
}

// What a test does at a call, At's act, happens there: before that call
// reaches the system, once, whatever the armed failure does.
TEST(FaultPoint, AnActRunsAtItsCallBeforeTheSystemSeesIt) {
  TempDir dir;
  WriteFile(dir.File(ExportName), ReadFile(ExampleFile(ExportName)));
  faults::Reset();
  int acts = 0;
  bool temporaryStood = false;
  bool reportStood = true;
  std::size_t renamesSeen = 0;
  faults::At(TFileCall::Rename, 1, [&] {
    ++acts;
    temporaryStood = std::filesystem::exists(dir.File(ReportTemporary));
    reportStood = std::filesystem::exists(dir.File(ReportName));
    renamesSeen = faults::CallsOf(TFileCall::Rename);
  });
  const TProcessResult ended = RunInFolder(dir.Path());
  const std::size_t renames = faults::CallsOf(TFileCall::Rename);
  faults::Reset();
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_EQ(acts, 1);
  EXPECT_TRUE(temporaryStood);
  EXPECT_FALSE(reportStood);
  EXPECT_EQ(renamesSeen, 1u);
  EXPECT_GT(renames, 1u);
}

// A signal (Ctrl-C, a console closed) that comes as the run creates its
// first file waits until that file is watched or gone, or is handled: it
// never ends the process by the system's own handling over a file just
// created. On Windows the console handler is installed before; ctest runs
// each test in a process of its own, where nothing installed it earlier.
TEST(FaultPoint, AtTheFirstCreationASignalWaitsOrIsHandled) {
  TempDir dir;
  WriteFile(dir.File(ExportName), ReadFile(ExampleFile(ExportName)));
  faults::Reset();
  int acts = 0;
  bool ready = false;
  faults::At(TFileCall::Create, 1, [&] {
    ++acts;
    ready = EndingSignalsWaitOrAreHandled();
  });
  const TProcessResult ended = RunInFolder(dir.Path());
  faults::Reset();
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_EQ(acts, 1);
  EXPECT_TRUE(ready);
}

TEST(FaultPoint, EachCallOfEachKindFailedInTurn) {
  const Counted counted = CleanRunOfTheExampleMonth();
  // The failure given to each kind, and the state that a failure of that
  // kind must end in (Broken: any but Broken) up to the report's rename.
  // From it on, the new files in place are kept, and the failure names them
  // complete.
  const struct {
    TFileCall kind;
    const TIoError& error;
    TEnd end;
  } faultsOf[] = {
      {TFileCall::Open, Refused, TEnd::ReadError},    {TFileCall::Lock, IoFailure, TEnd::Untouched},
      {TFileCall::Check, IoFailure, TEnd::Untouched}, {TFileCall::Create, Refused, TEnd::Broken},
      {TFileCall::Read, IoFailure, TEnd::Emptied},    {TFileCall::Write, DiskFull, TEnd::Emptied},
      {TFileCall::Sync, IoFailure, TEnd::Emptied},    {TFileCall::Close, IoFailure, TEnd::Emptied},
      {TFileCall::Rename, IoFailure, TEnd::Emptied},  {TFileCall::Remove, IoFailure, TEnd::Broken},
      {TFileCall::List, IoFailure, TEnd::Broken},     {TFileCall::Stat, IoFailure, TEnd::Broken},
  };
  std::size_t runs = 0;
  for (const auto& fault : faultsOf) {
    const std::size_t calls = counted.calls[static_cast<std::size_t>(fault.kind)];
    EXPECT_GT(calls, 0u) << faults::NameOf(fault.kind);
    for (std::size_t n = 1; n <= calls; ++n) {
      SCOPED_TRACE(std::string(faults::NameOf(fault.kind)) + " call " + std::to_string(n) + " of " +
                   std::to_string(calls) + " failing: " + fault.error.Message());
      Month month(counted.reference);
      month.Remember();
      faults::Reset();
      faults::Fail(fault.kind, n, fault.error);
      const TProcessResult ended = RunInFolder(month.Folder());
      const bool failed = faults::HasFailed();
      faults::Reset();
      EXPECT_TRUE(failed) << "the call was not made";
      const TVerdict verdict = Judge(ended, month);
      EXPECT_NE(verdict.end, TEnd::Broken) << verdict;
      if (n > counted.upToTheRename[static_cast<std::size_t>(fault.kind)]) {
        EXPECT_EQ(verdict.end, TEnd::Kept) << verdict;
      } else if (fault.end != TEnd::Broken) {
        EXPECT_EQ(verdict.end, fault.end) << verdict;
      }
      // Every call of a run that goes well is checked: a failed one is never
      // taken for done. Only the list of the folder, which looks for part
      // files that a killed run left, may fail without harm.
      if (fault.kind != TFileCall::List) {
        EXPECT_NE(verdict.end, TEnd::Written) << verdict;
      }
      ++runs;
    }
  }
  EXPECT_GT(runs, 20u);
}

// Another process replaces the run's file at its temporary name just
// before the rename, with a file that takes the same number if the file
// system gives it (as ext4 gives a freed inode to a next file): the report's
// or the workbook's. The run holds its file open until the rename is
// checked, so no file can take the number; the rename puts the other file
// at the month's name, where the run finds it, reports it and leaves it as
// it is. It never ends with 0.
TEST(FaultPoint, AFileThatTookTheRunsPlaceBeforeTheRenameIsFoundAndLeftAsItIs) {
  const Counted counted = CleanRunOfTheExampleMonth();
  const std::string theirs = "another program's file\r\n";
  const struct {
    std::size_t rename;
    const std::string& temporary;
    const std::string& name;
    std::string complete;  // what the message says is complete
  } cases[] = {{1, ReportTemporary, ReportName, ""},
               {2, WorkbookTemporary, WorkbookName, " (" + ReportName + " is complete)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Month month(counted.reference);
    month.Remember();
    TReplaced replaced;
    faults::Reset();
    faults::At(TFileCall::Rename, c.rename,
               [&] { replaced = ReplaceTakingItsNumber(month.File(c.temporary), theirs); });
    const TProcessResult ended = RunInFolder(month.Folder());
    faults::Reset();
    EXPECT_FALSE(replaced.numberTaken) << "the run's file gave up its number before its rename";
    const TVerdict verdict = Judge(ended, month);
#ifdef _WIN32
    // A name whose file is held open stays until the file is closed, where
    // the system keeps a removed file's name pending (wine does): no other
    // file can take it.
    if (!replaced.failed.empty()) {
      EXPECT_TRUE(verdict.end == TEnd::Written || verdict.end == TEnd::Emptied) << verdict;
      continue;
    }
#endif
    EXPECT_EQ(replaced.failed, "");
    EXPECT_EQ(verdict.end, TEnd::Foreign) << verdict;
    EXPECT_EQ(Message(ended),
              "EInOutError: Found another file in place of the new file, left as it is: " + c.name +
                  c.complete);
    EXPECT_EQ(ReadFile(month.File(c.name)), theirs);
  }
}

// Another name made of the new report right after its rename, before its
// check (a backup's hard link): no fault, the pair is written.
TEST(FaultPoint, AnotherNameOfTheNewReportAfterItsRenameIsNoFault) {
  const Counted counted = CleanRunOfTheExampleMonth();
  Month month(counted.reference);
  month.Remember();
  const std::string backup = month.File("backup.csv");
  bool renamed = false;
  faults::Reset();
  // The first look after the report's rename: at the open file.
  faults::At(TFileCall::Stat, counted.upToTheRename[static_cast<std::size_t>(TFileCall::Stat)] + 1,
             [&] {
               renamed = !std::filesystem::exists(month.File(ReportTemporary));
               std::filesystem::create_hard_link(month.File(ReportName), backup);
             });
  const TProcessResult ended = RunInFolder(month.Folder());
  faults::Reset();
  EXPECT_TRUE(renamed) << "the act did not come after the rename";
  EXPECT_EQ(ReadFile(backup), counted.reference.report);
  std::filesystem::remove(backup);
  const TVerdict verdict = Judge(ended, month);
  EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
}

// A failed run whose clean-up cannot put the empty report in place by a
// rename (every rename fails from the commit's on, or every creation from
// the workbook's stream on) empties the report where it stands: the older
// one is cut to nothing, or an empty one is created where there was none.
TEST(FaultPoint, AReportThatCannotBeReplacedIsEmptiedInPlace) {
  const Counted counted = CleanRunOfTheExampleMonth();
  const std::size_t creations = counted.calls[static_cast<std::size_t>(TFileCall::Create)];
  const struct {
    const char* what;
    TFileCall kind;
    std::size_t nth;
    const TIoError& error;
    std::string named;
  } cases[] = {
      {"every rename failing", TFileCall::Rename, 1, IoFailure, ReportName},
      {"every creation failing from the workbook's stream on", TFileCall::Create, creations,
       Refused, WorkbookName},
#ifdef _WIN32
      // Held past every try, the commit's rename and the clean-up's alike.
      {"every rename held", TFileCall::Rename, 1, TIoError::FromSystem(ERROR_SHARING_VIOLATION),
       ReportName},
#endif
  };
  for (const auto& fault : cases) {
    for (const bool olderPair : {true, false}) {
      SCOPED_TRACE(std::string(fault.what) + (olderPair ? ", an older pair" : ", no older pair"));
      Month month(counted.reference, olderPair);
      month.Remember();
      faults::Reset();
      faults::Fail(fault.kind, fault.nth, fault.error, 1000);
      const TProcessResult ended = RunInFolder(month.Folder());
      const bool failed = faults::HasFailed();
      faults::Reset();
      EXPECT_TRUE(failed) << "the call was not made";
      const TVerdict verdict = Judge(ended, month);
      EXPECT_EQ(verdict.end, TEnd::Emptied) << verdict;
      EXPECT_EQ(Message(ended), "EInOutError: " + fault.error.Message() + ": " + fault.named);
    }
  }
}

#ifdef _WIN32
// A rename or removal that another program refuses while it holds the file
// is tried again for about five seconds, the waits growing from 10 ms to
// 500 ms (5.13 s in all before the sixteenth and last try): a hold of fifteen
// tries passes unseen, one of every try fails the run. The fault point counts
// the waits instead of waiting them.
TEST(FaultPoint, AFileHeldForAMomentIsTriedAgain) {
  const Counted counted = CleanRunOfTheExampleMonth();
  const TIoError held = TIoError::FromSystem(ERROR_SHARING_VIOLATION);
  for (const TFileCall kind : {TFileCall::Rename, TFileCall::Remove}) {
    SCOPED_TRACE(faults::NameOf(kind));
    const std::size_t clean = counted.calls[static_cast<std::size_t>(kind)];
    for (const std::size_t tries : {std::size_t{3}, std::size_t{15}, std::size_t{16}}) {
      SCOPED_TRACE(std::to_string(tries) + " tries held");
      Month month(counted.reference);
      month.Remember();
      faults::Reset();
      // The first rename puts the report in place; the last removal, in
      // Commit, takes the older workbook away.
      faults::Fail(kind, kind == TFileCall::Rename ? 1 : clean, held, tries);
      const TProcessResult ended = RunInFolder(month.Folder());
      const std::size_t made = faults::CallsOf(kind);
      const std::size_t paused = faults::PausedMilliseconds();
      faults::Reset();
      const TVerdict verdict = Judge(ended, month);
      if (tries < 16) {
        EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
        EXPECT_EQ(made, clean + tries);
        EXPECT_EQ(paused, tries == 3 ? 10u + 20u + 40u : 5130u);
      } else {
        EXPECT_EQ(verdict.end, TEnd::Emptied) << verdict;
        EXPECT_EQ(Message(ended), "EInOutError: Access denied: " +
                                      (kind == TFileCall::Rename ? ReportName : WorkbookName));
        EXPECT_EQ(paused, 5130u);
      }
    }
  }
}

// An older file that another program takes hold of while the run writes (a
// spreadsheet opening last month's workbook, or its report) stops the commit
// before anything of the older pair changes: both stay as they were, the
// held file named. A hold of a moment is waited for.
TEST(FaultPoint, AnOlderFileHeldAtTheCommitLeavesTheOlderPairAsItWas) {
  const Counted counted = CleanRunOfTheExampleMonth();
  const TIoError held = TIoError::FromSystem(ERROR_SHARING_VIOLATION);
  // The commit asks last, the report and then the workbook.
  const std::size_t checks = counted.calls[static_cast<std::size_t>(TFileCall::Check)];
  ASSERT_GE(checks, 4u);
  for (const bool ofWorkbook : {false, true}) {
    const std::string& name = ofWorkbook ? WorkbookName : ReportName;
    SCOPED_TRACE(name);
    for (const std::size_t tries : {std::size_t{3}, std::size_t{16}}) {
      SCOPED_TRACE(std::to_string(tries) + " tries held");
      Month month(counted.reference);
      month.Remember();
      faults::Reset();
      faults::Fail(TFileCall::Check, ofWorkbook ? checks : checks - 1, held, tries);
      const TProcessResult ended = RunInFolder(month.Folder());
      const std::size_t paused = faults::PausedMilliseconds();
      faults::Reset();
      const TVerdict verdict = Judge(ended, month);
      if (tries < 16) {
        EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
        EXPECT_EQ(paused, 10u + 20u + 40u);
      } else {
        EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
        EXPECT_EQ(Message(ended), "EInOutError: Access denied: " + name);
        EXPECT_EQ(paused, 5130u);
      }
    }
  }
  // Held for real by another handle that shares nothing, from the moment the
  // run begins to write: the older pair stays, and nothing of the run's.
  Month month(counted.reference);
  month.Remember();
  faults::Reset();
  HANDLE holder = INVALID_HANDLE_VALUE;
  const std::string workbook = month.File(WorkbookName);
  faults::At(TFileCall::Create, 1, [&] {
    holder = CreateFileA(workbook.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  });
  const TProcessResult ended = RunInFolder(month.Folder());
  faults::Reset();
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  CloseHandle(holder);
  const TVerdict verdict = Judge(ended, month);
  EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
  EXPECT_EQ(Message(ended), "EInOutError: Access denied: " + WorkbookName);
}
#endif

}  // namespace
}  // namespace resumemois
