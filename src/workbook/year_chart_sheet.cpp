/*
 * Draws the year's charts, for the sensors of kind ISS only, from cells that other sheets hold.
 * Each block of the months' sheet leads to its sensor; day curves take their columns from the day
 * sheet's layout, monthly ones from the block's figures. A chart is created, given its series,
 * then placed in the next cell of a grid that runs on from sensor to sensor. What a sensor lacks
 * gives no chart and no hole in the grid. Failures are gathered in the SheetWriter.
 */
#include "workbook/year_chart_sheet.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "fields/workbook_text.hpp"
#include "kinds/sensor_kinds.hpp"
#include "table/derived_days.hpp"
#include "table/year_tables.hpp"
#include "workbook/chart_sheet.hpp"
#include "workbook/sheet_names.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {

namespace {

constexpr std::uint32_t SeriesGreen = 0x2E8B57;
constexpr std::uint32_t SeriesRain = 0x8DB4E2;  // light, behind the lines
// Dates a month apart or so: a label for each month, none twice.
constexpr double MonthLabelStep = 31;

// A figure of the months' sheet that a chart shows: the sensor indicator
// that reads `first` (and `second`, through a derived column of `rule`)
// with `reduction`.
struct TFigureOf {
  // Second is NoAccumulator for a figure of one reading; MonthColumn compares both, so the mean of
  // TempMin alone is not taken for that of TempMin with TempMax.
  std::int8_t First;
  std::int8_t Second;
  TReduction Reduction;
  // Compared only when the indicator has a derived column: the default has no effect on figures of
  // one reading, and is the rule that MeanOfTm needs.
  TDerivedRule Rule = TDerivedRule::Mean;
};

constexpr TFigureOf MeanOfTn = {Iss::TempMin, NoAccumulator, TReduction::Mean};
constexpr TFigureOf MeanOfTx = {Iss::TempMax, NoAccumulator, TReduction::Mean};
constexpr TFigureOf MeanOfTm = {Iss::TempMin, Iss::TempMax, TReduction::Mean};
constexpr TFigureOf RainTotal = {Iss::RainDay, NoAccumulator, TReduction::Total};
// Reads the same two values as MeanOfTm; the reduction and the rule tell them apart.
constexpr TFigureOf HeatingDegreeDays = {Iss::TempMin, Iss::TempMax, TReduction::Total,
                                         TDerivedRule::Shortfall};

// Keeps references to the sheet and the layout, so both must outlive it.
class YearCharts {
 public:
  // days_ is declared, and so set, before layout_: it is taken from the parameter, as the member
  // is not bound yet.
  YearCharts(SheetWriter& sheet, lxw_workbook* workbook, const DaySheetLayout& layout)
      : sheet_(sheet), workbook_(workbook), days_(layout.Table()), layout_(layout) {}

  // The page breaks come last, as they depend on how many charts were placed.
  void Write(const std::vector<TMonthSheetBlock>& months) {
    SetUpChartPages(sheet_);
    for (const TMonthSheetBlock& block : months) {
      const TTableSensor& sensor = days_.Sensors()[block.Sensor];
      if (sensor.Entry.Kind != TSensorKind::ISS) continue;
      WriteSensorCharts(block, WorkbookText(sensor.Entry.Title));
    }
    BreakChartPages(sheet_, count_);
  }

