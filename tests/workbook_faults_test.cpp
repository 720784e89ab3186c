// The workbook under failures of the system, with the built program as a
// process: the file-size limit across the sizes of the workbook's parts, a
// failing write, read or seek at each call of the run, and memory that runs
// out. Each run ends with status 0 and a complete workbook, or with status
// 217 and its error report; never with a workbook that does not read back,
// and never by a signal.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run/part_files.hpp"
#include "support/export_texts.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/limits.hpp"
#include "support/traced_calls.hpp"
#include "support/zip.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#endif

// Declared by the library's patch, in the header it includes in its own sources.
extern "C" void* lxw_checked_malloc(size_t size);

namespace resumemois {
namespace {

using testing::DataFile;
using testing::ExampleFile;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* ExportName = "WLL_2024-05.txt";
constexpr const char* WorkbookFileName = "Resume-Mois_2024-05.xlsx";
// The part that holds the time the workbook was written: it differs between runs.
constexpr const char* CreationPart = "docProps/core.xml";

// The members of a zip file (testing::ReadZip), or nothing when the file is
// not a complete zip.
std::optional<std::map<std::string, std::string>> ZipMembers(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::map<std::string, std::string> members;
  if (!testing::ReadZip(ReadFile(path), members).empty()) return std::nullopt;
  return members;
}

// Whether the workbook in `folder` holds exactly the parts of `reference`
// (the creation time aside): it is complete.
::testing::AssertionResult IsCompleteWorkbook(const std::filesystem::path& folder,
                                              std::map<std::string, std::string> reference) {
  auto members = ZipMembers((folder / WorkbookFileName).string());
  if (!members) return ::testing::AssertionFailure() << "the workbook is no complete zip";
  if (members->count(CreationPart) == 0 || (*members)[CreationPart].empty()) {
    return ::testing::AssertionFailure() << "no " << CreationPart;
  }
  members->erase(CreationPart);
  reference.erase(CreationPart);
  for (const auto& [name, content] : reference) {
    const auto found = members->find(name);
    if (found == members->end()) return ::testing::AssertionFailure() << "no part " << name;
    if (found->second != content) return ::testing::AssertionFailure() << "part " << name;
  }
  if (members->size() != reference.size()) {
    return ::testing::AssertionFailure() << members->size() << " parts, not " << reference.size();
  }
  return ::testing::AssertionSuccess();
}

TEST(ZipMembers, ReadsTheWorkbookAndRefusesACutOne) {
  TempDir dir;
  WriteFile(dir.File(ExportName), ReadFile(DataFile("four_kinds.txt")));
  ASSERT_EQ(testing::RunProgram(dir.Path(), "5\n2024\n").exitStatus, 0);
  const auto members = ZipMembers(dir.File(WorkbookFileName));
  ASSERT_TRUE(members);
  EXPECT_NE(members->at("xl/worksheets/sheet1.xml").find("ISS Jardin"), std::string::npos);
  EXPECT_TRUE(IsCompleteWorkbook(dir.Path(), *members));
  const std::string whole = ReadFile(dir.File(WorkbookFileName));
  WriteFile(dir.File(WorkbookFileName), whole.substr(0, whole.size() - 1));
  EXPECT_FALSE(ZipMembers(dir.File(WorkbookFileName)));
  std::string flipped = whole;
  flipped[60] = static_cast<char>(flipped[60] ^ 1);  // inside the first member's data
  WriteFile(dir.File(WorkbookFileName), flipped);
  EXPECT_FALSE(ZipMembers(dir.File(WorkbookFileName)));
}

// The part files that a killed run can leave go, and nothing else: not a
// file of another workbook or of a near name, not a directory, not what a
// link of a part file's name points to.
TEST(WorkbookPartFiles, OnlyThePartFilesOfTheWorkbookAreRemoved) {
  TempDir dir;
  const std::string part = std::string(WorkbookFileName) + ".part.";
  const std::vector<std::string> removed = {part + "AbCdEfGhIj", part + "0123456789"};
  const std::vector<std::string> kept = {part + "AbCdEfGhI",
                                         part + "AbCdEfGhIjK",
                                         part + "AbCdE-GhIj",
                                         part + "AbCdE.GhIj",
                                         "Resume-Mois_2024-06.xlsx.part.AbCdEfGhIj",
                                         "x" + part + "AbCdEfGhIj",
                                         WorkbookFileName,
                                         "Resume-Mois_2024-05.xlsx.tmp",
                                         "Resume-Mois_2024-05.csv",
                                         ExportName};
  for (const auto& name : removed) WriteFile(dir.File(name), "left by a killed run");
  for (const auto& name : kept) WriteFile(dir.File(name), "a file of the user");
  const std::string folderName = part + "DirDirDirD";
  std::filesystem::create_directory(dir.File(folderName));
  TempDir outside;
  WriteFile(outside.File("target"), "outside");
  std::error_code linkError;
  std::filesystem::create_symlink(outside.File("target"), dir.File(part + "LinkLinkLi"), linkError);
  for (const auto& name : removed) EXPECT_TRUE(IsWorkbookPartFile(name, WorkbookFileName)) << name;
  for (const auto& name : kept) EXPECT_FALSE(IsWorkbookPartFile(name, WorkbookFileName)) << name;

  std::string failed;
  EXPECT_FALSE(RemoveWorkbookPartFiles(dir.Path().string(), WorkbookFileName, failed));
  for (const auto& name : removed) EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
  for (const auto& name : kept) EXPECT_EQ(ReadFile(dir.File(name)), "a file of the user") << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.File(folderName)));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File(part + "LinkLinkLi")));
  EXPECT_EQ(ReadFile(outside.File("target")), "outside");
