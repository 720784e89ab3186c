#pragma once

#include "export/export_reader.hpp"
#include "table/day_table.hpp"

namespace resumemois {

// The month of an export: its header and sensors, the preamble skipped, then
// every record grouped into days, the table of them. Every failure of the
// reading throws.
DayTable ReadDayTable(ExportReader& reader);

}  // namespace resumemois
