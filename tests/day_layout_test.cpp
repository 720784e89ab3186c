// Where the day sheet's cells stand: its panels, its blocks of days, its
// pages and the ranges that the other sheets read. What the sheet holds is
// read back with openpyxl by check_workbook.py; how it prints is looked at
// by check_printed.py.
#include "workbook/day_layout.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/export_reader.hpp"
#include "platform/files.hpp"
#include "support/files.hpp"
#include "table/day_table.hpp"
#include "table/read_day_table.hpp"
#include "table/year_tables.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {
namespace {

using TKind = TDayColumnKind::TKind;

DayTable TableOf(const std::string& path) {
  InputFile file;
  EXPECT_FALSE(file.Open(path)) << path;
  ExportReader reader(file);
  return ReadDayTable(reader);
}

// The crafted year of tests/data/year: eleven months, February missing.
TYearTables CraftedYear() {
  std::array<std::optional<DayTable>, 12> tables;
  for (int m = 1; m <= 12; ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "year/WLL_2023-%02d.txt", m);
    InputFile file;
    if (file.Open(testing::DataFile(name))) continue;
    ExportReader reader(file);
    tables[m - 1].emplace(ReadDayTable(reader));
  }
  return GatherYear(2023, tables);
}

std::size_t PanelPixels(const DaySheetLayout& layout, std::size_t panel) {
  std::size_t pixels = 0;
  for (std::size_t c = 0; c < layout.PanelColumns(panel).size(); ++c) {
    pixels += (layout.Widths()[c] + ColumnPadding) * 7 + 5;
  }
  return pixels;
}

bool OfSensor(const TDayColumnKind& column) {
  return column.Kind == TKind::Kept || column.Kind == TKind::Derived;
}

// Every column stands once; each panel begins with the dates and is at
// most a page wide; a sensor is cut only where it is wider than a page; the
// records end the last panel; the places agree with the columns' kinds.
void ExpectPanels(const DaySheetLayout& layout) {
  const DayTable& table = layout.Table();
  std::set<std::size_t> kept, derived;
  std::vector<std::size_t> panelsOfSensor(table.Sensors().size(), 0);
  std::optional<std::size_t> lastSensor;
  for (std::size_t p = 0; p < layout.PanelCount(); ++p) {
    SCOPED_TRACE("panel " + std::to_string(p));
    const std::vector<TDayColumnKind>& columns = layout.PanelColumns(p);
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[0].Kind, TKind::Date);
    EXPECT_LE(PanelPixels(layout, p), DayPanelPixels);
    for (std::size_t c = 1; c < columns.size(); ++c) {
      const TDayColumnKind& column = columns[c];
      const TDayColumn at{p, static_cast<lxw_col_t>(c)};
      if (column.Kind == TKind::Kept) {
        EXPECT_TRUE(kept.insert(column.Index).second);
        EXPECT_EQ(layout.Kept(column.Index).Panel, at.Panel);
        EXPECT_EQ(layout.Kept(column.Index).Column, at.Column);
      } else if (column.Kind == TKind::Derived) {
        EXPECT_TRUE(derived.insert(column.Index).second);
        EXPECT_EQ(layout.OfDerived(column.Index).Column, at.Column);
      } else {
        EXPECT_EQ(column.Kind, TKind::Records);
        EXPECT_EQ(p + 1, layout.PanelCount());
        EXPECT_EQ(c + 1, columns.size());
      }
      if (OfSensor(column) &&
          (c == 1 || !OfSensor(columns[c - 1]) || columns[c - 1].Sensor != column.Sensor)) {
        ++panelsOfSensor[column.Sensor];
        // The sensors in the table's order, one continued at a panel's start.
        if (lastSensor) {
          EXPECT_GE(column.Sensor, *lastSensor + (c == 1 ? 0 : 1));
        }
        lastSensor = column.Sensor;
      }
    }
  }
  EXPECT_EQ(kept.size(), table.Columns().size());
  EXPECT_EQ(derived.size(), layout.Derived().size());
  for (std::size_t s = 0; s < panelsOfSensor.size(); ++s) {
    // A sensor in two panels begins the second, and fills the first.
    if (panelsOfSensor[s] <= 1) continue;
    for (std::size_t p = 1; p < layout.PanelCount(); ++p) {
      const std::vector<TDayColumnKind>& columns = layout.PanelColumns(p);
      const std::vector<TDayColumnKind>& before = layout.PanelColumns(p - 1);
      if (OfSensor(columns[1]) && columns[1].Sensor == s && OfSensor(before.back()) &&
          before.back().Sensor == s) {
        EXPECT_TRUE(OfSensor(before[1]) && before[1].Sensor == s) << "sensor " << s;
      }
    }
  }
}

