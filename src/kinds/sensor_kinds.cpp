#include "kinds/sensor_kinds.hpp"

#include <iterator>

namespace resumemois {

namespace {

constexpr std::int8_t None = NoAccumulator;

// The workbook's use of the columns, by the figure they show.
constexpr TSheetUse TimeOfDay = {TMonthFigure::None, TChartStyle::None, {}, {}};
constexpr TSheetUse MinLine(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Min, TChartStyle::Line, chart, axis};
}
constexpr TSheetUse MaxLine(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Max, TChartStyle::Line, chart, axis};
}
constexpr TSheetUse MaxColumns(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Max, TChartStyle::Column, chart, axis};
}
constexpr TSheetUse SumColumns(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Sum, TChartStyle::Column, chart, axis};
}

constexpr TQuantity IssQuantities[] = {
    {0, TRule::MinMax, Iss::TempMin, Iss::TempMax, Iss::TempMinTime, Iss::TempMaxTime},
    {1, TRule::MinMax, Iss::HumMin, Iss::HumMax, Iss::HumMinTime, Iss::HumMaxTime},
    {16, TRule::Max, None, Iss::WindAvgMax, None, Iss::WindAvgMaxTime},
    {18, TRule::Max, None, Iss::GustMax, None, Iss::GustMaxTime},
    {26, TRule::LastValue, None, Iss::RainDay, None, None},
    {29, TRule::EnergySum, None, Iss::SolarEnergy, None, None},
    {30, TRule::Max, None, Iss::UvMax, None, None},
};

constexpr TColumn IssColumns[] = {
    {" Temp ;", " Min  ;", "  °C  ;", TForm::Value, Iss::TempMin, MinLine("Température", "°C")},
    {" Heure;", " Temp ;", "  Min ;", TForm::Time, Iss::TempMinTime, TimeOfDay},
    {" Temp ;", " Max  ;", "  °C  ;", TForm::Value, Iss::TempMax, MaxLine("Température", "°C")},
    {" Heure;", " Temp ;", "  Max ;", TForm::Time, Iss::TempMaxTime, TimeOfDay},
    {" Hum  ;", " Min  ;", "  %   ;", TForm::Value, Iss::HumMin, MinLine("Humidité", "%")},
    {" Heure;", " Hum  ;", " Min  ;", TForm::Time, Iss::HumMinTime, TimeOfDay},
    {" Hum  ;", " Max  ;", "  %   ;", TForm::Value, Iss::HumMax, MaxLine("Humidité", "%")},
    {" Heure;", " Hum  ;", " Max  ;", TForm::Time, Iss::HumMaxTime, TimeOfDay},
    {" Vent ;", "MoyMax;", " km/h ;", TForm::Value, Iss::WindAvgMax, MaxLine("Vent moyen", "km/h")},
    {" Heure;", " Vent ;", "MoyMax;", TForm::Time, Iss::WindAvgMaxTime, TimeOfDay},
    {" Raf  ;", " Max  ;", " km/h ;", TForm::Value, Iss::GustMax, MaxLine("Rafales", "km/h")},
    {" Heure;", " Raf  ;", " Max  ;", TForm::Time, Iss::GustMaxTime, TimeOfDay},
    {" Pluie;", " Jour ;", "  mm  ;", TForm::Value, Iss::RainDay, SumColumns("Pluie", "mm")},
    {" Rad  ;", " Sol  ;", "kWh/m²;", TForm::Value, Iss::SolarEnergy,
     SumColumns("Énergie solaire", "kWh/m²")},
    {"  UV  ;", " Index;", "      ;", TForm::Value, Iss::UvMax, MaxColumns("Indice UV", "UV")},
};

constexpr TQuantity AgrQuantities[] = {
    {0, TRule::MinMax, Agr::Temp1Min, Agr::Temp1Max, None, None},
    {1, TRule::MinMax, Agr::Temp2Min, Agr::Temp2Max, None, None},
    {2, TRule::MinMax, Agr::Temp3Min, Agr::Temp3Max, None, None},
    {3, TRule::MinMax, Agr::Temp4Min, Agr::Temp4Max, None, None},
    {4, TRule::MinMax, Agr::Moist1Min, Agr::Moist1Max, None, None},
    {5, TRule::MinMax, Agr::Moist2Min, Agr::Moist2Max, None, None},
};

