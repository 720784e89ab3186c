#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/sensors.hpp"
#include "fields/calendar.hpp"
#include "kinds/sensor_kinds.hpp"
#include "stats/day_loop.hpp"
#include "stats/day_stats.hpp"

namespace resumemois {

// What a day cell of the month shows.
enum class TCellKind : std::uint8_t {
  Missing,  // no reading that day: BlankCell in the report, an empty cell in the workbook
  Number,   // Value is the number that the text shows
  Time,     // Value is the time of day that the text shows, as a fraction of a day
  Text,     // the text shows no number or time of day: "Inf", "NaN", a record time not HH:MM
};

// One day cell. Text is the report's text before it is set into its
// six-character cell ("21.5", "45", "08:00"); empty when missing. A Number is
// read from its text by the conversion ReadShownNumber, so every writer shows
// the same number.
struct TCell {
  TCellKind Kind = TCellKind::Missing;
  double Value = 0.0;  // the number, or the fraction of a day; 0 for Missing and Text
  std::string_view Text;

  bool IsMissing() const { return Kind == TCellKind::Missing; }
  // The number the cell shows, or none (missing, a time, a text).
  std::optional<double> Number() const {
    return Kind == TCellKind::Number ? std::optional<double>(Value) : std::nullopt;
  }
};

inline constexpr std::size_t NoColumn = std::numeric_limits<std::size_t>::max();

// The rows of labels over the columns, from the kinds tables: the quantity,
// the statistic, the unit.
inline constexpr std::size_t LabelRowCount = 3;

// The label of `column` in label row `labelRow` (from 0), its six characters
// as the kinds tables have them.
std::string_view ColumnLabel(const TColumn& column, std::size_t labelRow);

// A kept column of the month: one column of the kinds tables for one sensor,
// with a value on at least one day.
struct TTableColumn {
  std::size_t Sensor;      // its sensor, an index into DayTable::Sensors()
  const TColumn* Column;   // labels, form and use in the workbook, from the kinds tables
  std::size_t TimeColumn;  // the kept column of the time of this column's extreme, or NoColumn
};

// A sensor that has kept columns; its columns stand side by side, in the
// order of its kind's table.
struct TTableSensor {
  TSensorEntry Entry;  // title, kind, where its cells are in the export
  std::size_t FirstColumn;
  std::size_t ColumnCount;
};

// The finished month, after the last record: the columns kept (a column
// without a value on any day is left out) and, per day, its date and one cell
// per kept column. Every output is written from this table alone, in order:
// columns in report order, days in the order of the export.
class DayTable {
 public:
  DayTable(DayTable&&) = default;
  DayTable& operator=(DayTable&&) = default;

  std::span<const TTableColumn> Columns() const { return columns_; }
  std::span<const TTableSensor> Sensors() const { return sensors_; }
  std::size_t DayCount() const { return days_.size(); }

  // The day's date as the export wrote it (at most ten bytes).
  std::string_view DateText(std::size_t day) const;
  // The day's date, when its text names a day of the calendar (ParseDate).
  std::optional<TDate> Date(std::size_t day) const;
  // The day's number of records in the export.
  std::size_t Records(std::size_t day) const { return days_[day].Records; }
  // The cell of the day in kept column `column`. Its text is valid as long as
  // the table.
  TCell Cell(std::size_t day, std::size_t column) const;

 private:
  friend class DayTableBuilder;
  DayTable() = default;

  // A text of a few bytes kept in place; a longer one (a number of seven
  // bytes or more) in `longTexts_`, its offset in the first bytes.
  template <std::size_t N>
  struct TShortText {
    char Bytes[N];
    std::uint8_t Size;
  };
  struct TStoredCell {
    double Value;
    TShortText<6> Text;
    TCellKind Kind;
  };
  struct TStoredDay {
    TShortText<10> Text;
    bool IsDate;
    TDate Date;
    std::size_t Records;
  };
  template <std::size_t N>
  void Store(TShortText<N>& stored, std::string_view text);
  template <std::size_t N>
  std::string_view View(const TShortText<N>& stored) const;
  const TStoredCell& StoredCell(std::size_t day, std::size_t column) const;

  std::vector<TTableColumn> columns_;
  std::vector<TTableSensor> sensors_;
  std::vector<TStoredDay> days_;
  // The cells of the days, day by day, in blocks of whole days, so that a
  // long export never needs one huge allocation nor a copy of the cells.
  std::vector<std::unique_ptr<TStoredCell[]>> blocks_;
  std::size_t stride_ = 0;  // cells per day
  std::size_t daysPerBlock_ = 1;
  std::string longTexts_;
};

// Builds the day table from the finished days: every column of every
// sensor while the days come, the empty ones left out once, at the end.
// Nothing is allocated per cell: a day's cells go into the current block.
class DayTableBuilder final : public DaySink {
 public:
  // The table keeps its own copy of the sensors.
  explicit DayTableBuilder(const TSensors& sensors);

  void FinishDay(std::string_view date, std::size_t records, const DayStatistics& stats) override;
  // A day of another table, its date, records and cells copied: the cells of
  // sensor s of `source` go to this table's sensor `sensorOf[s]` (NoColumn
  // for none), each in its column of the kind; this table's other cells of
  // the day are missing. For a table gathered from others (a year of months):
  // the sensors given are those of every source, each once.
  void CopyDay(const DayTable& source, std::size_t day, std::span<const std::size_t> sensorOf);

  // The table of the days so far, without the columns that no day filled.
  DayTable Finish() &&;

 private:
  // The next day's stored date and records, and its cells to fill (none when
  // the table has no column).
  DayTable::TStoredCell* NewDay(std::string_view date, std::size_t records);
  DayTable table_;
  std::vector<bool> filled_;  // per column of every sensor: a day has a value in it
};

}  // namespace resumemois
