/*
 * Feeds hand-made records to DayStatistics and checks the values it holds for each sensor.
 * StartDay sets up a day from its first record, UpdateDay then folds in later ones, and Sensor(k)
 * gives the results in the order of the sensor list. The caller passes the time and the minutes
 * since the previous record; the date in the record's first cell stays the same throughout. Real
 * values are compared exactly in most places, so a change in the order of the arithmetic can make
 * a test fail.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "export/sensors.hpp"
#include "fields/fields.hpp"
#include "stats/day_stats.hpp"
#include "support/error_of.hpp"
#include "support/export_texts.hpp"

namespace resumemois {
namespace {

// A record of `width` cells, all missing except those given by offset from column 1.
class Record {
 public:
  // Texts is static because it runs while line_ is still being built. The record is usually a
  // temporary: it lives until the end of the full expression, long enough for the StartDay or
  // UpdateDay call that receives its cells.
  Record(std::size_t width, const std::map<std::size_t, std::string>& cells)
      : line_(Texts(width, cells)) {}
  const TLineCells& Cells() const { return line_.Cells(); }

 private:
  static std::vector<std::string> Texts(std::size_t width,
                                        const std::map<std::size_t, std::string>& cells) {
    // The extra cell is the date stamp in column 0, so offset 0 lands in column 1. Offsets must
    // stay below the width, as the write into the vector is not range-checked.
    std::vector<std::string> texts(width + 1, "----");
    texts[0] = "2024-05-01 10:00";
    for (auto& [offset, text] : cells) texts[1 + offset] = text;
    return texts;
  }
  testing::TestLine line_;
};

// The sensor starts at column 1, so the offsets given to Record are also offsets within the
// sensor.
const TSensors OneIss = {{"ISS", TSensorKind::ISS, 1}};

TEST(DayStatistics, StartSetsEveryAccumulatorFromTheFirstRecord) {
  DayStatistics stats(OneIss);
  // The blanks in " 7 . 2 5 " are removed before conversion, which gives 7.25. Quantities that are
  // not listed, such as the humidity, must come out as missing, in both their value and their
  // time.
  stats.StartDay(
      Record(31, {{0, "12.5"}, {16, " 7 . 2 5 "}, {26, "0.4"}, {29, "not a number"}}).Cells(),
      "10:00");
  const TSensorDay& day = stats.Sensor(0);
  EXPECT_EQ(day.Reals[Iss::TempMin], 12.5);
  EXPECT_EQ(day.Reals[Iss::TempMax], 12.5);
  EXPECT_EQ(day.Times[Iss::TempMinTime].View(), "10:00");
  EXPECT_EQ(day.Times[Iss::TempMaxTime].View(), "10:00");
  EXPECT_EQ(day.Reals[Iss::HumMin], MissingValue);
  EXPECT_TRUE(day.Times[Iss::HumMaxTime].IsMissing());
  EXPECT_EQ(day.Reals[Iss::WindAvgMax], 7.25);
  EXPECT_EQ(day.Reals[Iss::RainDay], 0.4);
  // The first radiation cell is only tested for a missing mark, never converted.
  EXPECT_EQ(day.Reals[Iss::SolarEnergy], 0.0);
  EXPECT_EQ(day.Reals[Iss::UvMax], MissingValue);
}

// Only a strictly lower or higher reading replaces an extreme. In the first row -1.0 arrives at
// 03:00 and again at 05:00, and the minimum keeps 03:00. A missing first reading is replaced by
// the next real one whatever its size, so no large number may serve as a starting limit.
TEST(DayStatistics, MinimumAndMaximumRulesKeepTheEarliestOfEqualExtremes) {
  // The outdoor temperature through a day: the first reading, then the others
  // an hour apart from 01:00, and what the day's extremes and their times are.
  const struct {
    const char* first;
    std::vector<const char*> later;
    double min;
    const char* minTime;
    double max;
    const char* maxTime;
  } days[] = {
      {"----", {"----", "5.0", "-1.0", "9.0", "-1.0", "9.0", "3.0"}, -1.0, "03:00", 9.0, "04:00"},
      // No reading yet: the first one is taken, even above 9999.0.
      {"----", {"10000"}, 10000.0, "01:00", 10000.0, "01:00"},
      {"----", {"-10000"}, -10000.0, "01:00", -10000.0, "01:00"},
      {"12.5", {"12.5", "12.5"}, 12.5, "00:00", 12.5, "00:00"},
      {"-2.0", {"-3.0", "-1.0", "-3.0", "-1.0"}, -3.0, "01:00", -1.0, "02:00"},
  };
  for (const auto& d : days) {
    DayStatistics stats(OneIss);
    stats.StartDay(Record(31, {{0, d.first}}).Cells(), "00:00");
    int hour = 1;
    for (const char* reading : d.later) {
      const std::string time = (hour < 10 ? "0" : "") + std::to_string(hour) + ":00";
      ++hour;
      stats.UpdateDay(Record(31, {{0, reading}}).Cells(), time, 60);
    }
    const TSensorDay& day = stats.Sensor(0);
    SCOPED_TRACE(std::string("first reading ") + d.first);
    EXPECT_EQ(day.Reals[Iss::TempMin], d.min);
    EXPECT_EQ(day.Times[Iss::TempMinTime].View(), d.minTime);
    EXPECT_EQ(day.Reals[Iss::TempMax], d.max);
    EXPECT_EQ(day.Times[Iss::TempMaxTime].View(), d.maxTime);
  }
  // A maximum-only quantity never lowers; a negative minimum lowers 0.0.
  const TSensors barSensors = {{"BAR", TSensorKind::BAR, 1}};
  DayStatistics bar(barSensors);
  bar.StartDay(Record(3, {{0, "0.0"}, {2, "1000"}}).Cells(), "00:00");
  // The cell at offset 1 holds "junk" and must never be converted, or this call would throw. The
  // values at offsets 0 and 2 go down, so only the minima move: -0.5 and 999, while the maxima
  // stay at 0.0 and 1000.
  bar.UpdateDay(Record(3, {{0, "-0.5"}, {1, "junk"}, {2, "999"}}).Cells(), "00:10", 10);
  EXPECT_EQ(bar.Sensor(0).Reals[Bar::BarMerMin], -0.5);
  EXPECT_EQ(bar.Sensor(0).Times[Bar::BarMerMinTime].View(), "00:10");
  EXPECT_EQ(bar.Sensor(0).Reals[Bar::BarMerMax], 0.0);
  EXPECT_EQ(bar.Sensor(0).Times[Bar::BarMerMaxTime].View(), "00:00");
  EXPECT_EQ(bar.Sensor(0).Reals[Bar::BarAbsMin], 999.0);
  EXPECT_EQ(bar.Sensor(0).Reals[Bar::BarAbsMax], 1000.0);
}

// The rain cell replaces the stored value on each record, even when it is lower or missing. The
// day therefore ends with whatever the last record says, here MissingValue after 0.2.
TEST(DayStatistics, RainIsTheLastRecordsCellMissingIncluded) {
  DayStatistics stats(OneIss);
  stats.StartDay(Record(31, {{26, "1.0"}}).Cells(), "00:00");
  stats.UpdateDay(Record(31, {{26, "2.5"}}).Cells(), "00:10", 10);
  EXPECT_EQ(stats.Sensor(0).Reals[Iss::RainDay], 2.5);
  stats.UpdateDay(Record(31, {{26, "0.2"}}).Cells(), "00:20", 10);
  EXPECT_EQ(stats.Sensor(0).Reals[Iss::RainDay], 0.2);  // overwritten, not added
  stats.UpdateDay(Record(31, {}).Cells(), "00:30", 10);
  EXPECT_EQ(stats.Sensor(0).Reals[Iss::RainDay], MissingValue);
}

TEST(DayStatistics, EnergyWeighsEachReadingByTheMinutesSinceTheRecordBefore) {
  DayStatistics stats(OneIss);
  // A valid first radiation reading starts the sum at 0.0; the 850 itself adds nothing, as no
  // minutes are counted for it.
  stats.StartDay(Record(31, {{29, "850"}}).Cells(), "10:00");
  // 600 W/m² over 5 minutes is 0.05 kWh/m²; a repeated time adds nothing; 300
  // minutes count in full; a step back in time adds nothing. The sums are the
  // doubles the sums give, to the last bit.
  const struct {
    int step;
    const char* radiation;
    double energy;  // the day's sum after the reading
  } readings[] = {{5, "600", 0.05},  {0, "900", 0.05},   {300, "100", 0.55},
                  {-5, "700", 0.55}, {10, "----", 0.55}, {3, "0.1", 0.5500050000000001}};
  // The sum runs on from one reading to the next, so the order of the table matters. The step of
  // 300 adds 100 * 300 / 60000 = 0.5 to 0.05. A missing cell leaves the sum alone, and the time
  // stays "10:00" because only the step passed in counts.
  for (std::size_t k = 0; k < std::size(readings); ++k) {
    stats.UpdateDay(Record(31, {{29, readings[k].radiation}}).Cells(), "10:00", readings[k].step);
    EXPECT_EQ(stats.Sensor(0).Reals[Iss::SolarEnergy], readings[k].energy) << "reading " << k;
  }
}

// The sum stays missing until a real reading comes, which then counts its own step in full: 600 *
// 5 / 60000 = 0.05. The next adds 1200 * 5 / 60000 = 0.1.
TEST(DayStatistics, EnergyOfADayStartedWithoutRadiationStartsAtItsFirstReading) {
  DayStatistics stats(OneIss);
  stats.StartDay(Record(31, {}).Cells(), "10:00");
  EXPECT_EQ(stats.Sensor(0).Reals[Iss::SolarEnergy], MissingValue);
  stats.UpdateDay(Record(31, {}).Cells(), "10:05", 5);
  EXPECT_EQ(stats.Sensor(0).Reals[Iss::SolarEnergy], MissingValue);
  stats.UpdateDay(Record(31, {{29, "600"}}).Cells(), "10:10", 5);
  EXPECT_DOUBLE_EQ(stats.Sensor(0).Reals[Iss::SolarEnergy], 0.05);
  stats.UpdateDay(Record(31, {{29, "1200"}}).Cells(), "10:15", 5);
  EXPECT_DOUBLE_EQ(stats.Sensor(0).Reals[Iss::SolarEnergy], 0.15);
}

TEST(DayStatistics, ANewDayReplacesEverythingOfThePreviousOne) {
  // The AGR sensor takes columns 1 to 6 and the INT sensor columns 7 and 8, so offsets 6 and 7
  // belong to the second one.
  const TSensors sensors = {{"AGR", TSensorKind::AGR, 1}, {"INT", TSensorKind::INT, 7}};
  DayStatistics stats(sensors);
  stats.StartDay(Record(8, {{0, "10"}, {4, "45.9"}, {6, "20"}, {7, "50"}}).Cells(), "00:00");
  // Only offset 5 is present on the second day, so any other value still set would be left over
  // from the first.
  stats.StartDay(Record(8, {{5, "3"}}).Cells(), "00:00");
  EXPECT_EQ(stats.Sensor(0).Reals[Agr::Temp1Min], MissingValue);
  EXPECT_EQ(stats.Sensor(0).Reals[Agr::Moist1Max], MissingValue);
  EXPECT_EQ(stats.Sensor(0).Reals[Agr::Moist2Min], 3.0);
  EXPECT_EQ(stats.Sensor(1).Reals[Int::TempInMin], MissingValue);
  EXPECT_EQ(stats.Sensor(1).Reals[Int::HumInMax], MissingValue);
}

// The INT sensor is converted before the BAR sensor. In the first case "2 0" is a valid 20 once
// its blank is gone, so "xy" is the first bad cell, ahead of "1,5" and the empty one.
TEST(DayStatistics, TheFirstBadCellInSlotAndTableOrderIsReported) {
  const TSensors sensors = {{"INT", TSensorKind::INT, 1}, {"BAR", TSensorKind::BAR, 3}};
  const std::map<std::size_t, std::string> good = {{0, "20"}, {1, "50"}, {2, "1010"}, {4, "980"}};
  const struct {
    bool atStart;  // StartDay, or UpdateDay after a good start
    std::map<std::size_t, std::string> cells;
    const char* message;
  } cases[] = {
      {false, {{0, "2 0"}, {1, "x y"}, {2, "1,5"}, {4, ""}}, "\"xy\" is an invalid float"},
      {true, {{0, "20"}, {1, "50"}, {2, "1010"}, {4, ""}}, "\"\" is an invalid float"},
      // Blanks go, a tab stays: the cell is no number.
      {false, {{0, "1 \t2"}, {1, "50"}, {2, "1010"}, {4, "980"}}, "\"1\t2\" is an invalid float"},
      {true, {{0, "1 \t2"}, {1, "50"}, {2, "1010"}, {4, "980"}}, "\"1\t2\" is an invalid float"},
  };
  for (const auto& c : cases) {
    DayStatistics stats(sensors);
    // A valid day is started in each case, since UpdateDay needs one; the cases marked atStart
    // then start a second day with the bad cells.
    stats.StartDay(Record(5, good).Cells(), "00:00");
    const auto error = testing::ErrorOf([&] {
      if (c.atStart) {
        stats.StartDay(Record(5, c.cells).Cells(), "00:05");
      } else {
        stats.UpdateDay(Record(5, c.cells).Cells(), "00:05", 5);
      }
    });
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->Kind(), ConvertErrorKind);
    EXPECT_EQ(error->Message(), c.message);
  }
}

}  // namespace
}  // namespace resumemois
