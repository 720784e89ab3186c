/*
 * Works out values that the export does not hold, from the kept columns of the day table.
 * TableDerivedColumns matches the derived columns to each sensor by kind and uses ValueColumn to
 * find the kept columns they read. DerivedValues then takes one such match and computes a value
 * per day from the cells.
 */
#include "table/derived_days.hpp"

namespace resumemois {

std::size_t ValueColumn(const DayTable& table, const TTableSensor& sensor, std::int8_t real) {
  for (std::size_t k = sensor.FirstColumn; k < sensor.FirstColumn + sensor.ColumnCount; ++k) {
    const TColumn& column = *table.Columns()[k].Column;
    // Time columns number their accumulators separately, so an equal index there would be another
    // quantity.
    if (column.Form != TForm::Time && column.Accumulator == real) return k;
  }
  return NoColumn;
}

std::vector<TTableDerived> TableDerivedColumns(const DayTable& table) {
  std::vector<TTableDerived> columns;
  const std::span<const TTableSensor> sensors = table.Sensors();
  for (std::size_t s = 0; s < sensors.size(); ++s) {
    for (const TDerivedColumn& derived : DerivedColumns()) {
      if (derived.Kind != sensors[s].Entry.Kind) continue;
      const std::size_t first = ValueColumn(table, sensors[s], derived.First);
      const std::size_t second = derived.Second == NoAccumulator
                                     ? NoColumn
                                     : ValueColumn(table, sensors[s], derived.Second);
      // Dropped when a column it reads was not kept; a missing second column counts only if the
      // rule names one.
      if (first == NoColumn || (derived.Second != NoAccumulator && second == NoColumn)) continue;
      columns.push_back({s, &derived, first, second});
    }
  }
  return columns;
}

std::vector<std::optional<double>> DerivedValues(const DayTable& table,
                                                 const TTableDerived& derived) {
  std::vector<std::optional<double>> values(table.DayCount());
  double running = 0;
  const TDerivedColumn& column = *derived.Column;
  for (std::size_t day = 0; day < table.DayCount(); ++day) {
    const std::optional<double> a = table.Cell(day, derived.First).Number();
    if (!a) continue;
    if (column.Rule == TDerivedRule::RunningSum) {
      running += *a;
      // A day without a number gets no value but does not reset the sum: 2, none, 3 gives 2, none,
      // 5.
      values[day] = running;
      continue;
    }
    // Read only now, because a running sum uses the first column alone.
    const std::optional<double> b = table.Cell(day, derived.Second).Number();
    if (!b) continue;
    const double mean = (*a + *b) / 2;
    switch (column.Rule) {
      case TDerivedRule::Mean:
        values[day] = mean;
        break;
      case TDerivedRule::Shortfall:
        // With a threshold of 18, cells of 10 and 20 have mean 15 and give 3; a mean of 21 gives
        // 0.
        values[day] = mean < column.Threshold ? column.Threshold - mean : 0;
        break;
      case TDerivedRule::Excess:
        values[day] = mean > column.Threshold ? mean - column.Threshold : 0;
        break;
      case TDerivedRule::RunningSum:
        break;
    }
  }
  return values;
}

}  // namespace resumemois
