#include "workbook/day_sheet.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fields/calendar.hpp"
#include "fields/workbook_text.hpp"
#include "report/month_figures.hpp"
#include "report/month_of_days.hpp"
#include "report/readings.hpp"
#include "workbook/day_columns.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

constexpr std::string_view RecordsLabel = "Relevés";

std::size_t DayRowCount(const MonthTable& table, const TDayRows& rows) {
  if (rows.Calendar) return SpanLength(*rows.Calendar);
  return table.DayCount();
}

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

lxw_row_t LastRow(const MonthTable& table, const TDayRows& rows) {
  return FirstDayRow + static_cast<lxw_row_t>(DayRowCount(table, rows)) - 1;
}

// A calendar of a month or less prints on one page.
constexpr std::size_t OnePageDays = 31;

class DaySheet {
 public:
  DaySheet(SheetWriter& sheet, const MonthTable& table, const TDayRows& rows)
      : sheet_(sheet),
        formats_(sheet.Formats()),
        table_(table),
        rows_(rows),
        incompleteBelow_(IncompleteBelow(table)),
        lastDay_(LastRow(table, rows)),
        columns_(table, lastDay_) {
    for (const TTableDerived& derived : columns_.Derived()) {
      derivedValues_.push_back(DerivedValues(table, derived));
    }
  }

  void Write() {
    WriteTitles();
    WriteLabels();
    WriteDays();
    WriteMonthRows();
    sheet_.SetWidths(columns_.Count());
    worksheet_freeze_panes(sheet_.Sheet(), FirstDayRow, 1);
    SetUpPages();
  }

 private:
  // In landscape, each page repeating the header rows and the dates.
  void SetUpPages() {
    lxw_worksheet* sheet = sheet_.Sheet();
    sheet_.SetUpPage();
    worksheet_set_landscape(sheet);
    sheet_.KeepFirstError(worksheet_repeat_rows(sheet, TitleRow, FirstDayRow - 1));
    sheet_.KeepFirstError(worksheet_repeat_columns(sheet, 0, 0));
    // A calendar month's days and its month rows on one page also tall, as
    // in every reader (Gnumeric repeats no header rows on a second page);
    // other tables, of any length, as many pages tall as they need.
    const bool onePage = rows_.Calendar && SpanLength(*rows_.Calendar) <= OnePageDays;
    worksheet_fit_to_pages(sheet, 1, onePage ? 1 : 0);
  }

