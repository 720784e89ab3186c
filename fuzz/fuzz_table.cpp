// Feeds arbitrary bytes, as an export, through the reader, the day
// statistics, the day table and the report's lines, without the workbook
// and without a whole run, so that many more inputs are tried per second.
// Besides a sanitizer report, a hang or runaway memory, a finding is a table
// or a report that breaks what every writer relies on: each kept column
// holds a value on some day, a cell's number is the one its text shows, and
// every line of the report has one cell per kept column and the date's, the
// missing mark exactly where the table's cell is missing (the workbook and
// the bilan leave out exactly those cells).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "errors/run_error.hpp"
#include "export/export_reader.hpp"
#include "export/sensors.hpp"
#include "fields/calendar.hpp"
#include "fields/fields.hpp"
#include "platform/files.hpp"
#include "stats/day_stats.hpp"
#include "table/csv_report.hpp"
#include "table/day_table.hpp"
#include "table/read_day_table.hpp"
#include "workspace.hpp"

namespace {

using namespace resumemois;

// The only text of a value that stands for no reading. A whole-number
// column shows a reading of 9999.036 as 9999: a number like any other.
const std::string MissingText = FormatValue(MissingValue);

// A cell of a time column holds a time of day or a text that is none; a
// cell of a number column a number or a text that shows none.
void CheckCell(const TCell& cell, TForm form) {
  double shown = 0.0;
  int minute = 0;
  const bool time = form == TForm::Time;
  switch (cell.Kind) {
    case TCellKind::Missing:
      if (!cell.Text.empty()) abort();
      break;
    case TCellKind::Number:
      if (time || !ReadShownNumber(cell.Text, shown) || shown != cell.Value ||
          cell.Text == MissingText) {
        abort();
      }
      break;
    case TCellKind::Time:
      if (!time || !ParseTimeOfDay(cell.Text, minute) || minute / 1440.0 != cell.Value) abort();
      break;
    case TCellKind::Text:
      if (time ? ParseTimeOfDay(cell.Text, minute) : ReadShownNumber(cell.Text, shown)) abort();
      break;
  }
}

void CheckTable(const DayTable& table) {
  if (table.DayCount() == 0) abort();
  std::size_t columnsOfSensors = 0;
  for (const TTableSensor& sensor : table.Sensors()) {
    if (sensor.FirstColumn != columnsOfSensors || sensor.ColumnCount == 0) abort();
    columnsOfSensors += sensor.ColumnCount;
  }
  if (columnsOfSensors != table.Columns().size()) abort();
  for (std::size_t k = 0; k < table.Columns().size(); ++k) {
    const TTableColumn& column = table.Columns()[k];
    if (column.TimeColumn != NoColumn &&
        (column.TimeColumn >= table.Columns().size() ||
         table.Columns()[column.TimeColumn].Sensor != column.Sensor)) {
      abort();
    }
    bool filled = false;
    for (std::size_t day = 0; day < table.DayCount(); ++day) {
      const TCell cell = table.Cell(day, k);
      CheckCell(cell, column.Column->Form);
      filled = filled || !cell.IsMissing();
    }
    if (!filled) abort();
  }
  for (std::size_t day = 0; day < table.DayCount(); ++day) {
    TDate date;
    if (table.Date(day).has_value() != ParseDate(table.DateText(day), date)) abort();
  }
}

// A day line: the date's text, then each cell of the day as the missing
// mark when the table has none, otherwise its text centred.
void CheckDayLine(const DayTable& table, std::size_t day, std::string_view line) {
  std::size_t k = 0;
  for (std::size_t start = 0; start < line.size(); ++k) {
    const std::size_t end = line.find(';', start);
    const std::string_view shown = line.substr(start, end - start);
    start = end + 1;
    if (k == 0) {
      if (shown != table.DateText(day)) abort();
      continue;
    }
    const TCell cell = table.Cell(day, k - 1);
    if ((shown == BlankCell) != cell.IsMissing()) abort();
    if (!cell.IsMissing() && shown != CenterField(cell.Text)) abort();
  }
}

void CheckReport(const DayTable& table) {
  const ReportLines lines(table);
  if (lines.Count() != ReportLines::HeaderLineCount + table.DayCount()) abort();
  std::string line;
  for (std::size_t n = 0; n < lines.Count(); ++n) {
    lines.Line(n, line);
    std::size_t cells = 0;
    for (char c : line) {
      if (c == '\r' || c == '\n') abort();
      if (c == ';') ++cells;
    }
    if (line.empty() || line.back() != ';' || cells != 1 + table.Columns().size()) abort();
    if (n >= ReportLines::HeaderLineCount)
      CheckDayLine(table, n - ReportLines::HeaderLineCount, line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace;
  workspace.WriteExport(data, size);
  InputFile file;
  if (file.Open(workspace.exportPath)) abort();
  try {
    // Small buffers, so that lines often meet the buffer's edge.
    ExportReader reader(file, MaxLineBytes, 64);
    const DayTable table = ReadDayTable(reader);
    CheckTable(table);
    CheckReport(table);
  } catch (const RunError& error) {
    if (error.Message().empty()) abort();
  }
  return 0;
}
