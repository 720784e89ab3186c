/*
 * Cuts the export into days in one pass, with one set of accumulators; a date that returns after
 * another starts a new day.
 */
#include "stats/day_loop.hpp"

#include <cstdint>
#include <string>

#include "fields/fields.hpp"

namespace resumemois {

void ReadDays(ExportReader& reader, const TSensors& sensors, DayStatistics& stats, DaySink& days) {
  const std::size_t requiredCells = RequiredCellCount(sensors);
  auto readRecord = [&] {
    const TTimestamp stamp = reader.ReadRecord();
    if (reader.LineCells().size() < requiredCells) {
      CheckRecordWidth(sensors, reader.LineCells().size(), reader.LineNumber());
    }
    return stamp;
  };

  const TTimestamp first = readRecord();
  std::string currentDate(first.Date);
  std::int32_t prevMinuteOfDay = first.MinuteOfDay;
  stats.StartDay(reader.LineCells(), first.Time);
  std::size_t records = 1;
  while (!reader.AtEnd()) {
    const TTimestamp record = readRecord();
    // Negative when the date changes at midnight (1430 to 0 gives -1430), but unused there:
    // StartDay takes no step.
    const std::int32_t minuteStep = record.MinuteOfDay - prevMinuteOfDay;
    if (SameText(record.Date, currentDate)) {
      stats.UpdateDay(reader.LineCells(), record.Time, minuteStep);
      ++records;
    } else {
      days.FinishDay(currentDate, records, stats);
      currentDate.assign(record.Date);
      stats.StartDay(reader.LineCells(), record.Time);
      records = 1;
    }
    prevMinuteOfDay = record.MinuteOfDay;
  }
  // The loop hands a day over only when the date changes, so the last one is still pending here.
  days.FinishDay(currentDate, records, stats);
}

}  // namespace resumemois
