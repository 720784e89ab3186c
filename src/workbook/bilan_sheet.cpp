#include "workbook/bilan_sheet.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fields/calendar.hpp"
#include "fields/workbook_text.hpp"
#include "table/bilan.hpp"
#include "table/month_of_days.hpp"
#include "table/readings.hpp"
#include "workbook/bilan_formulas.hpp"
#include "workbook/page_starts.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

constexpr std::string_view BilanHeads[] = {"Indicateur", "Valeur", "Unité",
                                           "Date",       "Heure",  "Jours"};
constexpr lxw_col_t DaysColumn = 5;
constexpr std::string_view IncompleteLegend =
    "Sur fond jaune : chiffre d'une journée incomplète (moins de relevés que les autres jours)";

// The day sheet's range of the days that a figure reads, or empty.
std::string SourceRange(const DaySheetLayout& layout, const TBilanFormula& formula) {
  if (formula.Source == TDaySource::None) return {};
  return layout.DayRange(SourceColumn(layout, formula));
}

// The bilan's title, saying over how many days it stands where the days
// that have readings are fewer than those of their calendar or span.
std::string TitleOfDays(std::string_view title, const DaySheetLayout& layout) {
  std::string full(title);
  const std::optional<TDateSpan>& span = layout.ChartDays();
  const std::size_t days = layout.Table().DayCount();
  if (span && days < SpanLength(*span)) {
    full += " (sur " + std::to_string(days) + (days == 1 ? " jour)" : " jours)");
  }
  return full;
}

// Whether an incomplete day gives the figure: its extreme's day.
bool FromIncompleteDay(const DayTable& table, const TBilanRow& figure, double incompleteBelow) {
  return figure.Day != NoDay && IsIncomplete(table, figure.Day, incompleteBelow);
}

// A figure's row: where a spreadsheet function of the day sheet gives a
// cell, that formula with the program's value stored; an extreme's date and
// time found again in the day sheet's row of the first day that holds the
// value (a text there stored as the formula's value; a day without a time
// leaves the cell empty).
void WriteBilanRow(SheetWriter& sheet, const DaySheetLayout& layout, lxw_row_t row,
                   const TBilanRow& figure, double incompleteBelow, bool readings) {
  const DayTable& table = layout.Table();
  lxw_worksheet* bilan = sheet.Sheet();
  // An extreme that an incomplete day gives is filled, its date and time
  // too, as that day's row of the day sheet.
  const TDayFormats formats = FromIncompleteDay(table, figure, incompleteBelow)
                                  ? sheet.Formats().Incomplete
                                  : DayFormats(sheet.Formats());
  const std::string range = SourceRange(layout, figure.Formula);
  sheet.WriteText(row, 0, figure.Label, nullptr);
  const std::string valueFormula = range.empty() ? "" : ValueFormula(figure.Formula, range);
  if (figure.Value && !valueFormula.empty()) {
    sheet.KeepFirstError(worksheet_write_formula_num(
        bilan, row, 1, valueFormula.c_str(), NumberFormat(formats, figure.Form), *figure.Value));
  } else if (figure.Value) {
    sheet.KeepFirstError(
        worksheet_write_number(bilan, row, 1, *figure.Value, NumberFormat(formats, figure.Form)));
  }
  if (!figure.Unit.empty()) sheet.WriteText(row, 2, figure.Unit, formats.Text);
  const auto days = static_cast<double>(figure.Days);
  lxw_format* whole = sheet.Formats().Whole;
  if (readings) {
    // The readings count days themselves: no count of days behind them.
  } else if (range.empty()) {
    sheet.KeepFirstError(worksheet_write_number(bilan, row, DaysColumn, days, whole));
  } else {
    const std::string count = "=COUNT(" + range + ")";
    sheet.KeepFirstError(
        worksheet_write_formula_num(bilan, row, DaysColumn, count.c_str(), whole, days));
  }
  if (figure.Day == NoDay) return;
  // The row of the day sheet, counted in the days' range, of the value.
  const bool found = figure.Value && FindsDay(figure.Formula);
  const std::string match = MatchOf(row, 1, range);
  const std::string dateFormula = std::string("=").append(IndexOf(
      layout.DayRange(DaySheetLayout::Dates(SourceColumn(layout, figure.Formula).Panel)), match));
  WriteDayDate(sheet, row, 3, table, figure.Day, found ? dateFormula : std::string(), formats);
  if (figure.TimeColumn == NoColumn) return;
  const TCell time = table.Cell(figure.Day, figure.TimeColumn);
  // Empty where the day of the value has no time (an edited day without
  // readings): its INDEX alone would give 0, shown as 00:00.
  const std::string index = IndexOf(layout.DayRange(layout.Kept(figure.TimeColumn)), match);
  const std::string timeFormula = "=IF(" + index + "=\"\",\"\"," + index + ")";
  if (time.Kind == TCellKind::Time && found) {
    sheet.KeepFirstError(
        worksheet_write_formula_num(bilan, row, 4, timeFormula.c_str(), formats.Time, time.Value));
  } else if (time.Kind == TCellKind::Time) {
    sheet.KeepFirstError(worksheet_write_number(bilan, row, 4, time.Value, formats.Time));
  } else if (const std::string_view text = TrimBlanks(time.Text); !text.empty()) {
    if (found) {
      sheet.WriteTextFormula(row, 4, timeFormula, text, formats.Text);
    } else {
      sheet.WriteText(row, 4, text, formats.Text);
    }
  }
}

