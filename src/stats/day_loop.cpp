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
  while (!reader.AtEnd()) {
    const TTimestamp record = readRecord();
    const std::int32_t minuteStep = record.MinuteOfDay - prevMinuteOfDay;
    if (SameText(record.Date, currentDate)) {
      stats.UpdateDay(reader.LineCells(), record.Time, minuteStep);
    } else {
      days.FinishDay(currentDate, stats);
      currentDate.assign(record.Date);
      stats.StartDay(reader.LineCells(), record.Time);
    }
    prevMinuteOfDay = record.MinuteOfDay;
  }
  days.FinishDay(currentDate, stats);
}

}  // namespace resumemois
