/*
 * Holds the month's cells compactly and builds them day by day. The builder first lays out every
 * column of every sensor, then FinishDay or CopyDay appends a day through NewDay, fills its cells
 * and marks in filled_ the columns that got a value. Finish, called once at the end, drops the
 * unmarked columns, links extremes to their times and closes the gaps in the blocks. Texts go
 * through Store and come back through View, which share one rule for where the bytes are.
 */
#include "table/day_table.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "fields/fields.hpp"

namespace resumemois {

namespace {

// About a megabyte of cells per block.
constexpr std::size_t BlockCells = 1 << 16;

}  // namespace

// Size is both the length and the mark of where the text is: up to N bytes it lies in Bytes, above
// that Bytes holds an offset into longTexts_. With the six bytes of a cell, "21.5" stays in place
// and a seven-byte number goes out.
template <std::size_t N>
void DayTable::Store(TShortText<N>& stored, std::string_view text) {
  // A day's texts are short: a date of at most ten bytes, a time of five, a
  // number of at most a TNumberBuffer. A longer one, which no caller gives,
  // is refused rather than cut.
  if (text.size() > std::numeric_limits<std::uint8_t>::max()) {
    throw std::length_error("a text of a day cell longer than 255 bytes");
  }
  stored.Size = static_cast<std::uint8_t>(text.size());
  if (text.size() <= N) {
    if (!text.empty()) std::memcpy(stored.Bytes, text.data(), text.size());
    return;
  }
  static_assert(N >= sizeof(std::uint32_t));
  // The offset must fit 32 bits. Subtracting on the right keeps the test itself from wrapping.
  if (longTexts_.size() > std::numeric_limits<std::uint32_t>::max() - text.size()) {
    throw std::bad_alloc();
  }
  const auto offset = static_cast<std::uint32_t>(longTexts_.size());
  longTexts_ += text;
  // An offset, not a pointer, because longTexts_ moves its bytes when it grows. The copy by memcpy
  // spares Bytes any alignment.
  std::memcpy(stored.Bytes, &offset, sizeof offset);
}

// Must test Size against the same N as Store, or an offset would be read as text.
template <std::size_t N>
std::string_view DayTable::View(const TShortText<N>& stored) const {
  if (stored.Size <= N) return {stored.Bytes, stored.Size};
  std::uint32_t offset;
  std::memcpy(&offset, stored.Bytes, sizeof offset);
  return {longTexts_.data() + offset, stored.Size};
}

const DayTable::TStoredCell& DayTable::StoredCell(std::size_t day, std::size_t column) const {
  // With 20 columns a block holds 65536 / 20 = 3276 days, so day 5000 is day 1724 of block 1 and
  // its cells start at 1724 * 20.
  return blocks_[day / daysPerBlock_][day % daysPerBlock_ * stride_ + column];
}

std::string_view ColumnLabel(const TColumn& column, std::size_t labelRow) {
  return labelRow == 0 ? column.Quantity : labelRow == 1 ? column.Statistic : column.Unit;
}

std::string_view DayTable::DateText(std::size_t day) const {
  return View(days_[day].Text);
}

std::optional<TDate> DayTable::Date(std::size_t day) const {
  if (!days_[day].IsDate) return std::nullopt;
  return days_[day].Date;
}

TCell DayTable::Cell(std::size_t day, std::size_t column) const {
  const TStoredCell& stored = StoredCell(day, column);
  return {stored.Kind, stored.Value, View(stored.Text)};
}

DayTableBuilder::DayTableBuilder(const TSensors& sensors) {
  DayTable& table = table_;
  for (std::size_t slot = 0; slot < sensors.size(); ++slot) {
    const std::span<const TColumn> columns = DescribeKind(sensors[slot].Kind).Columns;
    // The columns counted so far give the sensor's first one: kinds of 3 and 4 columns start at 0
    // and 3.
    table.sensors_.push_back({sensors[slot], table.columns_.size(), columns.size()});
    for (const TColumn& column : columns) {
      // The column is kept by address in its kind's table; CopyDay relies on that address to find
      // its place. The time column stays unset until Finish knows which columns are kept.
      table.columns_.push_back({table.sensors_.size() - 1, &column, NoColumn});
    }
  }
  table.stride_ = table.columns_.size();
  // At least one day per block, even when a single day has more cells than BlockCells.
  table.daysPerBlock_ =
      table.stride_ == 0 ? BlockCells : std::max<std::size_t>(1, BlockCells / table.stride_);
  filled_.assign(table.columns_.size(), false);
}

DayTable::TStoredCell* DayTableBuilder::NewDay(std::string_view date, std::size_t records) {
  DayTable& table = table_;
  DayTable::TStoredDay& day = table.days_.emplace_back();
  table.Store(day.Text, date);
  day.Records = records;
  TDate parsed;
  day.IsDate = ParseDate(date, parsed);
  day.Date = day.IsDate ? parsed : TDate{};

  const std::size_t index = table.days_.size() - 1;
  if (table.stride_ == 0) return nullptr;
  // The first day of each block allocates it. Its cells start uninitialised, so whoever called
  // NewDay must set every field of every cell.
  if (index % table.daysPerBlock_ == 0) {
    table.blocks_.push_back(std::make_unique_for_overwrite<DayTable::TStoredCell[]>(
        table.daysPerBlock_ * table.stride_));
  }
  return table.blocks_.back().get() + index % table.daysPerBlock_ * table.stride_;
}

void DayTableBuilder::CopyDay(const DayTable& source, std::size_t day,
                              std::span<const std::size_t> sensorOf) {
  DayTable& table = table_;
  DayTable::TStoredCell* cells = NewDay(source.DateText(day), source.Records(day));
  if (cells == nullptr) return;
  // Value-initialised: missing, no text.
  std::fill(cells, cells + table.stride_, DayTable::TStoredCell{});
  const std::span<const TTableColumn> columns = source.Columns();
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::size_t sensor = sensorOf[columns[k].Sensor];
    if (sensor == NoColumn) continue;
    const TTableSensor& into = table.sensors_[sensor];
    const std::span<const TColumn> kindColumns = DescribeKind(into.Entry.Kind).Columns;
    const TColumn* column = columns[k].Column;
    // A column that is not in the target kind's table has no place in this table and is skipped.
    if (column < kindColumns.data() || column >= kindColumns.data() + kindColumns.size()) continue;
    // The builder still has every column of the kind, so a column's position in the kind's table
    // is also its position among the sensor's columns.
    const std::size_t c = into.FirstColumn + static_cast<std::size_t>(column - kindColumns.data());
    const TCell cell = source.Cell(day, k);
    cells[c].Kind = cell.Kind;
    cells[c].Value = cell.Value;
    table.Store(cells[c].Text, cell.Text);
    if (cell.Kind != TCellKind::Missing) filled_[c] = true;
  }
}

