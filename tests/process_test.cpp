#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/files.hpp"
#include "support/export_texts.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/limits.hpp"
#include "support/scripted_console.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace resumemois {
namespace {

using testing::DataFile;
using testing::ReadFile;
using testing::RunProgram;
using testing::TempDir;
using testing::WriteFile;

TEST(Program, APipedRunPrintsThePromptsAndTheClosingLine) {
  TempDir dir;
  WriteFile(dir.File("WLL_2024-05.txt"), ReadFile(DataFile("four_kinds.txt")));
  for (const char* answers : {"5\n2024\n", "5\r\n2024\r\n", "5\r2024\r"}) {
    const auto result = RunProgram(dir.Path(), answers);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, testing::NormalTranscript);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), ReadFile(DataFile("four_kinds.csv")));
  }
}

TEST(Program, WithoutTheExportItSaysSoAndEndsNormally) {
  TempDir dir;
  const auto result = RunProgram(dir.Path(), "5\n2024\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, testing::NotFoundTranscript);
}

// The error report: where it happened, the kind and message, the code
// addresses of the callers, an empty line; status 217 and nothing more.
// `kind` is checked too when given.
void ExpectErrorReport(const testing::TProcessResult& result, const std::string& message,
                       const std::string& kind = {}) {
  EXPECT_EQ(result.exitStatus, 217);
  auto literal = [](const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  };
  const std::regex report("An unhandled exception occurred at \\$[0-9A-F]+:\r\n" +
                          (kind.empty() ? std::string("E[A-Za-z]+") : literal(kind)) + ": " +
                          literal(message) + "\r\n(  \\$[0-9A-F]+\r\n)+\r\n");
  EXPECT_TRUE(std::regex_match(result.err, report)) << result.err;
  EXPECT_EQ(result.out.find("Fin du traitement"), std::string::npos);
}

TEST(Program, AFailureGivesTheErrorReportAndStatus217) {
  TempDir dir;
  WriteFile(dir.File("WLL_2024-05.txt"), ReadFile(DataFile("four_kinds.txt")) + "\r\n");
  const auto result = RunProgram(dir.Path(), "5\n2024\n");
  ExpectErrorReport(result, "\"\" is an invalid integer");
  EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), "");
  // The addresses are real code addresses, not a constant: not all zero.
  EXPECT_EQ(result.err.find("$0000000000000000"), std::string::npos);
}

TEST(Program, AReportThatCannotBeCreatedStopsTheRun) {
  TempDir dir;
  WriteFile(dir.File("WLL_2024-05.txt"), ReadFile(DataFile("four_kinds.txt")));
  std::filesystem::create_directory(dir.File("Resume-Mois_2024-05.csv"));
  ExpectErrorReport(RunProgram(dir.Path(), "5\n2024\n"), "Access denied: Resume-Mois_2024-05.csv");
}

// Standard input closed: the first answer already fails, as a closed
// standard output does; it is not read as empty answers.
TEST(Program, AClosedInputIsAFailure) {
  TempDir dir;
  WriteFile(dir.File("WLL_2024-05.txt"), ReadFile(DataFile("four_kinds.txt")));
#ifndef _WIN32
  const std::string closed = "Bad file descriptor";
#else
  const std::string closed = TIoError::FromSystem(6 /* ERROR_INVALID_HANDLE */).Message();
#endif
  ExpectErrorReport(RunProgram(dir.Path(), "5\n2024\n", "<&-"), closed, "EInOutError");
  EXPECT_FALSE(std::filesystem::exists(dir.File("Resume-Mois_2024-05.csv")));
}

