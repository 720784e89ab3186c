/*
 * Builds the text report as rows of cells that end with ';' and drops the columns that no day
 * filled. Header and day rows are first built with every column, in slot order and then in the
 * order of the kind's columns, while TDayRows notes which columns receive a value. WriteReport
 * must come after the last day, because only then is that mask final.
 */
#include "report/report.hpp"

#include "fields/fields.hpp"

namespace resumemois {

namespace {

constexpr std::string_view DateSeed = "          ;";
constexpr std::string_view BlankSensorCell = "      ;";

std::string FormatCell(const TColumn& column, const TSensorDay& day) {
  switch (column.Form) {
    case TForm::Time:
      return CenterField(day.Times[column.Accumulator].View());
    case TForm::Whole: {
      const double value = day.Values[column.Accumulator];
      // Tested on the number, since BuildDayRow recognises a missing value only by the text
      // "9999.0", decimal included.
      return value == MissingValue ? std::string(BlankCell) : CenterField(FormatWhole(value));
    }
    case TForm::Value:
      break;
  }
  return CenterField(FormatValue(day.Values[column.Accumulator]));
}

}  // namespace

void THeaderRows::SeedHeaderRows() {
  SensorRow = DateSeed;
  QuantityRow = "   Date   ;";
  StatisticRow = DateSeed;
  UnitRow = DateSeed;
}

void THeaderRows::AppendHeaderCells(const TSensorEntry& sensor) {
  for (const TColumn& column : DescribeKind(sensor.Kind).Columns) {
    SensorRow += BlankSensorCell;
    // The kind's texts are appended as they are: each must bring its own ';', or the cells after
    // it shift.
    QuantityRow += column.Quantity;
    StatisticRow += column.Statistic;
    UnitRow += column.Unit;
  }
}

std::string BuildDayRow(std::string_view date, const TSensors& sensors,
                        const DayStatistics& stats) {
  std::string row(date);
  row += ';';
  for (std::size_t slot = 0; slot < sensors.size(); ++slot) {
    const TSensorDay& day = stats.Sensor(slot);
    for (const TColumn& column : DescribeKind(sensors[slot].Kind).Columns) {
      const std::string cell = FormatCell(column, day);
      // Only a whole cell of "9999.0" is a missing value: a reading of
      // 19999.0 or -9999.0 is written as it is.
      row += cell == "9999.0" ? BlankCell : std::string_view(cell);
      row += ';';
    }
  }
  return row;
}

void TDayRows::InitEmptyColumns(std::size_t cellCount) {
  // Flags only go from true to false, so one filled day keeps a column for the whole report.
  emptyColumns_.assign(cellCount, true);
}

void TDayRows::FinishDay(std::string_view date, const TSensors& sensors,
                         const DayStatistics& stats) {
  dayRows_.push_back(BuildDayRow(date, sensors, stats));
  MarkFilledColumns(dayRows_.back());
}

void TDayRows::MarkFilledColumns(std::string_view row) {
  SplitFields(row, cells_);
  for (std::size_t j = 0; j < cells_.size() && j < emptyColumns_.size(); ++j) {
    if (RemoveBlanks(cells_[j], scratch_) != MissingMark) emptyColumns_[j] = false;
  }
}

std::string PruneRow(std::string_view row, const std::vector<bool>& emptyColumns) {
  TStringArray cells;
  SplitFields(row, cells);
  std::string pruned(cells[0]);
  pruned += ';';
  // The date and the empty text after the last ';' are not sensor columns: 6 flags mean columns 1
  // to 4. The test keeps the unsigned subtraction from wrapping.
  const std::size_t sensorColumns = emptyColumns.size() >= 2 ? emptyColumns.size() - 2 : 0;
  for (std::size_t j = 1; j <= sensorColumns && j < cells.size(); ++j) {
    if (!emptyColumns[j]) {
      pruned += cells[j];
      pruned += ';';
    }
  }
  return pruned;
}

std::string BuildTitleRow(const TSensors& sensors, const std::vector<bool>& emptyColumns) {
  std::string title(DateSeed);
  std::size_t start = 1;
  for (const TSensorEntry& sensor : sensors) {
    const std::size_t width = KindWidth(sensor.Kind);
    std::size_t kept = 0;
    for (std::size_t j = start; j < start + width; ++j) {
      if (!emptyColumns[j]) ++kept;
    }
    if (kept > 0) {
      title += sensor.Title;
      title += ';';
      // The title takes the first kept cell: 2 columns kept out of 3 give the title and one blank
      // cell.
      for (std::size_t k = 1; k < kept; ++k) title += BlankSensorCell;
    }
    // Moves by the full width even when nothing is kept, as the flags cover the unpruned columns.
    start += width;
  }
  return title;
}

void WriteReport(OutputFile& file, const TSensors& sensors, const THeaderRows& headers,
                 const TDayRows& days) {
  const std::vector<bool>& emptyColumns = days.EmptyColumns();
  std::string ruleRow = "----------;";
  // The same range as in PruneRow, so that the dashes match the cells.
  for (std::size_t j = 1; j + 1 < emptyColumns.size(); ++j) {
    if (!emptyColumns[j]) ruleRow += "------;";
  }

  // Lines are gathered and written in large pieces; every write is checked.
  std::string out;
  constexpr std::size_t FlushSize = 64 * 1024;
  auto writeLine = [&](std::string_view line) {
    out += line;
    out += "\r\n";
    // Tested after a whole line is added, so a piece may exceed the size but never splits a line.
    if (out.size() >= FlushSize) {
      file.Write(out);
      out.clear();
    }
  };
  writeLine(BuildTitleRow(sensors, emptyColumns));
  writeLine(ruleRow);
  writeLine(PruneRow(headers.QuantityRow, emptyColumns));
  writeLine(PruneRow(headers.StatisticRow, emptyColumns));
  writeLine(PruneRow(headers.UnitRow, emptyColumns));
  writeLine(ruleRow);
  // Rows are pruned only now because a later day could still have filled a column.
  for (const std::string& row : days.DayRows()) writeLine(PruneRow(row, emptyColumns));
  if (!out.empty()) file.Write(out);
}

}  // namespace resumemois