// The rows of each block: its title, its heads, its figures.
std::vector<std::size_t> BlockRows(const std::vector<TBilanBlock>& blocks) {
  std::vector<std::size_t> rows;
  for (const TBilanBlock& block : blocks) rows.push_back(2 + block.Rows.size());
  return rows;
}

// The most rows that must stand on one page: a block with its empty row (the
// last one without), the first with the sheet's title and the empty row
// under it.
std::size_t TallestPage(lxw_row_t first, const std::vector<std::size_t>& blockRows) {
  std::size_t tallest = first;
  for (std::size_t b = 0; b < blockRows.size(); ++b) {
    const std::size_t rows =
        (b == 0 ? first : 0) + blockRows[b] + (b + 1 < blockRows.size() ? 1 : 0);
    tallest = std::max(tallest, rows);
  }
  return tallest;
}

}  // namespace

// Rows go down the sheet one after the other, each written whole.
void WriteBilanSheet(SheetWriter& sheet, const DaySheetLayout& layout, std::string_view title,
                     const std::vector<TBilanBlock>& blocks) {
  lxw_worksheet* bilan = sheet.Sheet();
  const TFormats& formats = sheet.Formats();
  lxw_row_t row = 0;
  sheet.WriteText(row, 0, TitleOfDays(title, layout), formats.BilanBold);
  // The legend of the filled figures, under the title, when there is one.
  const double incompleteBelow = IncompleteBelow(layout.Table());
  bool anyIncomplete = false;
  for (const TBilanBlock& block : blocks) {
    for (const TBilanRow& figure : block.Rows) {
      anyIncomplete = anyIncomplete || FromIncompleteDay(layout.Table(), figure, incompleteBelow);
    }
  }
  if (anyIncomplete) {
    // Over the empty cells beside it: the columns keep the widths of the figures.
    const std::string legend(IncompleteLegend);
    sheet.KeepFirstError(worksheet_write_string(bilan, row + 1, 0, legend.c_str(), nullptr));
  }
  row += 2;
  const lxw_row_t first = row;
  for (const TBilanBlock& block : blocks) {
    sheet.WriteText(row++, 0, block.Title, formats.BilanBold);
    for (lxw_col_t c = 0; c < std::size(BilanHeads); ++c) {
      sheet.WriteText(row, c, BilanHeads[c], c == 0 ? formats.BilanBold : formats.Label);
    }
    ++row;
    for (const TBilanRow& figure : block.Rows) {
      WriteBilanRow(sheet, layout, row++, figure, incompleteBelow,
                    block.Title == ReadingsTitle || block.Title.starts_with(ReadingsTitle));
    }
    ++row;
  }
  // The figures' labels in full, their units with room to spare, the dates
  // and times also where the export gave them as texts; the titles may run
  // over the empty cells beside them.
  std::size_t labelWidth = CharacterCount(BilanHeads[0]);
  std::size_t unitWidth = CharacterCount(BilanHeads[2]);
  for (const TBilanBlock& block : blocks) {
    for (const TBilanRow& figure : block.Rows) {
      labelWidth = std::max(labelWidth, CharacterCount(figure.Label));
      unitWidth = std::max(unitWidth, CharacterCount(figure.Unit));
    }
  }
  const auto atLeast = [&sheet](double width, lxw_col_t column) {
    return std::max(width, static_cast<double>(sheet.Characters(column)) + 1);
  };
  const double widths[std::size(BilanHeads)] = {static_cast<double>(labelWidth) + 1,
                                                BilanColumnWidths[0],
                                                static_cast<double>(unitWidth) + BilanUnitRoom,
                                                atLeast(BilanColumnWidths[1], 3),
                                                atLeast(BilanColumnWidths[2], 4),
                                                BilanColumnWidths[3]};
  for (lxw_col_t c = 0; c < std::size(widths); ++c) {
    sheet.KeepFirstError(worksheet_set_column(bilan, c, c, widths[c], nullptr));
  }
  // Upright, at the scale at which its columns stand across the page and
  // its tallest block down it, or a smaller one, down to ReadableScale, at
  // which it prints on fewer pages; a page begins at each block that would
  // not end on the page before.
  const std::vector<std::size_t> blockRows = BlockRows(blocks);
  const std::uint16_t scale = FewestPagesScale(
      first, blockRows, BilanScale(widths, TallestPage(first, blockRows)), ReadableScale);
  sheet.SetUpPage();
  worksheet_set_portrait(bilan);
  worksheet_set_print_scale(bilan, scale);
  worksheet_set_margins(bilan, BilanSideMargin, BilanSideMargin, PageTopMargin, -1);
  SetRowBreaks(sheet, std::size(BilanHeads), BlockPageStarts(first, blockRows, RowsPerPage(scale)));
}

}  // namespace resumemois
