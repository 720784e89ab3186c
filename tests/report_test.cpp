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
  EXPECT_EQ(rows.SensorRow, "          ;");
  EXPECT_EQ(rows.QuantityRow, "   Date   ;");
  EXPECT_EQ(rows.StatisticRow, "          ;");
  EXPECT_EQ(rows.UnitRow, "          ;");
  rows.AppendHeaderCells({"ISS", TSensorKind::ISS, 1});
  const std::string iss[] = {
      " Temp ; Heure; Temp ; Heure; Hum  ; Heure; Hum  ; Heure; Vent ; Heure; Raf  ; Heure; Pluie;"
      " Rad  ;  UV  ;",
      " Min  ; Temp ; Max  ; Temp ; Min  ; Hum  ; Max  ; Hum  ;MoyMax; Vent ; Max  ; Raf  ; Jour ;"
      " Sol  ; Index;",
      // The degree and the square signs are UTF-8.
      "  \xC2\xB0"
      "C  ;  Min ;  \xC2\xB0"
      "C  ;  Max ;  %   ; Min  ;  %   ; Max  ; km/h ;MoyMax; km/h ; Max  ;  mm  ;kWh/m\xC2\xB2;"
      "      ;",
  };
  std::string blanks;
  for (int k = 0; k < 15; ++k) blanks += "      ;";
  EXPECT_EQ(rows.SensorRow, "          ;" + blanks);
  EXPECT_EQ(rows.QuantityRow, "   Date   ;" + iss[0]);
  EXPECT_EQ(rows.StatisticRow, "          ;" + iss[1]);
  EXPECT_EQ(rows.UnitRow, "          ;" + iss[2]);

  rows.AppendHeaderCells({"AGR", TSensorKind::AGR, 32});
  rows.AppendHeaderCells({"INT", TSensorKind::INT, 38});
  rows.AppendHeaderCells({"BAR", TSensorKind::BAR, 40});
  const std::string degrees =
      "  \xC2\xB0"
      "C  ;";
  std::string agrUnits;
  for (int k = 0; k < 8; ++k) agrUnits += degrees;
  for (int k = 0; k < 22; ++k) blanks += "      ;";
  EXPECT_EQ(rows.SensorRow, "          ;" + blanks);
  EXPECT_EQ(
      rows.QuantityRow,
      "   Date   ;" + iss[0] +
          " Temp1; Temp1; Temp2; Temp2; Temp3; Temp3; Temp4; Temp4;Moist1;Moist1;Moist2;Moist2;"
          "TempIn;TempIn; HumIn; HumIn;BarMer; Heure;BarMer; Heure;BarAbs;BarAbs;");
  EXPECT_EQ(
      rows.StatisticRow,
      "          ;" + iss[1] +
          " Min  ; Max  ; Min  ; Max  ; Min  ; Max  ; Min  ; Max  ; Min  ; Max  ; Min  ; Max  ;"
          " Min  ; Max  ; Min  ; Max  ; Min  ;BarMer; Max  ;BarMer; Min  ; Max  ;");
  EXPECT_EQ(rows.UnitRow, "          ;" + iss[2] + agrUnits + "  cb  ;  cb  ;  cb  ;  cb  ;" +
                              degrees + degrees +
                              "  %   ;  %   ; hPa  ; Min  ; hPa  ; Max  ; hPa  ; hPa  ;");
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
