/*
 * Asks for a year, reads that year's monthly exports in parallel and writes one workbook from
 * them. The calling thread handles the dialogue, the opening of files and the saving, while the
 * worker threads only fill one result slot per month. A failed read is stored as an exception and
 * rethrown after the workers have been joined, so gathering and saving start only when no month
 * has failed.
 */
#include "run/year_run.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "errors/run_error.hpp"
#include "export/export_reader.hpp"
#include "platform/signals.hpp"
#include "run/run.hpp"
#include "run/year_answer.hpp"
#include "run/year_files.hpp"
#include "table/read_day_table.hpp"
#include "workbook/year_workbook.hpp"

namespace resumemois {

namespace {

// A month's failure as the year reports it: the month's own report, its
// message naming the export (a failure of the file names it already).
RunError NamingTheExport(const RunError& error, const std::string& name) {
  const std::string named = ": " + name;
  const std::string& message = error.Message();
  // The size test must come first: for a message shorter than the suffix the subtraction would
  // wrap and compare would throw std::out_of_range.
  if (message.size() >= named.size() &&
      message.compare(message.size() - named.size(), named.size(), named) == 0) {
    return error;
  }
  return RunError(error.Kind(), message + named);
}

}  // namespace

unsigned ReaderThreads(std::size_t exports) {
  // hardware_concurrency may give 0 when the count is unknown.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // With 8 cores, 3 exports give 3 threads; 0 exports give a minimum of 0, raised to 1.
  return static_cast<unsigned>(
      std::max<std::size_t>(1, std::min({cores, std::size_t{MostReaderThreads}, exports})));
}

TMonthReads ReadExports(const std::array<InputFile*, MonthsInYear>& exports,
                        const std::array<std::string, MonthsInYear>& names, unsigned threads) {
  TMonthReads reads;
  std::vector<std::size_t> months;
  for (std::size_t m = 0; m < MonthsInYear; ++m) {
    if (exports[m] != nullptr) months.push_back(m);
  }
  // Taken in month order: every month before a failed one has begun by then.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    // The flag is tested before a month is claimed, so a claimed month is always read through.
    // fetch_add gives each index to one thread, which is why the result slots need no lock.
    for (std::size_t task; !failed.load() && (task = next.fetch_add(1)) < months.size();) {
      const std::size_t m = months[task];
      try {
        ExportReader reader(*exports[m]);
        reads.Tables[m].emplace(ReadDayTable(reader));
      } catch (const RunError& error) {
        reads.Errors[m] = std::make_exception_ptr(NamingTheExport(error, names[m]));
        failed = true;
      } catch (...) {
        // An exception leaving a thread's function would end the process.
        reads.Errors[m] = std::current_exception();
        failed = true;
      }
    }
  };
  // The inner max keeps the upper bound at 1 without exports, as std::clamp needs ordered bounds.
  const std::size_t count =
      std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(1, months.size()));
  std::vector<std::thread> readers;
  readers.reserve(count);
  try {
    while (readers.size() < count) readers.emplace_back(work);
  } catch (const std::system_error&) {
    // A thread the system refuses: those started read every month, or this
    // one does when none started.
    if (readers.empty()) work();
  }
  // The workers hold references to this function's locals, so they must end before it returns.
  for (std::thread& reader : readers) reader.join();
  return reads;
}

int RunYear(Console& console, const std::string& folder, unsigned threads) {
  PrepareForEndingSignals();
  console.Clear();
  console.WriteLine(YearPrompt);
  const std::string yearText = console.ReadLine();
  const TYearFileNames names = BuildYearFileNames(yearText);
  const std::optional<int> year = YearOfAnswer(yearText);

  YearFiles files(folder, names);
  // An answer that writes no year names no export of one.
  if (!year || files.OpenExports() == 0) return EndWithoutFiles(console, NotFoundMessage);
  files.Begin();

  std::array<InputFile*, MonthsInYear> exports{};
  std::size_t opened = 0;
  for (std::size_t m = 0; m < MonthsInYear; ++m) {
    exports[m] = files.Export(m);
    if (exports[m] != nullptr) ++opened;
  }
  TMonthReads reads =
      ReadExports(exports, names.ExportFiles, threads != 0 ? threads : ReaderThreads(opened));
  // The earliest month wins whatever its failure: a February read error is reported before a March
  // open error.
  for (std::size_t m = 0; m < MonthsInYear; ++m) {
    if (const TIoError& error = files.OpenError(m)) ThrowFileError(error, names.ExportFiles[m]);
    if (reads.Errors[m]) std::rethrow_exception(reads.Errors[m]);
  }

  const TYearTables tables = GatherYear(*year, reads.Tables);
  SaveYearWorkbook(files.BeginWorkbook(), tables);
  files.Commit();
  return EndWithFilesInPlace(console, {names.WorkbookFile});
}

}  // namespace resumemois
