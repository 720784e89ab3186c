/*
 * Makes the workbook's cell formats and writes cells through a SheetWriter bound to one sheet.
 * Writing text or a date also records in widths_ the widest content of its column, and SetWidths
 * turns those records into real column widths, so it has to come after the writes. Library results
 * go to KeepFirstError, and FirstError later picks one error out of several writers.
 */
#include "workbook/sheet_writer.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "fields/workbook_text.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

// Dates as French readers write them.
constexpr const char* DateFormat = "dd/mm/yyyy";

// Each call adds a new format to the workbook, so changing one result later leaves the others as
// they are. A null numberFormat keeps the library's default.
lxw_format* Centred(lxw_workbook* workbook, const char* numberFormat, bool bold) {
  lxw_format* format = workbook_add_format(workbook);
  if (numberFormat != nullptr) format_set_num_format(format, numberFormat);
  if (bold) format_set_bold(format);
  format_set_align(format, LXW_ALIGN_CENTER);
  return format;
}

}  // namespace

TFormats MakeFormats(lxw_workbook* workbook) {
  TFormats formats;
  formats.Label = Centred(workbook, nullptr, true);
  formats.Title = Centred(workbook, nullptr, true);
  formats.Wrapped = Centred(workbook, nullptr, true);
  format_set_text_wrap(formats.Wrapped);
  // Vertical alignment is held apart from horizontal, so the text stays centred across too.
  format_set_align(formats.Wrapped, LXW_ALIGN_VERTICAL_CENTER);
  // Replaces the plain centring: the text spreads over the blank cells of the same format to its
  // right, without a merge.
  format_set_align(formats.Title, LXW_ALIGN_CENTER_ACROSS);
  formats.Text = Centred(workbook, nullptr, false);
  formats.Date = Centred(workbook, DateFormat, false);
  formats.Time = Centred(workbook, "hh:mm", false);
  formats.OneDecimal = Centred(workbook, "0.0", false);
  formats.Whole = Centred(workbook, "0", false);
  // Filled by position, in the same order as DayFormats: text, date, time, one decimal, whole. All
  // are pointers of one type, so a swapped pair would still compile.
  formats.Incomplete = {Centred(workbook, nullptr, false), Centred(workbook, DateFormat, false),
                        Centred(workbook, "hh:mm", false), Centred(workbook, "0.0", false),
                        Centred(workbook, "0", false)};
  for (lxw_format* format :
       {formats.Incomplete.Text, formats.Incomplete.Date, formats.Incomplete.Time,
        formats.Incomplete.OneDecimal, formats.Incomplete.Whole}) {
    format_set_bg_color(format, IncompleteFill);
  }
  formats.BilanBold = workbook_add_format(workbook);
  format_set_bold(formats.BilanBold);
  formats.Heading = Centred(workbook, nullptr, true);
  format_set_rotation(formats.Heading, 90);
  format_set_align(formats.Heading, LXW_ALIGN_VERTICAL_BOTTOM);
  return formats;
}

lxw_format* NumberFormat(const TFormats& formats, TForm form) {
  return form == TForm::Whole ? formats.Whole : formats.OneDecimal;
}

lxw_format* NumberFormat(const TDayFormats& formats, TForm form) {
  return form == TForm::Whole ? formats.Whole : formats.OneDecimal;
}

TDayFormats DayFormats(const TFormats& formats) {
  return {formats.Text, formats.Date, formats.Time, formats.OneDecimal, formats.Whole};
}

