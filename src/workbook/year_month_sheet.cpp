#include "workbook/year_month_sheet.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "export/sensors.hpp"
#include "fields/workbook_text.hpp"
#include "kinds/sensor_kinds.hpp"
#include "table/month_of_days.hpp"
#include "workbook/bilan_formulas.hpp"
#include "workbook/page_starts.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

constexpr std::string_view MonthHead = "Mois";
constexpr std::string_view DateHead = "Date";
// The readings' columns: the days with readings, without, incomplete; the
// figures after them.
constexpr lxw_col_t DaysColumn = 1;
constexpr lxw_col_t WithoutColumn = 2;
constexpr lxw_col_t IncompleteColumn = 3;
constexpr lxw_col_t FirstFigureColumn = 4;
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

// The days of the day sheet that a row of the months' sheet reads: a
// month's block, or every day for the year's row; none where the blocks are
// no calendar months (the row's figures are then plain numbers).
struct TRowDays {
  bool Formulas = false;
  std::optional<std::size_t> Block;  // none: the year's

  std::string Range(const DaySheetLayout& layout, TDayColumn column) const {
    return Block ? layout.BlockRange(column, *Block) : layout.DayRange(column);
  }
};

// The count of a readings' block labelled `label`, or none.
std::optional<double> ReadingsCount(const TBilanBlock& readings, std::string_view label) {
  for (const TBilanRow& row : readings.Rows) {
    if (row.Label == label) return row.Value;
  }
  return std::nullopt;
}

