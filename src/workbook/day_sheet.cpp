#include "workbook/day_sheet.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fields/calendar.hpp"
#include "fields/workbook_text.hpp"
#include "table/column_figures.hpp"
#include "table/month_of_days.hpp"
#include "table/readings.hpp"
#include "workbook/page_starts.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

using TKind = TDayColumnKind::TKind;

class DaySheet {
 public:
  DaySheet(SheetWriter& sheet, const DaySheetLayout& layout)
      : sheet_(sheet),
        formats_(sheet.Formats()),
        table_(layout.Table()),
        layout_(layout),
        incompleteBelow_(IncompleteBelow(table_)),
        plain_(DayFormats(formats_)) {
    for (const TTableDerived& derived : layout_.Derived()) {
      derivedValues_.push_back(DerivedValues(table_, derived));
      TColumnFigures& figures = derived_.emplace_back();
      const std::vector<std::optional<double>>& values = derivedValues_.back();
      for (std::size_t day = 0; day < values.size(); ++day) {
        if (values[day]) figures.Add(day, *values[day]);
      }
    }
    figures_.resize(table_.Columns().size());
    for (std::size_t k = 0; k < figures_.size(); ++k) {
      if (table_.Columns()[k].Column->Sheet.Month != TMonthFigure::None)
        figures_[k] = ColumnFigures(table_, k);
    }
    // The table's day of each row day: when the days stand in a calendar, a
    // row for each day of it, a day without readings showing its date
    // alone, so that the charts show the gap in its place; otherwise the
    // table's days.
    tableDays_.assign(layout_.RowDays(), NoDay);
    if (!layout_.Calendar()) {
      for (std::size_t day = 0; day < table_.DayCount(); ++day) tableDays_[day] = day;
    } else {
      std::size_t day = 0;  // the next day of the table: its dates ascend
      TDate date = layout_.Calendar()->First;
      for (std::size_t row = 0; row < tableDays_.size(); ++row, date = NextDate(date)) {
        rowDates_.push_back(date);
        if (day < table_.DayCount() && *table_.Date(day) == date) tableDays_[row] = day++;
      }
    }
  }

  void Write() {
    for (std::size_t panel = 0; panel < layout_.PanelCount(); ++panel) {
      for (std::size_t block = 0; block < layout_.BlockCount(); ++block) {
        WriteHeads(panel, block);
        const std::size_t first = layout_.BlockFirstDay(block);
        for (std::size_t day = first; day < first + layout_.BlockDayCount(block); ++day) {
          WriteDay(panel, day);
        }
      }
      WriteTotalRows(panel);
    }
    const std::vector<std::size_t>& widths = layout_.Widths();
    for (std::size_t c = 0; c < widths.size(); ++c) {
      sheet_.Widen(static_cast<lxw_col_t>(c), widths[c]);
    }
    sheet_.SetWidths(widths.size());
    worksheet_freeze_panes(sheet_.Sheet(), 0, 1);
    SetUpPages();
  }

 private:
  // In landscape at a scale that keeps the figures readable; each page
  // begins with a block and its header rows, where the layout puts it.
  void SetUpPages() {
    lxw_worksheet* sheet = sheet_.Sheet();
    sheet_.SetUpPage();
    worksheet_set_landscape(sheet);
    worksheet_set_print_scale(sheet, DayPrintScale);
    worksheet_set_margins(sheet, -1, -1, DayTopMargin, DayBottomMargin);
    SetRowBreaks(sheet_, static_cast<lxw_col_t>(layout_.Widths().size()), layout_.PageStarts());
  }