// Each page begins with a block.
void ExpectPages(const DaySheetLayout& layout) {
  std::set<lxw_row_t> blockRows;
  for (std::size_t p = 0; p < layout.PanelCount(); ++p) {
    for (std::size_t b = 0; b < layout.BlockCount(); ++b) {
      blockRows.insert(layout.BlockRow(p, b));
    }
  }
  lxw_row_t previous = 0;
  for (lxw_row_t start : layout.PageStarts()) {
    EXPECT_TRUE(blockRows.count(start)) << start;
    EXPECT_GT(start, previous);
    // Both readers take the breaks only below the sheet's columns.
    EXPECT_GT(start, layout.Widths().size());
    previous = start;
  }
}

TEST(DaySheetLayout, TheExampleMonthInPanelsOfWholeSensors) {
  const DayTable table = TableOf(testing::ExampleFile("WLL_2024-05.txt"));
  const DaySheetLayout layout = DaySheetLayout::OfMonth(table);
  ASSERT_TRUE(layout.Calendar());
  EXPECT_EQ(layout.BlockCount(), 1u);
  EXPECT_GT(layout.PanelCount(), 1u);
  ExpectPanels(layout);
  ExpectPages(layout);
  // A month's panel on one page each.
  EXPECT_EQ(layout.PageStarts().size(), layout.PanelCount() - 1);
  // The panels one below the other.
  for (std::size_t p = 1; p < layout.PanelCount(); ++p) {
    EXPECT_EQ(layout.BlockRow(p, 0), layout.TotalRow(p - 1) + MonthRowCount);
  }
  EXPECT_EQ(layout.DayRow(0, 0), HeaderRowCount);
  EXPECT_EQ(layout.TotalRow(0), HeaderRowCount + 31);
}

TEST(DaySheetLayout, TheYearInBlocksOfAMonth) {
  const TYearTables year = CraftedYear();
  const DaySheetLayout layout = DaySheetLayout::OfYear(year.Days, 2023);
  ASSERT_TRUE(layout.Calendar());
  ASSERT_EQ(layout.BlockCount(), 12u);
  ExpectPanels(layout);
  ExpectPages(layout);
  // Each block a calendar month, under its header rows.
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::size_t day = 0;
  for (std::size_t b = 0; b < 12; ++b) {
    EXPECT_EQ(layout.BlockFirstDay(b), day);
    EXPECT_EQ(layout.BlockDayCount(b), static_cast<std::size_t>(lengths[b]));
    for (std::size_t p = 0; p < layout.PanelCount(); ++p) {
      EXPECT_EQ(layout.DayRow(p, day), layout.BlockRow(p, b) + HeaderRowCount);
    }
    day += static_cast<std::size_t>(lengths[b]);
  }
  // A month's block on a page each: twelve a panel.
  EXPECT_EQ(layout.PageStarts().size(), 12 * layout.PanelCount() - 1);
  // A chart reads every month's days and none of the header rows between.
  const TDayColumn tn = layout.Kept(0);
  const std::string range = layout.ChartRange(tn);
  std::string expected = "=(";
  for (std::size_t b = 0; b < 12; ++b) {
    const lxw_row_t first = layout.DayRow(tn.Panel, layout.BlockFirstDay(b));
    char cells[LXW_MAX_CELL_RANGE_LENGTH];
    lxw_rowcol_to_range_abs(cells, first, tn.Column, first + static_cast<lxw_row_t>(lengths[b]) - 1,
                            tn.Column);
    expected += (b > 0 ? ",Jours!" : "Jours!") + std::string(cells);
    // A month's figures read its block alone, in the column's own panel.
    EXPECT_EQ(layout.BlockRange(tn, b), "Jours!" + std::string(cells));
    const TDayColumn records = layout.Records();
    const lxw_row_t top = layout.DayRow(records.Panel, layout.BlockFirstDay(b));
    lxw_rowcol_to_range_abs(cells, top, records.Column,
                            top + static_cast<lxw_row_t>(lengths[b]) - 1, records.Column);
    EXPECT_EQ(layout.BlockRange(records, b), "Jours!" + std::string(cells));
  }
  EXPECT_EQ(range, expected + ")");
  ASSERT_GT(layout.Records().Panel, tn.Panel);
  // The functions read the panel's days whole, the header rows between
  // blocks left aside as texts.
  char all[LXW_MAX_CELL_RANGE_LENGTH];
  lxw_rowcol_to_range_abs(all, layout.DayRow(tn.Panel, 0), tn.Column, layout.DayRow(tn.Panel, 364),
                          tn.Column);
  EXPECT_EQ(layout.DayRange(tn), "Jours!" + std::string(all));
  EXPECT_EQ(layout.TotalRow(tn.Panel), layout.DayRow(tn.Panel, 364) + 1);
}