constexpr TColumn AgrColumns[] = {
    {" Temp1;", " Min  ;", "  °C  ;", TForm::Value, Agr::Temp1Min, MinLine("Température 1", "°C")},
    {" Temp1;", " Max  ;", "  °C  ;", TForm::Value, Agr::Temp1Max, MaxLine("Température 1", "°C")},
    {" Temp2;", " Min  ;", "  °C  ;", TForm::Value, Agr::Temp2Min, MinLine("Température 2", "°C")},
    {" Temp2;", " Max  ;", "  °C  ;", TForm::Value, Agr::Temp2Max, MaxLine("Température 2", "°C")},
    {" Temp3;", " Min  ;", "  °C  ;", TForm::Value, Agr::Temp3Min, MinLine("Température 3", "°C")},
    {" Temp3;", " Max  ;", "  °C  ;", TForm::Value, Agr::Temp3Max, MaxLine("Température 3", "°C")},
    {" Temp4;", " Min  ;", "  °C  ;", TForm::Value, Agr::Temp4Min, MinLine("Température 4", "°C")},
    {" Temp4;", " Max  ;", "  °C  ;", TForm::Value, Agr::Temp4Max, MaxLine("Température 4", "°C")},
    {"Moist1;", " Min  ;", "  cb  ;", TForm::Whole, Agr::Moist1Min,
     MinLine("Humidité du sol 1", "cb")},
    {"Moist1;", " Max  ;", "  cb  ;", TForm::Whole, Agr::Moist1Max,
     MaxLine("Humidité du sol 1", "cb")},
    {"Moist2;", " Min  ;", "  cb  ;", TForm::Whole, Agr::Moist2Min,
     MinLine("Humidité du sol 2", "cb")},
    {"Moist2;", " Max  ;", "  cb  ;", TForm::Whole, Agr::Moist2Max,
     MaxLine("Humidité du sol 2", "cb")},
};

constexpr TQuantity IntQuantities[] = {
    {0, TRule::MinMax, Int::TempInMin, Int::TempInMax, None, None},
    {1, TRule::MinMax, Int::HumInMin, Int::HumInMax, None, None},
};

constexpr TColumn IntColumns[] = {
    {"TempIn;", " Min  ;", "  °C  ;", TForm::Value, Int::TempInMin,
     MinLine("Température intérieure", "°C")},
    {"TempIn;", " Max  ;", "  °C  ;", TForm::Value, Int::TempInMax,
     MaxLine("Température intérieure", "°C")},
    {" HumIn;", " Min  ;", "  %   ;", TForm::Value, Int::HumInMin,
     MinLine("Humidité intérieure", "%")},
    {" HumIn;", " Max  ;", "  %   ;", TForm::Value, Int::HumInMax,
     MaxLine("Humidité intérieure", "%")},
};

constexpr TQuantity BarQuantities[] = {
    {0, TRule::MinMax, Bar::BarMerMin, Bar::BarMerMax, Bar::BarMerMinTime, Bar::BarMerMaxTime},
    {2, TRule::MinMax, Bar::BarAbsMin, Bar::BarAbsMax, None, None},
};

constexpr TColumn BarColumns[] = {
    {"BarMer;", " Min  ;", " hPa  ;", TForm::Value, Bar::BarMerMin,
     MinLine("Pression au niveau de la mer", "hPa")},
    {" Heure;", "BarMer;", " Min  ;", TForm::Time, Bar::BarMerMinTime, TimeOfDay},
    {"BarMer;", " Max  ;", " hPa  ;", TForm::Value, Bar::BarMerMax,
     MaxLine("Pression au niveau de la mer", "hPa")},
    {" Heure;", "BarMer;", " Max  ;", TForm::Time, Bar::BarMerMaxTime, TimeOfDay},
    {"BarAbs;", " Min  ;", " hPa  ;", TForm::Value, Bar::BarAbsMin,
     MinLine("Pression absolue", "hPa")},
    {"BarAbs;", " Max  ;", " hPa  ;", TForm::Value, Bar::BarAbsMax,
     MaxLine("Pression absolue", "hPa")},
};

