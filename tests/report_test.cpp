// The day table built from finished days, and the report's lines written
// from it.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "export/sensors.hpp"
#include "fields/fields.hpp"
#include "stats/day_stats.hpp"
#include "support/export_texts.hpp"
#include "table/column_figures.hpp"
#include "table/csv_report.hpp"
#include "table/day_table.hpp"

namespace resumemois {
namespace {

using testing::TestLine;

// One day made of one record: its date and the record's cells after the
// timestamp cell, all read at 06:00.
struct TOneRecordDay {
  std::string Date;
  std::vector<std::string> Cells;
};

DayTable TableOf(const TSensors& sensors, const std::vector<TOneRecordDay>& days) {
  DayStatistics stats(sensors);
  DayTableBuilder builder(sensors);
  for (const TOneRecordDay& day : days) {
    std::vector<std::string> cells = {day.Date + " 06:00"};
    cells.insert(cells.end(), day.Cells.begin(), day.Cells.end());
    stats.StartDay(TestLine(cells).Cells(), "06:00");
    builder.FinishDay(day.Date, 1, stats);
  }
  return std::move(builder).Finish();
}

std::vector<std::string> LinesOf(const DayTable& table) {
  const ReportLines lines(table);
  std::vector<std::string> texts(lines.Count());
  for (std::size_t n = 0; n < lines.Count(); ++n) lines.Line(n, texts[n]);
  return texts;
}

std::vector<std::string> Cells(std::size_t count, const std::string& text) {
  return std::vector<std::string>(count, text);
}

// The header cells of every kind, byte for byte: the labels are the kinds
// tables', the separators the report's.
TEST(ReportLines, TheHeaderOfTheFourKindsWithEveryColumnKept) {
  const TSensors sensors = {{"ISS", TSensorKind::ISS, 1},
                            {"AGR", TSensorKind::AGR, 32},
                            {"INT", TSensorKind::INT, 38},
                            {"BAR", TSensorKind::BAR, 40}};
  const std::vector<std::string> lines =
      LinesOf(TableOf(sensors, {{"2024-05-01", Cells(42, "1")}}));
  ASSERT_EQ(lines.size(), 7u);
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
  const std::string degrees =
      "  \xC2\xB0"
      "C  ;";
  std::string agrUnits;
  for (int k = 0; k < 8; ++k) agrUnits += degrees;
  EXPECT_EQ(
      lines[2],
      "   Date   ;" + iss[0] +
          " Temp1; Temp1; Temp2; Temp2; Temp3; Temp3; Temp4; Temp4;Moist1;Moist1;Moist2;Moist2;"
          "TempIn;TempIn; HumIn; HumIn;BarMer; Heure;BarMer; Heure;BarAbs;BarAbs;");
  EXPECT_EQ(
      lines[3],
      "          ;" + iss[1] +
          " Min  ; Max  ; Min  ; Max  ; Min  ; Max  ; Min  ; Max  ; Min  ; Max  ; Min  ; Max  ;"
          " Min  ; Max  ; Min  ; Max  ; Min  ;BarMer; Max  ;BarMer; Min  ; Max  ;");
  EXPECT_EQ(lines[4], "          ;" + iss[2] + agrUnits + "  cb  ;  cb  ;  cb  ;  cb  ;" + degrees +
                          degrees + "  %   ;  %   ; hPa  ; Min  ; hPa  ; Max  ; hPa  ; hPa  ;");
  // Each title over the first of its columns, blank cells over the others.
  auto title = [](const std::string& name, int width) {
    std::string cells = name + ";";
    for (int k = 1; k < width; ++k) cells += "      ;";
    return cells;
  };
  EXPECT_EQ(lines[0], "          ;" + title("ISS", 15) + title("AGR", 12) + title("INT", 4) +
                          title("BAR", 6));
  std::string rule = "----------;";
  for (int k = 0; k < 37; ++k) rule += "------;";
  EXPECT_EQ(lines[1], rule);
  EXPECT_EQ(lines[5], rule);
}

// An indoor sensor with temperatures and never a humidity, alone: the whole report.
TEST(ReportLines, AColumnEmptyAllMonthIsLeftOutOfEveryLine) {
  const DayTable table =
      TableOf({{"INT Salon", TSensorKind::INT, 1}}, {{"2024-05-01", {"19.5", "----"}},
                                                     {"2024-05-02", {"----", "----"}},
                                                     {"2024-05-03", {"-12.25", "----"}}});
  EXPECT_EQ(LinesOf(table), (std::vector<std::string>{
                                "          ;INT Salon;      ;",
                                "----------;------;------;",
                                "   Date   ;TempIn;TempIn;",
                                "          ; Min  ; Max  ;",
                                "          ;  \xC2\xB0"
                                "C  ;  \xC2\xB0"
                                "C  ;",
                                "----------;------;------;",
                                "2024-05-01; 19.5 ; 19.5 ;",
                                "2024-05-02; ---- ; ---- ;",
                                "2024-05-03; -12.3; -12.3;",
                            }));
}

TEST(ReportLines, NoSensorGivesTheDateColumnAlone) {
  EXPECT_EQ(LinesOf(TableOf({}, {{"2024-05-01", {}}, {"x", {}}})),
            (std::vector<std::string>{"          ;", "----------;", "   Date   ;", "          ;",
                                      "          ;", "----------;", "2024-05-01;", "x;"}));
}

// Missing values blank one cell each; a reading of 19999 or -9999 is a value,
// and texts longer than a cell stand as they are.
TEST(ReportLines, MissingCellsBlankOneByOneAndLongerValuesStay) {
  const TSensors sensors = {{"AGR", TSensorKind::AGR, 1}, {"BAR", TSensorKind::BAR, 7}};
  const DayTable table = TableOf(
      sensors,
      {{"2024-05-01", {"19999", "-9999", "9999", "----", "45.9", "----", "1013.25", "x", "-0.04"}},
       // Every column filled once, so that none is left out.
       {"2024-05-02", Cells(9, "1")}});
  const std::vector<std::string> lines = LinesOf(table);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[6],
            "2024-05-01;19999.0;19999.0;-9999.0;-9999.0; ---- ; ---- ; ---- ; ---- ;"
            "  45  ;  45  ; ---- ; ---- ;"
            "1013.3; 06:00;1013.3; 06:00; -0.0 ; -0.0 ;");
  EXPECT_EQ(lines[7],
            "2024-05-02; 1.0  ; 1.0  ; 1.0  ; 1.0  ; 1.0  ; 1.0  ; 1.0  ; 1.0  ;"
            "   1  ;   1  ;   1  ;   1  ;"
            " 1.0  ; 06:00; 1.0  ; 06:00; 1.0  ; 1.0  ;");
}

// Each title over its sensor's first kept column; a sensor without a kept
// column adds nothing.
TEST(ReportLines, EachTitleOverItsFirstKeptColumn) {
  std::vector<std::string> cells = {"21", "----", "----", "----", "----", "----"};
  std::vector<std::string> iss = Cells(31, "----");
  iss[30] = "3";  // the UV index alone
  cells.insert(cells.end(), iss.begin(), iss.end());
  const DayTable table = TableOf({{"INT A", TSensorKind::INT, 1},
                                  {"BAR B", TSensorKind::BAR, 3},
                                  {"ISS C", TSensorKind::ISS, 7}},
                                 {{"2024-05-01", cells}});
  const std::vector<std::string> lines = LinesOf(table);
  EXPECT_EQ(lines[0], "          ;INT A;      ;ISS C;");
  EXPECT_EQ(lines[6], "2024-05-01; 21.0 ; 21.0 ; 3.0  ;");
}

// The table: which columns are kept, each cell's kind, value and text, and
// the columns by sensor as a writer reads them.
TEST(DayTable, CellsHoldTheReportsTextAndTheNumberItShows) {
  const TSensors sensors = {{"AGR", TSensorKind::AGR, 1}, {"BAR", TSensorKind::BAR, 7}};
  const DayTable table = TableOf(
      sensors,
      {{"2024-05-01",
        {"1013.25", "9999.04", "123456.75", "-0.04", "9999.5", "9999", "1013.25", "x", "-1e308"}},
       {"2024-02-30", {"1", "1", "1", "1", "1", "1", "1", "x", "1"}}});
  ASSERT_EQ(table.Columns().size(), 18u);  // every column filled on the second day
  struct Case {
    std::size_t column;
    TCellKind kind;
    double value;
    const char* text;
  };
  const Case firstDay[] = {
      {0, TCellKind::Number, 1013.3, "1013.3"},  // one decimal, the number shown
      {2, TCellKind::Missing, 0.0, ""},          // 9999.04 shows as 9999.0: missing
      {4, TCellKind::Number, 123456.8, "123456.8"},
      {6, TCellKind::Number, -0.0, "-0.0"},
      {8, TCellKind::Number, 9999.0, "9999"},     // a moisture of 9999.5 is not missing
      {10, TCellKind::Missing, 0.0, ""},          // a moisture of exactly 9999.0 is
      {12, TCellKind::Number, 1013.3, "1013.3"},  // BarMerMin
      {13, TCellKind::Time, 0.25, "06:00"},
      {16, TCellKind::Number, -1e308, "-1E+308"},
  };
  for (const Case& c : firstDay) {
    SCOPED_TRACE(c.column);
    const TCell cell = table.Cell(0, c.column);
    EXPECT_EQ(cell.Kind, c.kind);
    EXPECT_EQ(cell.Value, c.value);
    EXPECT_EQ(cell.Text, c.text);
    EXPECT_EQ(cell.IsMissing(), c.kind == TCellKind::Missing);
  }
  EXPECT_TRUE(std::signbit(table.Cell(0, 6).Value));
  EXPECT_EQ(table.DateText(0), "2024-05-01");
  ASSERT_TRUE(table.Date(0));
  EXPECT_EQ(table.Date(0)->Year, 2024);
  EXPECT_EQ(table.Date(0)->Month, 5);
  EXPECT_EQ(table.Date(0)->Day, 1);
  EXPECT_EQ(table.DateText(1), "2024-02-30");
  EXPECT_FALSE(table.Date(1));

  ASSERT_EQ(table.Sensors().size(), 2u);
  EXPECT_EQ(table.Sensors()[1].Entry.Title, "BAR");
  EXPECT_EQ(table.Sensors()[1].FirstColumn, 12u);
  EXPECT_EQ(table.Sensors()[1].ColumnCount, 6u);
  // The time of an extreme, where its kind keeps one.
  EXPECT_EQ(table.Columns()[12].TimeColumn, 13u);
  EXPECT_EQ(table.Columns()[14].TimeColumn, 15u);
  EXPECT_EQ(table.Columns()[16].TimeColumn, NoColumn);
  EXPECT_EQ(table.Columns()[0].TimeColumn, NoColumn);
  EXPECT_EQ(table.Columns()[13].Column->Form, TForm::Time);
}

// The figures of a column over the days that have a number, the first of
// equal days keeping an extreme.
TEST(ColumnFigures, TheNumbersOfTheDaysAndTheFirstDayOfEachExtreme) {
  const DayTable table = TableOf({{"INT", TSensorKind::INT, 1}}, {{"2024-05-01", {"19.5", "40"}},
                                                                  {"2024-05-02", {"----", "41"}},
                                                                  {"2024-05-03", {"-3", "----"}},
                                                                  {"2024-05-04", {"19.5", "40"}},
                                                                  {"2024-05-05", {"-3", "38"}}});
  const TColumnFigures temperature = ColumnFigures(table, 0);
  EXPECT_EQ(temperature.Count, 4u);
  EXPECT_EQ(temperature.Min, -3);
  EXPECT_EQ(temperature.MinDay, 2u);
  EXPECT_EQ(temperature.Max, 19.5);
  EXPECT_EQ(temperature.MaxDay, 0u);
  EXPECT_EQ(temperature.Sum, 33);
  EXPECT_EQ(temperature.Mean(), 8.25);
  const TColumnFigures humidity = ColumnFigures(table, 2);  // HumIn Min
  EXPECT_EQ(humidity.Count, 4u);
  EXPECT_EQ(humidity.Min, 38);
  EXPECT_EQ(humidity.MinDay, 4u);
  EXPECT_EQ(humidity.Max, 41);
  EXPECT_EQ(humidity.MaxDay, 1u);
}

// A reading of exactly 9999.0 is taken for none, but its time of day is
// shown; radiation overflowing gives a text that shows no number.
TEST(DayTable, TimesAndTextsThatShowNoNumber) {
  const TSensors sensors = {{"ISS", TSensorKind::ISS, 1}};
  auto record = [](std::string_view time, std::string_view temperature) {
    std::vector<std::string> line = Cells(32, "----");
    line[0] = "2024-05-01 " + std::string(time);
    line[1] = temperature;
    line[30] = "1e308";  // radiation: its energy overflows
    return line;
  };
  DayStatistics stats(sensors);
  DayTableBuilder builder(sensors);
  stats.StartDay(TestLine(record("6:0", "9999")).Cells(), "6:0");
  stats.UpdateDay(TestLine(record("06:10", "----")).Cells(), "06:10", 10);
  builder.FinishDay("2024-05-01", 1, stats);
  const DayTable table = std::move(builder).Finish();
  // Kept: the two temperature times (their values are missing) and the energy.
  ASSERT_EQ(table.Columns().size(), 3u);
  EXPECT_EQ(table.Columns()[0].Column->Accumulator, Iss::TempMinTime);
  const TCell time = table.Cell(0, 0);
  EXPECT_EQ(time.Kind, TCellKind::Text);  // "6:0" is not HH:MM
  EXPECT_EQ(time.Text, "6:0");
  const TCell energy = table.Cell(0, 2);
  EXPECT_EQ(energy.Kind, TCellKind::Text);
  EXPECT_EQ(energy.Text, "Inf");
  EXPECT_EQ(LinesOf(table)[6], "2024-05-01; 6:0  ; 6:0  ; Inf  ;");
}

// Many days across the table's blocks, with columns left out between kept
// ones: every day keeps its own cells.
TEST(DayTable, LeavingColumnsOutKeepsEveryDaysCells) {
  const TSensors sensors = {{"INT", TSensorKind::INT, 1}, {"BAR", TSensorKind::BAR, 3}};
  DayStatistics stats(sensors);
  DayTableBuilder builder(sensors);
  constexpr int Days = 20000;  // more than a block holds
  for (int d = 0; d < Days; ++d) {
    const std::string value = std::to_string(10000 + d);
    // No indoor humidity, no absolute pressure: columns 2, 3, 8 and 9 go.
    stats.StartDay(TestLine({"d", value, "----", value, "x", "----"}).Cells(), "12:34");
    builder.FinishDay(std::to_string(d % 100), 1, stats);
  }
  const DayTable table = std::move(builder).Finish();
  ASSERT_EQ(table.Columns().size(), 6u);
  ASSERT_EQ(table.DayCount(), static_cast<std::size_t>(Days));
  EXPECT_EQ(table.Sensors()[1].FirstColumn, 2u);
  EXPECT_EQ(table.Columns()[2].TimeColumn, 3u);
  for (int d = 0; d < Days; ++d) {
    ASSERT_EQ(table.DateText(d), std::to_string(d % 100)) << d;
    for (std::size_t k = 0; k < 6; ++k) {
      const TCell cell = table.Cell(d, k);
      if (k == 3 || k == 5) {
        ASSERT_EQ(cell.Text, "12:34") << d;
      } else {
        ASSERT_EQ(cell.Value, 10000 + d) << d << " " << k;
        ASSERT_EQ(cell.Text, std::to_string(10000 + d) + ".0") << d << " " << k;
      }
    }
  }
}

// Every number the table shows is the one its text reads as: the CSV's text
// and the workbook's number cannot disagree. Each reading's texts are written
// out: one decimal, halves away from zero as the reading's 17 significant
// digits give them (0.15 is 0.14999999999999999, -7.45 is -7.4500000000000002),
// the general form from 1E+17 on; whole, truncated toward zero and held to 64
// bits.
TEST(DayTable, EveryNumberIsTheOneItsTextShows) {
  const TSensors sensors = {{"AGR", TSensorKind::AGR, 1}};
  const struct {
    const char* reading;
    const char* oneDecimal;
    const char* whole;
  } cases[] = {
      {"0.05", "0.1", "0"},
      {"-0.05", "-0.1", "0"},
      {"0.15", "0.1", "0"},
      {"2.25", "2.3", "2"},
      {"1e16", "10000000000000000.0", "10000000000000000"},
      {"9.99999e16", "99999900000000000.0", "99999900000000000"},
      {"1e17", "1E+17", "100000000000000000"},
      {"123.456", "123.5", "123"},
      {"-7.45", "-7.5", "-7"},
      {"1013.249", "1013.2", "1013"},
      {"4e-320", "0.0", "0"},
      {"45.99999", "46.0", "45"},
      {"-45.9", "-45.9", "-45"},
      {"1e300", "1E+300", "9223372036854775807"},
      {"0.95", "0.9", "0"},
      {"99999.95", "99999.9", "99999"},
      {"-0.0001", "-0.0", "0"},
      {"3.7e18", "3.7E+18", "3700000000000000000"},
  };
  std::vector<TOneRecordDay> days;
  for (const auto& c : cases) days.push_back({"2024-05-01", Cells(6, c.reading)});
  const DayTable table = TableOf(sensors, days);
  ASSERT_EQ(table.DayCount(), std::size(cases));
  // Every column kept: the temperatures' one decimal and the moistures' whole.
  ASSERT_EQ(table.Columns().size(), 12u);
  for (std::size_t d = 0; d < table.DayCount(); ++d) {
    const auto& c = cases[d];
    for (std::size_t k = 0; k < table.Columns().size(); ++k) {
      const TCell cell = table.Cell(d, k);
      ASSERT_EQ(cell.Kind, TCellKind::Number) << c.reading;
      double shown = 0.0;
      ASSERT_TRUE(ReadShownNumber(cell.Text, shown)) << cell.Text;
      EXPECT_EQ(cell.Value, shown) << cell.Text;
      const bool whole = table.Columns()[k].Column->Form == TForm::Whole;
      EXPECT_EQ(cell.Text, std::string(whole ? c.whole : c.oneDecimal)) << c.reading;
    }
  }
}

}  // namespace
}  // namespace resumemois