 private:
  // Places at most four charts. A chart that cannot be made ends this sensor's charts, its error
  // already kept, while Write goes on to the next block.
  void WriteSensorCharts(const TMonthSheetBlock& block, const std::string& title) {
    const TTableSensor& sensor = days_.Sensors()[block.Sensor];
    const std::size_t tn = ValueColumn(days_, sensor, Iss::TempMin);
    const std::size_t tx = ValueColumn(days_, sensor, Iss::TempMax);
    if (tn != NoColumn && tx != NoColumn) {
      lxw_chart* chart = DayChart(title + " – Températures du jour", "Température (°C)",
                                  SheetForm(*days_.Columns()[tn].Column));
      if (chart == nullptr) return;
      // `tn` and `tx` index the table's columns; Kept turns them into columns of the day sheet.
      AddDaySeries(chart, layout_.Kept(tn), SeriesBlue);
      AddDaySeries(chart, layout_.Kept(tx), SeriesRed);
      Place(chart);
    }
    const std::optional<TMonthFigureCells> meanTn = MonthColumn(block, MeanOfTn);
    const std::optional<TMonthFigureCells> meanTx = MonthColumn(block, MeanOfTx);
    const std::optional<TMonthFigureCells> meanTm = MonthColumn(block, MeanOfTm);
    const std::optional<TMonthFigureCells> rain = MonthColumn(block, RainTotal);
    if (meanTn || meanTx || meanTm) {
      // The means share one value axis, so its number format is that of the first one present: Tn,
      // else Tx, else Tm.
      const TMonthFigureCells& first = meanTn ? *meanTn : meanTx ? *meanTx : *meanTm;
      lxw_chart* chart = MonthChart(LXW_CHART_LINE, title + " – Moyennes mensuelles",
                                    "Température (°C)", first.Figure->Form);
      if (chart == nullptr) return;
      if (meanTn) AddMonthSeries(chart, *meanTn, "Tn moyenne", TChartStyle::Line, SeriesBlue);
      if (meanTx) AddMonthSeries(chart, *meanTx, "Tx moyenne", TChartStyle::Line, SeriesRed);
      if (meanTm) AddMonthSeries(chart, *meanTm, "Tm moyenne", TChartStyle::Line, SeriesGreen);
      if (rain) {
        // The months' rain behind, on an axis of its own at the right.
        lxw_chart* rainChart = workbook_add_chart(workbook_, LXW_CHART_COLUMN);
        if (rainChart == nullptr) return sheet_.KeepFirstError(LXW_ERROR_MEMORY_MALLOC_FAILED);
        AddMonthSeries(rainChart, *rain, "Pluie du mois", TChartStyle::Column, SeriesRain);
        chart_axis_set_name(rainChart->y_axis, "Pluie (mm)");
        chart_axis_set_min(rainChart->y_axis, 0);
        SetValueAxis(rainChart->y_axis, rain->Figure->Form);
        chart_axis_major_gridlines_set_visible(rainChart->y_axis, LXW_FALSE);
        // Only `chart` is placed: the rain is drawn inside it, so it takes no place in the grid
        // and gets no title or legend of its own.
        chart_combine(chart, rainChart);
      }
      Place(chart);
    } else if (rain) {
      // Reached only without any monthly mean; otherwise the rain is already part of the chart of
      // the means.
      lxw_chart* chart = MonthChart(LXW_CHART_COLUMN, title + " – Pluie du mois", "Pluie (mm)",
                                    rain->Figure->Form);
      if (chart == nullptr) return;
      AddMonthSeries(chart, *rain, "Pluie du mois", TChartStyle::Column, SeriesBlue);
      // Undoes the legend set by NewChart: with a single series the title says enough.
      chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
      Place(chart);
    }
    if (const std::optional<TDayColumn> cumulated = RunningRain(block.Sensor)) {
      // The day sheet's derived columns show one decimal.
      lxw_chart* chart =
          DayChart(title + " – Pluie cumulée de l'année", "Pluie (mm)", TForm::OneDecimal);
      if (chart == nullptr) return;
      AddDaySeries(chart, *cumulated, SeriesBlue);
      // Set here and not in DayChart, which also serves temperatures, and these can be below zero.
      chart_axis_set_min(chart->y_axis, 0);
      chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
      Place(chart);
    }
    if (const std::optional<TMonthFigureCells> degreeDays = MonthColumn(block, HeatingDegreeDays)) {
      lxw_chart* chart = MonthChart(LXW_CHART_COLUMN, title + " – Degrés-jours de chauffage", "DJU",
                                    degreeDays->Figure->Form);
      if (chart == nullptr) return;
      AddMonthSeries(chart, *degreeDays, "DJU", TChartStyle::Column, SeriesRed);
      chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
      Place(chart);
    }
  }

  // The cells of the months' figure `of`, when the block has it.
  static std::optional<TMonthFigureCells> MonthColumn(const TMonthSheetBlock& block,
                                                      const TFigureOf& of) {
    for (const TMonthFigureCells& cells : block.Figures) {
      const TSensorIndicator* indicator = cells.Figure->SensorIndicator;
      // The first match wins. Figures without a sensor indicator are passed over, and the rule is
      // checked last, only where there is a derived column to have one.
      if (indicator != nullptr && indicator->First == of.First && indicator->Second == of.Second &&
          indicator->Reduction == of.Reduction &&
          (indicator->Derived() == nullptr || indicator->Derived()->Rule == of.Rule)) {
        return cells;
      }
    }
    return std::nullopt;
  }

  // The day sheet's column of the sensor's rain cumulated over the days.
  std::optional<TDayColumn> RunningRain(std::size_t sensor) const {
    // The position in Derived() is what OfDerived takes, hence a loop by index.
    for (std::size_t i = 0; i < layout_.Derived().size(); ++i) {
      const TTableDerived& derived = layout_.Derived()[i];
      if (derived.Sensor == sensor && derived.Column->Rule == TDerivedRule::RunningSum &&
          derived.Column->First == Iss::RainDay) {
        return layout_.OfDerived(i);
      }
    }
    return std::nullopt;
  }

