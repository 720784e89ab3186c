#pragma once

// The kinds tables themselves, for the files that read them: the kinds'
// accessors, the day sheet's derived columns and the bilan's indicators,
// each checked against them when the program is compiled.

#include <cstddef>

#include "kinds/derived_columns.hpp"
#include "kinds/sensor_kinds.hpp"

namespace resumemois::kind_tables {

// Fills an accumulator slot that a row does not use, such as the minimum of a quantity that keeps
// only a maximum.
inline constexpr std::int8_t None = NoAccumulator;

// Whether `index` names a real accumulator of a sensor's day.
constexpr bool IsRealIndex(std::int8_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < MaxRealAccumulators;
}

// Texts joined when the program is compiled: a label made of named parts.
template <std::size_t Size>
struct TJoinedText {
  char Bytes[Size];
  constexpr std::string_view View() const { return {Bytes, Size}; }
};
template <const std::string_view&... Parts>
inline constexpr TJoinedText<(Parts.size() + ...)> Joined = [] {
  TJoinedText<(Parts.size() + ...)> joined{};
  std::size_t at = 0;
  for (const std::string_view part : {Parts...}) {
    for (const char c : part) joined.Bytes[at++] = c;
  }
  return joined;
}();

// The workbook's use of the columns, by the figure they show; `words` is the
// quantity in the day sheet's header, the chart's name unless given.
constexpr TSheetUse TimeOf(std::string_view words, std::string_view statistic) {
  return {TMonthFigure::None, TChartStyle::None, {}, {}, {}, words, statistic};
}
constexpr TSheetUse MinLine(std::string_view chart, std::string_view axis,
                            std::string_view words = {}) {
  return {TMonthFigure::Min, TChartStyle::Line, chart, axis, axis, words.empty() ? chart : words,
          "minimum"};
}
constexpr TSheetUse MaxLine(std::string_view chart, std::string_view axis,
                            std::string_view words = {}) {
  return {TMonthFigure::Max, TChartStyle::Line, chart, axis, axis, words.empty() ? chart : words,
          "maximum"};
}
// The same use, its values whole numbers in the workbook.
constexpr TSheetUse WholeIn(TSheetUse use) {
  use.Whole = true;
  return use;
}
// An index: its axis titled, its figures without a unit.
constexpr TSheetUse IndexColumns(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Max, TChartStyle::Column,  chart, axis, {}, chart,
          "maximum",         TValueScale::FromZero};
}
constexpr TSheetUse SumColumns(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Sum, TChartStyle::Column,  chart, axis, axis, chart,
          "du jour",         TValueScale::FromZero};
}
// A speed: a line of maxima over a scale from zero.
constexpr TSheetUse SpeedLine(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Max, TChartStyle::Line,    chart, axis, axis, chart,
          "maximum",         TValueScale::FromZero};
}

// MinMax rows fill both sides, while the other rules leave the minimum side at None. Rain, solar
// energy and UV keep no time, which is why no time column exists for them below.
inline constexpr TQuantity IssQuantities[] = {
    {0, TRule::MinMax, Iss::TempMin, Iss::TempMax, Iss::TempMinTime, Iss::TempMaxTime},
    {1, TRule::MinMax, Iss::HumMin, Iss::HumMax, Iss::HumMinTime, Iss::HumMaxTime},
    {16, TRule::Max, None, Iss::WindAvgMax, None, Iss::WindAvgMaxTime},
    {18, TRule::Max, None, Iss::GustMax, None, Iss::GustMaxTime},
    {26, TRule::LastReading, None, Iss::RainDay, None, None},
    {29, TRule::EnergySum, None, Iss::SolarEnergy, None, None},
    {30, TRule::Max, None, Iss::UvMax, None, None},
};