#ifndef _WIN32
// Memory that runs out is reported as such, whichever allocation fails: a
// header line of 70 MB under an address-space limit of 64 MB. (Not under
// AddressSanitizer, whose shadow memory needs terabytes of address space.)
TEST(Program, MemoryThatRunsOutIsOutOfMemory) {
  if (testing::UnderAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  }
  TempDir dir;
  WriteFile(dir.File("WLL_2024-05.txt"), "Date;INT " + std::string(70 * 1024 * 1024, 'T') + "\r\n" +
                                             testing::Preamble + "2024-05-01 08:00;20.5;40\r\n");
  testing::TProcessResult result;
  {
    const testing::ScopedLimit limit(RLIMIT_AS, 64 * 1024 * 1024);
    result = RunProgram(dir.Path(), "5\n2024\n");
  }
  ExpectErrorReport(result, "Out of memory", "EOutOfMemory");
  EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), "");
}

// A failed write of the report, in its first piece or a later one (a report
// longer than one piece): the error report says Disk Full naming the report,
// with status 217, and the report is left empty. Past the file-size limit
// of the process, SIGXFSZ must not end it.
TEST(Program, AFailedWriteOfTheReportIsReportedAndLeavesItEmpty) {
  const std::string fourKinds = ReadFile(DataFile("four_kinds.txt"));
  const std::string longTitle = "Date;INT " + std::string(200 * 1024, 'T') + ";x\r\n" +
                                testing::Preamble + "2024-05-01 08:00;20.5;40\r\n";
  const std::string example = ReadFile(testing::ExampleFile("WLL_2024-05.txt"));
  const struct {
    const char* name;
    const std::string& exportText;
    std::uint64_t limit;  // the file-size limit
  } cases[] = {
      {"four kinds, 1 KiB", fourKinds, 1024},
      {"example month, 8 KiB", example, 8 * 1024},
      {"a long title, 1 KiB", longTitle, 1024},
      {"a long title, in its second piece", longTitle, 100 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("WLL_2024-05.txt"), c.exportText);
    testing::TProcessResult result;
    {
      const testing::ScopedLimit limit(RLIMIT_FSIZE, c.limit);
      result = RunProgram(dir.Path(), "5\n2024\n");
    }
    ExpectErrorReport(result, "Disk Full: Resume-Mois_2024-05.csv", "EInOutError");
    EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), "");
  }
}

TEST(Program, AClosedOrBrokenOutputIsAFailure) {
  TempDir dir;
  WriteFile(dir.File("WLL_2024-05.txt"), ReadFile(DataFile("four_kinds.txt")));
  // A report name that links elsewhere is replaced by the report, the link
  // and never what it points to.
  std::filesystem::create_symlink("/dev/full", dir.File("Resume-Mois_2024-05.csv"));
  EXPECT_EQ(RunProgram(dir.Path(), "5\n2024\n").exitStatus, 0);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File("Resume-Mois_2024-05.csv")));
  EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), ReadFile(DataFile("four_kinds.csv")));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

  std::filesystem::remove(dir.File("Resume-Mois_2024-05.csv"));
  ExpectErrorReport(RunProgram(dir.Path(), "5\n2024\n", ">&-"), "Bad file descriptor");

  // A pipe whose reader is gone: the write fails, SIGPIPE must not end the process.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);
  const auto broken = RunProgram(dir.Path(), "5\n2024\n", ">&" + std::to_string(pipeEnds[1]));
  close(pipeEnds[1]);
  ExpectErrorReport(broken, "Broken pipe");
}
#else
TEST(Program, AClosedOutputIsAFailure) {
  TempDir dir;
  WriteFile(dir.File("WLL_2024-05.txt"), ReadFile(DataFile("four_kinds.txt")));
  // A closed standard output: the first prompt already fails.
  ExpectErrorReport(RunProgram(dir.Path(), "5\n2024\n", ">&-"),
                    TIoError::FromSystem(6 /* ERROR_INVALID_HANDLE */).Message());
  EXPECT_FALSE(std::filesystem::exists(dir.File("Resume-Mois_2024-05.csv")));
}
#endif

}  // namespace
}  // namespace resumemois
