/*
 * Holds the constant tables that describe four sensor kinds and the indicators of the bilan, and
 * answers lookups on them. A quantity row says which offset feeds which accumulators under which
 * rule, and a column row names the accumulator it shows, so that number joins the two. The checks
 * between the tables and the accessors run at compile time and cover the ranges, the joins and the
 * label widths. DescribeKind relies on them when it uses the kind as an index, and the other
 * lookups by kind go through it.
 */
#include "kinds/sensor_kinds.hpp"

#include <iterator>

namespace resumemois {

namespace {

// Marks an accumulator slot that a row leaves unused; the checks below accept it only where the
// rule allows it.
constexpr std::int8_t None = NoAccumulator;

// The workbook's use of the columns, by the figure they show.
constexpr TSheetUse TimeOfDay = {TMonthFigure::None, TChartStyle::None, {}, {}, TValueScale::Free};
// The month figure chosen here decides which rows of ColumnIndicatorTable apply to the column: Min
// brings the lowest minimum and the mean of the minima.
constexpr TSheetUse MinLine(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Min, TChartStyle::Line, chart, axis, TValueScale::Free};
}
// Given the same chart name as its MinLine partner, so a rename has to touch both rows.
constexpr TSheetUse MaxLine(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Max, TChartStyle::Line, chart, axis, TValueScale::Free};
}
// A line like MaxLine, but with its scale from zero.
constexpr TSheetUse SpeedLine(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Max, TChartStyle::Line, chart, axis, TValueScale::FromZero};
}
// Keeps Max as the month figure although it is drawn as columns, because daily maxima are not to
// be added up.
constexpr TSheetUse MaxColumns(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Max, TChartStyle::Column, chart, axis, TValueScale::FromZero};
}
// The Sum figure brings three rows in the bilan: the total, the mean per day and the strongest
// day.
constexpr TSheetUse SumColumns(std::string_view chart, std::string_view axis) {
  return {TMonthFigure::Sum, TChartStyle::Column, chart, axis, TValueScale::FromZero};
}

// The first number is the offset, and HighestOffset finds 30 here. A rule decides which slots may
// be filled: Max rows have no minimum, and the rain and energy rows have no times either.
constexpr TQuantity IssQuantities[] = {
    {0, TRule::MinMax, Iss::TempMin, Iss::TempMax, Iss::TempMinTime, Iss::TempMaxTime},
    {1, TRule::MinMax, Iss::HumMin, Iss::HumMax, Iss::HumMinTime, Iss::HumMaxTime},
    {16, TRule::Max, None, Iss::WindAvgMax, None, Iss::WindAvgMaxTime},
    {18, TRule::Max, None, Iss::GustMax, None, Iss::GustMaxTime},
    {26, TRule::LastReading, None, Iss::RainDay, None, None},
    {29, TRule::EnergySum, None, Iss::SolarEnergy, None, None},
    {30, TRule::Max, None, Iss::UvMax, None, None},
};

