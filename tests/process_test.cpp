#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/files.hpp"
#include "test_support.hpp"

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
    EXPECT_EQ(result.out,
              "DONNER LE MOIS DES RELEVES (entre 1 et 12) :\r\n"
              "DONNER L'ANNEE DES RELEVES (4 chiffres) :\r\n"
              "\r\n\r\n"
              "Fin du traitement. Taper une touche\r\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), ReadFile(DataFile("four_kinds.csv")));
  }
}

TEST(Program, WithoutTheExportItSaysSoAndEndsNormally) {
  TempDir dir;
  const auto result = RunProgram(dir.Path(), "5\n2024\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out,
            "DONNER LE MOIS DES RELEVES (entre 1 et 12) :\r\n"
            "DONNER L'ANNEE DES RELEVES (4 chiffres) :\r\n"
            "Fichier introuvable\r\n"
            "Fin du traitement. Tapez une touche.\r\n");
}

// The error report: where it happened, the kind and message, the code
// addresses of the callers, an empty line; status 217 and nothing more.
void ExpectErrorReport(const testing::ProcessResult& result, const std::string& message) {
  EXPECT_EQ(result.exitStatus, 217);
  const std::regex report(
      "An unhandled exception occurred at \\$[0-9A-F]+:\r\n"
      "E[A-Za-z]+: " +
      std::regex_replace(message, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
      "\r\n(  \\$[0-9A-F]+\r\n)+\r\n");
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
  ExpectErrorReport(RunProgram(dir.Path(), "5\n2024\n"), "Access denied");
}

#ifndef _WIN32
TEST(Program, AFullDiskAndAClosedOrBrokenOutputAreFailures) {
  TempDir dir;
  WriteFile(dir.File("WLL_2024-05.txt"), ReadFile(DataFile("four_kinds.txt")));
  std::filesystem::create_symlink("/dev/full", dir.File("Resume-Mois_2024-05.csv"));
  ExpectErrorReport(RunProgram(dir.Path(), "5\n2024\n"), "Disk Full");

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

TEST(Program, EveryWriteOfTheReportIsChecked) {
  // A report written in one piece at the end, and one too long for a single piece.
  const std::string longTitle = "Date;INT " + std::string(200 * 1024, 'T') + ";x\r\n";
  const std::string exports[] = {
      ReadFile(DataFile("four_kinds.txt")),
      longTitle + "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n2024-05-01 08:00;20.5;40\r\n",
  };
  for (const std::string& exportText : exports) {
    TempDir dir;
    WriteFile(dir.File("WLL_2024-05.txt"), exportText);
    std::filesystem::create_symlink("/dev/full", dir.File("Resume-Mois_2024-05.csv"));
    ExpectErrorReport(RunProgram(dir.Path(), "5\n2024\n"), "Disk Full");

    // Past the size limit of the process: the write fails, SIGXFSZ must not end it.
    std::filesystem::remove(dir.File("Resume-Mois_2024-05.csv"));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const auto result = RunProgram(dir.Path(), "5\n2024\n");
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    ExpectErrorReport(result, "Disk Full");
  }
}
#else
TEST(Program, AClosedOutputIsAFailure) {
  TempDir dir;
  WriteFile(dir.File("WLL_2024-05.txt"), ReadFile(DataFile("four_kinds.txt")));
  // A closed standard output: the first prompt already fails.
  ExpectErrorReport(RunProgram(dir.Path(), "5\n2024\n", ">&-"),
                    IoErrorMessage(6 /* ERROR_INVALID_HANDLE */));
  EXPECT_FALSE(std::filesystem::exists(dir.File("Resume-Mois_2024-05.csv")));
}
#endif

}  // namespace
}  // namespace resumemois
