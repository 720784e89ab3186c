#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kinds/sensor_kinds.hpp"
#include "table/column_figures.hpp"
#include "table/day_table.hpp"
#include "table/derived_days.hpp"

namespace resumemois {

// How a spreadsheet gives a figure again from the day sheet: a function of
// the days of a source. The source is a kept column (Index a kept column),
// a derived column (Index into TableDerivedColumns) or the days' numbers of
// records. The figure's Days are those of the source that hold a number
// (COUNT). An extreme's day is the first that holds the value (MATCH).
enum class TDaySource : std::uint8_t { None, Column, Derived, Records };
enum class TDayFunction : std::uint8_t {
  None,  // the value is no function of the days
  Min,
  Max,
  Average,
  Sum,
  Count,
  CountAtMost,   // of the days whose value is at most Threshold
  CountAtLeast,  // at least Threshold
};
struct TBilanFormula {
  TDaySource Source = TDaySource::None;
  std::size_t Index = NoColumn;
  TDayFunction Value = TDayFunction::None;
  double Threshold = 0;
};

// One figure of the bilan.
struct TBilanRow {
  std::string Label;                  // UTF-8
  std::string_view Unit;              // UTF-8
  std::optional<double> Value;        // none when it is no finite number (a sum of huge days)
  TForm Form = TForm::OneDecimal;     // how it shows: one decimal or a whole number
  std::size_t Day = NoDay;            // the day of an extreme: an index into the table's days
  std::size_t TimeColumn = NoColumn;  // the kept column of the time of that extreme
  std::size_t Days = 0;               // the days with a value behind the figure
  TBilanFormula Formula;
  // What the figure is, the same in every table: its sensor indicator or
  // its column indicator, and the kinds table's column it reads first.
  const TSensorIndicator* SensorIndicator = nullptr;
  const TColumnIndicator* ColumnIndicator = nullptr;
  const TColumn* Column = nullptr;
};

// Whether two rows, of the bilans of two tables, give the same figure.
bool SameFigure(const TBilanRow& a, const TBilanRow& b);

// The figures of one sensor, or of the readings.
struct TBilanBlock {
  std::string_view Title;  // the sensor's title as the export has it, or ReadingsTitle
  std::vector<TBilanRow> Rows;
};

inline constexpr std::string_view ReadingsTitle = "Relevés";
inline constexpr std::string_view DaysWithReadings = "Jours avec relevés";
// The row of the year's figures, after the months' or the days' rows.
inline constexpr std::string_view YearRowLabel = "Année";
inline constexpr std::string_view DaysWithoutReading = "Jours sans relevé";
inline constexpr std::string_view IncompleteDays = "Journées incomplètes";
inline constexpr std::string_view DaysUnit = "jours";

// A count of the readings' block: `count` days (DaysUnit), a whole number,
// its figure over the `days` days with records; a spreadsheet gives it
// again from the day sheet's records (TDaySource::Records).
TBilanRow CountRow(std::string_view label, std::size_t count, std::size_t days);

// The bilan of the month, from the values of the table: the numbers the
// report shows, missing values and texts left out.
//
// A block per sensor of the table, in its order. A kind with sensor
// indicators has their rows; a kind without has, for each kept value
// column, the rows of the column indicators. A row is there only when its
// columns are kept and a day has its values. An extreme's day is the first
// in the table's order that holds it.
//
// A figure of two columns reads the day values of its derived column (the
// mean, or its shortfall or excess against a base), which is its formula's
// source too.
//
// Then the block of the readings: the number of days; the days without
// readings, when every day has a sheet date (those of the calendar month
// when the days are one month's, from the first to the last date
// otherwise); the incomplete days.
std::vector<TBilanBlock> MonthBilan(const DayTable& table);

// The bilan of the year `year` from its days, as MonthBilan's. Its labels
// say LabelOfYear; its days without readings are those of the calendar year.
std::vector<TBilanBlock> YearBilan(const DayTable& days, int year);

}  // namespace resumemois