// A column may only show an accumulator that a row of IssQuantities fills, in the slot kind that
// its form asks for. Adding a column for the time of the UV maximum would therefore need a time
// accumulator in the quantity row first.
constexpr TColumn IssColumns[] = {
    {" Temp ", " Min  ", "  °C  ", TForm::OneDecimal, Iss::TempMin, MinLine("Température", "°C")},
    {" Heure", " Temp ", "  Min ", TForm::Time, Iss::TempMinTime, TimeOfDay},
    {" Temp ", " Max  ", "  °C  ", TForm::OneDecimal, Iss::TempMax, MaxLine("Température", "°C")},
    {" Heure", " Temp ", "  Max ", TForm::Time, Iss::TempMaxTime, TimeOfDay},
    {" Hum  ", " Min  ", "  %   ", TForm::OneDecimal, Iss::HumMin, MinLine("Humidité", "%")},
    {" Heure", " Hum  ", " Min  ", TForm::Time, Iss::HumMinTime, TimeOfDay},
    {" Hum  ", " Max  ", "  %   ", TForm::OneDecimal, Iss::HumMax, MaxLine("Humidité", "%")},
    {" Heure", " Hum  ", " Max  ", TForm::Time, Iss::HumMaxTime, TimeOfDay},
    {" Vent ", "MoyMax", " km/h ", TForm::OneDecimal, Iss::WindAvgMax,
     SpeedLine("Vent moyen", "km/h")},
    {" Heure", " Vent ", "MoyMax", TForm::Time, Iss::WindAvgMaxTime, TimeOfDay},
    {" Raf  ", " Max  ", " km/h ", TForm::OneDecimal, Iss::GustMax, SpeedLine("Rafales", "km/h")},
    {" Heure", " Raf  ", " Max  ", TForm::Time, Iss::GustMaxTime, TimeOfDay},
    {" Pluie", " Jour ", "  mm  ", TForm::OneDecimal, Iss::RainDay, SumColumns("Pluie", "mm")},
    {" Rad  ", " Sol  ", "kWh/m²", TForm::OneDecimal, Iss::SolarEnergy,
     SumColumns("Énergie solaire", "kWh/m²")},
    {"  UV  ", " Index", "      ", TForm::OneDecimal, Iss::UvMax, MaxColumns("Indice UV", "UV")},
};

// No row keeps a time, so TimeAccumulatorOf gives None for all the values of this kind.
constexpr TQuantity AgrQuantities[] = {
    {0, TRule::MinMax, Agr::Temp1Min, Agr::Temp1Max, None, None},
    {1, TRule::MinMax, Agr::Temp2Min, Agr::Temp2Max, None, None},
    {2, TRule::MinMax, Agr::Temp3Min, Agr::Temp3Max, None, None},
    {3, TRule::MinMax, Agr::Temp4Min, Agr::Temp4Max, None, None},
    {4, TRule::MinMax, Agr::Moist1Min, Agr::Moist1Max, None, None},
    {5, TRule::MinMax, Agr::Moist2Min, Agr::Moist2Max, None, None},
};

// The digit in the label, in the accumulator's name and in the chart name must agree; the checks
// prove only that the accumulator is fed, not that it is the one the label means.
constexpr TColumn AgrColumns[] = {
    {" Temp1", " Min  ", "  °C  ", TForm::OneDecimal, Agr::Temp1Min,
     MinLine("Température 1", "°C")},
    {" Temp1", " Max  ", "  °C  ", TForm::OneDecimal, Agr::Temp1Max,
     MaxLine("Température 1", "°C")},
    {" Temp2", " Min  ", "  °C  ", TForm::OneDecimal, Agr::Temp2Min,
     MinLine("Température 2", "°C")},
    {" Temp2", " Max  ", "  °C  ", TForm::OneDecimal, Agr::Temp2Max,
     MaxLine("Température 2", "°C")},
    {" Temp3", " Min  ", "  °C  ", TForm::OneDecimal, Agr::Temp3Min,
     MinLine("Température 3", "°C")},
    {" Temp3", " Max  ", "  °C  ", TForm::OneDecimal, Agr::Temp3Max,
     MaxLine("Température 3", "°C")},
    {" Temp4", " Min  ", "  °C  ", TForm::OneDecimal, Agr::Temp4Min,
     MinLine("Température 4", "°C")},
    {" Temp4", " Max  ", "  °C  ", TForm::OneDecimal, Agr::Temp4Max,
     MaxLine("Température 4", "°C")},
    {"Moist1", " Min  ", "  cb  ", TForm::Whole, Agr::Moist1Min,
     MinLine("Humidité du sol 1", "cb")},
    {"Moist1", " Max  ", "  cb  ", TForm::Whole, Agr::Moist1Max,
     MaxLine("Humidité du sol 1", "cb")},
    {"Moist2", " Min  ", "  cb  ", TForm::Whole, Agr::Moist2Min,
     MinLine("Humidité du sol 2", "cb")},
    {"Moist2", " Max  ", "  cb  ", TForm::Whole, Agr::Moist2Max,
     MaxLine("Humidité du sol 2", "cb")},
};

