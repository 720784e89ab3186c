#include "workbook/bilan_sheet.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fields/workbook_text.hpp"
#include "report/bilan.hpp"
#include "report/month_of_days.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

constexpr std::string_view BilanHeads[] = {"Indicateur", "Valeur", "Unité",
                                           "Date",       "Heure",  "Jours"};
constexpr lxw_col_t DaysColumn = 5;

// Upright, one page wide.
void SetUpPages(SheetWriter& sheet) {
  lxw_worksheet* bilan = sheet.Sheet();
  sheet.SetUpPage();
  worksheet_set_portrait(bilan);
  worksheet_set_print_scale(bilan, BilanPrintScale);
  worksheet_set_margins(bilan, BilanSideMargin, BilanSideMargin, -1, -1);
}

void WriteBilanRow(SheetWriter& sheet, const MonthTable& table, lxw_row_t row,
                   const TBilanRow& figure) {
  lxw_worksheet* bilan = sheet.Sheet();
  const TFormats& formats = sheet.Formats();
  sheet.WriteText(row, 0, figure.Label, nullptr);
  if (figure.Value) {
    sheet.KeepFirstError(
        worksheet_write_number(bilan, row, 1, *figure.Value, NumberFormat(formats, figure.Form)));
  }
  if (!figure.Unit.empty()) sheet.WriteText(row, 2, figure.Unit, formats.Text);
  sheet.KeepFirstError(worksheet_write_number(bilan, row, DaysColumn,
                                              static_cast<double>(figure.Days), formats.Whole));
  if (figure.Day == NoDay) return;
  if (const std::optional<TDate> date = SheetDate(table, figure.Day)) {
    sheet.WriteDate(row, 3, *date);
  } else if (const std::string_view text = table.DateText(figure.Day); !text.empty()) {
    sheet.WriteText(row, 3, text, formats.Text);
  }
  if (figure.TimeColumn == NoColumn) return;
  const TCell time = table.Cell(figure.Day, figure.TimeColumn);
  if (time.Kind == TCellKind::Time) {
    sheet.KeepFirstError(worksheet_write_number(bilan, row, 4, time.Value, formats.Time));
  } else if (const std::string_view text = TrimBlanks(time.Text); !text.empty()) {
    sheet.WriteText(row, 4, text, formats.Text);
  }
}

// Rows go down the sheet one after the other, each written whole.
void WriteBilan(SheetWriter& sheet, const MonthTable& table) {
  lxw_worksheet* bilan = sheet.Sheet();
  const TFormats& formats = sheet.Formats();
  const std::vector<TBilanBlock> blocks = MonthBilan(table);
  std::size_t labelWidth = CharacterCount(BilanHeads[0]);
  std::vector<lxw_row_t> breaks;
  lxw_row_t row = 0;
  sheet.WriteText(row, 0, DaysTitle("Bilan", table), formats.BilanBold);
  row += 2;
  std::size_t onPage = row;  // the rows on the page so far
  for (const TBilanBlock& block : blocks) {
    const std::size_t blockRows = 2 + block.Rows.size();
    if (onPage + blockRows > BilanRowsPerPage) {
      breaks.push_back(row);
      onPage = 0;
    }
    onPage += blockRows + 1;
    sheet.WriteText(row++, 0, block.Title, formats.BilanBold);
    for (lxw_col_t c = 0; c < std::size(BilanHeads); ++c) {
      sheet.WriteText(row, c, BilanHeads[c], c == 0 ? formats.BilanBold : formats.Label);
    }
    ++row;
    for (const TBilanRow& figure : block.Rows) {
      labelWidth = std::max(labelWidth, CharacterCount(figure.Label));
      WriteBilanRow(sheet, table, row++, figure);
    }
    ++row;
  }
  // The figures' labels in full; the titles may run over the empty cells
  // beside them.
  sheet.KeepFirstError(
      worksheet_set_column(bilan, 0, 0, static_cast<double>(labelWidth) + 1, nullptr));
  for (lxw_col_t c = 1; c <= std::size(BilanColumnWidths); ++c) {
    sheet.KeepFirstError(worksheet_set_column(bilan, c, c, BilanColumnWidths[c - 1], nullptr));
  }
  if (!breaks.empty()) {
    // A sheet holds LXW_BREAKS_MAX page breaks; a bilan that long (over a
    // thousand sensors) is left to break where the spreadsheet wants.
    if (breaks.size() > LXW_BREAKS_MAX) breaks.resize(LXW_BREAKS_MAX);
    breaks.push_back(0);  // the end of the list
    sheet.KeepFirstError(worksheet_set_h_pagebreaks(bilan, breaks.data()));
  }
}

}  // namespace

void WriteBilanSheet(SheetWriter& sheet, const MonthTable& table) {
  SetUpPages(sheet);
  WriteBilan(sheet, table);
}

}  // namespace resumemois
