/*
 * Reduces one column to its figures by adding its number cells in day order, which settles ties
 * between extremes.
 */
#include "report/month_figures.hpp"

namespace resumemois {

TMonthFigures MonthFigures(const MonthTable& table, std::size_t column) {
  TMonthFigures figures;
  for (std::size_t day = 0; day < table.DayCount(); ++day) {
    const TCell cell = table.Cell(day, column);
    if (cell.Kind == TCellKind::Number) figures.Add(day, cell.Value);
  }
  return figures;
}

}  // namespace resumemois
