#include "workbook/chart_sheet.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fields/workbook_text.hpp"
#include "workbook/page_starts.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

void ColourSeries(lxw_chart_series* series, TChartStyle style, std::uint32_t colour) {
  lxw_chart_line line{};
  line.color = colour;
  // The width spreadsheets give a line of their own; Gnumeric's is thinner.
  if (style == TChartStyle::Line) line.width = 2.25f;
  chart_series_set_line(series, &line);
  if (style == TChartStyle::Column) {
    // A pattern of one colour, not a solid fill: Gnumeric draws a solid
    // fill in a colour of its own.
    lxw_chart_pattern pattern{};
    pattern.fg_color = colour;
    pattern.bg_color = colour;
    pattern.type = LXW_CHART_PATTERN_PERCENT_50;
    chart_series_set_pattern(series, &pattern);
  }
}

namespace {

constexpr std::string_view NoChartText = "Aucun graphique : aucune valeur à tracer";

// Over dated rows, lines are a scatter chart on a value axis of the dates,
// and columns a column chart on a date axis. (A category axis has no major
// unit, and LibreOffice writes every label of one whatever its interval:
// lying, they run together.) Each reader reads a value axis's bounds alike,
// so the lines keep the days without readings at both ends. Gnumeric takes a
// date axis's bounds for category numbers, LibreOffice for dates, so the
// columns' axis has none (see SpanAllDays). Rows without dates stay
// categories, their labels upright.
lxw_chart_type ChartType(TChartStyle style, bool dated) {
  if (style == TChartStyle::Column) return LXW_CHART_COLUMN;
  return dated ? LXW_CHART_SCATTER_STRAIGHT : LXW_CHART_LINE;
}

void SetDayAxis(lxw_chart* chart, const std::optional<TDateSpan>& days) {
  lxw_chart_axis* axis = chart->x_axis;
  chart_axis_set_name(axis, "Jour");
  // The dates' own format is too wide for 31 labels.
  chart_axis_set_num_format(axis, "dd");
  // Below the plot, not where the axis crosses zero: a month of frost
  // would write them over its lines.
  chart_axis_set_label_position(axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
  lxw_chart_font font{};
  if (!days) {
    chart_axis_set_interval_unit(axis, DayLabelStep);
    font.rotation = -90;
    chart_axis_set_num_font(axis, &font);
    return;
  }
  // Written as lying: a reader left to choose turns them upright.
  font.rotation = 360;
  chart_axis_set_num_font(axis, &font);
  if (chart->type == LXW_CHART_SCATTER_STRAIGHT) {
    chart_axis_set_min(axis, SheetSerial(days->First));
    chart_axis_set_max(axis, SheetSerial(days->Last));
    // At the foot of the values: Gnumeric writes a value axis's labels
    // where it crosses, whatever their position.
    chart_axis_set_crossing_min(chart->y_axis);
  } else {
    chart_axis_set_date_axis(axis);
  }
  chart_axis_set_major_unit(axis, DayLabelStep);
}

// Gnumeric counts a column chart's days by its longest series up to its last
// value, not by its dates: an unseen series of the dates themselves, on a
// secondary axis of its own, keeps the month's last days without readings.
// The secondary value axis stays, bare: Gnumeric, dropping a deleted one,
// would scale the columns by the dates. Its scale lies above every date, so
// that the unseen columns have no height: nothing of them shows or answers
// a pointer in any reader.
bool SpanAllDays(lxw_chart* chart, const DaySheetLayout& layout, std::size_t panel,
                 std::size_t seriesCount) {
  const std::string dates = layout.ChartRange(DaySheetLayout::Dates(panel));
  lxw_chart_series* series = chart_add_series(chart, dates.c_str(), dates.c_str());
  if (series == nullptr) return false;
  chart_series_set_y2_axis(series);
  lxw_chart_fill fill{};
  fill.none = LXW_TRUE;
  chart_series_set_fill(series, &fill);
  lxw_chart_line line{};
  line.none = LXW_TRUE;
  chart_series_set_line(series, &line);
  if (seriesCount > 1) {
    int16_t unseen[] = {static_cast<int16_t>(seriesCount), -1};
    return chart_legend_delete_series(chart, unseen) == LXW_NO_ERROR;
  }
  return true;
}

void WriteCharts(SheetWriter& sheet, lxw_workbook* workbook, const DaySheetLayout& layout) {
  const DayTable& table = layout.Table();
  const std::optional<TDateSpan>& days = layout.ChartDays();
  const std::span<const TTableColumn> columns = table.Columns();
  std::size_t chartCount = 0;
  std::vector<bool> drawn(columns.size(), false);
  std::vector<std::size_t> members;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const TSheetUse& use = columns[k].Column->Sheet;
    if (drawn[k] || use.Style == TChartStyle::None) continue;
    lxw_chart* chart = workbook_add_chart(workbook, ChartType(use.Style, days.has_value()));
    if (chart == nullptr) return sheet.KeepFirstError(LXW_ERROR_MEMORY_MALLOC_FAILED);
    members.clear();
    for (std::size_t other = k; other < columns.size(); ++other) {
      const TSheetUse& otherUse = columns[other].Column->Sheet;
      if (columns[other].Sensor != columns[k].Sensor || otherUse.Chart != use.Chart) continue;
      drawn[other] = true;
      members.push_back(other);
    }
    for (std::size_t other : members) {
      lxw_chart_series* series = AddDaySeries(chart, layout, layout.Kept(other));
      if (series == nullptr) return sheet.KeepFirstError(LXW_ERROR_MEMORY_MALLOC_FAILED);
      ColourSeries(series, use.Style,
                   SeriesColour(columns[other].Column->Sheet.Month, members.size()));
    }
    if (use.Style == TChartStyle::Column && days &&
        !SpanAllDays(chart, layout, layout.Kept(k).Panel, members.size()))
      return sheet.KeepFirstError(LXW_ERROR_MEMORY_MALLOC_FAILED);
    const TTableSensor& sensor = table.Sensors()[columns[k].Sensor];
    // The sensor and the quantity joined by a dash, as French titles are.
    const std::string title = WorkbookText(sensor.Entry.Title) + " – " + std::string(use.Chart);
    chart_title_set_name(chart, title.c_str());
    chart_axis_set_name(chart->y_axis, std::string(use.Axis).c_str());
    SetValueAxis(chart->y_axis, SheetForm(*columns[k].Column));
    SetDayAxis(chart, days);
    if (use.Scale == TValueScale::FromZero) chart_axis_set_min(chart->y_axis, 0);
    chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_GAP);
    if (members.size() == 1) chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    PlaceChart(sheet, chart, chartCount++);
  }
  BreakChartPages(sheet, chartCount);
}

}  // namespace

