/*
 * Feeds one column's number cells to the running figures in ascending day order, on which the tie
 * rule of Add rests.
 */
#include "table/column_figures.hpp"

namespace resumemois {

TColumnFigures ColumnFigures(const DayTable& table, std::size_t column) {
  TColumnFigures figures;
  for (std::size_t day = 0; day < table.DayCount(); ++day) {
    const TCell cell = table.Cell(day, column);
    if (cell.Kind == TCellKind::Number) figures.Add(day, cell.Value);
  }
  return figures;
}

}  // namespace resumemois
