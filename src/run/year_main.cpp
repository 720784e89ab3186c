#include "run/program_main.hpp"
#include "run/year_run.hpp"

// resume-annee: the year's workbook from the months' exports.
int main() {
  return resumemois::ProgramMain(
      [](resumemois::Console& console) { return resumemois::RunYear(console); });
}