lxw_chart_series* AddDaySeries(lxw_chart* chart, const DaySheetLayout& layout, TDayColumn column) {
  const std::string sheetName(layout.SheetName());
  const std::string dates = layout.ChartRange(DaySheetLayout::Dates(column.Panel));
  const std::string values = layout.ChartRange(column);
  lxw_chart_series* series = chart_add_series(chart, dates.c_str(), values.c_str());
  if (series == nullptr) return nullptr;
  chart_series_set_name_range(series, sheetName.c_str(),
                              layout.BlockRow(column.Panel, 0) + StatisticLabelRow, column.Column);
  return series;
}

void SetValueAxis(lxw_chart_axis* axis, TForm form) {
  const TValueAxisFormat format = ValueAxisFormat(form);
  chart_axis_set_num_format(axis, format.NumberFormat);
  chart_axis_set_minor_unit(axis, format.MinorUnit);
  chart_axis_set_minor_tick_mark(axis, LXW_CHART_AXIS_TICK_MARK_NONE);
}

void SetUpChartPages(SheetWriter& sheet) {
  lxw_worksheet* charts = sheet.Sheet();
  sheet.SetUpPage();
  worksheet_set_landscape(charts);
  worksheet_fit_to_pages(charts, 1, 0);
  worksheet_set_default_row(charts, ChartRowHeight, LXW_FALSE);
  sheet.KeepFirstError(
      worksheet_set_column(charts, 0, ChartSheetColumns - 1, ChartColumnWidth, nullptr));
}

void PlaceChart(SheetWriter& sheet, lxw_chart* chart, std::size_t index) {
  constexpr double LibraryChartHeight = 288;  // pixels
  const std::size_t chartRow = index / ChartsPerRow;
  const auto row = static_cast<lxw_row_t>(ChartTopRows + chartRow * ChartRowSpan);
  const auto column = static_cast<lxw_col_t>(index % ChartsPerRow * ChartColumnStep);
  // The rows of charts are of the sheet's default height, the thin rows set
  // as the next row of charts begins: the library, writing each row as it
  // goes, places a chart by the default height of the rows it has written,
  // and no thin row stands below the last charts.
  if (index % ChartsPerRow == 0) {
    const lxw_row_t thin = chartRow == 0 ? 0 : row - ChartRowSpan + 1;
    for (lxw_row_t gap = thin; gap < row; ++gap) {
      sheet.KeepFirstError(worksheet_set_row(sheet.Sheet(), gap, ChartGapHeight, nullptr));
    }
  }
  lxw_chart_options place{};
  place.x_offset = ChartOffset;
  place.y_offset = ChartOffset;
  place.x_scale = 1;
  place.y_scale = ChartHeight / LibraryChartHeight;
  sheet.KeepFirstError(worksheet_insert_chart_opt(sheet.Sheet(), row, column, chart, &place));
}

void BreakChartPages(SheetWriter& sheet, std::size_t chartCount) {
  if (chartCount == 0) {
    sheet.WriteText(0, 0, NoChartText, sheet.Formats().BilanBold);
    return;
  }
  const std::size_t chartRows = (chartCount + ChartsPerRow - 1) / ChartsPerRow;
  std::vector<lxw_row_t> starts;
  for (std::size_t first = ChartRowsPerPage; first < chartRows; first += ChartRowsPerPage) {
    starts.push_back(static_cast<lxw_row_t>(ChartTopRows + first * ChartRowSpan));
  }
  SetRowBreaks(sheet, ChartSheetColumns, starts);
}

void WriteChartSheet(SheetWriter& sheet, lxw_workbook* workbook, const DaySheetLayout& layout) {
  SetUpChartPages(sheet);
  WriteCharts(sheet, workbook, layout);
}

}  // namespace resumemois
