#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/sensors.hpp"
#include "platform/files.hpp"
#include "stats/day_stats.hpp"

namespace resumemois {

// The header rows of the report: each a text of cells ending with ';'. Column
// 0 is the date column; each sensor adds KindWidth columns, slot order.
struct THeaderRows {
  std::string SensorRow;
  std::string QuantityRow;
  std::string StatisticRow;
  std::string UnitRow;

  void SeedHeaderRows();
  void AppendHeaderCells(const TSensorEntry& sensor);
};

// The finished days, each one row with every column, and the mask of the
// columns that no stored day has filled yet.
class TDayRows {
 public:
  // One flag per cell of a complete row: the date, the sensor columns and the
  // empty text after the final ';'.
  void InitEmptyColumns(std::size_t cellCount);
  // Builds the day's row from the accumulators, stores it and marks its columns.
  void FinishDay(std::string_view date, const TSensors& sensors, const DayStatistics& stats);

  const std::vector<std::string>& DayRows() const { return dayRows_; }
  const std::vector<bool>& EmptyColumns() const { return emptyColumns_; }

 private:
  void MarkFilledColumns(std::string_view row);

  std::vector<std::string> dayRows_;
  std::vector<bool> emptyColumns_;
  TStringArray cells_;
  std::string scratch_;
};

// The row of one day: the date, then each sensor's cells, each followed by
// ';'. A cell reading "9999.0" (no reading that day) shows as BlankCell.
std::string BuildDayRow(std::string_view date, const TSensors& sensors, const DayStatistics& stats);

// The row with only column 0 and the columns whose flag is false.
std::string PruneRow(std::string_view row, const std::vector<bool>& emptyColumns);

// Each sensor's Title over its first kept column, blank cells over the others;
// a sensor without any kept column adds nothing.
std::string BuildTitleRow(const TSensors& sensors, const std::vector<bool>& emptyColumns);

// Writes the six header lines and every day row, pruned, each ending CR LF.
void WriteReport(OutputFile& file, const TSensors& sensors, const THeaderRows& headers,
                 const TDayRows& days);

}  // namespace resumemois
