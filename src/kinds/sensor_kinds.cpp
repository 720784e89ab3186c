#include "kinds/sensor_kinds.hpp"

#include <iterator>

#include "kinds/kind_tables.hpp"

namespace resumemois {

namespace {

using namespace kind_tables;

// The tables are checked here, when the program is compiled: an index out of
// range would be undefined behaviour, a column that no quantity feeds would
// show 0.0 on every day, and a label of another width would shift the
// report's header against its columns.

constexpr bool IsTimeIndex(std::int8_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < MaxTimeAccumulators;
}
constexpr bool IsTimeIndexOrNone(std::int8_t index) {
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

static_assert(KindsAreInTheirOrder(), "Kinds must be indexed by TSensorKind");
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
