/*
 * Renders the day table as semicolon-separated text, one numbered line at a time. WriteReport asks
 * ReportLines for each line in turn, adds the line end and gathers the text in a buffer that goes
 * to the file in pieces. Line clears the string it is given before filling it, so one string
 * serves the whole report.
 */
#include "table/csv_report.hpp"

#include "fields/fields.hpp"

namespace resumemois {

namespace {

constexpr std::string_view BlankDateCell = "          ";
constexpr std::string_view BlankSensorCell = "      ";
constexpr std::string_view DateRule = "----------";
constexpr std::string_view SensorRule = "------";

// The labels of the date column in the label lines.
constexpr std::string_view DateLabels[LabelRowCount] = {"   Date   ", BlankDateCell, BlankDateCell};

void AppendCell(std::string& out, std::string_view text) {
  out += text;
  out += ';';
}

}  // namespace

void ReportLines::Line(std::size_t line, std::string& out) const {
  out.clear();
  const std::span<const TTableColumn> columns = table_.Columns();
  switch (line) {
    case 0:
      AppendCell(out, BlankDateCell);
      for (const TTableSensor& sensor : table_.Sensors()) {
        AppendCell(out, sensor.Entry.Title);
        // The title takes the first column's place, so blanks start at the second: a sensor with
        // three kept columns gets its title and two blanks.
        for (std::size_t k = 1; k < sensor.ColumnCount; ++k) AppendCell(out, BlankSensorCell);
      }
      return;
    case 1:
    case 5:
      AppendCell(out, DateRule);
      for (std::size_t k = 0; k < columns.size(); ++k) AppendCell(out, SensorRule);
      return;
    case 2:
    case 3:
    case 4: {
      const std::size_t label = line - 2;
      AppendCell(out, DateLabels[label]);
      for (const TTableColumn& column : columns)
        AppendCell(out, ColumnLabel(*column.Column, label));
      return;
    }
    default:
      break;
  }
  const std::size_t day = line - HeaderLineCount;
  AppendCell(out, table_.DateText(day));
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const TCell cell = table_.Cell(day, k);
    if (cell.IsMissing()) {
      out += BlankCell;
    } else {
      AppendCentered(out, cell.Text);
    }
    out += ';';
  }
}

void WriteReport(OutputFile& file, const DayTable& table) {
  // Lines are gathered and written in large pieces; every write is checked.
  const ReportLines lines(table);
  std::string out;
  std::string line;
  constexpr std::size_t FlushSize = 64 * 1024;
  for (std::size_t n = 0; n < lines.Count(); ++n) {
    lines.Line(n, line);
    out += line;
    out += "\r\n";
    // Tested after a whole line, so no line is split between two writes and a piece may run
    // slightly past FlushSize.
    if (out.size() >= FlushSize) {
      file.Write(out);
      out.clear();
    }
  }
  if (!out.empty()) file.Write(out);
}

}  // namespace resumemois
