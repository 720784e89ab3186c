#include "kinds/derived_columns.hpp"

#include "kinds/kind_tables.hpp"

namespace resumemois {

namespace {

using namespace kind_tables;

// The derived columns are checked against the kinds tables when the program
// is compiled.

// A derived column reads values that its kind's columns show: two different
// ones but for a running sum, which reads one.
constexpr bool DerivedColumnsAreWellFormed() {
  for (const TDerivedColumn& derived : DerivedColumnTable) {
    const TKindDescription& kind = Kinds[static_cast<std::size_t>(derived.Kind)];
    if (!IsRealIndex(derived.First) || !ShowsValue(kind, derived.First)) return false;
    const bool one = derived.Rule == TDerivedRule::RunningSum;
    if (one != (derived.Second == None)) return false;
    if (!one && (derived.Second == derived.First || !ShowsValue(kind, derived.Second))) {
      return false;
    }
    if (derived.Words.empty()) return false;
  }
  return true;
}

// The number that decimal digits write.
constexpr double DecimalValue(std::string_view digits) {
  double value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

static_assert(DerivedColumnsAreWellFormed(),
              "a derived column of the day sheet names a value that no column of its kind "
              "shows, or two values for a running sum, or one for a mean");
static_assert(DerivedColumnTable[MeanTemperature].Rule == TDerivedRule::Mean &&
                  DerivedColumnTable[HeatingDegreeDays].Rule == TDerivedRule::Shortfall &&
                  DerivedColumnTable[CoolingDegreeDays].Rule == TDerivedRule::Excess,
              "a named derived column is not of the rule its name says");
static_assert(DecimalValue(DegreeDayBaseDigits) == DegreeDayBase,
              "the degree-days' base in words is not its threshold");

}  // namespace

const TDerivedColumn* TSensorIndicator::Derived() const {
  if (DerivedColumn == NoDerivedColumn) return nullptr;
  return &DerivedColumnTable[static_cast<std::size_t>(DerivedColumn)];
}

std::span<const TDerivedColumn> DerivedColumns() {
  return DerivedColumnTable;
}

}  // namespace resumemois
