#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "export/export_reader.hpp"
#include "kinds/sensor_kinds.hpp"

namespace resumemois {

// One sensor named in the header line.
struct TSensorEntry {
  std::string Title;       // the whole header cell, as it stands
  TSensorKind Kind;        // given by the tag its first three bytes spell
  std::size_t BaseColumn;  // index of that cell; its first measurement cell in data lines
};

// Whether two entries, of the headers of two exports, name the same sensor:
// the same title and kind, wherever its cell stands.
inline bool SameSensor(const TSensorEntry& a, const TSensorEntry& b) {
  return a.Title == b.Title && a.Kind == b.Kind;
}

using TSensors = std::vector<TSensorEntry>;

// Every header cell whose first three bytes, blanks removed, are a kind's
// tag is a sensor, in the order of the cells.
TSensors DiscoverSensors(const TCellViews& headerCells);

// The number of cells a data line must hold for every sensor to find its cells.
std::size_t RequiredCellCount(const TSensors& sensors);

// Throws a RunError naming the line and the first sensor that lacks a cell
// when `cellCount` is below `RequiredCellCount(sensors)`.
void CheckRecordWidth(const TSensors& sensors, std::size_t cellCount, std::size_t lineNumber);

}  // namespace resumemois
