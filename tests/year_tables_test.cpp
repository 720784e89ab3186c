// The year gathered from the months' tables: each day where its date
// belongs, once; the sensors of every month.
#include "table/year_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/sensors.hpp"
#include "stats/day_stats.hpp"
#include "support/export_texts.hpp"

namespace resumemois {
namespace {

using testing::TestLine;

struct TDay {
  std::string Date;
  std::vector<std::string> Cells;  // after the timestamp, one record at 06:00
};

DayTable TableOf(const TSensors& sensors, const std::vector<TDay>& days) {
  DayStatistics stats(sensors);
  DayTableBuilder builder(sensors);
  for (const TDay& day : days) {
    std::vector<std::string> cells = {day.Date + " 06:00"};
    cells.insert(cells.end(), day.Cells.begin(), day.Cells.end());
    stats.StartDay(TestLine(cells).Cells(), "06:00");
    builder.FinishDay(day.Date, 1, stats);
  }
  return std::move(builder).Finish();
}

const TSensors Salon = {{"INT Salon", TSensorKind::INT, 1}};

std::vector<std::string> Dates(const DayTable& table) {
  std::vector<std::string> dates;
  for (std::size_t d = 0; d < table.DayCount(); ++d) dates.emplace_back(table.DateText(d));
  return dates;
}

// The text of the sensor's first column (the temperature) on each day.
std::vector<std::string> Temperatures(const DayTable& table) {
  std::vector<std::string> texts;
  for (std::size_t d = 0; d < table.DayCount(); ++d) {
    texts.emplace_back(table.Cell(d, table.Sensors()[0].FirstColumn).Text);
  }
  return texts;
}

TEST(GatherYear, EachDayWhereItsDateBelongsOnceInCalendarOrder) {
  std::vector<std::optional<DayTable>> exports(MonthsInYear);
  // January's export runs into February and holds a day twice; February's
  // own export gives 1 February; December's holds a day of the next year.
  exports[0] = TableOf(Salon, {{"2024-01-31", {"1.0", "50"}},
                               {"2024-01-30", {"2.0", "50"}},
                               {"2024-02-01", {"3.0", "50"}},
                               {"2024-02-02", {"4.0", "50"}},
                               {"2024-01-30", {"9.0", "50"}},
                               {"x", {"9.0", "50"}}});
  exports[1] = TableOf(Salon, {{"2024-02-01", {"5.0", "50"}}, {"2024-02-29", {"6.0", "50"}}});
  exports[11] = TableOf(Salon, {{"2024-12-31", {"7.0", "50"}}, {"2025-01-01", {"8.0", "50"}}});
  const TYearTables year = GatherYear(2024, exports);

  EXPECT_EQ(year.Year, 2024);
  EXPECT_EQ(Dates(year.Days), (std::vector<std::string>{"2024-01-30", "2024-01-31", "2024-02-01",
                                                        "2024-02-02", "2024-02-29", "2024-12-31"}));
  // 1 February from February's export, 2 February from January's (the only
  // one), 30 January its first day in the export.
  EXPECT_EQ(Temperatures(year.Days),
            (std::vector<std::string>{"2.0", "1.0", "5.0", "4.0", "6.0", "7.0"}));
  ASSERT_TRUE(year.Months[0] && year.Months[1] && year.Months[11]);
  EXPECT_EQ(Dates(*year.Months[0]), (std::vector<std::string>{"2024-01-30", "2024-01-31"}));
  EXPECT_EQ(Dates(*year.Months[1]),
            (std::vector<std::string>{"2024-02-01", "2024-02-02", "2024-02-29"}));
  EXPECT_EQ(Temperatures(*year.Months[1]), (std::vector<std::string>{"5.0", "4.0", "6.0"}));
  EXPECT_EQ(Dates(*year.Months[11]), (std::vector<std::string>{"2024-12-31"}));
  for (std::size_t month = 2; month < 11; ++month) EXPECT_FALSE(year.Months[month]) << month;
}

TEST(GatherYear, TheSensorsOfEveryMonthEachWithTheColumnsItsDaysFill) {
  const TSensors two = {{"INT Salon", TSensorKind::INT, 1}, {"INT Cave", TSensorKind::INT, 3}};
  std::vector<std::optional<DayTable>> exports(MonthsInYear);
  // January's salon has no humidity; the cellar comes in March.
  exports[0] = TableOf(Salon, {{"2023-01-05", {"19.5", "----"}}});
  exports[2] = TableOf(two, {{"2023-03-01", {"20.5", "40", "12.0", "80"}}});
  const TYearTables year = GatherYear(2023, exports);

  ASSERT_EQ(year.Days.Sensors().size(), 2u);
  EXPECT_EQ(year.Days.Sensors()[0].Entry.Title, "INT Salon");
  EXPECT_EQ(year.Days.Sensors()[1].Entry.Title, "INT Cave");
  const std::size_t cellar = year.Days.Sensors()[1].FirstColumn;
  EXPECT_TRUE(year.Days.Cell(0, cellar).IsMissing());
  EXPECT_EQ(year.Days.Cell(1, cellar).Text, "12.0");
  EXPECT_EQ(year.Days.Cell(1, cellar).Number(), 12.0);

  // A month's table as its own export gives it: January without the
  // salon's humidity and without the cellar, March both sensors whole.
  EXPECT_LT(exports[0]->Columns().size(), DescribeKind(TSensorKind::INT).Columns.size());
  for (const std::size_t month : {0u, 2u}) {
    const DayTable& own = *exports[month];
    const DayTable& gathered = *year.Months[month];
    ASSERT_EQ(gathered.Sensors().size(), own.Sensors().size());
    ASSERT_EQ(gathered.Columns().size(), own.Columns().size());
    for (std::size_t k = 0; k < own.Columns().size(); ++k) {
      EXPECT_EQ(gathered.Columns()[k].Column, own.Columns()[k].Column);
      EXPECT_EQ(gathered.Columns()[k].TimeColumn, own.Columns()[k].TimeColumn);
      EXPECT_EQ(gathered.Cell(0, k).Text, own.Cell(0, k).Text);
    }
  }
}

TEST(GatherYear, NoExportGivesNoDay) {
  const std::vector<std::optional<DayTable>> exports(MonthsInYear);
  const TYearTables year = GatherYear(2024, exports);
  EXPECT_EQ(year.Days.DayCount(), 0u);
  for (const std::optional<DayTable>& month : year.Months) EXPECT_FALSE(month);
}

}  // namespace
}  // namespace resumemois