// A derived column reads the cells of its own day where its sources stand,
// in whatever panel.
TEST(DaySheetLayout, ADerivedColumnReadsItsDayInItsSourcesPanel) {
  const TYearTables year = CraftedYear();
  const DaySheetLayout layout = DaySheetLayout::OfYear(year.Days, 2023);
  ASSERT_FALSE(layout.Derived().empty());
  for (std::size_t i = 0; i < layout.Derived().size(); ++i) {
    const TTableDerived& derived = layout.Derived()[i];
    const TDayColumn first = layout.Kept(derived.First);
    for (const std::size_t day : {0u, 40u, 364u}) {
      char cell[LXW_MAX_CELL_NAME_LENGTH];
      lxw_rowcol_to_cell(cell, layout.DayRow(first.Panel, day), first.Column);
      const std::string formula = layout.Formula(i, day);
      // The cell itself, not one of a longer row number.
      const std::size_t at = formula.find(cell);
      ASSERT_NE(at, std::string::npos) << formula;
      EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(formula[at + std::strlen(cell)])))
          << formula;
      if (derived.Column->Rule == TDerivedRule::RunningSum) {
        // From the first day of the year.
        char start[LXW_MAX_CELL_NAME_LENGTH];
        lxw_rowcol_to_cell_abs(start, layout.DayRow(first.Panel, 0), first.Column, 1, 0);
        EXPECT_NE(formula.find("SUM(" + std::string(start) + ":" + cell + ")"), std::string::npos)
            << formula;
      }
    }
  }
}

// Rows that are not a calendar's: blocks of BlockDays rows of the table.
TEST(DaySheetLayout, DaysOfNoCalendarInBlocksOfTheTablesRows) {
  const DayTable table = TableOf(testing::DataFile("odd_dates.txt"));
  const DaySheetLayout layout = DaySheetLayout::OfMonth(table);
  ASSERT_FALSE(layout.Calendar());
  EXPECT_EQ(layout.RowDays(), table.DayCount());
  std::size_t days = 0;
  for (std::size_t b = 0; b < layout.BlockCount(); ++b) {
    EXPECT_EQ(layout.BlockFirstDay(b), days);
    EXPECT_LE(layout.BlockDayCount(b), BlockDays);
    if (b + 1 < layout.BlockCount()) {
      EXPECT_EQ(layout.BlockDayCount(b), BlockDays);
    }
    days += layout.BlockDayCount(b);
  }
  EXPECT_EQ(days, table.DayCount());
  ExpectPanels(layout);
  ExpectPages(layout);
}

// A column is as wide as the widest of its days and of its totals: the
// year's sum of a column of days of a few digits is wider than each of them.
TEST(DaySheetLayout, EveryColumnHoldsItsTotals) {
  const TYearTables year = CraftedYear();
  const DaySheetLayout layout = DaySheetLayout::OfYear(year.Days, 2023);
  for (std::size_t i = 0; i < layout.Derived().size(); ++i) {
    if (layout.Derived()[i].Column->Month != TMonthFigure::Sum) continue;
    double sum = 0;
    for (const std::optional<double>& value : DerivedValues(year.Days, layout.Derived()[i])) {
      if (value) sum += *value;
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.1f", sum);
    EXPECT_GE(layout.Widths()[layout.OfDerived(i).Column], static_cast<std::size_t>(length))
        << text;
  }
}

}  // namespace
}  // namespace resumemois