// The statistics are read by slot, which matches sensors_ because the constructor added the
// sensors in slot order. Cells are filled in the order of columns_, `c` running on from one sensor
// to the next.
void DayTableBuilder::FinishDay(std::string_view date, std::size_t records,
                                const DayStatistics& stats) {
  DayTable& table = table_;
  DayTable::TStoredCell* cells = NewDay(date, records);
  if (cells == nullptr) return;

  TNumberBuffer buffer;
  std::size_t c = 0;
  for (std::size_t slot = 0; slot < table.sensors_.size(); ++slot) {
    const TSensorDay& accumulators = stats.Sensor(slot);
    for (const TColumn& column : DescribeKind(table.sensors_[slot].Entry.Kind).Columns) {
      DayTable::TStoredCell& cell = cells[c];
      cell.Kind = TCellKind::Missing;
      cell.Value = 0.0;
      std::string_view text;
      switch (column.Form) {
        case TForm::Time: {
          const TTimeText& time = accumulators.Times[column.Accumulator];
          // Leaves the switch with the cell still missing.
          if (time.IsMissing()) break;
          text = time.View();
          int minuteOfDay = 0;
          if (ParseTimeOfDay(text, minuteOfDay)) {
            cell.Kind = TCellKind::Time;
            // "08:00" is minute 480, stored as 480 / 1440, a third of a day.
            cell.Value = minuteOfDay / 1440.0;
          } else {
            cell.Kind = TCellKind::Text;
          }
          break;
        }
        case TForm::Whole:
        case TForm::OneDecimal: {
          const double real = accumulators.Reals[column.Accumulator];
          // A whole number is missing by its accumulator; a one-decimal text
          // by the number it shows, so that a reading that rounds to
          // MissingValue is shown missing as well.
          if (column.Form == TForm::Whole && IsMissing(real)) break;
          text =
              column.Form == TForm::Whole ? FormatWhole(real, buffer) : FormatValue(real, buffer);
          double shown = 0.0;
          // The value is read back from the formatted text, so the cell holds the rounded number
          // that is shown and not the accumulator's full precision.
          if (!ReadShownNumber(text, shown)) {
            cell.Kind = TCellKind::Text;
          } else if (!IsMissing(shown) || column.Form == TForm::Whole) {
            cell.Kind = TCellKind::Number;
            cell.Value = shown;
          }
          break;
        }
      }
      // A one-decimal cell can turn out missing after its text was formatted; a missing cell must
      // have no text.
      if (cell.Kind == TCellKind::Missing) text = {};
      // Stored before the next pass, which reuses `buffer` for its own text.
      table.Store(cell.Text, text);
      if (cell.Kind != TCellKind::Missing) filled_[c] = true;
      ++c;
    }
  }
}

