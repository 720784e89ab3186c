// The built program on the faults a first user meets: names cut by a NUL, a
// report name that leads to the export, a huge bad cell. (A failed write of
// the report is in process_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "errors/run_error.hpp"
#include "platform/files.hpp"
#include "support/error_of.hpp"
#include "support/export_texts.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/scripted_console.hpp"

namespace resumemois {
namespace {

using namespace std::string_literals;
using testing::DataFile;
using testing::Preamble;
using testing::Prompts;
using testing::ReadFile;
using testing::RunProgram;
using testing::TempDir;
using testing::WriteFile;

// Every file of the folder and its bytes.
std::map<std::string, std::string> FolderContents(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

TEST(Mends, ANameHoldingANulOpensNoFile) {
  const struct {
    std::string answers;
    std::string cutExport;
    std::string cutReport;
  } cases[] = {
      {"\0\n2024\n"s, "WLL_2024-0", "Resume-Mois_2024-0"},
      {"5\n20\0"
       "24\n"s,
       "WLL_20", "Resume-Mois_20"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The files the names would reach, cut at their NUL.
    WriteFile(dir.File(c.cutExport), ReadFile(DataFile("four_kinds.txt")));
    WriteFile(dir.File(c.cutReport), "an older file\r\n");
    const auto before = FolderContents(dir);
    const auto result = RunProgram(dir.Path(), c.answers);
    EXPECT_EQ(result.exitStatus, 0) << c.cutExport;
    EXPECT_EQ(result.out, Prompts +
                              "Erreur de lecture du fichier\r\n"
                              "Fin du traitement. Tapez une touche.\r\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(FolderContents(dir), before) << c.cutExport;
  }
}

TEST(Mends, NeitherFileOpensANameHoldingANul) {
  TempDir dir;
  WriteFile(dir.File("cut"), "kept\r\n");
  const auto before = FolderContents(dir);
  InputFile exportFile;
  const TIoError openResult = exportFile.Open(dir.File("cut") + "\0.txt"s);
  EXPECT_NE(openResult.Kind(), TIoErrorKind::None);
  EXPECT_NE(openResult.Kind(), TIoErrorKind::FileNotFound);
  OutputFile reportFile;
  const auto error =
      testing::ErrorOf([&] { reportFile.CreateNew(dir.File("cut") + "\0.csv"s, "cut"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Kind(), InOutErrorKind);
  EXPECT_EQ(FolderContents(dir), before);
}

// A link from the report's name to the export: the run stops before the
// report is created, and the export keeps every byte.
TEST(Mends, AReportNameThatIsTheExportStopsTheRun) {
  const std::string exportText = ReadFile(DataFile("four_kinds.txt"));
  for (const bool hardLink : {true, false}) {
    TempDir dir;
    WriteFile(dir.File("WLL_2024-05.txt"), exportText);
    std::error_code error;
    if (hardLink) {
      std::filesystem::create_hard_link(dir.File("WLL_2024-05.txt"),
                                        dir.File("Resume-Mois_2024-05.csv"), error);
    } else {
      std::filesystem::create_symlink("WLL_2024-05.txt", dir.File("Resume-Mois_2024-05.csv"),
                                      error);
    }
#ifdef _WIN32
    // Symbolic links may need rights a Windows account lacks.
    if (error && !hardLink) continue;
#endif
    ASSERT_FALSE(error) << error.message();
    const auto result = RunProgram(dir.Path(), "5\n2024\n");
    EXPECT_EQ(result.exitStatus, 217);
    EXPECT_NE(
        result.err.find(
            "\r\nEInOutError: Report \"Resume-Mois_2024-05.csv\" is the export file itself\r\n"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, Prompts);
    EXPECT_TRUE(ReadFile(dir.File("WLL_2024-05.txt")) == exportText) << "hard link " << hardLink;
  }
}

TEST(Mends, ABadCellOfAMegabyteIsQuotedBy255Bytes) {
  TempDir dir;
  const std::string cell(1024 * 1024, '7');
  WriteFile(dir.File("WLL_2024-05.txt"),
            "Date;INT A;x\r\n" + Preamble + ("2024-05-01 08:00;" + cell) + "x;40\r\n");
  const auto result = RunProgram(dir.Path(), "5\n2024\n");
  EXPECT_EQ(result.exitStatus, 217);
  EXPECT_NE(result.err.find("\r\nEConvertError: \"" + std::string(255, '7') +
                            "...\" is an invalid float\r\n"),
            std::string::npos);
  EXPECT_LT(result.err.size(), 4096u);
  EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), "");
}

}  // namespace
}  // namespace resumemois