inline constexpr TColumn IssColumns[] = {
    {" Temp ", " Min  ", "  °C  ", TForm::OneDecimal, Iss::TempMin, MinLine("Température", "°C")},
    {" Heure", " Temp ", "  Min ", TForm::Time, Iss::TempMinTime, TimeOf("Température", "minimum")},
    {" Temp ", " Max  ", "  °C  ", TForm::OneDecimal, Iss::TempMax, MaxLine("Température", "°C")},
    {" Heure", " Temp ", "  Max ", TForm::Time, Iss::TempMaxTime, TimeOf("Température", "maximum")},
    {" Hum  ", " Min  ", "  %   ", TForm::OneDecimal, Iss::HumMin,
     WholeIn(MinLine("Humidité", "%"))},
    {" Heure", " Hum  ", " Min  ", TForm::Time, Iss::HumMinTime, TimeOf("Humidité", "minimum")},
    {" Hum  ", " Max  ", "  %   ", TForm::OneDecimal, Iss::HumMax,
     WholeIn(MaxLine("Humidité", "%"))},
    {" Heure", " Hum  ", " Max  ", TForm::Time, Iss::HumMaxTime, TimeOf("Humidité", "maximum")},
    {" Vent ", "MoyMax", " km/h ", TForm::OneDecimal, Iss::WindAvgMax,
     SpeedLine("Vent moyen", "km/h")},
    {" Heure", " Vent ", "MoyMax", TForm::Time, Iss::WindAvgMaxTime,
     TimeOf("Vent moyen", "maximum")},
    {" Raf  ", " Max  ", " km/h ", TForm::OneDecimal, Iss::GustMax, SpeedLine("Rafales", "km/h")},
    {" Heure", " Raf  ", " Max  ", TForm::Time, Iss::GustMaxTime, TimeOf("Rafales", "maximum")},
    {" Pluie", " Jour ", "  mm  ", TForm::OneDecimal, Iss::RainDay, SumColumns("Pluie", "mm")},
    {" Rad  ", " Sol  ", "kWh/m²", TForm::OneDecimal, Iss::SolarEnergy,
     SumColumns("Énergie solaire", "kWh/m²")},
    {"  UV  ", " Index", "      ", TForm::OneDecimal, Iss::UvMax, IndexColumns("Indice UV", "UV")},
};

// Six quantities at consecutive offsets, with no times kept, so the column list holds values
// alone.
inline constexpr TQuantity AgrQuantities[] = {
    {0, TRule::MinMax, Agr::Temp1Min, Agr::Temp1Max, None, None},
    {1, TRule::MinMax, Agr::Temp2Min, Agr::Temp2Max, None, None},
    {2, TRule::MinMax, Agr::Temp3Min, Agr::Temp3Max, None, None},
    {3, TRule::MinMax, Agr::Temp4Min, Agr::Temp4Max, None, None},
    {4, TRule::MinMax, Agr::Moist1Min, Agr::Moist1Max, None, None},
    {5, TRule::MinMax, Agr::Moist2Min, Agr::Moist2Max, None, None},
};

// The temperatures pass longer words for the header because their chart names do not mention the
// soil; the moisture names already do. Moisture is shown as whole numbers, temperature with one
// decimal.
inline constexpr TColumn AgrColumns[] = {
    {" Temp1", " Min  ", "  °C  ", TForm::OneDecimal, Agr::Temp1Min,
     MinLine("Température 1", "°C", "Température du sol 1")},
    {" Temp1", " Max  ", "  °C  ", TForm::OneDecimal, Agr::Temp1Max,
     MaxLine("Température 1", "°C", "Température du sol 1")},
    {" Temp2", " Min  ", "  °C  ", TForm::OneDecimal, Agr::Temp2Min,
     MinLine("Température 2", "°C", "Température du sol 2")},
    {" Temp2", " Max  ", "  °C  ", TForm::OneDecimal, Agr::Temp2Max,
     MaxLine("Température 2", "°C", "Température du sol 2")},
    {" Temp3", " Min  ", "  °C  ", TForm::OneDecimal, Agr::Temp3Min,
     MinLine("Température 3", "°C", "Température du sol 3")},
    {" Temp3", " Max  ", "  °C  ", TForm::OneDecimal, Agr::Temp3Max,
     MaxLine("Température 3", "°C", "Température du sol 3")},
    {" Temp4", " Min  ", "  °C  ", TForm::OneDecimal, Agr::Temp4Min,
     MinLine("Température 4", "°C", "Température du sol 4")},
    {" Temp4", " Max  ", "  °C  ", TForm::OneDecimal, Agr::Temp4Max,
     MaxLine("Température 4", "°C", "Température du sol 4")},
    {"Moist1", " Min  ", "  cb  ", TForm::Whole, Agr::Moist1Min,
     MinLine("Humidité du sol 1", "cb")},
    {"Moist1", " Max  ", "  cb  ", TForm::Whole, Agr::Moist1Max,
     MaxLine("Humidité du sol 1", "cb")},
    {"Moist2", " Min  ", "  cb  ", TForm::Whole, Agr::Moist2Min,
     MinLine("Humidité du sol 2", "cb")},
    {"Moist2", " Max  ", "  cb  ", TForm::Whole, Agr::Moist2Max,
     MaxLine("Humidité du sol 2", "cb")},
};

// Indoor temperature and humidity, both as MinMax without times, give the four columns below.
inline constexpr TQuantity IntQuantities[] = {
    {0, TRule::MinMax, Int::TempInMin, Int::TempInMax, None, None},
    {1, TRule::MinMax, Int::HumInMin, Int::HumInMax, None, None},
};

inline constexpr TColumn IntColumns[] = {
    {"TempIn", " Min  ", "  °C  ", TForm::OneDecimal, Int::TempInMin,
     MinLine("Température intérieure", "°C")},
    {"TempIn", " Max  ", "  °C  ", TForm::OneDecimal, Int::TempInMax,
     MaxLine("Température intérieure", "°C")},
    {" HumIn", " Min  ", "  %   ", TForm::OneDecimal, Int::HumInMin,
     WholeIn(MinLine("Humidité intérieure", "%"))},
    {" HumIn", " Max  ", "  %   ", TForm::OneDecimal, Int::HumInMax,
     WholeIn(MaxLine("Humidité intérieure", "%"))},
};

