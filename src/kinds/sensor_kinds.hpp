#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace resumemois {

enum class TSensorKind : std::uint8_t { ISS, AGR, INT, BAR };

// The accumulators of one sensor for one day: reals and time texts, each
// named below for the kind that uses it.
inline constexpr std::size_t MaxRealAccumulators = 12;
inline constexpr std::size_t MaxTimeAccumulators = 6;
inline constexpr std::int8_t NoAccumulator = -1;

namespace Iss {
enum TReal : std::int8_t {
  TempMin,
  TempMax,
  HumMin,
  HumMax,
  WindAvgMax,
  GustMax,
  RainDay,
  SolarEnergy,
  UvMax
};
enum TTime : std::int8_t {
  TempMinTime,
  TempMaxTime,
  HumMinTime,
  HumMaxTime,
  WindAvgMaxTime,
  GustMaxTime
};
}  // namespace Iss
namespace Agr {
enum TReal : std::int8_t {
  Temp1Min,
  Temp1Max,
  Temp2Min,
  Temp2Max,
  Temp3Min,
  Temp3Max,
  Temp4Min,
  Temp4Max,
  Moist1Min,
  Moist1Max,
  Moist2Min,
  Moist2Max
};
}  // namespace Agr
namespace Int {
enum TReal : std::int8_t { TempInMin, TempInMax, HumInMin, HumInMax };
}  // namespace Int
namespace Bar {
enum TReal : std::int8_t { BarMerMin, BarMerMax, BarAbsMin, BarAbsMax };
enum TTime : std::int8_t { BarMerMinTime, BarMerMaxTime };
}  // namespace Bar

// How a quantity's readings feed its accumulators over a day.
enum class TRule : std::uint8_t {
  MinMax,       // lowest and highest reading
  Max,          // highest reading only
  LastReading,  // the reading of the day's last record, missing included
  EnergySum,    // radiation integrated over the minutes between records
};

// One measured quantity: the cell at the sensor's BaseColumn + Offset. Every
// rule keeps one result (the maximum, the last reading or the sum); MinMax
// keeps its minimum beside it.
struct TQuantity {
  std::uint8_t Offset;
  TRule Rule;
  std::int8_t Min;         // real accumulator of the minimum (MinMax only), or NoAccumulator
  std::int8_t Result;      // real accumulator of the maximum, last reading or sum
  std::int8_t MinTime;     // time accumulator of the minimum, or NoAccumulator
  std::int8_t ResultTime;  // time accumulator of the maximum, or NoAccumulator
};

// How a report column shows its accumulator.
enum class TForm : std::uint8_t {
  OneDecimal,  // one decimal, centred
  Time,        // the time text, centred
  Whole,       // truncated whole number, centred
};

// The month's figure of a column in the workbook's "Mois" row.
enum class TMonthFigure : std::uint8_t {
  None,  // no month figure, no mean: a time of day
  Min,   // the lowest day value
  Max,   // the highest day value
  Sum,   // the total of the days
};

// How a column's series is drawn in its chart.
enum class TChartStyle : std::uint8_t { None, Line, Column };

// Where the value axis of a chart begins: the spreadsheet's choice around
// the values, or zero, for quantities whose size is read from zero (speeds,
// amounts).
enum class TValueScale : std::uint8_t { Free, FromZero };

// What the workbook does with a column. The kept columns of one sensor whose
// Chart names are equal share one chart, a series each. The day sheet's
// header says a value column in words as Words, Statistic, Unit ("Humidité
// du sol 1", "minimum", "cb"), a time column as "Heure", Words, Statistic.
struct TSheetUse {
  TMonthFigure Month;
  TChartStyle Style;
  std::string_view Chart;      // the chart's quantity, after the sensor title; the bilan's too
  std::string_view Axis;       // the title of the chart's value axis
  std::string_view Unit;       // of the bilan's figures: the axis's, none for an index
  std::string_view Words;      // the quantity in French words
  std::string_view Statistic;  // what of the day: "minimum", "maximum", "du jour"
  TValueScale Scale = TValueScale::Free;
  bool Whole = false;  // whole numbers in the workbook (as read), whatever the report shows
};

