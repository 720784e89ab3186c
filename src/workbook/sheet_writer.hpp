#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fields/calendar.hpp"
#include "kinds/sensor_kinds.hpp"

namespace resumemois {

// The formats of a day's cells in the day sheet.
struct TDayFormats {
  lxw_format* Text = nullptr;
  lxw_format* Date = nullptr;
  lxw_format* Time = nullptr;
  lxw_format* OneDecimal = nullptr;
  lxw_format* Whole = nullptr;
};

// The cell formats of the workbook, made once for all its sheets: the
// library writes each format it is given into the workbook's styles.
struct TFormats {
  lxw_format* Label = nullptr;    // bold, centred: the labels of the day sheet, the bilan's heads
  lxw_format* Heading = nullptr;  // a Label turned upright: the day sheet's words
  // Bold, centred across the cells of this format after it: a sensor's
  // title over its columns (Gnumeric reports an internal error printing a
  // merged cell).
  lxw_format* Title = nullptr;
  lxw_format* Wrapped = nullptr;  // a Label wrapped at its blanks: the day sheet's words
  lxw_format* Text = nullptr;
  lxw_format* Date = nullptr;
  lxw_format* Time = nullptr;
  lxw_format* OneDecimal = nullptr;
  lxw_format* Whole = nullptr;
  // Those of an incomplete day's cells, filled along its row.
  TDayFormats Incomplete;
  lxw_format* BilanBold = nullptr;  // bold, not centred: the bilan's titles
};

TFormats MakeFormats(lxw_workbook* workbook);

// The number format of a value shown in `form`: whole or one decimal.
lxw_format* NumberFormat(const TFormats& formats, TForm form);
lxw_format* NumberFormat(const TDayFormats& formats, TForm form);
// The formats of a whole day's cells.
TDayFormats DayFormats(const TFormats& formats);

std::string_view TrimBlanks(std::string_view text);

// A number as a formula of the workbook writes it, whatever the locale: the
// shortest text that reads back as it, with a dot.
std::string FormulaNumber(double value);

// The workbook's number of a date at midnight: the days since the
// spreadsheets' epoch, as a date cell stores it and a chart's axis is bounded.
double SheetSerial(const TDate& date);

// Writes one sheet: every text made valid first, the widths its texts need,
// and the first failure of the library on it.
class SheetWriter {
 public:
  // `pageHeader` is the header of every page, and outlives the writer.
  SheetWriter(lxw_worksheet* sheet, const TFormats& formats, std::string_view pageHeader)
      : sheet_(sheet), formats_(formats), pageHeader_(pageHeader) {}

  lxw_worksheet* Sheet() const { return sheet_; }
  const TFormats& Formats() const { return formats_; }

  // Keeps the first failure: the later calls go on, and their rows are
  // written whole, as the library's constant-memory mode needs.
  void KeepFirstError(lxw_error error) {
    if (error_ == LXW_NO_ERROR) error_ = error;
  }
  // The first failure, or LXW_NO_ERROR.
  lxw_error Error() const { return error_; }

  // A page of A4 under the page header and over its number.
  void SetUpPage();

  // A text of the export or of the report, made valid first.
  void WriteText(lxw_row_t row, lxw_col_t column, std::string_view bytes, lxw_format* format);
  // A heading turned upright, which leaves its column as wide as its
  // numbers: a sheet of many columns then stands across a page larger.
  void WriteTurned(lxw_row_t row, lxw_col_t column, std::string_view bytes);
  // Makes row `row`, of upright headings, as tall as `characters` of them.
  void SetTurnedRowHeight(lxw_row_t row, std::size_t characters);
  void WriteDate(lxw_row_t row, lxw_col_t column, const TDate& date);
  void WriteDate(lxw_row_t row, lxw_col_t column, const TDate& date, lxw_format* format);
  // A formula whose stored value is `date`.
  void WriteDateFormula(lxw_row_t row, lxw_col_t column, const std::string& formula,
                        const TDate& date, lxw_format* format = nullptr);
  // A formula whose stored value is a text of the export, made valid first.
  void WriteTextFormula(lxw_row_t row, lxw_col_t column, const std::string& formula,
                        std::string_view bytes, lxw_format* format);
  // Makes `column` wide enough for `characters`.
  void Widen(lxw_col_t column, std::size_t characters);
  // The characters `column` was widened to so far.
  std::size_t Characters(lxw_col_t column) const {
    return column < widths_.size() ? widths_[column] : 0;
  }
  // Gives the first `columnCount` columns the widths their texts need: each
  // of ColumnWidth(Characters()).
  void SetWidths(std::size_t columnCount);

 private:
  lxw_worksheet* sheet_;
  const TFormats& formats_;
  std::string_view pageHeader_;
  std::vector<std::size_t> widths_;  // in characters, per column
  lxw_error error_ = LXW_NO_ERROR;
};

// The width, in characters, that SetWidths gives a column widened to
// `characters`: two of room.
inline double ColumnWidth(std::size_t characters) {
  return static_cast<double>(characters) + 2;
}

// The height, in points, of a row of upright headings of `characters`.
double TurnedRowHeight(std::size_t characters);

// The first failure of the writers, in their order, or LXW_NO_ERROR.
lxw_error FirstError(std::span<const SheetWriter> writers);

}  // namespace resumemois