// Offset 1 is not read. Only the sea-level pressure keeps its times, so the absolute pressure has
// two columns where the other has four.
inline constexpr TQuantity BarQuantities[] = {
    {0, TRule::MinMax, Bar::BarMerMin, Bar::BarMerMax, Bar::BarMerMinTime, Bar::BarMerMaxTime},
    {2, TRule::MinMax, Bar::BarAbsMin, Bar::BarAbsMax, None, None},
};

// The labels "BarMer" and "BarAbs" fill the cell to the last character, so a longer name would
// have to be shortened.
inline constexpr TColumn BarColumns[] = {
    {"BarMer", " Min  ", " hPa  ", TForm::OneDecimal, Bar::BarMerMin,
     MinLine("Pression au niveau de la mer", "hPa")},
    {" Heure", "BarMer", " Min  ", TForm::Time, Bar::BarMerMinTime,
     TimeOf("Pression au niveau de la mer", "minimum")},
    {"BarMer", " Max  ", " hPa  ", TForm::OneDecimal, Bar::BarMerMax,
     MaxLine("Pression au niveau de la mer", "hPa")},
    {" Heure", "BarMer", " Max  ", TForm::Time, Bar::BarMerMaxTime,
     TimeOf("Pression au niveau de la mer", "maximum")},
    {"BarAbs", " Min  ", " hPa  ", TForm::OneDecimal, Bar::BarAbsMin,
     MinLine("Pression absolue", "hPa")},
    {"BarAbs", " Max  ", " hPa  ", TForm::OneDecimal, Bar::BarAbsMax,
     MaxLine("Pression absolue", "hPa")},
};

// Indexed by TSensorKind.
inline constexpr TKindDescription Kinds[] = {
    {TSensorKind::ISS, "ISS", IssQuantities, IssColumns},
    {TSensorKind::AGR, "AGR", AgrQuantities, AgrColumns},
    {TSensorKind::INT, "INT", IntQuantities, IntColumns},
    {TSensorKind::BAR, "BAR", BarQuantities, BarColumns},
};

// Whether a value column of the kind shows the real accumulator `real`.
constexpr bool ShowsValue(const TKindDescription& kind, std::int8_t real) {
  for (const TColumn& column : kind.Columns) {
    if (column.Form != TForm::Time && column.Accumulator == real) return true;
  }
  return false;
}

// The degree-days: a day's shortfall of its mean temperature below the
// base (heating), or its excess above it (cooling). The base is said in
// words in the day sheet's header and in the bilan's labels.
inline constexpr double DegreeDayBase = 18;
inline constexpr std::string_view DegreeDayBaseDigits = "18";
inline constexpr std::string_view BaseWord = "base ";
inline constexpr std::string_view Celsius = " °C";  // after a no-break space
inline constexpr std::string_view DegreeDayBaseWords =
    Joined<BaseWord, DegreeDayBaseDigits, Celsius>.View();
inline constexpr std::string_view HeatingWords = "Degrés-jours de chauffage";
inline constexpr std::string_view CoolingWords = "Degrés-jours de climatisation";
inline constexpr std::string_view DegreeDayUnit = "DJU";

// After the outdoor sensor's columns: the day's mean temperature and its
// degree-days, the figures the bilan sums, and the rain since the first day.
inline constexpr TDerivedColumn DerivedColumnTable[] = {
    {TSensorKind::ISS, TDerivedRule::Mean, Iss::TempMin, Iss::TempMax, 0, TMonthFigure::None, true,
     "Température", "moyenne", "°C"},
    {TSensorKind::ISS, TDerivedRule::Shortfall, Iss::TempMin, Iss::TempMax, DegreeDayBase,
     TMonthFigure::Sum, true, HeatingWords, DegreeDayBaseWords, DegreeDayUnit},
    {TSensorKind::ISS, TDerivedRule::Excess, Iss::TempMin, Iss::TempMax, DegreeDayBase,
     TMonthFigure::Sum, true, CoolingWords, DegreeDayBaseWords, DegreeDayUnit},
    {TSensorKind::ISS, TDerivedRule::RunningSum, Iss::RainDay, None, 0, TMonthFigure::None, false,
     "Pluie", "cumulée", "mm"},
};
// The derived columns whose day values figures of the bilan reduce, by
// their place in the table.
inline constexpr std::int8_t MeanTemperature = 0;
inline constexpr std::int8_t HeatingDegreeDays = 1;
inline constexpr std::int8_t CoolingDegreeDays = 2;

}  // namespace resumemois::kind_tables
