/*
 * Builds the formula texts that let a bilan's figure be recomputed from the day sheet, and writes
 * the date that goes with it. A figure's source picks the column, whose range goes into the value
 * formula; for an extreme, a MATCH on the written value, wrapped in an INDEX, then leads back to
 * its day. ValueFormula returns a whole formula with its equals sign, while MatchOf and IndexOf
 * return bare fragments that the caller nests and prefixes.
 */
#include "workbook/bilan_formulas.hpp"

#include <optional>

#include "fields/workbook_text.hpp"
#include "table/month_of_days.hpp"

namespace resumemois {

TDayColumn SourceColumn(const DaySheetLayout& layout, const TBilanFormula& formula) {
  switch (formula.Source) {
    case TDaySource::Column:
      return layout.Kept(formula.Index);
    case TDaySource::Derived:
      return layout.OfDerived(formula.Index);
    case TDaySource::Records:
      return layout.Records();
    case TDaySource::None:
      break;
  }
  return DaySheetLayout::Dates(0);
}

std::string ValueFormula(const TBilanFormula& formula, const std::string& range) {
  switch (formula.Value) {
    case TDayFunction::Min:
      return "=MIN(" + range + ")";
    case TDayFunction::Max:
      return "=MAX(" + range + ")";
    case TDayFunction::Average:
      return "=AVERAGE(" + range + ")";
    case TDayFunction::Sum:
      return "=SUM(" + range + ")";
    case TDayFunction::Count:
      return "=COUNT(" + range + ")";
    case TDayFunction::CountAtMost:
      // COUNTIF takes its condition as a quoted text, so the threshold is joined inside the
      // quotes: 0 gives "<=0".
      return "=COUNTIF(" + range + ",\"<=" + FormulaNumber(formula.Threshold) + "\")";
    case TDayFunction::CountAtLeast:
      return "=COUNTIF(" + range + ",\">=" + FormulaNumber(formula.Threshold) + "\")";
    case TDayFunction::None:
      break;
  }
  return {};
}

bool FindsDay(const TBilanFormula& formula) {
  // Only a minimum or maximum is sure to equal one of the cells it was computed from; a sum,
  // average or count need not occur in the range, and an exact match could fail.
  return formula.Source != TDaySource::None &&
         (formula.Value == TDayFunction::Min || formula.Value == TDayFunction::Max);
}

std::string MatchOf(lxw_row_t row, lxw_col_t column, const std::string& range) {
  char value[LXW_MAX_CELL_NAME_LENGTH];
  lxw_rowcol_to_cell(value, row, column);
  // The final 0 asks for an exact match, which needs no sorted range and stops at the first equal
  // cell. Row 4, column 1, both counted from 0, give MATCH(B5,range,0).
  return "MATCH(" + std::string(value) + "," + range + ",0)";
}

std::string IndexOf(const std::string& range, const std::string& match) {
  return "INDEX(" + range + "," + match + ")";
}

void WriteDayDate(SheetWriter& sheet, lxw_row_t row, lxw_col_t column, const DayTable& table,
                  std::size_t day, const std::string& formula, const TDayFormats& formats) {
  // A real date goes first, then the day's text; with neither, the cell stays unwritten even when
  // a formula was given.
  if (const std::optional<TDate> date = SheetDate(table, day)) {
    if (formula.empty()) {
      sheet.WriteDate(row, column, *date, formats.Date);
    } else {
      sheet.WriteDateFormula(row, column, formula, *date, formats.Date);
    }
  } else if (const std::string_view text = table.DateText(day); !text.empty()) {
    if (formula.empty()) {
      sheet.WriteText(row, column, text, formats.Text);
    } else {
      sheet.WriteTextFormula(row, column, formula, text, formats.Text);
    }
  }
}

}  // namespace resumemois