// Two quantities with a minimum and a maximum each feed the four columns that follow.
constexpr TQuantity IntQuantities[] = {
    {0, TRule::MinMax, Int::TempInMin, Int::TempInMax, None, None},
    {1, TRule::MinMax, Int::HumInMin, Int::HumInMax, None, None},
};

// The name stands at the right of its label in " HumIn": the leading space brings five letters up
// to the six that IsCellLabel requires.
constexpr TColumn IntColumns[] = {
    {"TempIn", " Min  ", "  °C  ", TForm::OneDecimal, Int::TempInMin,
     MinLine("Température intérieure", "°C")},
    {"TempIn", " Max  ", "  °C  ", TForm::OneDecimal, Int::TempInMax,
     MaxLine("Température intérieure", "°C")},
    {" HumIn", " Min  ", "  %   ", TForm::OneDecimal, Int::HumInMin,
     MinLine("Humidité intérieure", "%")},
    {" HumIn", " Max  ", "  %   ", TForm::OneDecimal, Int::HumInMax,
     MaxLine("Humidité intérieure", "%")},
};

// The highest offset is 2 although there are only two rows, so the number of rows must not be
// taken for the width of the data.
constexpr TQuantity BarQuantities[] = {
    {0, TRule::MinMax, Bar::BarMerMin, Bar::BarMerMax, Bar::BarMerMinTime, Bar::BarMerMaxTime},
    {2, TRule::MinMax, Bar::BarAbsMin, Bar::BarAbsMax, None, None},
};

// Only the sea-level pressure has time columns, since the absolute pressure keeps no times to
// show.
constexpr TColumn BarColumns[] = {
    {"BarMer", " Min  ", " hPa  ", TForm::OneDecimal, Bar::BarMerMin,
     MinLine("Pression au niveau de la mer", "hPa")},
    {" Heure", "BarMer", " Min  ", TForm::Time, Bar::BarMerMinTime, TimeOfDay},
    {"BarMer", " Max  ", " hPa  ", TForm::OneDecimal, Bar::BarMerMax,
     MaxLine("Pression au niveau de la mer", "hPa")},
    {" Heure", "BarMer", " Max  ", TForm::Time, Bar::BarMerMaxTime, TimeOfDay},
    {"BarAbs", " Min  ", " hPa  ", TForm::OneDecimal, Bar::BarAbsMin,
     MinLine("Pression absolue", "hPa")},
    {"BarAbs", " Max  ", " hPa  ", TForm::OneDecimal, Bar::BarAbsMax,
     MaxLine("Pression absolue", "hPa")},
};

// Indexed by TSensorKind.
constexpr TKindDescription Kinds[] = {
    {TSensorKind::ISS, "ISS", IssQuantities, IssColumns},
    {TSensorKind::AGR, "AGR", AgrQuantities, AgrColumns},
    {TSensorKind::INT, "INT", IntQuantities, IntColumns},
    {TSensorKind::BAR, "BAR", BarQuantities, BarColumns},
};

// The bilan: the rows of each kept value column by its month figure, then
// the climatological figures of an outdoor sensor (Tn and Tx the day's lowest
// and highest temperature, their mean the day's mean temperature).
constexpr TColumnIndicator ColumnIndicatorTable[] = {
    {TMonthFigure::Min, " : minimale la plus basse", TReduction::Lowest},
    {TMonthFigure::Min, " : moyenne des minimales", TReduction::Mean},
    {TMonthFigure::Max, " : maximale la plus haute", TReduction::Highest},
    {TMonthFigure::Max, " : moyenne des maximales", TReduction::Mean},
    {TMonthFigure::Sum, " : total du mois", TReduction::Total},
    {TMonthFigure::Sum, " : moyenne par jour", TReduction::Mean},
    {TMonthFigure::Sum, " : journée la plus forte", TReduction::Highest},
};