#ifndef _WIN32
  // (Symbolic links may need rights a Windows account lacks.)
  EXPECT_FALSE(linkError) << linkError.message();
#endif
}

// An allocation of the library that fails reaches the handler, whose
// exception passes through the library's C frames to the caller, on each
// platform. (Not under AddressSanitizer, which stops at such a request.)
TEST(LibraryAllocation, AFailureThrowsThroughTheLibrary) {
  if (testing::UnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer stops at an allocation that cannot be made";
  }
  struct TFailed {};
  lxw_set_alloc_failure_handler([] { throw TFailed{}; });
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
  bool thrown = false;
  try {
    lxw_checked_malloc(huge);
  } catch (const TFailed&) {
    thrown = true;
  }
  lxw_set_alloc_failure_handler(nullptr);
  EXPECT_TRUE(thrown);
  EXPECT_EQ(lxw_checked_malloc(huge), nullptr);  // without a handler, as before
}

#ifndef _WIN32
// The workbook's parts of a run of `exportText` without any fault.
std::map<std::string, std::string> ReferenceParts(const std::string& exportText) {
  TempDir dir;
  WriteFile(dir.File(ExportName), exportText);
  EXPECT_EQ(testing::RunProgram(dir.Path(), "5\n2024\n").exitStatus, 0);
  const auto members = ZipMembers(dir.File(WorkbookFileName));
  EXPECT_TRUE(members);
  return members.value_or(std::map<std::string, std::string>{});
}

// The kind and message line of the program's error report, without its CR
// LF (after anything else on standard error).
std::string ErrorLine(const std::string& err) {
  const std::size_t report = err.find("An unhandled exception occurred at ");
  if (report == std::string::npos) return {};
  const std::size_t start = err.find("\r\n", report);
  if (start == std::string::npos) return {};
  const std::size_t end = err.find("\r\n", start + 2);
  return err.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}

// A run killed between the creation of a part file and its removal (the
// library removes each at once) leaves it in the report's folder under a
// name that tells whose it is; the next removal of part files takes it.
TEST(WorkbookPartFiles, APartFileLeftByAKillIsRecognised) {
  if (const std::string why = testing::StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  WriteFile(dir.File(ExportName), ReadFile(DataFile("four_kinds.txt")));
  // The first five removals clear the temporary names of the report and the
  // workbook, and the report's trial file; the sixth is the library's, of its
  // first part file.
  const auto killed = testing::RunWithFaultAt(dir.Path(), "unlink", "signal=SIGKILL", 6);
  EXPECT_NE(killed.exitStatus, 0);
  std::vector<std::string> parts;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (IsWorkbookPartFile(name, WorkbookFileName)) parts.push_back(name);
  }
  ASSERT_EQ(parts.size(), 1u);
  std::string failed;
  EXPECT_FALSE(RemoveWorkbookPartFiles(dir.Path().string(), WorkbookFileName, failed));
  EXPECT_FALSE(std::filesystem::exists(dir.File(parts[0])));
  EXPECT_EQ(ReadFile(dir.File(ExportName)), ReadFile(DataFile("four_kinds.txt")));
}

