#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "export/sensors.hpp"
#include "fields/fields.hpp"
#include "stats/day_stats.hpp"
#include "test_support.hpp"

namespace resumemois {
namespace {

// A record of `width` cells, all missing except those given by offset from column 1.
class Record {
 public:
  Record(std::size_t width, const std::map<std::size_t, std::string>& cells)
      : line_(Texts(width, cells)) {}
  const TLineCells& Cells() const { return line_.Cells(); }

 private:
  static std::vector<std::string> Texts(std::size_t width,
                                        const std::map<std::size_t, std::string>& cells) {
    std::vector<std::string> texts(width + 1, "----");
    texts[0] = "2024-05-01 10:00";
    for (auto& [offset, text] : cells) texts[1 + offset] = text;
    return texts;
  }
  testing::TestLine line_;
};

const TSensors OneIss = {{"ISS", TSensorKind::ISS, 1}};

TEST(DayStatistics, StartSetsEveryAccumulatorFromTheFirstRecord) {
  DayStatistics stats(OneIss);
  stats.StartDay(
      Record(31, {{0, "12.5"}, {16, " 7 . 2 5 "}, {26, "0.4"}, {29, "not a number"}}).Cells(),
      "10:00");
  const TSensorDay& day = stats.Sensor(0);
  EXPECT_EQ(day.Values[Iss::TempMin], 12.5);
  EXPECT_EQ(day.Values[Iss::TempMax], 12.5);
  EXPECT_EQ(day.Times[Iss::TempMinTime].View(), "10:00");
  EXPECT_EQ(day.Times[Iss::TempMaxTime].View(), "10:00");
  EXPECT_EQ(day.Values[Iss::HumMin], MissingValue);
  EXPECT_EQ(day.Times[Iss::HumMaxTime].View(), "9999.0");
  EXPECT_EQ(day.Values[Iss::WindAvgMax], 7.25);
  EXPECT_EQ(day.Values[Iss::RainDay], 0.4);
  // The first radiation cell is only tested for a missing mark, never converted.
  EXPECT_EQ(day.Values[Iss::SolarEnergy], 0.0);
  EXPECT_EQ(day.Values[Iss::UvMax], MissingValue);
}

TEST(DayStatistics, MinimumAndMaximumRulesKeepTheEarliestOfEqualExtremes) {
  DayStatistics stats(OneIss);
  stats.StartDay(Record(31, {}).Cells(), "00:00");  // no temperature yet
  const struct {
    const char* time;
    const char* temp;
  } readings[] = {{"01:00", "----"}, {"02:00", "5.0"}, {"03:00", "-1.0"}, {"04:00", "9.0"},
                  {"05:00", "-1.0"}, {"06:00", "9.0"}, {"07:00", "3.0"}};
  for (const auto& r : readings) {
    stats.UpdateDay(Record(31, {{0, r.temp}}).Cells(), r.time, 60);
  }
  const TSensorDay& day = stats.Sensor(0);
  EXPECT_EQ(day.Values[Iss::TempMin], -1.0);
  EXPECT_EQ(day.Times[Iss::TempMinTime].View(), "03:00");
  EXPECT_EQ(day.Values[Iss::TempMax], 9.0);
  EXPECT_EQ(day.Times[Iss::TempMaxTime].View(), "04:00");
  // A maximum-only quantity never lowers; a negative minimum lowers 0.0.
  const TSensors barSensors = {{"BAR", TSensorKind::BAR, 1}};
  DayStatistics bar(barSensors);
  bar.StartDay(Record(3, {{0, "0.0"}, {2, "1000"}}).Cells(), "00:00");
  bar.UpdateDay(Record(3, {{0, "-0.5"}, {1, "junk"}, {2, "999"}}).Cells(), "00:10", 10);
  EXPECT_EQ(bar.Sensor(0).Values[Bar::BarMerMin], -0.5);
  EXPECT_EQ(bar.Sensor(0).Times[Bar::BarMerMinTime].View(), "00:10");
  EXPECT_EQ(bar.Sensor(0).Values[Bar::BarMerMax], 0.0);
  EXPECT_EQ(bar.Sensor(0).Times[Bar::BarMerMaxTime].View(), "00:00");
  EXPECT_EQ(bar.Sensor(0).Values[Bar::BarAbsMin], 999.0);
  EXPECT_EQ(bar.Sensor(0).Values[Bar::BarAbsMax], 1000.0);
}

TEST(DayStatistics, RainIsTheLastRecordsCellMissingIncluded) {
  DayStatistics stats(OneIss);
  stats.StartDay(Record(31, {{26, "1.0"}}).Cells(), "00:00");
  stats.UpdateDay(Record(31, {{26, "2.5"}}).Cells(), "00:10", 10);
  EXPECT_EQ(stats.Sensor(0).Values[Iss::RainDay], 2.5);
  stats.UpdateDay(Record(31, {{26, "0.2"}}).Cells(), "00:20", 10);
  EXPECT_EQ(stats.Sensor(0).Values[Iss::RainDay], 0.2);  // overwritten, not added
  stats.UpdateDay(Record(31, {}).Cells(), "00:30", 10);
  EXPECT_EQ(stats.Sensor(0).Values[Iss::RainDay], MissingValue);
}

TEST(DayStatistics, EnergyWeighsEachReadingByTheMinutesSinceTheRecordBefore) {
  DayStatistics stats(OneIss);
  stats.StartDay(Record(31, {{29, "850"}}).Cells(), "10:00");
  const struct {
    int step;
    const char* radiation;
  } readings[] = {{5, "600"}, {0, "900"}, {300, "100"}, {-5, "700"}, {10, "----"}, {3, "0.1"}};
  double expected = 0.0;
  for (const auto& r : readings) {
    stats.UpdateDay(Record(31, {{29, r.radiation}}).Cells(), "10:00", r.step);
    if (std::string(r.radiation) != "----" && r.step > 0) {
      expected = (r.step * std::stod(r.radiation)) / 60000 + expected;
    }
  }
  // 600 W/m² over 5 minutes is 0.05 kWh/m²; 300 minutes count in full; a
  // step back in time adds nothing.
  EXPECT_EQ(stats.Sensor(0).Values[Iss::SolarEnergy], expected);
  EXPECT_DOUBLE_EQ(expected, 0.05 + 0.5 + 0.3 / 60000);
}

TEST(DayStatistics, EnergyOfADayStartedWithoutRadiationStartsAtItsFirstReading) {
  DayStatistics stats(OneIss);
  stats.StartDay(Record(31, {}).Cells(), "10:00");
  EXPECT_EQ(stats.Sensor(0).Values[Iss::SolarEnergy], MissingValue);
  stats.UpdateDay(Record(31, {}).Cells(), "10:05", 5);
  EXPECT_EQ(stats.Sensor(0).Values[Iss::SolarEnergy], MissingValue);
  stats.UpdateDay(Record(31, {{29, "600"}}).Cells(), "10:10", 5);
  EXPECT_DOUBLE_EQ(stats.Sensor(0).Values[Iss::SolarEnergy], 0.05);
  stats.UpdateDay(Record(31, {{29, "1200"}}).Cells(), "10:15", 5);
  EXPECT_DOUBLE_EQ(stats.Sensor(0).Values[Iss::SolarEnergy], 0.15);
}

TEST(DayStatistics, ANewDayReplacesEverythingOfThePreviousOne) {
  const TSensors sensors = {{"AGR", TSensorKind::AGR, 1}, {"INT", TSensorKind::INT, 7}};
  DayStatistics stats(sensors);
  stats.StartDay(Record(8, {{0, "10"}, {4, "45.9"}, {6, "20"}, {7, "50"}}).Cells(), "00:00");
  stats.StartDay(Record(8, {{5, "3"}}).Cells(), "00:00");
  EXPECT_EQ(stats.Sensor(0).Values[Agr::Temp1Min], MissingValue);
  EXPECT_EQ(stats.Sensor(0).Values[Agr::Moist1Max], MissingValue);
  EXPECT_EQ(stats.Sensor(0).Values[Agr::Moist2Min], 3.0);
  EXPECT_EQ(stats.Sensor(1).Values[Int::TempInMin], MissingValue);
  EXPECT_EQ(stats.Sensor(1).Values[Int::HumInMax], MissingValue);
}

TEST(DayStatistics, TheFirstBadCellInSlotAndTableOrderIsReported) {
  const TSensors sensors = {{"INT", TSensorKind::INT, 1}, {"BAR", TSensorKind::BAR, 3}};
  DayStatistics stats(sensors);
  stats.StartDay(Record(5, {{0, "20"}, {1, "50"}, {2, "1010"}, {4, "980"}}).Cells(), "00:00");
  try {
    stats.UpdateDay(Record(5, {{0, "2 0"}, {1, "x y"}, {2, "1,5"}, {4, ""}}).Cells(), "00:05", 5);
    ADD_FAILURE();
  } catch (const RunError& error) {
    EXPECT_EQ(error.Message(), "\"xy\" is an invalid float");
  }
  try {
    stats.StartDay(Record(5, {{0, "20"}, {1, "50"}, {2, "1010"}, {4, ""}}).Cells(), "00:00");
    ADD_FAILURE();
  } catch (const RunError& error) {
    EXPECT_EQ(error.Message(), "\"\" is an invalid float");
  }
}

}  // namespace
}  // namespace resumemois
