// The bilan's figures of two columns: each reads the day values of its
// derived column, the day sheet's, and names that column as its source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/sensors.hpp"
#include "kinds/derived_columns.hpp"
#include "stats/day_stats.hpp"
#include "support/export_texts.hpp"
#include "table/bilan.hpp"
#include "table/derived_days.hpp"

namespace resumemois {
namespace {

using testing::TestLine;

// An outdoor sensor whose days have one record each: the temperature (Tn =
// Tx) and a humidity of 50 %, every other cell without a reading.
DayTable OutdoorDays(const std::vector<std::string>& temperatures) {
  const TSensors sensors = {{"ISS Jardin", TSensorKind::ISS, 1}};
  DayStatistics stats(sensors);
  DayTableBuilder builder(sensors);
  for (std::size_t d = 0; d < temperatures.size(); ++d) {
    const std::string date = "2024-05-0" + std::to_string(d + 1);
    std::vector<std::string> cells(1 + RequiredCellCount(sensors), "----");
    cells[0] = date + " 06:00";
    cells[1] = temperatures[d];
    cells[2] = "50";
    stats.StartDay(TestLine(cells).Cells(), "06:00");
    builder.FinishDay(date, 1, stats);
  }
  return std::move(builder).Finish();
}

TEST(DerivedFigures, ReadTheirDerivedColumnsDayValues) {
  // Means 10, 20, none, 17.5: below 18 by 8 and 0.5, above it by 2.
  const DayTable table = OutdoorDays({"10.0", "20.0", "----", "17.5"});
  const std::vector<TTableDerived> derived = TableDerivedColumns(table);
  const struct {
    std::string_view label;
    TDerivedRule rule;
    double value;
    TDayFunction function;
  } cases[] = {
      {"Température moyenne (minimale + maximale) / 2", TDerivedRule::Mean, 47.5 / 3,
       TDayFunction::Average},
      {"Degrés-jours de chauffage (base 18 °C)", TDerivedRule::Shortfall, 8.5, TDayFunction::Sum},
      {"Degrés-jours de climatisation (base 18 °C)", TDerivedRule::Excess, 2.0, TDayFunction::Sum},
  };
  const std::vector<TBilanBlock> bilan = MonthBilan(table);
  ASSERT_EQ(bilan.size(), 2u);
  std::size_t found = 0;
  for (const TBilanRow& row : bilan[0].Rows) {
    if (row.SensorIndicator->Derived() == nullptr) continue;
    for (const auto& c : cases) {
      if (row.Label != c.label) continue;
      ++found;
      ASSERT_EQ(row.Formula.Source, TDaySource::Derived) << c.label;
      ASSERT_LT(row.Formula.Index, derived.size()) << c.label;
      const TTableDerived& source = derived[row.Formula.Index];
      EXPECT_EQ(source.Column, row.SensorIndicator->Derived()) << c.label;
      EXPECT_EQ(source.Column->Rule, c.rule) << c.label;
      EXPECT_EQ(row.Formula.Value, c.function) << c.label;
      ASSERT_TRUE(row.Value) << c.label;
      EXPECT_DOUBLE_EQ(*row.Value, c.value) << c.label;
      EXPECT_EQ(row.Days, 3u) << c.label;
      EXPECT_EQ(row.Form, TForm::OneDecimal) << c.label;
    }
  }
  EXPECT_EQ(found, std::size(cases));
}

// Without the days' temperatures, no derived column and no figure of two
// columns; the humidity's figures stay.
TEST(DerivedFigures, NoneWithoutTheirColumns) {
  const DayTable table = OutdoorDays({"----", "----"});
  EXPECT_TRUE(TableDerivedColumns(table).empty());
  const std::vector<TBilanBlock> bilan = MonthBilan(table);
  ASSERT_EQ(bilan.size(), 2u);
  EXPECT_FALSE(bilan[0].Rows.empty());
  for (const TBilanRow& row : bilan[0].Rows) {
    EXPECT_TRUE(row.SensorIndicator == nullptr || row.SensorIndicator->Derived() == nullptr)
        << row.Label;
  }
}

}  // namespace
}  // namespace resumemois