// One report column: its three header labels, each as the report shows it
// in its six-character cell (the separator is the report's, not the
// label's), the accumulator it shows and its use in the workbook.
struct TColumn {
  std::string_view Quantity;
  std::string_view Statistic;
  std::string_view Unit;
  TForm Form;
  std::int8_t Accumulator;  // a time accumulator for TForm::Time, a real one otherwise
  TSheetUse Sheet;
};

// The form of a column's values in the workbook: whole numbers where its
// use says so (a relative humidity, read whole, that the report shows with
// one decimal), otherwise the report's.
constexpr TForm SheetForm(const TColumn& column) {
  return column.Sheet.Whole && column.Form == TForm::OneDecimal ? TForm::Whole : column.Form;
}

struct TKindDescription {
  TSensorKind Kind;
  std::string_view Tag;
  std::span<const TQuantity> Quantities;  // in the order their cells are converted
  std::span<const TColumn> Columns;       // in report order
};

// What an indicator of the bilan makes of the values of the days that have
// one (days without are left out).
enum class TReduction : std::uint8_t {
  Lowest,        // the lowest value, and the first day that holds it
  Highest,       // the highest value, and the first day that holds it
  Mean,          // the mean of the values
  Total,         // the sum of the values
  CountAtMost,   // the number of days whose value is at most Threshold
  CountAtLeast,  // the number of days whose value is at least Threshold
};

// A label of the bilan that names the days it is over ends in " du mois"
// when they are one calendar month's, in " de la période" otherwise, in
// " de l'année" in the year's bilan.
inline constexpr std::string_view LabelOfMonth = " du mois";
inline constexpr std::string_view LabelOfPeriod = " de la période";
inline constexpr std::string_view LabelOfYear = " de l'année";

// A row of the bilan for each kept value column whose month figure is
// Figure, for a sensor of a kind without sensor indicators: the column's
// chart name, " : " and Label (then the days' words when OfSpan), the unit
// its sheet use's.
struct TColumnIndicator {
  TMonthFigure Figure;
  std::string_view Label;
  TReduction Reduction;  // Lowest, Highest, Mean or Total
  bool OfSpan;
};

// A derived column of the day sheet (kinds/derived_columns.hpp).
struct TDerivedColumn;
inline constexpr std::int8_t NoDerivedColumn = -1;

// A row of the bilan for each sensor of a kind; a kind that has them has
// these rows alone, in this order. The day's value is the value of the
// column that shows First or, when it names one (DerivedColumn), the day's
// value of that derived column of the sensor (First and Second then name the values it
// reads); a day without one has none. When Named, the label is the chart
// name of First's column, " : " and Label, and the unit is that column's;
// when OfSpan, the days' words follow.
struct TSensorIndicator {
  TSensorKind Kind;
  std::string_view Label;
  std::string_view Unit;  // the unit of a row that is not Named
  std::int8_t First;      // a real accumulator that a value column of the kind shows
  std::int8_t Second;     // the second value of Derived, or NoAccumulator
  TReduction Reduction;
  double Threshold = 0;  // of the counts
  bool Named = false;
  bool OfSpan = false;
  // An index into DerivedColumns(), or NoDerivedColumn. An index, not a
  // pointer, so that the tables' checks at compile time compare no address.
  std::int8_t DerivedColumn = NoDerivedColumn;

  // The derived column it reads, or none.
  const TDerivedColumn* Derived() const;
};

// The bilan's indicators, in the order of their rows.
std::span<const TColumnIndicator> ColumnIndicators();
std::span<const TSensorIndicator> SensorIndicators();

const TKindDescription& DescribeKind(TSensorKind kind);
std::span<const TKindDescription> AllKinds();

// The time accumulator that keeps the time of the extreme in real
// accumulator `real` of that kind, or NoAccumulator.
std::int8_t TimeAccumulatorOf(TSensorKind kind, std::int8_t real);

// The farthest cell a sensor of that kind reads, counted from its BaseColumn.
std::size_t HighestOffset(TSensorKind kind);

}  // namespace resumemois
