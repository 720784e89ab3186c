#include "table/year_tables.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "fields/calendar.hpp"

namespace resumemois {

namespace {

// The export of a day that no export gives.
constexpr std::size_t NoExport = std::numeric_limits<std::size_t>::max();

// Where a day of the year comes from: an export (an index into the exports)
// and its day.
struct TSource {
  std::size_t Export = NoExport;
  std::size_t Day = 0;
};

// The sensors of every export, each title and kind once, and for each
// export where its sensors stand among them.
struct TSensorUnion {
  TSensors Sensors;
  std::vector<std::vector<std::size_t>> SensorOf;  // per export, per sensor of its table
};

TSensorUnion UniteSensors(std::span<const std::optional<DayTable>> exports) {
  TSensorUnion united;
  united.SensorOf.resize(exports.size());
  for (std::size_t e = 0; e < exports.size(); ++e) {
    if (!exports[e]) continue;
    for (const TTableSensor& sensor : exports[e]->Sensors()) {
      std::size_t found = 0;
      while (found < united.Sensors.size() && !SameSensor(united.Sensors[found], sensor.Entry)) {
        ++found;
      }
      if (found == united.Sensors.size()) united.Sensors.push_back(sensor.Entry);
      united.SensorOf[e].push_back(found);
    }
  }
  return united;
}

// The days of a table built from the sources in order.
DayTable Build(const TSensorUnion& united, std::span<const std::optional<DayTable>> exports,
               std::span<const TSource> sources) {
  DayTableBuilder builder(united.Sensors);
  for (const TSource& source : sources) {
    builder.CopyDay(*exports[source.Export], source.Day, united.SensorOf[source.Export]);
  }
  return std::move(builder).Finish();
}

}  // namespace

TYearTables GatherYear(int year, std::span<const std::optional<DayTable>> exports) {
  // Each day of the year's calendar: the export that gives it. An export
  // of the day's own month wins over another, then the earlier export.
  std::vector<TSource> calendar(static_cast<std::size_t>(DaysInYear(year)));
  std::vector<int> monthOf(calendar.size(), 0);
  for (std::size_t e = 0; e < exports.size(); ++e) {
    if (!exports[e]) continue;
    const DayTable& table = *exports[e];
    for (std::size_t day = 0; day < table.DayCount(); ++day) {
      const std::optional<TDate> date = table.Date(day);
      if (!date || date->Year != year) continue;
      const auto at = static_cast<std::size_t>(DayOfYear(*date));
      monthOf[at] = date->Month;
      TSource& taken = calendar[at];
      const bool own = e + 1 == static_cast<std::size_t>(date->Month);
      const bool takenOwn = taken.Export + 1 == static_cast<std::size_t>(date->Month);
      if (taken.Export == NoExport || (own && !takenOwn)) taken = {e, day};
    }
  }

  const TSensorUnion united = UniteSensors(exports);
  std::vector<TSource> all;
  std::array<std::vector<TSource>, MonthsInYear> months;
  for (std::size_t at = 0; at < calendar.size(); ++at) {
    if (calendar[at].Export == NoExport) continue;
    all.push_back(calendar[at]);
    months[static_cast<std::size_t>(monthOf[at]) - 1].push_back(calendar[at]);
  }
  TYearTables tables{year, Build(united, exports, all), {}};
  for (std::size_t month = 0; month < MonthsInYear; ++month) {
    if (!months[month].empty()) tables.Months[month] = Build(united, exports, months[month]);
  }
  return tables;
}

}  // namespace resumemois
