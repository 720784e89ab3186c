#include "report/report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/sensors.hpp"
#include "stats/day_stats.hpp"
#include "test_support.hpp"

namespace resumemois {
namespace {

using testing::TestLine;

TEST(HeaderRows, OneIssSensorAndTheFourKinds) {
  THeaderRows rows;
  rows.SeedHeaderRows();
  EXPECT_EQ(rows.QuantityRow, "   Date   ;");
  rows.AppendHeaderCells({"ISS", TSensorKind::ISS, 1});
  EXPECT_EQ(rows.QuantityRow.size(), 116u);
  EXPECT_EQ(rows.UnitRow.size(), 119u);  // two "°" and one "²", two bytes each
  EXPECT_EQ(rows.UnitRow.substr(11, 8),
            "  \xC2\xB0"
            "C  ;");
  rows.AppendHeaderCells({"AGR", TSensorKind::AGR, 32});
  rows.AppendHeaderCells({"INT", TSensorKind::INT, 38});
  rows.AppendHeaderCells({"BAR", TSensorKind::BAR, 40});
  for (const std::string* row :
       {&rows.SensorRow, &rows.QuantityRow, &rows.StatisticRow, &rows.UnitRow}) {
    TStringArray cells;
    SplitFields(*row, cells);
    EXPECT_EQ(cells.size(), 39u);
    EXPECT_EQ(cells.back(), "");
  }
}

TEST(DayRow, MissingCellsBlankOneByOneAndLongerValuesStay) {
  const TSensors sensors = {{"AGR", TSensorKind::AGR, 1}, {"BAR", TSensorKind::BAR, 7}};
  DayStatistics stats(sensors);
  const std::vector<std::string> texts = {
      "2024-05-01 06:00", "19999", "-9999", "9999", "----", "45.9", "----",
      "1013.25",          "x",     "-0.04"};
  stats.StartDay(TestLine(texts).Cells(), "06:00");
  EXPECT_EQ(BuildDayRow("2024-05-01", sensors, stats),
            "2024-05-01;19999.0;19999.0;-9999.0;-9999.0; ---- ; ---- ; ---- ; ---- ;"
            "  45  ;  45  ; ---- ; ---- ;"
            "1013.3; 06:00;1013.3; 06:00; -0.0 ; -0.0 ;");
}

TEST(DayRows, TheMaskFollowsTheStoredRows) {
  const TSensors sensors = {{"INT", TSensorKind::INT, 1}};
  DayStatistics stats(sensors);
  TDayRows days;
  days.InitEmptyColumns(6);
  stats.StartDay(TestLine({"d", "----", "----"}).Cells(), "00:00");
  days.FinishDay("2024-05-01", sensors, stats);
  EXPECT_EQ(days.EmptyColumns(), (std::vector<bool>{false, true, true, true, true, false}));
  stats.StartDay(TestLine({"d", "21.5", "----"}).Cells(), "00:00");
  days.FinishDay("2024-05-02", sensors, stats);
  stats.StartDay(TestLine({"d", "----", "----"}).Cells(), "00:00");
  days.FinishDay("2024-05-03", sensors, stats);
  EXPECT_EQ(days.EmptyColumns(), (std::vector<bool>{false, false, false, true, true, false}));
  ASSERT_EQ(days.DayRows().size(), 3u);
  EXPECT_EQ(days.DayRows()[1], "2024-05-02; 21.5 ; 21.5 ; ---- ; ---- ;");
  EXPECT_EQ(PruneRow(days.DayRows()[1], days.EmptyColumns()), "2024-05-02; 21.5 ; 21.5 ;");
  EXPECT_EQ(PruneRow(days.DayRows()[0], days.EmptyColumns()), "2024-05-01; ---- ; ---- ;");
}

TEST(TitleRow, EachTitleOverItsFirstKeptColumn) {
  const TSensors sensors = {{"INT A", TSensorKind::INT, 1},
                            {"BAR B", TSensorKind::BAR, 3},
                            {"INT C", TSensorKind::INT, 6}};
  // Columns 1-4 INT A, 5-10 BAR B, 11-14 INT C; flag true = empty all month.
  std::vector<bool> mask(16, true);
  mask[0] = mask[15] = false;
  mask[2] = mask[4] = false;  // INT A keeps two columns, not its first
  mask[11] = false;           // INT C keeps one; BAR B none
  EXPECT_EQ(BuildTitleRow(sensors, mask), "          ;INT A;      ;INT C;");
  EXPECT_EQ(BuildTitleRow({}, std::vector<bool>{false, false}), "          ;");
}

}  // namespace
}  // namespace resumemois