// Past the file-size limit at every size from the report's up to beyond the
// largest part of the example month's workbook (its sheet, about 55 KB), so
// that the limit falls inside each part file, the zip and the rows.
TEST(WorkbookFaults, AFileSizeLimitInAnyPartFailsTheRunOrLeavesAWholeWorkbook) {
  const std::string exportText = ReadFile(ExampleFile("WLL_2024-05.txt"));
  const auto reference = ReferenceParts(exportText);
  ASSERT_FALSE(reference.empty());
  const std::size_t reportSize = ReadFile(ExampleFile("Resume-Mois_2024-05.csv")).size();
  std::size_t largest = 0;
  for (const auto& [name, content] : reference) largest = std::max(largest, content.size());
  int failed = 0;
  int written = 0;
  for (std::size_t limit = reportSize + 1; limit < largest + 4096; limit += 512) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    TempDir dir;
    WriteFile(dir.File(ExportName), exportText);
    testing::TProcessResult result;
    {
      const testing::ScopedLimit limited(RLIMIT_FSIZE, limit);
      result = testing::RunProgram(dir.Path(), "5\n2024\n");
    }
    if (result.exitStatus == 0) {
      ++written;
      EXPECT_TRUE(IsCompleteWorkbook(dir.Path(), reference));
    } else {
      ++failed;
      EXPECT_EQ(result.exitStatus, 217);
      EXPECT_EQ(ErrorLine(result.err), std::string("EInOutError: Disk Full: ") + WorkbookFileName);
    }
  }
  // Both sides of the sweep were reached: it crossed the parts' sizes.
  EXPECT_GT(failed, 10);
  EXPECT_GT(written, 0);
}

// For each of `calls`, how many of them a run makes before it writes its
// first question (the loader and the C runtime starting, which are not the
// program's), before the workbook's first part file is created, and until
// the workbook is renamed into place.
struct TCallCounts {
  std::map<std::string, int> beforeQuestion;
  std::map<std::string, int> beforeWorkbook;
  std::map<std::string, int> untilRenamed;
  std::map<std::string, int> total;
};

TCallCounts CountCalls(const std::string& exportText, const std::vector<std::string>& calls) {
  TempDir dir;
  WriteFile(dir.File(ExportName), exportText);
  std::vector<std::string> traced = {"openat", "rename", "renameat", "renameat2", "write"};
  traced.insert(traced.end(), calls.begin(), calls.end());
  TCallCounts counts;
  bool asked = false;
  bool started = false;
  bool renamed = false;
  for (const testing::TTracedCall& call : testing::TraceCalls(dir.Path(), traced).calls) {
    const std::string& line = call.line;
    if (line.rfind("openat(", 0) == 0 && line.find(".xlsx.part.") != std::string::npos) {
      started = true;
    }
    if (line.rfind("rename", 0) == 0 && line.find(".xlsx") != std::string::npos) renamed = true;
    const bool question = line.rfind("write(1<", 0) == 0;  // strace -y: the descriptor's path
    for (const std::string& name : calls) {
      if (call.name != name) continue;
      ++counts.total[name];
      if (!asked && !question) ++counts.beforeQuestion[name];
      if (!started) ++counts.beforeWorkbook[name];
      if (!renamed) ++counts.untilRenamed[name];
    }
    if (question) asked = true;
  }
  return counts;
}