  // Each sensor's title over its kept columns, merged when there are several.
  // Its derived columns are the sensor's too.
  void WriteTitles() {
    for (std::size_t s = 0; s < table_.Sensors().size(); ++s) {
      const TTableSensor& sensor = table_.Sensors()[s];
      const std::string title = WorkbookText(sensor.Entry.Title);
      const lxw_col_t first = columns_.Kept(sensor.FirstColumn);
      const lxw_col_t last = columns_.SensorEnd(s);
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
    constexpr double PointsPerCharacter = 6.5;  // of Calibri 11, upright, with room
    const std::span<const TTableColumn> columns = table_.Columns();
    for (std::size_t r = 0; r < LabelRowCount; ++r) {
      const lxw_row_t row = QuantityLabelRow + static_cast<lxw_row_t>(r);
      const bool turned = r < TurnedRows;
      if (turned) {
        std::size_t longest = CharacterCount(RecordsLabel);
        for (const TTableColumn& column : columns) {
          longest = std::max(longest, CharacterCount(HeaderWords(*column.Column, r)));
        }
        for (const TTableDerived& derived : columns_.Derived()) {
          longest = std::max(longest, CharacterCount(DerivedWords(*derived.Column, r)));
        }
        const double height = static_cast<double>(longest) * PointsPerCharacter + 6;
        sheet_.KeepFirstError(worksheet_set_row(sheet_.Sheet(), row, height, nullptr));
      }
      sheet_.WriteText(row, 0, DateLabels[r], formats_.Label);
      for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::string_view label = HeaderWords(*columns[k].Column, r);
        if (label.empty()) continue;
        WriteLabel(row, columns_.Kept(k), label, turned);
      }
      for (std::size_t i = 0; i < columns_.Derived().size(); ++i) {
        const std::string_view label = DerivedWords(*columns_.Derived()[i].Column, r);
        if (!label.empty()) WriteLabel(row, columns_.OfDerived(i), label, turned);
      }
      if (r == 0) sheet_.WriteTurned(row, columns_.Records(), RecordsLabel);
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
    if (!rows_.Calendar) {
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
    TDate date = rows_.Calendar->First;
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
    sheet_.Widen(columns_.Records(), std::to_string(records).size());
    lxw_format* format =
        IsIncomplete(table_, day, incompleteBelow_) ? formats_.Incomplete : formats_.Whole;
    sheet_.KeepFirstError(worksheet_write_number(sheet_.Sheet(), row, columns_.Records(),
                                                 static_cast<double>(records), format));
  }

  // The derived columns' formulas of the row, each with the day's value
  // (`day` NoDay for a day of the month without readings), or an empty text
  // where the day has none.
  void WriteDerived(lxw_row_t row, std::size_t day) {
    for (std::size_t i = 0; i < columns_.Derived().size(); ++i) {
      const lxw_col_t column = columns_.OfDerived(i);
      const std::string formula = columns_.Formula(i, row);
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
    const lxw_col_t sheetColumn = columns_.Kept(k);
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
    std::vector<TMonthFigures> figures(columns.size());
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (columns[k].Column->Sheet.Month != TMonthFigure::None)
        figures[k] = MonthFigures(table_, k);
    }
    sheet_.WriteText(monthRow, 0, rows_.TotalLabel, formats_.Label);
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
      WriteFormula(monthRow, columns_.Kept(k),
                   std::string("=") + function + "(" + DayRange(columns_.Kept(k)) + ")", value,
                   NumberFormat(formats_, column.Form));
    }
    const std::vector<TMonthFigures> derived = DerivedFigures();
    for (std::size_t i = 0; i < derived.size(); ++i) {
      if (columns_.Derived()[i].Column->Month != TMonthFigure::Sum || derived[i].Count == 0)
        continue;
      const lxw_col_t column = columns_.OfDerived(i);
      WriteFormula(monthRow, column, "=SUM(" + DayRange(column) + ")", derived[i].Sum,
                   formats_.OneDecimal);
    }
    sheet_.WriteText(meanRow, 0, "Moyenne", formats_.Label);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (columns[k].Column->Sheet.Month == TMonthFigure::None || figures[k].Count == 0) continue;
      WriteFormula(meanRow, columns_.Kept(k), "=AVERAGE(" + DayRange(columns_.Kept(k)) + ")",
                   figures[k].Mean(), formats_.OneDecimal);
    }
    for (std::size_t i = 0; i < derived.size(); ++i) {
      if (!columns_.Derived()[i].Column->Mean || derived[i].Count == 0) continue;
      const lxw_col_t column = columns_.OfDerived(i);
      WriteFormula(meanRow, column, "=AVERAGE(" + DayRange(column) + ")", derived[i].Mean(),
                   formats_.OneDecimal);
    }
  }

  std::vector<TMonthFigures> DerivedFigures() const {
    std::vector<TMonthFigures> figures(derivedValues_.size());
    for (std::size_t i = 0; i < derivedValues_.size(); ++i) {
      for (std::size_t day = 0; day < derivedValues_[i].size(); ++day) {
        if (derivedValues_[i][day]) figures[i].Add(day, *derivedValues_[i][day]);
      }
    }
    return figures;
  }

  std::string DayRange(lxw_col_t column) const {
    char range[LXW_MAX_CELL_RANGE_LENGTH];
    lxw_rowcol_to_range(range, FirstDayRow, column, lastDay_, column);
    return range;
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
  const MonthTable& table_;
  const TDayRows rows_;
  const double incompleteBelow_;
  const lxw_row_t lastDay_;
  const DayColumns columns_;
  std::vector<std::vector<std::optional<double>>> derivedValues_;  // by derived column, by day
};

}  // namespace

lxw_row_t LastDayRow(const MonthTable& table, const TDayRows& rows) {
  return LastRow(table, rows);
}

lxw_row_t LastDayRow(const MonthTable& table) {
  return LastRow(table, MonthDayRows(table));
}

void WriteDaySheet(SheetWriter& sheet, const MonthTable& table, const TDayRows& rows) {
  DaySheet(sheet, table, rows).Write();
}

void WriteDaySheet(SheetWriter& sheet, const MonthTable& table) {
  WriteDaySheet(sheet, table, MonthDayRows(table));
}

}  // namespace resumemois
