#include "workbook/year_month_sheet.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "export/sensors.hpp"
#include "fields/workbook_text.hpp"
#include "kinds/sensor_kinds.hpp"
#include "table/month_of_days.hpp"
#include "workbook/page_starts.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

constexpr std::string_view MonthHead = "Mois";
constexpr std::string_view DateHead = "Date";
constexpr lxw_col_t DaysColumn = 1;
constexpr lxw_row_t FirstBlockRow = 2;
constexpr std::size_t ValueWidth = 7;  // characters

// A label of the year's bilan without its days' words: the sheet says once
// which days each row is over.
std::string_view FigureHead(std::string_view label) {
  if (label.ends_with(LabelOfYear)) label.remove_suffix(LabelOfYear.size());
  return label;
}

// The sensor of `table` with the title and kind of `entry`, or none.
std::optional<std::size_t> SensorOf(const DayTable& table, const TSensorEntry& entry) {
  for (std::size_t s = 0; s < table.Sensors().size(); ++s) {
    if (SameSensor(table.Sensors()[s].Entry, entry)) return s;
  }
  return std::nullopt;
}

class MonthSheet {
 public:
  MonthSheet(SheetWriter& sheet, const TYearTables& year, const TYearBilans& bilans)
      : sheet_(sheet),
        formats_(sheet.Formats()),
        year_(year),
        yearBilan_(bilans.Year),
        monthBilans_(bilans.Months) {}

  std::vector<TMonthSheetBlock> Write() {
    lxw_worksheet* sheet = sheet_.Sheet();
    const std::string title = "Récapitulatif mensuel de l'année " + std::to_string(year_.Year);
    sheet_.WriteText(row_, 0, title, formats_.BilanBold);
    row_ = FirstBlockRow;
    std::vector<TMonthSheetBlock> blocks;
    for (std::size_t s = 0; s < year_.Days.Sensors().size(); ++s) {
      blocks.push_back(WriteBlock(s));
    }
    sheet_.Widen(0, CharacterCount(MonthName(9)));
    sheet_.SetWidths(columnCount_);
    // The title may run over the cells beside it.
    constexpr double MonthColumnWidth = 12;
    sheet_.KeepFirstError(worksheet_set_column(sheet, 0, 0, MonthColumnWidth, nullptr));
    // In landscape, at the scale at which the columns stand across the page
    // and the tallest panel down it, a panel to a page.
    double width = ColumnPoints(MonthColumnWidth);
    for (lxw_col_t c = 1; c < columnCount_; ++c) {
      width += ColumnPoints(ColumnWidth(sheet_.Characters(c)));
    }
    double tallest = 0;
    for (std::size_t p = 0; p < panelHeights_.size(); ++p) {
      // With the empty row under it, but the last.
      const bool last = p + 1 == panelHeights_.size();
      tallest = std::max(tallest, panelHeights_[p] + (last ? 0 : RowHeight));
    }
    sheet_.SetUpPage();
    worksheet_set_landscape(sheet);
    worksheet_set_margins(sheet, MonthSheetSideMargin, MonthSheetSideMargin, PageTopMargin, -1);
    worksheet_set_print_scale(sheet,
                              PrintScale(width, PageWidth(true, MonthSheetSideMargin), tallest));
    SetRowBreaks(sheet_, static_cast<lxw_col_t>(columnCount_), starts_);
    return blocks;
  }

 private:
  TMonthSheetBlock WriteBlock(std::size_t s) {
    const TTableSensor& sensor = year_.Days.Sensors()[s];
    const std::vector<TBilanRow>& figures = yearBilan_[s].Rows;
    TMonthSheetBlock block{s, {}};
    // Each panel on a page of its own, the sensor's title on its first.
    if (row_ > FirstBlockRow) starts_.push_back(row_);
    sheet_.WriteText(row_++, 0, sensor.Entry.Title, formats_.BilanBold);
    double above = RowHeight;  // the title's row, on the first panel's page
    std::size_t first = 0;
    do {
      // The panel's figures: as many as its columns hold, an extreme with
      // its date beside it.
      std::vector<TMonthFigureCells> panel;
      lxw_col_t next = DaysColumn + 1;
      for (; first < figures.size(); ++first) {
        const lxw_col_t width = figures[first].Day == NoDay ? 1 : 2;
        if (!panel.empty() && next + width > MonthPanelColumns) break;
        panel.push_back({&figures[first], 0, next});
        next += width;
      }
      columnCount_ = std::max<std::size_t>(columnCount_, next);
      if (!block.Figures.empty()) starts_.push_back(row_);
      panelHeights_.push_back(above + WritePanel(s, panel));
      above = 0;
      block.Figures.insert(block.Figures.end(), panel.begin(), panel.end());
    } while (first < figures.size());
    return block;
  }

