/*
 * Runs an export from header to finished table; statistics and builder are made from the same
 * sensors, so their slots agree.
 */
#include "table/read_day_table.hpp"

#include "export/sensors.hpp"
#include "stats/day_loop.hpp"
#include "stats/day_stats.hpp"

namespace resumemois {

DayTable ReadDayTable(ExportReader& reader) {
  reader.ReadHeader();
  const TSensors sensors = DiscoverSensors(reader.LineCells().ToArray());
  reader.SkipPreamble();
  DayStatistics stats(sensors);
  DayTableBuilder days(sensors);
  ReadDays(reader, sensors, stats, days);
  return std::move(days).Finish();
}

}  // namespace resumemois
