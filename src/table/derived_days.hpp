#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "kinds/derived_columns.hpp"
#include "kinds/sensor_kinds.hpp"
#include "table/day_table.hpp"

namespace resumemois {

// A derived column (TDerivedColumn) of one sensor of the table, whose
// columns are kept.
struct TTableDerived {
  std::size_t Sensor;  // an index into the table's Sensors()
  const TDerivedColumn* Column;
  std::size_t First;   // the kept columns it reads
  std::size_t Second;  // or NoColumn
};

// The kept value column of `sensor` that shows real accumulator `real`, or
// NoColumn.
std::size_t ValueColumn(const DayTable& table, const TTableSensor& sensor, std::int8_t real);

// The derived columns of the table: sensor after sensor, each sensor's in
// the order of DerivedColumns(), those whose columns are kept.
std::vector<TTableDerived> TableDerivedColumns(const DayTable& table);

// Each day's value of `derived`, in the table's order, from the numbers of
// the cells (none where one that it reads is not a number), computed as a
// spreadsheet computes the day sheet's formula of it. The bilan's figures
// of two columns are figures of these values.
std::vector<std::optional<double>> DerivedValues(const DayTable& table,
                                                 const TTableDerived& derived);

}  // namespace resumemois
