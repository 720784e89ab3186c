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
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

constexpr std::string_view RecordsLabel = "Relevés";

// A value column says its quantity, its statistic and its unit; a time
// column "Heure" and the quantity and statistic of its extreme.
std::string_view HeaderWords(const TColumn& column, std::size_t labelRow) {
  const TSheetUse& use = column.Sheet;
  if (column.Form == TForm::Time) {
    return labelRow == 0 ? std::string_view("Heure") : labelRow == 1 ? use.Words : use.Statistic;
  }
  return labelRow == 0 ? use.Words : labelRow == 1 ? use.Statistic : use.Unit;
}

// A derived column says its quantity, its statistic and its unit.
std::string_view DerivedWords(const TDerivedColumn& column, std::size_t labelRow) {
  return labelRow == 0 ? column.Words : labelRow == 1 ? column.Statistic : column.Unit;
}

// The characters of `value` shown with one decimal.
std::size_t OneDecimalWidth(double value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.1f", value);
  return length < 0 ? 0 : static_cast<std::size_t>(length);
}

// A calendar of a month or less prints on one page.
constexpr std::size_t OnePageDays = 31;

class DaySheet {
 public:
  DaySheet(SheetWriter& sheet, const DaySheetLayout& layout)
      : sheet_(sheet),
        formats_(sheet.Formats()),
        table_(layout.Table()),
        layout_(layout),
        incompleteBelow_(IncompleteBelow(table_)),
        lastDay_(layout.LastDay()) {
    for (const TTableDerived& derived : layout_.Derived()) {
      derivedValues_.push_back(DerivedValues(table_, derived));
    }
  }

  void Write() {
    WriteTitles();
    WriteLabels();
    WriteDays();
    WriteMonthRows();
    sheet_.SetWidths(layout_.ColumnCount());
    worksheet_freeze_panes(sheet_.Sheet(), FirstDayRow, 1);
    SetUpPages();
  }

 private:
  // In landscape, each page repeating the header rows and the dates, one
  // page wide ("fit to 1 page wide by 0 tall", both written: Gnumeric takes
  // a width left out for no limit). No manual breaks: LibreOffice leaves
  // column breaks aside when it fits a sheet to its width, and Gnumeric
  // takes column breaks for row breaks, which would cut the month's days.
  void SetUpPages() {
    lxw_worksheet* sheet = sheet_.Sheet();
    sheet_.SetUpPage();
    worksheet_set_landscape(sheet);
    sheet_.KeepFirstError(worksheet_repeat_rows(sheet, TitleRow, FirstDayRow - 1));
    sheet_.KeepFirstError(worksheet_repeat_columns(sheet, 0, 0));
    // A calendar month's days and its month rows on one page also tall, as
    // in every reader (Gnumeric repeats no header rows on a second page);
    // other tables, of any length, as many pages tall as they need.
    const std::optional<TDateSpan>& calendar = layout_.Calendar();
    const bool onePage = calendar && SpanLength(*calendar) <= OnePageDays;
    worksheet_fit_to_pages(sheet, 1, onePage ? 1 : 0);
  }

  // Each sensor's title over its kept columns, merged when there are several.
  // Its derived columns are the sensor's too.
  void WriteTitles() {
    for (std::size_t s = 0; s < table_.Sensors().size(); ++s) {
      const TTableSensor& sensor = table_.Sensors()[s];
      const std::string title = WorkbookText(sensor.Entry.Title);
      const lxw_col_t first = layout_.Kept(sensor.FirstColumn);
      const lxw_col_t last = layout_.SensorEnd(s);
      if (first == last) {
        sheet_.KeepFirstError(
            worksheet_write_string(sheet_.Sheet(), TitleRow, first, title.c_str(), formats_.Title));
      } else {
        sheet_.KeepFirstError(worksheet_merge_range(sheet_.Sheet(), TitleRow, first, TitleRow, last,
                                                    title.c_str(), formats_.Title));
      }
    }
  }

