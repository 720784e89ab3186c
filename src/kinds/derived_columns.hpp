#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kinds/sensor_kinds.hpp"

namespace resumemois {

// A column of the day sheet after a sensor's own, each day a formula of the
// row's cells: the mean of the values First and Second (a day lacking one
// has none), max(0, Threshold - that mean) or max(0, that mean - Threshold),
// or the running sum of First over the days (none on a day without it). The
// sensor's value columns showing First (and Second) must be kept. Its month
// rows: the sum of the days when Month is Sum, their mean when Mean.
enum class TDerivedRule : std::uint8_t { Mean, Shortfall, Excess, RunningSum };

struct TDerivedColumn {
  TSensorKind Kind;
  TDerivedRule Rule;
  std::int8_t First;
  std::int8_t Second;  // NoAccumulator for RunningSum
  double Threshold;    // of Shortfall and Excess
  TMonthFigure Month;  // Sum or None
  bool Mean;
  std::string_view Words;  // the day sheet's header, as TSheetUse's
  std::string_view Statistic;
  std::string_view Unit;
};

// The derived columns of every kind, in the order they follow their sensor.
std::span<const TDerivedColumn> DerivedColumns();

}  // namespace resumemois
