/*
 * Makes one pass over the reader, in file order: the header line gives the sensors, which must be
 * known before any record can be accumulated.
 */
#include "report/read_month_table.hpp"

#include "export/sensors.hpp"
#include "stats/day_loop.hpp"
#include "stats/day_stats.hpp"

namespace resumemois {

MonthTable ReadMonthTable(ExportReader& reader) {
  reader.ReadHeader();
  const TSensors sensors = DiscoverSensors(reader.LineCells().ToArray());
  reader.SkipPreamble();
  DayStatistics stats(sensors);
  MonthTableBuilder days(sensors);
  ReadDays(reader, sensors, stats, days);
  return std::move(days).Finish();
}

}  // namespace resumemois