  // A block's header rows: each sensor's title across its columns of the
  // panel, then the quantities' words (across each quantity's columns, or
  // wrapped at their blanks over one column), the statistics and the units.
  // Nothing is merged: Gnumeric reports an internal error printing a merged
  // cell that holds a value.
  void WriteHeads(std::size_t panel, std::size_t block) {
    const lxw_row_t first = layout_.BlockRow(panel, block);
    const std::vector<TDayColumnKind>& columns = layout_.PanelColumns(panel);
    lxw_worksheet* sheet = sheet_.Sheet();
    const lxw_row_t titleRow = first + TitleRow;
    for (std::size_t c = 1; c < columns.size();) {
      std::size_t last = c;
      while (last + 1 < columns.size() && SameSensor(columns[c], columns[last + 1])) ++last;
      if (columns[c].Kind != TKind::Records) {
        const std::string title = WorkbookText(table_.Sensors()[columns[c].Sensor].Entry.Title);
        WriteAcross(titleRow, c, last, title);
      }
      c = last + 1;
    }
    const lxw_row_t wordsRow = first + QuantityLabelRow;
    SetLines(wordsRow, layout_.WordsLines(panel));
    for (std::size_t c = 0; c < columns.size();) {
      std::size_t last = c;
      const TColumnHeads heads = layout_.Heads(columns[c]);
      while (last + 1 < columns.size() && layout_.ShareWords(columns[last], columns[last + 1])) {
        ++last;
      }
      const std::string words = WorkbookText(heads.Words);
      if (last > c) {
        WriteAcross(wordsRow, c, last, words);
      } else {
        sheet_.KeepFirstError(worksheet_write_string(sheet, wordsRow, static_cast<lxw_col_t>(c),
                                                     words.c_str(), formats_.Wrapped));
      }
      c = last + 1;
    }
    for (const lxw_row_t r : {StatisticLabelRow, UnitLabelRow}) {
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const TColumnHeads heads = layout_.Heads(columns[c]);
        const std::string text =
            WorkbookText(r == StatisticLabelRow ? heads.Statistic : heads.Unit);
        if (text.empty()) continue;
        sheet_.KeepFirstError(worksheet_write_string(sheet, first + r, static_cast<lxw_col_t>(c),
                                                     text.c_str(), formats_.Label));
      }
    }
  }

  void SetLines(lxw_row_t row, std::size_t lines) {
    if (lines <= 1) return;
    sheet_.KeepFirstError(
        worksheet_set_row(sheet_.Sheet(), row, DayRowHeight * static_cast<double>(lines), nullptr));
  }

  // `text` in the cells of `row` from column `first` to `last`, centred
  // across them over blank cells of its format.
  void WriteAcross(lxw_row_t row, std::size_t first, std::size_t last, const std::string& text) {
    const auto from = static_cast<lxw_col_t>(first);
    sheet_.KeepFirstError(
        worksheet_write_string(sheet_.Sheet(), row, from, text.c_str(), formats_.Title));
    for (auto c = static_cast<lxw_col_t>(from + 1); c <= static_cast<lxw_col_t>(last); ++c) {
      sheet_.KeepFirstError(worksheet_write_blank(sheet_.Sheet(), row, c, formats_.Title));
    }
  }

  // A day's row of the panel: its date, its cells, its derived columns'
  // formulas, its number of records; an incomplete day's cells all filled,
  // its missing values too.
  void WriteDay(std::size_t panel, std::size_t rowDay) {
    const lxw_row_t row = layout_.DayRow(panel, rowDay);
    const std::size_t day = tableDays_[rowDay];
    const bool incomplete = day != NoDay && IsIncomplete(table_, day, incompleteBelow_);
    const TDayFormats& formats = incomplete ? formats_.Incomplete : plain_;
    const std::vector<TDayColumnKind>& columns = layout_.PanelColumns(panel);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto column = static_cast<lxw_col_t>(c);
      switch (columns[c].Kind) {
        case TKind::Date:
          if (layout_.Calendar()) {
            sheet_.WriteDate(row, 0, rowDates_[rowDay], formats.Date);
          } else if (const std::optional<TDate> date = SheetDate(table_, day)) {
            sheet_.WriteDate(row, 0, *date, formats.Date);
          } else {
            sheet_.WriteText(row, 0, table_.DateText(day), formats.Text);
          }
          break;
        case TKind::Kept:
          if (day != NoDay) WriteDayCell(row, column, day, columns[c].Index, formats, incomplete);
          break;
        case TKind::Derived:
          WriteDerived(row, column, columns[c].Index, rowDay, day, formats);
          break;
        case TKind::Records:
          if (day != NoDay) {
            sheet_.KeepFirstError(worksheet_write_number(sheet_.Sheet(), row, column,
                                                         static_cast<double>(table_.Records(day)),
                                                         formats.Whole));
          }
          break;
      }
    }
  }

  // Derived column `i`'s formula in the row, with the day's value (`day`
  // NoDay for a day of the calendar without readings), or an empty text
  // where the day has none.
  void WriteDerived(lxw_row_t row, lxw_col_t column, std::size_t i, std::size_t rowDay,
                    std::size_t day, const TDayFormats& formats) {
    const std::string formula = layout_.Formula(i, rowDay);
    const std::optional<double> value = day == NoDay ? std::nullopt : derivedValues_[i][day];
    if (value && std::isfinite(*value)) {
      sheet_.KeepFirstError(worksheet_write_formula_num(
          sheet_.Sheet(), row, column, formula.c_str(), formats.OneDecimal, *value));
    } else {
      sheet_.KeepFirstError(worksheet_write_formula_str(sheet_.Sheet(), row, column,
                                                        formula.c_str(), formats.OneDecimal, ""));
    }
  }

  // A kept column's cell of the day; a missing value empty, filled on an
  // incomplete day.
  void WriteDayCell(lxw_row_t row, lxw_col_t column, std::size_t day, std::size_t k,
                    const TDayFormats& formats, bool incomplete) {
    const TCell cell = table_.Cell(day, k);
    switch (cell.Kind) {
      case TCellKind::Missing:
        // A gap in the charts, skipped by the formulas.
        if (incomplete) {
          sheet_.KeepFirstError(
              worksheet_write_blank(sheet_.Sheet(), row, column, formats.OneDecimal));
        }
        return;
      case TCellKind::Text:
        sheet_.WriteText(row, column, TrimBlanks(cell.Text), formats.Text);
        return;
      case TCellKind::Time:
        sheet_.KeepFirstError(
            worksheet_write_number(sheet_.Sheet(), row, column, cell.Value, formats.Time));
        return;
      case TCellKind::Number:
        sheet_.KeepFirstError(
            worksheet_write_number(sheet_.Sheet(), row, column, cell.Value,
                                   NumberFormat(formats, SheetForm(*table_.Columns()[k].Column))));
        return;
    }
  }

  // The panel's total row, then its mean row, each written whole: a
  // formula of the days with its value, from the figures of the column, as
  // the bilan's.
  void WriteTotalRows(std::size_t panel) {
    const lxw_row_t totalRow = layout_.TotalRow(panel);
    const lxw_row_t meanRow = totalRow + 1;
    const std::vector<TDayColumnKind>& columns = layout_.PanelColumns(panel);
    sheet_.WriteText(totalRow, 0, layout_.TotalLabel(), formats_.Label);
    for (std::size_t c = 1; c < columns.size(); ++c) {
      const TDayColumn at{panel, static_cast<lxw_col_t>(c)};
      const std::size_t i = columns[c].Index;
      if (columns[c].Kind == TKind::Kept) {
        const TColumn& column = *table_.Columns()[i].Column;
        if (column.Sheet.Month == TMonthFigure::None || figures_[i].Count == 0) continue;
        const char* function = "SUM";
        double value = figures_[i].Sum;
        if (column.Sheet.Month == TMonthFigure::Min) {
          function = "MIN";
          value = figures_[i].Min;
        } else if (column.Sheet.Month == TMonthFigure::Max) {
          function = "MAX";
          value = figures_[i].Max;
        }
        WriteFormula(totalRow, at,
                     std::string("=") + function + "(" + layout_.OwnDayRange(at) + ")", value,
                     NumberFormat(formats_, SheetForm(column)));
      } else if (columns[c].Kind == TKind::Derived) {
        if (layout_.Derived()[i].Column->Month != TMonthFigure::Sum || derived_[i].Count == 0)
          continue;
        WriteFormula(totalRow, at, "=SUM(" + layout_.OwnDayRange(at) + ")", derived_[i].Sum,
                     formats_.OneDecimal);
      }
    }
    sheet_.WriteText(meanRow, 0, "Moyenne", formats_.Label);
    for (std::size_t c = 1; c < columns.size(); ++c) {
      const TDayColumn at{panel, static_cast<lxw_col_t>(c)};
      const std::size_t i = columns[c].Index;
      if (columns[c].Kind == TKind::Kept) {
        if (table_.Columns()[i].Column->Sheet.Month == TMonthFigure::None || figures_[i].Count == 0)
          continue;
        WriteFormula(meanRow, at, "=AVERAGE(" + layout_.OwnDayRange(at) + ")", figures_[i].Mean(),
                     formats_.OneDecimal);
      } else if (columns[c].Kind == TKind::Derived) {
        if (!layout_.Derived()[i].Column->Mean || derived_[i].Count == 0) continue;
        WriteFormula(meanRow, at, "=AVERAGE(" + layout_.OwnDayRange(at) + ")", derived_[i].Mean(),
                     formats_.OneDecimal);
      }
    }
  }

  // A formula with its value stored, for viewers that do not recompute; a
  // value beyond the doubles (a sum of huge days) has no number to store.
  void WriteFormula(lxw_row_t row, TDayColumn at, const std::string& formula, double value,
                    lxw_format* format) {
    if (!std::isfinite(value)) return;
    sheet_.KeepFirstError(worksheet_write_formula_num(sheet_.Sheet(), row, at.Column,
                                                      formula.c_str(), format, value));
  }

  SheetWriter& sheet_;
  const TFormats& formats_;
  const DayTable& table_;
  const DaySheetLayout& layout_;
  const double incompleteBelow_;
  const TDayFormats plain_;                                        // a whole day's
  std::vector<std::size_t> tableDays_;                             // by row day, or NoDay
  std::vector<TDate> rowDates_;                                    // by row day, of a calendar
  std::vector<std::vector<std::optional<double>>> derivedValues_;  // by derived column, by day
  std::vector<TColumnFigures> figures_;                            // by kept column
  std::vector<TColumnFigures> derived_;                            // by derived column
};
}  // namespace

void WriteDaySheet(SheetWriter& sheet, const DaySheetLayout& layout) {
  DaySheet(sheet, layout).Write();
}

}  // namespace resumemois
