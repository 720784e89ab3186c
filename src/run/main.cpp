#include "run/program_main.hpp"
#include "run/run.hpp"

// resume-mois: the month's report and workbook.
int main() {
  return resumemois::ProgramMain(
      [](resumemois::Console& console) { return resumemois::Run(console); });
}