  // A chart of the days: lines on a value axis of the dates over the
  // calendar year, a label for each month; on the rows' order without one.
  // Its values are of `form`.
  lxw_chart* DayChart(const std::string& title, const char* axisName, TForm form) {
    const std::optional<TDateSpan>& days = layout_.ChartDays();
    const bool dated = days.has_value();
    // A scatter chart's horizontal axis takes numbers, so the date serials can bound it; a line
    // chart spaces its points evenly, whatever their dates.
    lxw_chart* chart = NewChart(dated ? LXW_CHART_SCATTER_STRAIGHT : LXW_CHART_LINE, title);
    if (chart == nullptr) return nullptr;
    chart_axis_set_name(chart->y_axis, axisName);
    SetValueAxis(chart->y_axis, form);
    lxw_chart_axis* axis = chart->x_axis;
    // Keeps the labels at the foot of the chart, clear of the curves when values fall below zero.
    chart_axis_set_label_position(axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
    if (dated) {
      chart_axis_set_num_format(axis, "mmm");
      chart_axis_set_min(axis, SheetSerial(days->First));
      chart_axis_set_max(axis, SheetSerial(days->Last));
      // From 1 January of a common year the labels fall 0, 31, 62 and so on to 341 days later: 1
      // February, 4 March, at last 8 December, twelve different months. A step of 30 would meet 31
      // January and name January twice.
      chart_axis_set_major_unit(axis, MonthLabelStep);
      // A crossing set on one axis places the other: the dates' axis lies at the lowest value, not
      // at zero.
      chart_axis_set_crossing_min(chart->y_axis);
      lxw_chart_font font{};
      // Zero is what the cleared struct already holds and would count as no rotation given; the
      // full turn asks for level text outright.
      font.rotation = 360;  // lying: a reader left to choose turns them upright
      chart_axis_set_num_font(axis, &font);
    }
    return chart;
  }

  // A chart of the months, of values of `form`.
  lxw_chart* MonthChart(std::uint8_t type, const std::string& title, const char* axisName,
                        TForm form) {
    lxw_chart* chart = NewChart(type, title);
    if (chart == nullptr) return nullptr;
    chart_axis_set_name(chart->y_axis, axisName);
    SetValueAxis(chart->y_axis, form);
    chart_axis_set_label_position(chart->x_axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
    // Columns are compared by their height, so they start at zero; lines of temperatures keep a
    // free minimum.
    if (type == LXW_CHART_COLUMN) chart_axis_set_min(chart->y_axis, 0);
    return chart;
  }

  // Gives null on failure with the error already kept, so callers only have to stop.
  lxw_chart* NewChart(std::uint8_t type, const std::string& title) {
    lxw_chart* chart = workbook_add_chart(workbook_, type);
    if (chart == nullptr) {
      sheet_.KeepFirstError(LXW_ERROR_MEMORY_MALLOC_FAILED);
      return nullptr;
    }
    chart_title_set_name(chart, title.c_str());
    // A day or month without a value breaks the line instead of dropping it to zero.
    chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_GAP);
    chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
    return chart;
  }

  void AddDaySeries(lxw_chart* chart, TDayColumn column, std::uint32_t colour) {
    // The qualified name is needed: this method hides the namespace's function of the same name.
    lxw_chart_series* series = resumemois::AddDaySeries(chart, layout_, column);
    if (series == nullptr) return sheet_.KeepFirstError(LXW_ERROR_MEMORY_MALLOC_FAILED);
    ColourSeries(series, TChartStyle::Line, colour);
  }

  // A series of the months, named `name`: the legend has no room for the
  // figures' labels.
  void AddMonthSeries(lxw_chart* chart, const TMonthFigureCells& cells, const char* name,
                      TChartStyle style, std::uint32_t colour) {
    const std::string sheetName(MonthSheetName);
    const lxw_row_t january = cells.January;
    const lxw_col_t column = cells.Column;
    // The last row is included, hence the minus one: January in row 4 puts December in row 15.
    const lxw_row_t december = january + static_cast<lxw_row_t>(MonthsInYear) - 1;
    // Both ranges are left null here and given just below as row and column numbers, so no formula
    // text has to be built.
    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    if (series == nullptr) return sheet_.KeepFirstError(LXW_ERROR_MEMORY_MALLOC_FAILED);
    // The months' names come from column 0, on the same rows as the values, which pairs each value
    // with its month.
    chart_series_set_categories(series, sheetName.c_str(), january, 0, december, 0);
    chart_series_set_values(series, sheetName.c_str(), january, column, december, column);
    chart_series_set_name(series, name);
    ColourSeries(series, style, colour);
    if (style == TChartStyle::Line) {
      // A month between two without readings is a point, not a line.
      chart_series_set_marker_type(series, LXW_CHART_MARKER_CIRCLE);
      chart_series_set_marker_size(series, 5);
      lxw_chart_fill fill{};
      fill.color = colour;
      chart_series_set_marker_fill(series, &fill);
      lxw_chart_line line{};
      line.color = colour;
      chart_series_set_marker_line(series, &line);
    }
  }

  // In the grid of the month's chart sheet.
  void Place(lxw_chart* chart) { PlaceChart(sheet_, chart, count_++); }

  SheetWriter& sheet_;
  lxw_workbook* workbook_;
  const DayTable& days_;
  const DaySheetLayout& layout_;
  // Charts placed so far, over all sensors: the grid position of the next one and, at the end, the
  // total for the page breaks. Only Place raises it, so a chart given up leaves no gap.
  std::size_t count_ = 0;
};

}  // namespace

// Returns no error: the caller reads the first failure from the sheet's Error().
void WriteYearChartSheet(SheetWriter& sheet, lxw_workbook* workbook, const DaySheetLayout& layout,
                         const std::vector<TMonthSheetBlock>& months) {
  YearCharts(sheet, workbook, layout).Write(months);
}

}  // namespace resumemois