// A write (a flush of the C runtime too), read or seek that fails, at each
// call of the run in turn. Failures in the workbook's phase end the run with
// status 217 and the system's message naming the workbook, or, where the
// program or the library does without the call, status 0 and a whole
// workbook; earlier ones (the report, the console) end it with 217 or 0.
TEST(WorkbookFaults, AFailingCallAtEachPointOfTheRunIsSeen) {
  if (const std::string why = testing::StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  const std::string exportText = ReadFile(DataFile("four_kinds.txt"));
  const auto reference = ReferenceParts(exportText);
  // Each fails once, but the creation of files, which fails from its call on
  // (a part file cannot be created anywhere).
  const struct {
    std::string call;
    std::string error;
    std::string message;
    bool onward;
  } faults[] = {
      {"write", "ENOSPC", "Disk Full", false},
      {"read", "EIO", "Input/output error", false},
      {"lseek", "EIO", "Input/output error", false},
      {"openat", "EACCES", "Access denied", true},
  };
  std::vector<std::string> calls;
  for (const auto& fault : faults) calls.push_back(fault.call);
  const TCallCounts counts = CountCalls(exportText, calls);
  const auto count = [](const std::map<std::string, int>& counts, const std::string& call) {
    return counts.count(call) ? counts.at(call) : 0;
  };
  for (const auto& fault : faults) {
    const int before = count(counts.beforeWorkbook, fault.call);
    const int until = count(counts.untilRenamed, fault.call);
    const int total = count(counts.total, fault.call);
    ASSERT_GT(until, before) << fault.call;
    int seen = 0;
    for (int k = count(counts.beforeQuestion, fault.call) + 1; k <= total; ++k) {
      SCOPED_TRACE(fault.call + " number " + std::to_string(k) + " of " + std::to_string(total));
      TempDir dir;
      WriteFile(dir.File(ExportName), exportText);
      const auto result =
          testing::RunWithFaultAt(dir.Path(), fault.call, "error=" + fault.error, k, fault.onward);
      if (k <= before || k > until) {
        EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 217) << result.exitStatus;
        continue;
      }
      if (result.exitStatus == 0) {
        EXPECT_TRUE(IsCompleteWorkbook(dir.Path(), reference));
      } else {
        ++seen;
        EXPECT_EQ(result.exitStatus, 217);
        // The workbook's, or (a failure that lasts, past the workbook) the
        // report's when the month's files are put in place.
        const std::string line = ErrorLine(result.err);
        EXPECT_TRUE(
            line == "EInOutError: " + fault.message + ": " + WorkbookFileName ||
            (fault.onward && line == "EInOutError: " + fault.message + ": Resume-Mois_2024-05.csv"))
            << line;
      }
    }
    // Most calls of the workbook's phase matter: their failures were seen.
    EXPECT_GT(seen, (until - before) / 2) << fault.call;
  }
}

// Memory that runs out anywhere, in the workbook's library too: under
// address-space limits (ulimit -v) from the lowest that lets a long export
// through down to where memory runs out in the last things the run does,
// and at 100 to 700 MB. (Not under AddressSanitizer, whose shadow memory
// needs terabytes of address space.)
TEST(WorkbookFaults, MemoryThatRunsOutAnywhereIsOutOfMemory) {
  if (testing::UnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  }
  TempDir dir;
  WriteFile(dir.File(ExportName), testing::LongExport(ReadFile(DataFile("four_kinds.txt")), 5000));
  const auto reference = [&] {
    EXPECT_EQ(testing::RunProgram(dir.Path(), "5\n2024\n").exitStatus, 0);
    return ZipMembers(dir.File(WorkbookFileName)).value_or(std::map<std::string, std::string>{});
  }();
  ASSERT_FALSE(reference.empty());
  int outOfMemory = 0;
  const auto check = [&](std::size_t kilobytes) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kilobytes));
    testing::TLaunch launch;
    launch.limits = {{RLIMIT_AS, kilobytes * 1024}};
    const auto result = testing::RunProgram(dir.Path(), launch);
    if (result.exitStatus == 0) {
      EXPECT_TRUE(IsCompleteWorkbook(dir.Path(), reference));
    } else {
      ++outOfMemory;
      EXPECT_EQ(result.exitStatus, 217);
      EXPECT_EQ(ErrorLine(result.err), "EOutOfMemory: Out of memory");
    }
    return result.exitStatus == 0;
  };
  // The lowest limit, to 64 KiB, at which the run writes both files.
  constexpr std::size_t Step = 64;
  // Below about 3 MB the C runtime of the program cannot even start.
  std::size_t low = 4096;         // too little to read the export
  std::size_t high = 700 * 1024;  // enough
  ASSERT_FALSE(check(low));
  ASSERT_TRUE(check(high));
  while (high - low > Step) {
    const std::size_t middle = low + (high - low) / 2 / Step * Step;
    (check(middle) ? high : low) = middle;
  }
  // Just below it, memory runs out in the workbook, which comes last.
  for (std::size_t below = high - Step / 4; below + 24 * Step > high; below -= Step / 4) {
    check(below);
  }
  for (std::size_t megabytes = 100; megabytes <= 700; megabytes += 100) {
    EXPECT_TRUE(check(megabytes * 1024));
  }
  EXPECT_GT(outOfMemory, 90);
}
#else
TEST(WorkbookFaults, AFailingCallAtEachPointOfTheRunIsSeen) {
  GTEST_SKIP() << "strace cannot trace a Windows program under wine; the Linux build runs this";
}
#endif

}  // namespace
}  // namespace resumemois