  // A panel: its heads, a row per month, the year's row, an empty row. Gives
  // its height in points, without the empty row.
  double WritePanel(std::size_t s, std::vector<TMonthFigureCells>& panel) {
    const TSensorEntry& entry = year_.Days.Sensors()[s].Entry;
    const double headHeight = WriteHeads(panel);
    for (TMonthFigureCells& cells : panel) cells.January = row_;
    for (std::size_t m = 0; m < MonthsInYear; ++m) {
      sheet_.WriteText(row_, 0, MonthName(static_cast<int>(m) + 1), formats_.Label);
      const std::optional<DayTable>& table = year_.Months[m];
      const std::optional<std::size_t> own = table ? SensorOf(*table, entry) : std::nullopt;
      if (own) {
        WriteFigures(panel, *table, monthBilans_[m][*own].Rows);
      } else {
        sheet_.WriteText(row_, DaysColumn, NoReadingText, formats_.Text);
      }
      ++row_;
    }
    sheet_.WriteText(row_, 0, YearRowLabel, formats_.Label);
    WriteFigures(panel, year_.Days, yearBilan_[s].Rows);
    row_ += 2;
    return headHeight + RowHeight * (MonthsInYear + 1);
  }

  // The figures' labels upright, in a row as tall as the longest, so that
  // the columns stay as narrow as their numbers; then their units. Gives the
  // two rows' height in points. (Gnumeric wraps no upright text.)
  double WriteHeads(const std::vector<TMonthFigureCells>& panel) {
    std::size_t longest = CharacterCount(DaysWithReadings);
    for (const TMonthFigureCells& cells : panel) {
      longest = std::max(longest, CharacterCount(FigureHead(cells.Figure->Label)));
    }
    sheet_.SetTurnedRowHeight(row_, longest);
    sheet_.WriteText(row_, 0, MonthHead, formats_.Label);
    sheet_.WriteTurned(row_, DaysColumn, DaysWithReadings);
    for (const TMonthFigureCells& cells : panel) {
      sheet_.WriteTurned(row_, cells.Column, FigureHead(cells.Figure->Label));
      if (cells.Figure->Day != NoDay) sheet_.WriteTurned(row_, cells.Column + 1, DateHead);
    }
    ++row_;
    for (const TMonthFigureCells& cells : panel) {
      const std::string_view unit = cells.Figure->Unit;
      if (!unit.empty()) sheet_.WriteText(row_, cells.Column, unit, formats_.Label);
    }
    ++row_;
    return TurnedRowHeight(longest) + RowHeight;
  }

  // One row: the days of `table`, then each figure of the panel as `rows`
  // (a bilan of `table`) give it, the date of an extreme as its day's.
  void WriteFigures(const std::vector<TMonthFigureCells>& panel, const DayTable& table,
                    const std::vector<TBilanRow>& rows) {
    lxw_worksheet* sheet = sheet_.Sheet();
    // The year's 365 or 366 as wide as a month's 31: no "###" on its row.
    sheet_.Widen(DaysColumn, std::to_string(table.DayCount()).size());
    sheet_.KeepFirstError(worksheet_write_number(
        sheet, row_, DaysColumn, static_cast<double>(table.DayCount()), formats_.Whole));
    for (const TMonthFigureCells& cells : panel) {
      const auto same = [&](const TBilanRow& row) { return SameFigure(row, *cells.Figure); };
      const auto found = std::find_if(rows.begin(), rows.end(), same);
      if (found == rows.end() || !found->Value) continue;
      sheet_.Widen(cells.Column, ValueWidth);
      sheet_.KeepFirstError(worksheet_write_number(sheet, row_, cells.Column, *found->Value,
                                                   NumberFormat(formats_, found->Form)));
      if (found->Day == NoDay) continue;
      if (const std::optional<TDate> date = SheetDate(table, found->Day)) {
        sheet_.WriteDate(row_, cells.Column + 1, *date);
      } else {
        sheet_.WriteText(row_, cells.Column + 1, table.DateText(found->Day), formats_.Text);
      }
    }
  }

  SheetWriter& sheet_;
  const TFormats& formats_;
  const TYearTables& year_;
  const std::vector<TBilanBlock>& yearBilan_;
  const std::array<std::vector<TBilanBlock>, MonthsInYear>& monthBilans_;
  lxw_row_t row_ = 0;
  std::vector<lxw_row_t> starts_;     // the rows where a page begins
  std::vector<double> panelHeights_;  // in points, each with what stands above it on its page
  std::size_t columnCount_ = DaysColumn + 1;
};

}  // namespace

std::vector<TMonthSheetBlock> WriteMonthSheet(SheetWriter& sheet, const TYearTables& year,
                                              const TYearBilans& bilans) {
  return MonthSheet(sheet, year, bilans).Write();
}

}  // namespace resumemois