// Rows with two accumulators work on the mean of both: a day of 4 and 10 °C has the mean 7 and
// falls 11 short of the base 18. The day counts overlap, so a maximum of 31 °C meets both the 25
// and the 30 threshold. A threshold is written in the label as well as in the number, and the two
// have to be changed together.
constexpr TSensorIndicator SensorIndicatorTable[] = {
    {TSensorKind::ISS, "Température moyenne (minimale + maximale) / 2", "°C", Iss::TempMin,
     Iss::TempMax, TReduction::Mean, 0},
    {TSensorKind::ISS, "Jours de gel (minimale ≤ 0 °C)", "jours", Iss::TempMin, None,
     TReduction::CountAtMost, 0},
    {TSensorKind::ISS, "Jours sans dégel (maximale ≤ 0 °C)", "jours", Iss::TempMax, None,
     TReduction::CountAtMost, 0},
    {TSensorKind::ISS, "Jours chauds (maximale ≥ 25 °C)", "jours", Iss::TempMax, None,
     TReduction::CountAtLeast, 25},
    {TSensorKind::ISS, "Jours de forte chaleur (maximale ≥ 30 °C)", "jours", Iss::TempMax, None,
     TReduction::CountAtLeast, 30},
    {TSensorKind::ISS, "Nuits tropicales (minimale ≥ 20 °C)", "jours", Iss::TempMin, None,
     TReduction::CountAtLeast, 20},
    {TSensorKind::ISS, "Degrés-jours de chauffage (base 18 °C)", "DJU", Iss::TempMin, Iss::TempMax,
     TReduction::ShortfallSum, 18},
    {TSensorKind::ISS, "Degrés-jours de climatisation (base 18 °C)", "DJU", Iss::TempMin,
     Iss::TempMax, TReduction::ExcessSum, 18},
    {TSensorKind::ISS, "Jours de pluie (≥ 1 mm)", "jours", Iss::RainDay, None,
     TReduction::CountAtLeast, 1},
    {TSensorKind::ISS, "Jours de forte pluie (≥ 10 mm)", "jours", Iss::RainDay, None,
     TReduction::CountAtLeast, 10},
};

// The tables are checked here, when the program is compiled: an index out of
// range would be undefined behaviour, a column that no quantity feeds would
// show 0.0 on every day, and a label of another width would shift the
// report's header against its columns.

constexpr bool IsRealIndex(std::int8_t index) {
  // The sign is tested before the cast, because a negative index would turn into a huge unsigned
  // one. The limit itself is already out of range.
  return index >= 0 && static_cast<std::size_t>(index) < MaxRealAccumulators;
}
constexpr bool IsTimeIndex(std::int8_t index) {
  // Times have a limit of their own, since they are numbered apart from the real accumulators.
  return index >= 0 && static_cast<std::size_t>(index) < MaxTimeAccumulators;
}
constexpr bool IsTimeIndexOrNone(std::int8_t index) {
  // A quantity need not keep a time, so None is a valid answer here, unlike in IsTimeIndex.
  return index == None || IsTimeIndex(index);
}

// Every quantity keeps a result; only MinMax keeps a minimum, and a time goes
// with an extreme only.
constexpr bool QuantityIsWellFormed(const TQuantity& q) {
  // Only these two rules pick out one reading of the day, so only they can have a time to go with
  // it.
  const bool extreme = q.Rule == TRule::MinMax || q.Rule == TRule::Max;
  // This works both ways: MinMax must have a minimum, and another rule must not have one, so a
  // stray index in a Max row fails too.
  const bool minimum = q.Rule == TRule::MinMax ? IsRealIndex(q.Min) : q.Min == None;
  // The rain row shows the path: its result is in range, its minimum and both times are None, and
  // it passes. With a result time it would fail, because LastReading is not an extreme.
  return IsRealIndex(q.Result) && minimum && IsTimeIndexOrNone(q.MinTime) &&
         IsTimeIndexOrNone(q.ResultTime) && (q.MinTime == None || q.Min != None) &&
         (extreme || q.ResultTime == None);
}

