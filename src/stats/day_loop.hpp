#pragma once

#include <cstddef>
#include <string_view>

#include "export/export_reader.hpp"
#include "export/sensors.hpp"
#include "stats/day_stats.hpp"

namespace resumemois {

// What takes each finished day: its date, its number of records and the
// accumulators of its readings, valid for the call only (the next day starts
// in them).
class DaySink {
 public:
  virtual void FinishDay(std::string_view date, std::size_t records,
                         const DayStatistics& stats) = 0;

 protected:
  ~DaySink() = default;
};

// Reads every record after the preamble and groups runs of equal dates into
// days: a record of the day's date updates the accumulators; a record of
// another date first hands the finished day to `days`, then starts the next
// day from itself. The last day is handed over at the end of the export. A
// record that lacks a cell of a sensor stops the run before any of its
// measurement cells is converted.
void ReadDays(ExportReader& reader, const TSensors& sensors, DayStatistics& stats, DaySink& days);

}  // namespace resumemois