  // The label rows in words (the report's own labels are its six-character
  // cells); no dash rows. The first two stand upright in rows as tall as
  // their longest text, so that each column stays as wide as its numbers and
  // the sheet, fitted to a page's width, keeps its figures large enough to
  // read; the third (units, and the statistic of a time) lies flat.
  void WriteLabels() {
    constexpr std::string_view DateLabels[LabelRowCount] = {"Date", "", ""};
    constexpr std::size_t TurnedRows = 2;
    const std::span<const TTableColumn> columns = table_.Columns();
    for (std::size_t r = 0; r < LabelRowCount; ++r) {
      const lxw_row_t row = QuantityLabelRow + static_cast<lxw_row_t>(r);
      const bool turned = r < TurnedRows;
      if (turned) {
        std::size_t longest = CharacterCount(RecordsLabel);
        for (const TTableColumn& column : columns) {
          longest = std::max(longest, CharacterCount(HeaderWords(*column.Column, r)));
        }
        for (const TTableDerived& derived : layout_.Derived()) {
          longest = std::max(longest, CharacterCount(DerivedWords(*derived.Column, r)));
        }
        sheet_.SetTurnedRowHeight(row, longest);
      }
      sheet_.WriteText(row, 0, DateLabels[r], formats_.Label);
      for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::string_view label = HeaderWords(*columns[k].Column, r);
        if (label.empty()) continue;
        WriteLabel(row, layout_.Kept(k), label, turned);
      }
      for (std::size_t i = 0; i < layout_.Derived().size(); ++i) {
        const std::string_view label = DerivedWords(*layout_.Derived()[i].Column, r);
        if (!label.empty()) WriteLabel(row, layout_.OfDerived(i), label, turned);
      }
      if (r == 0) sheet_.WriteTurned(row, layout_.Records(), RecordsLabel);
    }
  }

  void WriteLabel(lxw_row_t row, lxw_col_t column, std::string_view label, bool turned) {
    if (turned) {
      sheet_.WriteTurned(row, column, label);
    } else {
      sheet_.WriteText(row, column, label, formats_.Label);
    }
  }

  // The days' rows: when the days stand in a calendar, a row for each day
  // of it, a day without readings showing its date alone, so that the
  // charts show the gap in its place; otherwise the table's days.
  void WriteDays() {
    if (!layout_.Calendar()) {
      for (std::size_t day = 0; day < table_.DayCount(); ++day) {
        const lxw_row_t row = FirstDayRow + static_cast<lxw_row_t>(day);
        if (const std::optional<TDate> date = SheetDate(table_, day)) {
          sheet_.WriteDate(row, 0, *date);
        } else {
          sheet_.WriteText(row, 0, table_.DateText(day), formats_.Text);
        }
        WriteDayCells(row, day);
        WriteDerived(row, day);
      }
      return;
    }
    std::size_t day = 0;  // the next day of the table: its dates ascend
    TDate date = layout_.Calendar()->First;
    for (lxw_row_t row = FirstDayRow; row <= lastDay_; ++row, date = NextDate(date)) {
      sheet_.WriteDate(row, 0, date);
      if (day < table_.DayCount() && *table_.Date(day) == date) {
        WriteDerived(row, day);
        WriteDayCells(row, day++);
      } else {
        WriteDerived(row, NoDay);
      }
    }
  }

  // The day's cells, then its number of records, filled when the day is
  // incomplete.
  void WriteDayCells(lxw_row_t row, std::size_t day) {
    for (std::size_t k = 0; k < table_.Columns().size(); ++k) {
      WriteDayCell(row, k, table_.Cell(day, k));
    }
    const std::size_t records = table_.Records(day);
    sheet_.Widen(layout_.Records(), std::to_string(records).size());
    lxw_format* format =
        IsIncomplete(table_, day, incompleteBelow_) ? formats_.Incomplete : formats_.Whole;
    sheet_.KeepFirstError(worksheet_write_number(sheet_.Sheet(), row, layout_.Records(),
                                                 static_cast<double>(records), format));
  }

  // The derived columns' formulas of the row, each with the day's value
  // (`day` NoDay for a day of the month without readings), or an empty text
  // where the day has none.
  void WriteDerived(lxw_row_t row, std::size_t day) {
    for (std::size_t i = 0; i < layout_.Derived().size(); ++i) {
      const lxw_col_t column = layout_.OfDerived(i);
      const std::string formula = layout_.Formula(i, row);
      const std::optional<double> value = day == NoDay ? std::nullopt : derivedValues_[i][day];
      if (value && std::isfinite(*value)) {
        sheet_.Widen(column, OneDecimalWidth(*value));
        sheet_.KeepFirstError(worksheet_write_formula_num(
            sheet_.Sheet(), row, column, formula.c_str(), formats_.OneDecimal, *value));
      } else {
        sheet_.KeepFirstError(worksheet_write_formula_str(
            sheet_.Sheet(), row, column, formula.c_str(), formats_.OneDecimal, ""));
      }
    }
  }

  void WriteDayCell(lxw_row_t row, std::size_t k, const TCell& cell) {
    const lxw_col_t sheetColumn = layout_.Kept(k);
    switch (cell.Kind) {
      case TCellKind::Missing:
        return;  // a gap in the charts, skipped by the formulas
      case TCellKind::Text:
        sheet_.WriteText(row, sheetColumn, TrimBlanks(cell.Text), formats_.Text);
        return;
      case TCellKind::Time:
        sheet_.Widen(sheetColumn, cell.Text.size());
        sheet_.KeepFirstError(
            worksheet_write_number(sheet_.Sheet(), row, sheetColumn, cell.Value, formats_.Time));
        return;
      case TCellKind::Number:
        sheet_.Widen(sheetColumn, cell.Text.size());
        sheet_.KeepFirstError(
            worksheet_write_number(sheet_.Sheet(), row, sheetColumn, cell.Value,
                                   NumberFormat(formats_, table_.Columns()[k].Column->Form)));
        return;
    }
  }

  // The month row, then the mean row, each written whole: a formula of the
  // days with its value, from the figures of the column, as the bilan's.
  void WriteMonthRows() {
    const lxw_row_t monthRow = lastDay_ + 1;
    const lxw_row_t meanRow = lastDay_ + 2;
    const std::span<const TTableColumn> columns = table_.Columns();
    std::vector<TColumnFigures> figures(columns.size());
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (columns[k].Column->Sheet.Month != TMonthFigure::None)
        figures[k] = ColumnFigures(table_, k);
    }
    sheet_.WriteText(monthRow, 0, layout_.TotalLabel(), formats_.Label);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const TColumn& column = *columns[k].Column;
      if (column.Sheet.Month == TMonthFigure::None || figures[k].Count == 0) continue;
      const char* function = "SUM";
      double value = figures[k].Sum;
      if (column.Sheet.Month == TMonthFigure::Min) {
        function = "MIN";
        value = figures[k].Min;
      } else if (column.Sheet.Month == TMonthFigure::Max) {
        function = "MAX";
        value = figures[k].Max;
      }
      WriteFormula(monthRow, layout_.Kept(k),
                   std::string("=") + function + "(" + layout_.OwnDayRange(layout_.Kept(k)) + ")",
                   value, NumberFormat(formats_, column.Form));
    }
    const std::vector<TColumnFigures> derived = DerivedFigures();
    for (std::size_t i = 0; i < derived.size(); ++i) {
      if (layout_.Derived()[i].Column->Month != TMonthFigure::Sum || derived[i].Count == 0)
        continue;
      const lxw_col_t column = layout_.OfDerived(i);
      WriteFormula(monthRow, column, "=SUM(" + layout_.OwnDayRange(column) + ")", derived[i].Sum,
                   formats_.OneDecimal);
    }
    sheet_.WriteText(meanRow, 0, "Moyenne", formats_.Label);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (columns[k].Column->Sheet.Month == TMonthFigure::None || figures[k].Count == 0) continue;
      WriteFormula(meanRow, layout_.Kept(k),
                   "=AVERAGE(" + layout_.OwnDayRange(layout_.Kept(k)) + ")", figures[k].Mean(),
                   formats_.OneDecimal);
    }
    for (std::size_t i = 0; i < derived.size(); ++i) {
      if (!layout_.Derived()[i].Column->Mean || derived[i].Count == 0) continue;
      const lxw_col_t column = layout_.OfDerived(i);
      WriteFormula(meanRow, column, "=AVERAGE(" + layout_.OwnDayRange(column) + ")",
                   derived[i].Mean(), formats_.OneDecimal);
    }
  }

  std::vector<TColumnFigures> DerivedFigures() const {
    std::vector<TColumnFigures> figures(derivedValues_.size());
    for (std::size_t i = 0; i < derivedValues_.size(); ++i) {
      for (std::size_t day = 0; day < derivedValues_[i].size(); ++day) {
        if (derivedValues_[i][day]) figures[i].Add(day, *derivedValues_[i][day]);
      }
    }
    return figures;
  }

  // A formula with its value stored, for viewers that do not recompute; a
  // value beyond the doubles (a sum of huge days) has no number to store.
  void WriteFormula(lxw_row_t row, lxw_col_t column, const std::string& formula, double value,
                    lxw_format* format) {
    if (!std::isfinite(value)) return;
    sheet_.KeepFirstError(
        worksheet_write_formula_num(sheet_.Sheet(), row, column, formula.c_str(), format, value));
  }

  SheetWriter& sheet_;
  const TFormats& formats_;
  const DayTable& table_;
  const DaySheetLayout& layout_;
  const double incompleteBelow_;
  const lxw_row_t lastDay_;
  std::vector<std::vector<std::optional<double>>> derivedValues_;  // by derived column, by day
};

}  // namespace

void WriteDaySheet(SheetWriter& sheet, const DaySheetLayout& layout) {
  DaySheet(sheet, layout).Write();
}

}  // namespace resumemois