// Whether a quantity of the kind feeds the accumulator the column shows.
constexpr bool ColumnIsFed(const TKindDescription& kind, const TColumn& column) {
  // Without this test a column set to None would match the None slots of a quantity, such as the
  // minimum of the rain row, and would seem to be fed.
  if (column.Accumulator == None) return false;
  for (const TQuantity& q : kind.Quantities) {
    // The form picks the pair of slots to compare, because the same number can stand for a real
    // and for a time accumulator.
    const bool feeds = column.Form == TForm::Time
                           ? q.MinTime == column.Accumulator || q.ResultTime == column.Accumulator
                           : q.Min == column.Accumulator || q.Result == column.Accumulator;
    if (feeds) return true;
  }
  return false;
}

// A header label fills its six-character cell by itself (UTF-8 letters count
// once) and holds no ';', which the report puts between cells.
constexpr bool IsCellLabel(std::string_view label) {
  // "  °C  " has seven bytes, but the second byte of the degree sign is not counted, which gives
  // the required 6.
  std::size_t characters = 0;
  for (char c : label) {
    if (c == ';') return false;
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  // Neither a shorter nor a longer label passes; blanks count, so six spaces are a valid label.
  return characters == 6;
}

constexpr bool KindIsWellFormed(const TKindDescription& kind) {
  for (const TQuantity& q : kind.Quantities) {
    if (!QuantityIsWellFormed(q)) return false;
  }
  for (const TColumn& column : kind.Columns) {
    // The form decides which of the two limits applies to the column's number.
    const bool inRange = column.Form == TForm::Time ? IsTimeIndex(column.Accumulator)
                                                    : IsRealIndex(column.Accumulator);
    if (!inRange || !ColumnIsFed(kind, column)) return false;
    if (!IsCellLabel(column.Quantity) || !IsCellLabel(column.Statistic) ||
        !IsCellLabel(column.Unit)) {
      return false;
    }
  }
  // A kind without columns fails here. One with columns but no quantities has already failed,
  // since nothing feeds its first column.
  return !kind.Columns.empty();
}

constexpr bool EveryKindIsWellFormed() {
  for (const TKindDescription& kind : Kinds) {
    if (!KindIsWellFormed(kind)) return false;
  }
  return true;
}

constexpr bool KindsAreInTheirOrder() {
  // Places are compared with enumerator values because the tables are indexed by a plain cast of
  // the kind.
  for (std::size_t k = 0; k < std::size(Kinds); ++k) {
    if (static_cast<std::size_t>(Kinds[k].Kind) != k) return false;
  }
  // The length test ties the table to BAR as the last kind: four rows, BAR being 3. A kind added
  // after BAR needs this line changed along with a new row.
  return std::size(Kinds) == static_cast<std::size_t>(TSensorKind::BAR) + 1;
}

// A column indicator reads one column: an extreme, a mean or a total; every
// month figure but None has its rows.
constexpr bool ColumnIndicatorsAreWellFormed() {
  // The first pass goes by figure, to find one that no row serves; the second goes by row, to find
  // a faulty one. Neither can do the other's work.
  for (const TMonthFigure figure : {TMonthFigure::Min, TMonthFigure::Max, TMonthFigure::Sum}) {
    bool rows = false;
    for (const TColumnIndicator& indicator : ColumnIndicatorTable) {
      rows |= indicator.Figure == figure;
    }
    if (!rows) return false;
  }
  for (const TColumnIndicator& indicator : ColumnIndicatorTable) {
    // The reductions that count or sum against a threshold are shut out, as a row of this table
    // has no place for one.
    const bool oneColumn =
        indicator.Reduction == TReduction::Lowest || indicator.Reduction == TReduction::Highest ||
        indicator.Reduction == TReduction::Mean || indicator.Reduction == TReduction::Total;
    if (indicator.Figure == TMonthFigure::None || !oneColumn || indicator.Label.empty()) {
      return false;
    }
  }
  return true;
}

// Whether a value column of the kind shows the real accumulator `real`.
constexpr bool ShowsValue(const TKindDescription& kind, std::int8_t real) {
  for (const TColumn& column : kind.Columns) {
    // Time columns are passed over because their numbers belong to the other set of accumulators
    // and could match `real` by chance.
    if (column.Form != TForm::Time && column.Accumulator == real) return true;
  }
  return false;
}

// A sensor indicator names values that its kind's columns show, two
// different ones at most, and a threshold where its reduction has one.
constexpr bool SensorIndicatorsAreWellFormed() {
  for (const TSensorIndicator& indicator : SensorIndicatorTable) {
    // The cast is right only while KindsAreInTheirOrder holds, which is asserted separately.
    const TKindDescription& kind = Kinds[static_cast<std::size_t>(indicator.Kind)];
    if (!IsRealIndex(indicator.First) || !ShowsValue(kind, indicator.First)) return false;
    // The second value is optional. When present it must be another one, since the mean of a value
    // with itself would say nothing new.
    if (indicator.Second != None &&
        (indicator.Second == indicator.First || !ShowsValue(kind, indicator.Second))) {
      return false;
    }
    if (indicator.Label.empty() || indicator.Unit.empty()) return false;
    const double t = indicator.Threshold;
    // NaN is the only value unequal to itself, and the two bounds keep out the infinities, so what
    // remains is finite.
    if (t != t || t > 1e300 || t < -1e300) return false;
  }
  return true;
}

// These assertions cost nothing at run time: a bad row stops the build with the message given.
static_assert(KindsAreInTheirOrder(), "Kinds must be indexed by TSensorKind");
static_assert(ColumnIndicatorsAreWellFormed(),
              "a column indicator of the bilan has no label, a figure of None, a reduction "
              "that needs a threshold, or a month figure has no row");
static_assert(SensorIndicatorsAreWellFormed(),
              "a sensor indicator of the bilan names a value that no column of its kind "
              "shows, the same value twice, no label or unit, or no finite threshold");
static_assert(EveryKindIsWellFormed(),
              "a quantity or a column of the kinds tables has an index out of range, a rule "
              "without its accumulators, a column that no quantity feeds, or a label that "
              "is not six characters without ';'");

}  // namespace

