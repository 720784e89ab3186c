// Feeds arbitrary bytes, as the export of May 2024, through a whole run on
// real files. A run must end normally, with a well-formed report and its
// workbook (or the line saying the table is too large for one), or with a
// RunError, an empty report and no workbook; anything else (another
// exception, a sanitizer report, a hang, runaway memory) is a finding.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "errors/run_error.hpp"
#include "platform/console.hpp"
#include "run/run.hpp"
#include "workbook/month_workbook.hpp"
#include "workspace.hpp"

namespace {

// Answers 5 and 2024, then empty lines; notes only whether the workbook was
// left out.
class FixedAnswers final : public resumemois::Console {
 public:
  void Clear() override {}
  void WriteLine(std::string_view line) override {
    if (line == resumemois::WorkbookTooLargeMessage) workbookLeftOut = true;
  }
  bool workbookLeftOut = false;
  std::string ReadLine() override { return next_ < 2 ? answers_[next_++] : std::string(); }
  void WaitForKey() override {}

 private:
  const char* answers_[2] = {"5", "2024"};
  int next_ = 0;
};

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) abort();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Six header lines at least, every line a row of cells ending ";" CR LF.
bool WellFormedReport(std::string_view report) {
  std::size_t lines = 0;
  while (!report.empty()) {
    const std::size_t end = report.find("\r\n");
    if (end == std::string_view::npos || end == 0 || report[end - 1] != ';') return false;
    report.remove_prefix(end + 2);
    ++lines;
  }
  return lines >= 6;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace;
  static const std::string reportPath = workspace.PathOf("Resume-Mois_2024-05.csv");
  static const std::string workbookPath = workspace.PathOf("Resume-Mois_2024-05.xlsx");
  workspace.WriteExport(data, size);
  FixedAnswers console;
  try {
    if (resumemois::Run(console, workspace.folder) != 0) abort();
    if (!WellFormedReport(Slurp(reportPath))) abort();
    if (Exists(workbookPath) == console.workbookLeftOut) abort();
  } catch (const resumemois::RunError& error) {
    // The report is written only at the end: a failure leaves it empty, and
    // no workbook beside it.
    if (error.Message().empty() || !Slurp(reportPath).empty()) abort();
    if (Exists(workbookPath)) abort();
  }
  if (Exists(workbookPath + ".tmp")) abort();
  return 0;
}