// Strips spaces only, not tabs or line ends. The result points into the caller's bytes and lasts
// no longer than they do.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Gives the shortest text that reads back as the same double, with a point whatever the locale:
// 0.1 gives "0.1". Such a text takes at most 24 characters, so the 32 suffice.
std::string FormulaNumber(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// Midnight makes the serial a whole number: 1 January 2024 gives 45292.
double SheetSerial(const TDate& date) {
  lxw_datetime midnight = {date.Year, date.Month, date.Day, 0, 0, 0.0};
  return lxw_datetime_to_excel_datetime(&midnight);
}

void SheetWriter::SetUpPage() {
  worksheet_set_paper(sheet_, A4Paper);
  KeepFirstError(worksheet_set_header(sheet_, std::string(pageHeader_).c_str()));
  lxw_header_footer_options footer{};
  footer.margin = FooterMargin;
  KeepFirstError(worksheet_set_footer_opt(sheet_, std::string(PageFooter).c_str(), &footer));
}

void SheetWriter::WriteText(lxw_row_t row, lxw_col_t column, std::string_view bytes,
                            lxw_format* format) {
  const std::string text = WorkbookText(bytes);
  // Measured on the converted text, which is what the cell holds.
  Widen(column, CharacterCount(text));
  KeepFirstError(worksheet_write_string(sheet_, row, column, text.c_str(), format));
}

void SheetWriter::WriteTextFormula(lxw_row_t row, lxw_col_t column, const std::string& formula,
                                   std::string_view bytes, lxw_format* format) {
  const std::string text = WorkbookText(bytes);
  Widen(column, CharacterCount(text));
  // The text is stored as the formula's result, for viewers that do not recompute.
  KeepFirstError(
      worksheet_write_formula_str(sheet_, row, column, formula.c_str(), format, text.c_str()));
}

// Leaves the column's width alone, since turned text takes up height; the row gets its room from
// SetTurnedRowHeight.
void SheetWriter::WriteTurned(lxw_row_t row, lxw_col_t column, std::string_view bytes) {
  const std::string text = WorkbookText(bytes);
  KeepFirstError(worksheet_write_string(sheet_, row, column, text.c_str(), formats_.Heading));
}

double TurnedRowHeight(std::size_t characters) {
  constexpr double PointsPerCharacter = 6.5;  // of Calibri 11, upright, with room
  // For 10 characters, 10 * 6.5 + 6 = 71 points.
  return static_cast<double>(characters) * PointsPerCharacter + 6;
}

void SheetWriter::SetTurnedRowHeight(lxw_row_t row, std::size_t characters) {
  KeepFirstError(worksheet_set_row(sheet_, row, TurnedRowHeight(characters), nullptr));
}

void SheetWriter::WriteDate(lxw_row_t row, lxw_col_t column, const TDate& date) {
  WriteDate(row, column, date, formats_.Date);
}

void SheetWriter::WriteDate(lxw_row_t row, lxw_col_t column, const TDate& date,
                            lxw_format* format) {
  lxw_datetime cell = {date.Year, date.Month, date.Day, 0, 0, 0.0};
  // A date shown as dd/mm/yyyy takes ten characters.
  Widen(column, 10);
  KeepFirstError(worksheet_write_datetime(sheet_, row, column, &cell, format));
}

void SheetWriter::WriteDateFormula(lxw_row_t row, lxw_col_t column, const std::string& formula,
                                   const TDate& date, lxw_format* format) {
  Widen(column, 10);
  // The stored result is the date's serial number, which needs a date format to show as a date; a
  // null format therefore falls back to the usual one.
  KeepFirstError(worksheet_write_formula_num(sheet_, row, column, formula.c_str(),
                                             format != nullptr ? format : formats_.Date,
                                             SheetSerial(date)));
}

// Only records the width, and never narrows a column. A call after SetWidths has no effect on the
// sheet unless SetWidths runs again.
void SheetWriter::Widen(lxw_col_t column, std::size_t characters) {
  if (characters > WidestColumn) characters = WidestColumn;
  if (column >= widths_.size()) widths_.resize(column + 1, 0);
  if (characters > widths_[column]) widths_[column] = characters;
}

void SheetWriter::SetWidths(std::size_t columnCount) {
  // Columns that nothing widened count as 0 characters and still get a width from ColumnWidth.
  // Those recorded from columnCount on are kept but not set.
  widths_.resize(std::max(widths_.size(), columnCount), 0);
  for (std::size_t c = 0; c < columnCount; ++c) {
    KeepFirstError(worksheet_set_column(sheet_, static_cast<lxw_col_t>(c),
                                        static_cast<lxw_col_t>(c), ColumnWidth(widths_[c]),
                                        nullptr));
  }
}

// Goes by the order of the writers, not by which error happened first.
lxw_error FirstError(std::span<const SheetWriter> writers) {
  for (const SheetWriter& writer : writers) {
    if (writer.Error() != LXW_NO_ERROR) return writer.Error();
  }
  return LXW_NO_ERROR;
}

}  // namespace resumemois