// The kind must be one of the enumerators, as no range test is made. The reference stays valid for
// the whole run, because the table is static.
const TKindDescription& DescribeKind(TSensorKind kind) {
  return Kinds[static_cast<std::size_t>(kind)];
}

// The span only views the constant table, so it may be kept and copied freely.
std::span<const TColumnIndicator> ColumnIndicators() {
  return ColumnIndicatorTable;
}

std::span<const TSensorIndicator> SensorIndicators() {
  return SensorIndicatorTable;
}

// The position in the span equals the value of the kind, as asserted above.
std::span<const TKindDescription> AllKinds() {
  return Kinds;
}

// For ISS, Iss::TempMax leads to Iss::TempMaxTime, while Iss::RainDay gives None because no time
// is kept. A value that no quantity of the kind holds also gives None, so the caller cannot tell
// these two cases apart.
std::int8_t TimeAccumulatorOf(TSensorKind kind, std::int8_t real) {
  for (const TQuantity& quantity : DescribeKind(kind).Quantities) {
    // The second condition keeps a search for None from matching a quantity that has no minimum.
    if (quantity.Min == real && real != None) return quantity.MinTime;
    if (quantity.Result == real) return quantity.ResultTime;
  }
  return None;
}

std::size_t HighestOffset(TSensorKind kind) {
  // Starting from 0 means that a kind without quantities would give the same answer as one whose
  // only offset is 0.
  std::size_t highest = 0;
  for (const TQuantity& quantity : DescribeKind(kind).Quantities) {
    // The rows need not be sorted by offset, since all of them are compared. The results are 30
    // for ISS, 5 for AGR, 1 for INT and 2 for BAR.
    if (quantity.Offset > highest) highest = quantity.Offset;
  }
  return highest;
}

}  // namespace resumemois