class MonthSheet {
 public:
  MonthSheet(SheetWriter& sheet, const TYearTables& year, const DaySheetLayout& layout,
             const TYearBilans& bilans)
      : sheet_(sheet),
        formats_(sheet.Formats()),
        year_(year),
        layout_(layout),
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
      lxw_col_t next = FirstFigureColumn;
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
        WriteFigures(panel, *table, monthBilans_[m][*own].Rows, monthBilans_[m].back(),
                     MonthDays(m));
      } else {
        sheet_.WriteText(row_, DaysColumn, NoReadingText, formats_.Text);
      }
      ++row_;
    }
    sheet_.WriteText(row_, 0, YearRowLabel, formats_.Label);
    WriteFigures(panel, year_.Days, yearBilan_[s].Rows, yearBilan_.back(), {true, std::nullopt});
    row_ += 2;
    return headHeight + RowHeight * (MonthsInYear + 1);
  }

  // The figures' labels upright, in a row as tall as the longest, so that
  // the columns stay as narrow as their numbers; then their units. Gives the
  // two rows' height in points. (Gnumeric wraps no upright text.)
  double WriteHeads(const std::vector<TMonthFigureCells>& panel) {
    std::size_t longest =
        std::max({CharacterCount(DaysWithReadings), CharacterCount(DaysWithoutReading),
                  CharacterCount(IncompleteDays)});
    for (const TMonthFigureCells& cells : panel) {
      longest = std::max(longest, CharacterCount(FigureHead(cells.Figure->Label)));
    }
    sheet_.SetTurnedRowHeight(row_, longest);
    sheet_.WriteText(row_, 0, MonthHead, formats_.Label);
    sheet_.WriteTurned(row_, DaysColumn, DaysWithReadings);
    sheet_.WriteTurned(row_, WithoutColumn, DaysWithoutReading);
    sheet_.WriteTurned(row_, IncompleteColumn, IncompleteDays);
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

  // The days that month `m`'s row reads: its block of the day sheet, when
  // the blocks are the year's calendar months.
  TRowDays MonthDays(std::size_t m) const {
    const std::optional<TDateSpan>& calendar = layout_.Calendar();
    if (!calendar || calendar->First != TDate{year_.Year, 1, 1} ||
        layout_.BlockCount() != MonthsInYear) {
      return {};
    }
    return {true, m};
  }

  // A count of the readings in `column`, a whole number, if any.
  void WriteCount(lxw_col_t column, std::optional<double> count) {
    if (!count) return;
    sheet_.Widen(column, std::to_string(static_cast<long long>(*count)).size());
    sheet_.KeepFirstError(
        worksheet_write_number(sheet_.Sheet(), row_, column, *count, formats_.Whole));
  }

  // One row: the days of `table` (the count of the day sheet's records over
  // `days`), those without readings and the incomplete ones as `readings`
  // (the readings' block of the bilan of `table`) counts them, then each
  // figure of the panel as `rows` (a bilan of `table`) give it, the date of
  // an extreme as its day's. A figure that is a function of the days is that
  // function of its column's `days` in the day sheet, with the program's
  // value stored; an extreme's date is found again there.
  void WriteFigures(const std::vector<TMonthFigureCells>& panel, const DayTable& table,
                    const std::vector<TBilanRow>& rows, const TBilanBlock& readings,
                    const TRowDays& days) {
    lxw_worksheet* sheet = sheet_.Sheet();
    // The year's 365 or 366 as wide as a month's 31: no "###" on its row.
    sheet_.Widen(DaysColumn, std::to_string(table.DayCount()).size());
    const auto count = static_cast<double>(table.DayCount());
    if (days.Formulas) {
      const std::string formula = "=COUNT(" + days.Range(layout_, layout_.Records()) + ")";
      sheet_.KeepFirstError(worksheet_write_formula_num(sheet, row_, DaysColumn, formula.c_str(),
                                                        formats_.Whole, count));
    } else {
      sheet_.KeepFirstError(worksheet_write_number(sheet, row_, DaysColumn, count, formats_.Whole));
    }
    WriteCount(WithoutColumn, ReadingsCount(readings, DaysWithoutReading));
    WriteCount(IncompleteColumn, ReadingsCount(readings, IncompleteDays));
    for (const TMonthFigureCells& cells : panel) {
      const auto same = [&](const TBilanRow& row) { return SameFigure(row, *cells.Figure); };
      const auto found = std::find_if(rows.begin(), rows.end(), same);
      if (found == rows.end() || !found->Value) continue;
      sheet_.Widen(cells.Column, ValueWidth);
      // The year's figure names the columns of the year's day sheet; the
      // month's, the same function of its own.
      const TBilanFormula& formula = cells.Figure->Formula;
      const bool alike = formula.Source == found->Formula.Source &&
                         formula.Value == found->Formula.Value &&
                         formula.Threshold == found->Formula.Threshold;
      const std::string range = days.Formulas && alike && formula.Source != TDaySource::None
                                    ? days.Range(layout_, SourceColumn(layout_, formula))
                                    : std::string();
      const std::string value = range.empty() ? "" : ValueFormula(formula, range);
      lxw_format* form = NumberFormat(formats_, found->Form);
      if (value.empty()) {
        sheet_.KeepFirstError(
            worksheet_write_number(sheet, row_, cells.Column, *found->Value, form));
      } else {
        sheet_.KeepFirstError(worksheet_write_formula_num(sheet, row_, cells.Column, value.c_str(),
                                                          form, *found->Value));
      }
      if (found->Day == NoDay) continue;
      std::string date;
      if (!value.empty() && FindsDay(formula)) {
        const TDayColumn dates = DaySheetLayout::Dates(SourceColumn(layout_, formula).Panel);
        date = std::string("=").append(
            IndexOf(days.Range(layout_, dates), MatchOf(row_, cells.Column, range)));
      }
      WriteDayDate(sheet_, row_, cells.Column + 1, table, found->Day, date, DayFormats(formats_));
    }
  }

  SheetWriter& sheet_;
  const TFormats& formats_;
  const TYearTables& year_;
  const DaySheetLayout& layout_;
  const std::vector<TBilanBlock>& yearBilan_;
  const std::array<std::vector<TBilanBlock>, MonthsInYear>& monthBilans_;
  lxw_row_t row_ = 0;
  std::vector<lxw_row_t> starts_;     // the rows where a page begins
  std::vector<double> panelHeights_;  // in points, each with what stands above it on its page
  std::size_t columnCount_ = FirstFigureColumn;
};

}  // namespace

std::vector<TMonthSheetBlock> WriteMonthSheet(SheetWriter& sheet, const TYearTables& year,
                                              const DaySheetLayout& layout,
                                              const TYearBilans& bilans) {
  return MonthSheet(sheet, year, layout, bilans).Write();
}

}  // namespace resumemois