DayTable DayTableBuilder::Finish() && {
  DayTable& table = table_;
  // Kept columns, and where each was among all of them.
  std::vector<std::size_t> from;
  std::vector<TTableColumn> kept;
  std::vector<TTableSensor> sensors;
  for (TTableSensor& sensor : table.sensors_) {
    const std::size_t first = kept.size();
    for (std::size_t c = sensor.FirstColumn; c < sensor.FirstColumn + sensor.ColumnCount; ++c) {
      if (!filled_[c]) continue;
      from.push_back(c);
      // sensors.size() is the index this sensor will get if it is added below. A sensor with no
      // kept column is not added, so the next one takes that index.
      kept.push_back({sensors.size(), table.columns_[c].Column, NoColumn});
    }
    if (kept.size() > first) {
      sensors.push_back({std::move(sensor.Entry), first, kept.size() - first});
    }
  }
  // The time of a kept extreme: the kept column of its sensor that shows the
  // time accumulator its quantity keeps.
  for (TTableColumn& column : kept) {
    // A time column's accumulator counts among Times, not Reals, so it must not be looked up as a
    // quantity.
    if (column.Column->Form == TForm::Time) continue;
    const TTableSensor& sensor = sensors[column.Sensor];
    const std::int8_t time = TimeAccumulatorOf(sensor.Entry.Kind, column.Column->Accumulator);
    if (time == NoAccumulator) continue;
    for (std::size_t k = sensor.FirstColumn; k < sensor.FirstColumn + sensor.ColumnCount; ++k) {
      if (kept[k].Column->Form == TForm::Time && kept[k].Column->Accumulator == time) {
        // If the time column itself was left out, nothing matches and TimeColumn stays NoColumn.
        column.TimeColumn = k;
      }
    }
  }

  // The cells of the kept columns move to the front of each day, in place:
  // a cell moves only toward the start of its block, past cells already read.
  const std::size_t oldStride = table.stride_;
  const std::size_t newStride = kept.size();
  // With equal strides no column was dropped and the cells already stand right. This also covers a
  // table without columns, which has no blocks to index.
  if (newStride != oldStride) {
    for (std::size_t day = 0; day < table.days_.size(); ++day) {
      DayTable::TStoredCell* block = table.blocks_[day / table.daysPerBlock_].get();
      const std::size_t inBlock = day % table.daysPerBlock_;
      for (std::size_t k = 0; k < newStride; ++k) {
        // Going from 5 columns to 3 with `from` 0, 2, 4, cell 1 of the block's day 2 moves from 12
        // to 7. Days and columns must be taken in ascending order, or cells not yet read would be
        // overwritten.
        block[inBlock * newStride + k] = block[inBlock * oldStride + from[k]];
      }
    }
  }
  // Only the stride changes: daysPerBlock_ keeps its value, so each day stays in its block and the
  // room gained at the block's end is unused.
  table.stride_ = newStride;
  table.columns_ = std::move(kept);
  table.sensors_ = std::move(sensors);
  return std::move(table);
}

}  // namespace resumemois