// Indexed by TSensorKind.
constexpr TKindDescription Kinds[] = {
    {TSensorKind::ISS, "ISS", IssQuantities, IssColumns},
    {TSensorKind::AGR, "AGR", AgrQuantities, AgrColumns},
    {TSensorKind::INT, "INT", IntQuantities, IntColumns},
    {TSensorKind::BAR, "BAR", BarQuantities, BarColumns},
};

// The tables are checked here, when the program is compiled: an index out of
// range would be undefined behaviour, and a column that no quantity feeds
// would show 0.0 on every day.

constexpr bool IsValueIndex(std::int8_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < MaxValueAccumulators;
}
constexpr bool IsTimeIndex(std::int8_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < MaxTimeAccumulators;
}
constexpr bool IsTimeIndexOrNone(std::int8_t index) {
  return index == None || IsTimeIndex(index);
}

// Every quantity keeps a value; only MinMax keeps a minimum, and a time goes
// with an extreme only.
constexpr bool QuantityIsWellFormed(const TQuantity& q) {
  const bool extreme = q.Rule == TRule::MinMax || q.Rule == TRule::Max;
  const bool minimum = q.Rule == TRule::MinMax ? IsValueIndex(q.Min) : q.Min == None;
  return IsValueIndex(q.Value) && minimum && IsTimeIndexOrNone(q.MinTime) &&
         IsTimeIndexOrNone(q.ValueTime) && (q.MinTime == None || q.Min != None) &&
         (extreme || q.ValueTime == None);
}

// Whether a quantity of the kind feeds the accumulator the column shows.
constexpr bool ColumnIsFed(const TKindDescription& kind, const TColumn& column) {
  if (column.Accumulator == None) return false;
  for (const TQuantity& q : kind.Quantities) {
    const bool feeds = column.Form == TForm::Time
                           ? q.MinTime == column.Accumulator || q.ValueTime == column.Accumulator
                           : q.Min == column.Accumulator || q.Value == column.Accumulator;
    if (feeds) return true;
  }
  return false;
}

constexpr bool KindIsWellFormed(const TKindDescription& kind) {
  for (const TQuantity& q : kind.Quantities) {
    if (!QuantityIsWellFormed(q)) return false;
  }
  for (const TColumn& column : kind.Columns) {
    const bool inRange = column.Form == TForm::Time ? IsTimeIndex(column.Accumulator)
                                                    : IsValueIndex(column.Accumulator);
    if (!inRange || !ColumnIsFed(kind, column)) return false;
  }
  return !kind.Columns.empty();
}

constexpr bool EveryKindIsWellFormed() {
  for (const TKindDescription& kind : Kinds) {
    if (!KindIsWellFormed(kind)) return false;
  }
  return true;
}

constexpr bool KindsAreInTheirOrder() {
  for (std::size_t k = 0; k < std::size(Kinds); ++k) {
    if (static_cast<std::size_t>(Kinds[k].Kind) != k) return false;
  }
  return std::size(Kinds) == static_cast<std::size_t>(TSensorKind::BAR) + 1;
}

static_assert(KindsAreInTheirOrder(), "Kinds must be indexed by TSensorKind");
static_assert(EveryKindIsWellFormed(),
              "a quantity or a column of the kinds tables has an index out of range, a rule "
              "without its accumulators, or a column that no quantity feeds");

}  // namespace

const TKindDescription& DescribeKind(TSensorKind kind) {
  return Kinds[static_cast<std::size_t>(kind)];
}

std::span<const TKindDescription> AllKinds() {
  return Kinds;
}

std::size_t HighestOffset(TSensorKind kind) {
  std::size_t highest = 0;
  for (const TQuantity& quantity : DescribeKind(kind).Quantities) {
    if (quantity.Offset > highest) highest = quantity.Offset;
  }
  return highest;
}

}  // namespace resumemois
