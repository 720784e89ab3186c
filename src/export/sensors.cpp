/*
 * Finds the sensors in the header cells and measures data lines against them, the index of a
 * header cell serving as the sensor's base column.
 */
#include "export/sensors.hpp"

#include "errors/run_error.hpp"
#include "fields/fields.hpp"

namespace resumemois {

namespace {

std::size_t CellsNeeded(const TSensorEntry& sensor) {
  // The highest offset is an index, so one is added to make a count: base column 4 and highest
  // offset 2 need 7 cells.
  return sensor.BaseColumn + HighestOffset(sensor.Kind) + 1;
}

}  // namespace

TSensors DiscoverSensors(const TCellViews& headerCells) {
  TSensors sensors;
  std::string scratch;
  for (std::size_t i = 0; i < headerCells.size(); ++i) {
    // `head` may be a view of `scratch`, so it holds only until the next cell is cleaned.
    const std::string_view head = RemoveBlanks(headerCells[i].substr(0, 3), scratch);
    for (const TKindDescription& kind : AllKinds()) {
      if (head == kind.Tag) {
        sensors.push_back({std::string(headerCells[i]), kind.Kind, i});
        // The first matching kind wins: a cell gives at most one sensor.
        break;
      }
    }
  }
  return sensors;
}

std::size_t RequiredCellCount(const TSensors& sensors) {
  std::size_t required = 0;
  for (const TSensorEntry& sensor : sensors) {
    if (CellsNeeded(sensor) > required) required = CellsNeeded(sensor);
  }
  return required;
}

void CheckRecordWidth(const TSensors& sensors, std::size_t cellCount, std::size_t lineNumber) {
  for (const TSensorEntry& sensor : sensors) {
    const std::size_t needed = CellsNeeded(sensor);
    if (cellCount < needed) {
      throw RunError(FormatErrorKind, "Line " + std::to_string(lineNumber) + " has " +
                                          std::to_string(cellCount) + " cells; sensor \"" +
                                          sensor.Title + "\" needs " + std::to_string(needed));
    }
  }
}

}  // namespace resumemois
