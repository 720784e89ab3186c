// Signals that end the built program: during the key wait under a
// pseudo-terminal, the terminal's settings come back; during the writing of
// the month's or the year's files, their temporary files are removed.
#if defined(__linux__)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "support/export_texts.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"

namespace resumemois {
namespace {

using testing::ExampleFile;
using testing::IsWriting;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr int SignalsOfTheTests[] = {SIGINT, SIGUSR1, SIGALRM, SIGTERM};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

// Everything the program wrote to the terminal so far (without blocking).
void Drain(int master, std::string& seen) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(master, buffer, sizeof buffer)) > 0) seen.append(buffer, got);
}

TEST(Signals, DuringTheKeyWaitTheTerminalIsRestored) {
  for (int signalNumber : SignalsOfTheTests) {
    TempDir dir;
    WriteFile(dir.File("WLL_2024-05.txt"), ReadFile(ExampleFile("WLL_2024-05.txt")));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    ASSERT_TRUE((before.c_lflag & ECHO) && (before.c_lflag & ICANON));
    testing::TLaunch launch;
    launch.terminal = slave;
    testing::ProgramRun run(dir.Path(), launch);
    // Typed ahead: the line discipline keeps the answers until they are read.
    const std::string answers = "5\n2024\n";
    ASSERT_EQ(write(master, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    // The wait has begun once the closing line is out and echo is off.
    std::string seen;
    termios during{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (;;) {
      Drain(master, seen);
      ASSERT_EQ(tcgetattr(slave, &during), 0);
      if (seen.find("Taper une touche") != std::string::npos && !(during.c_lflag & ECHO)) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(during.c_lflag & ICANON);

    ASSERT_EQ(kill(run.Pid(), signalNumber), 0);
    EXPECT_EQ(run.Wait().signal, signalNumber) << signalNumber;
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(SameSettings(after, before)) << "signal " << signalNumber;
    close(master);
    close(slave);
  }
}

std::set<std::string> FolderNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Runs of `launch` in `folder`, each stopped as soon as `temporary` has
// grown, and signalled only when it is still in the middle of writing it
// (IsWriting); a run that got past that point first is tried again. `check` judges the folder after
// a signalled run (given the signal), `restore` puts the older files back after each run. Gives the
// number of runs caught while writing (at most two).
int SignalWhileWriting(const std::filesystem::path& folder, const testing::TLaunch& launch,
                       const std::filesystem::path& temporary,
                       const std::function<void(int)>& check,
                       const std::function<void()>& restore) {
  int caught = 0;
  for (int attempt = 0; attempt < 20 && caught < 2; ++attempt) {
    testing::ProgramRun run(folder, launch);
    struct stat info {};
    bool exited = false;
    while (!(stat(temporary.c_str(), &info) == 0 && info.st_size > 0)) {
      if (run.HasEnded()) {
        exited = true;
        break;
      }
      sched_yield();
    }
    if (!exited) {
      if (run.Stop() && IsWriting(run.Pid(), temporary)) {
        ++caught;
        const int signalNumber = SignalsOfTheTests[attempt % 4];
        kill(run.Pid(), signalNumber);
        kill(run.Pid(), SIGCONT);
        EXPECT_EQ(run.Wait().signal, signalNumber) << signalNumber;
        check(signalNumber);
      } else {
        kill(run.Pid(), SIGCONT);
        run.Wait();
      }
    }
    // A run that ended first put its files in place.
    restore();
  }
  return caught;
}

// The signal removes the month's temporary files (the report's, then the
// workbook's): the folder holds what it held before, the older report
// untouched.
TEST(Signals, WhileTheFilesAreWrittenTheTemporaryFilesAreRemoved) {
  TempDir dir;
  // A report of about 25 MB.
  WriteFile(dir.File("WLL_2024-05.txt"),
            testing::LongExport(testing::SoilStationsSample(200), 1500));
  WriteFile(dir.File("Resume-Mois_2024-05.csv"), "an older report");
  const std::filesystem::path folder = std::filesystem::canonical(dir.Path());
  const std::set<std::string> before = {"WLL_2024-05.txt", "Resume-Mois_2024-05.csv"};
  testing::TLaunch launch;
  launch.input = "5\n2024\n";
  for (const char* temporaryName :
       {"Resume-Mois_2024-05.csv.tmp", "Resume-Mois_2024-05.xlsx.tmp"}) {
    SCOPED_TRACE(temporaryName);
    const int caught = SignalWhileWriting(
        folder, launch, folder / temporaryName,
        [&](int signalNumber) {
          EXPECT_EQ(FolderNames(folder), before) << "signal " << signalNumber;
          EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), "an older report");
        },
        [&] {
          WriteFile(dir.File("Resume-Mois_2024-05.csv"), "an older report");
          std::filesystem::remove(folder / "Resume-Mois_2024-05.xlsx");
        });
    EXPECT_GT(caught, 0) << "no run was caught while writing " << temporaryName;
  }
}

// The year's program alike: its temporary workbook removed, the older year
// file untouched, the exports as they were.
TEST(Signals, WhileTheYearIsWrittenItsTemporaryFileIsRemoved) {
  TempDir dir;
  // Two months of many sensors: a workbook of some megabytes.
  for (const char* month : {"WLL_2024-05.txt", "WLL_2024-06.txt"}) {
    WriteFile(dir.File(month), testing::LongExport(testing::SoilStationsSample(120), 31));
  }
  WriteFile(dir.File("Resume-Annee_2024.xlsx"), "an older year");
  const std::filesystem::path folder = std::filesystem::canonical(dir.Path());
  const std::set<std::string> before = {"WLL_2024-05.txt", "WLL_2024-06.txt",
                                        "Resume-Annee_2024.xlsx"};
  testing::TLaunch launch;
  launch.input = "2024\n";
  launch.program = RESUME_ANNEE_EXE;
  const int caught = SignalWhileWriting(
      folder, launch, folder / "Resume-Annee_2024.xlsx.tmp",
      [&](int signalNumber) {
        EXPECT_EQ(FolderNames(folder), before) << "signal " << signalNumber;
        EXPECT_EQ(ReadFile(dir.File("Resume-Annee_2024.xlsx")), "an older year");
      },
      [&] { WriteFile(dir.File("Resume-Annee_2024.xlsx"), "an older year"); });
  EXPECT_GT(caught, 0) << "no run was caught while writing the year";
}

}  // namespace
}  // namespace resumemois
#endif
