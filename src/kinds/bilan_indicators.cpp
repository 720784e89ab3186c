#include "kinds/derived_columns.hpp"
#include "kinds/kind_tables.hpp"
#include "kinds/sensor_kinds.hpp"

namespace resumemois {

namespace {

using namespace kind_tables;

constexpr std::string_view Minimum = "minimum";
constexpr std::string_view MeanOfMinima = "moyenne des minima";
constexpr std::string_view Maximum = "maximum";
constexpr std::string_view MeanOfMaxima = "moyenne des maxima";
constexpr std::string_view Total = "total";
constexpr std::string_view MeanPerDay = "moyenne par jour";
constexpr std::string_view HighestDay = "journée la plus forte";

// The rows of a kept value column of the kinds without sensor indicators.
constexpr TColumnIndicator ColumnIndicatorTable[] = {
    {TMonthFigure::Min, Minimum, TReduction::Lowest, true},
    {TMonthFigure::Min, MeanOfMinima, TReduction::Mean, false},
    {TMonthFigure::Max, Maximum, TReduction::Highest, true},
    {TMonthFigure::Max, MeanOfMaxima, TReduction::Mean, false},
    {TMonthFigure::Sum, Total, TReduction::Total, true},
    {TMonthFigure::Sum, MeanPerDay, TReduction::Mean, false},
    {TMonthFigure::Sum, HighestDay, TReduction::Highest, false},
};

// A row of a quantity's own figures, named by its chart.
constexpr TSensorIndicator Of(std::int8_t real, std::string_view label, TReduction reduction,
                              bool ofSpan = false) {
  return {TSensorKind::ISS, label, {}, real, None, reduction, 0, true, ofSpan};
}
constexpr TSensorIndicator DaysOf(std::string_view label, std::int8_t real, TReduction reduction,
                                  double threshold) {
  return {TSensorKind::ISS, label, "jours", real, None, reduction, threshold};
}
// A row of the day values of a derived column, in its unit.
constexpr TSensorIndicator OfDerived(std::int8_t column, std::string_view label,
                                     TReduction reduction) {
  const TDerivedColumn& derived = DerivedColumnTable[column];
  return {derived.Kind, label, derived.Unit, derived.First, derived.Second,
          reduction,    0,     false,        false,         column};
}

// The degree-days' labels: their words and base.
constexpr std::string_view OpenBracket = " (";
constexpr std::string_view CloseBracket = ")";
constexpr std::string_view HeatingLabel =
    Joined<HeatingWords, OpenBracket, DegreeDayBaseWords, CloseBracket>.View();
constexpr std::string_view CoolingLabel =
    Joined<CoolingWords, OpenBracket, DegreeDayBaseWords, CloseBracket>.View();

// The outdoor sensor's sheet, by theme: temperature, humidity, wind, gusts,
// rain, solar energy, UV. Tn and Tx are the day's lowest and highest
// temperature, their mean the day's mean temperature.
constexpr TSensorIndicator SensorIndicatorTable[] = {
    Of(Iss::TempMin, MeanOfMinima, TReduction::Mean),
    Of(Iss::TempMax, MeanOfMaxima, TReduction::Mean),
    OfDerived(MeanTemperature, "Température moyenne (minimale + maximale) / 2", TReduction::Mean),
    Of(Iss::TempMin, Minimum, TReduction::Lowest, true),
    Of(Iss::TempMin, "minimale la plus élevée", TReduction::Highest),
    Of(Iss::TempMax, Maximum, TReduction::Highest, true),
    Of(Iss::TempMax, "maximale la plus basse", TReduction::Lowest),
    DaysOf("Jours de gel (minimale ≤ 0 °C)", Iss::TempMin, TReduction::CountAtMost, 0),
    DaysOf("Jours de forte gelée (minimale ≤ −5 °C)", Iss::TempMin, TReduction::CountAtMost, -5),
    DaysOf("Jours sans dégel (maximale ≤ 0 °C)", Iss::TempMax, TReduction::CountAtMost, 0),
    DaysOf("Jours de chaleur (maximale ≥ 25 °C)", Iss::TempMax, TReduction::CountAtLeast, 25),
    DaysOf("Jours de forte chaleur (maximale ≥ 30 °C)", Iss::TempMax, TReduction::CountAtLeast, 30),
    DaysOf("Jours de très forte chaleur (maximale ≥ 35 °C)", Iss::TempMax, TReduction::CountAtLeast,
           35),
    DaysOf("Nuits tropicales (minimale ≥ 20 °C)", Iss::TempMin, TReduction::CountAtLeast, 20),
    OfDerived(HeatingDegreeDays, HeatingLabel, TReduction::Total),
    OfDerived(CoolingDegreeDays, CoolingLabel, TReduction::Total),
    Of(Iss::HumMin, Minimum, TReduction::Lowest, true),
    Of(Iss::HumMin, MeanOfMinima, TReduction::Mean),
    Of(Iss::HumMax, Maximum, TReduction::Highest, true),
    Of(Iss::HumMax, MeanOfMaxima, TReduction::Mean),
    Of(Iss::WindAvgMax, Maximum, TReduction::Highest, true),
    Of(Iss::WindAvgMax, MeanOfMaxima, TReduction::Mean),
    Of(Iss::GustMax, Maximum, TReduction::Highest, true),
    Of(Iss::GustMax, MeanOfMaxima, TReduction::Mean),
    Of(Iss::RainDay, Total, TReduction::Total, true),
    Of(Iss::RainDay, MeanPerDay, TReduction::Mean),
    Of(Iss::RainDay, "hauteur maximale en 24 h", TReduction::Highest),
    DaysOf("Jours de pluie ≥ 1 mm", Iss::RainDay, TReduction::CountAtLeast, 1),
    DaysOf("Jours de pluie ≥ 5 mm", Iss::RainDay, TReduction::CountAtLeast, 5),
    DaysOf("Jours de pluie ≥ 10 mm", Iss::RainDay, TReduction::CountAtLeast, 10),
    Of(Iss::SolarEnergy, Total, TReduction::Total, true),
    Of(Iss::SolarEnergy, MeanPerDay, TReduction::Mean),
    Of(Iss::SolarEnergy, HighestDay, TReduction::Highest),
    Of(Iss::UvMax, Maximum, TReduction::Highest, true),
    Of(Iss::UvMax, MeanOfMaxima, TReduction::Mean),
};

// The indicators are checked against the kinds tables when the program is
// compiled.

constexpr bool OneColumn(TReduction reduction) {
  return reduction == TReduction::Lowest || reduction == TReduction::Highest ||
         reduction == TReduction::Mean || reduction == TReduction::Total;
}

// A column indicator reads one column: an extreme, a mean or a total; every
// month figure but None has its rows.
constexpr bool ColumnIndicatorsAreWellFormed() {
  for (const TMonthFigure figure : {TMonthFigure::Min, TMonthFigure::Max, TMonthFigure::Sum}) {
    bool rows = false;
    for (const TColumnIndicator& indicator : ColumnIndicatorTable) {
      rows |= indicator.Figure == figure;
    }
    if (!rows) return false;
  }
  for (const TColumnIndicator& indicator : ColumnIndicatorTable) {
    if (indicator.Figure == TMonthFigure::None || !OneColumn(indicator.Reduction) ||
        indicator.Label.empty()) {
      return false;
    }
  }
  return true;
}

// A sensor indicator names a value that its kind's columns show, or a
// derived column of its kind and the two values that one reads, and a
// finite threshold; a named one reads one column and takes its unit, the
// others have their own.
constexpr bool SensorIndicatorsAreWellFormed() {
  for (const TSensorIndicator& indicator : SensorIndicatorTable) {
    const TKindDescription& kind = Kinds[static_cast<std::size_t>(indicator.Kind)];
    if (!IsRealIndex(indicator.First) || !ShowsValue(kind, indicator.First)) return false;
    const std::int8_t d = indicator.DerivedColumn;
    const bool derives = d != NoDerivedColumn;
    if (derives && (d < 0 || static_cast<std::size_t>(d) >= std::size(DerivedColumnTable))) {
      return false;
    }
    if (!derives ? indicator.Second != None
                 : DerivedColumnTable[d].Kind != indicator.Kind ||
                       DerivedColumnTable[d].First != indicator.First ||
                       DerivedColumnTable[d].Second != indicator.Second) {
      return false;
    }
    if (indicator.Label.empty()) return false;
    if (indicator.Named ? derives || !indicator.Unit.empty() : indicator.Unit.empty()) {
      return false;
    }
    const double t = indicator.Threshold;
    if (t != t || t > 1e300 || t < -1e300) return false;
  }
  return true;
}

// A kind with sensor indicators has those rows alone: each of its value
// columns with a month figure is read by one, so that none loses its figures.
constexpr bool SensorIndicatorsReadEveryColumn() {
  for (const TKindDescription& kind : Kinds) {
    bool indicators = false;
    for (const TSensorIndicator& indicator : SensorIndicatorTable) {
      indicators |= indicator.Kind == kind.Kind;
    }
    if (!indicators) continue;
    for (const TColumn& column : kind.Columns) {
      if (column.Sheet.Month == TMonthFigure::None) continue;
      bool read = false;
      for (const TSensorIndicator& indicator : SensorIndicatorTable) {
        read |=
            indicator.Kind == kind.Kind && indicator.Named && indicator.First == column.Accumulator;
      }
      if (!read) return false;
    }
  }
  return true;
}

static_assert(ColumnIndicatorsAreWellFormed(),
              "a column indicator of the bilan has no label, a figure of None, a reduction "
              "that needs a threshold, or a month figure has no row");
static_assert(SensorIndicatorsAreWellFormed(),
              "a sensor indicator of the bilan names a value that no column of its kind "
              "shows, a derived column of another kind or of other values, no label, a unit "
              "where it takes its column's or none where it does not, or no finite threshold");
static_assert(SensorIndicatorsReadEveryColumn(),
              "a kind with sensor indicators has a value column that none of them names");

}  // namespace

std::span<const TColumnIndicator> ColumnIndicators() {
  return ColumnIndicatorTable;
}

std::span<const TSensorIndicator> SensorIndicators() {
  return SensorIndicatorTable;
}

}  // namespace resumemois
