#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kinds/sensor_kinds.hpp"

namespace resumemois {

// How the workbook's sheets print and how its charts stand and look.

// The paper of every sheet: A4, in the spreadsheets' numbering of papers.
inline constexpr std::uint8_t A4Paper = 9;

// The footer of every page: "Page 3 / 7", FooterMargin inches above the
// paper's edge (Gnumeric writes a footer below that line: at the usual 0.3
// inch it is cut by the edge).
inline constexpr std::string_view PageFooter = "&CPage &P / &N";
inline constexpr double FooterMargin = 0.5;

// The page header showing `title` in the middle. An '&' of the title is
// doubled, as the header's own codes begin with one; when a 'G' or '[' follows
// it, a zero-width space goes between, or the library would take "&G" or
// "&[Picture]" for a picture and refuse the workbook.
std::string PageHeader(std::string_view title);

// A sheet's columns are ColumnPadding characters wider than their widest
// value, and at most WidestColumn characters are reckoned of a value: a long
// text may overflow its neighbours rather than make a wide column.
inline constexpr std::size_t ColumnPadding = 2;
inline constexpr std::size_t WidestColumn = 40;

// The day sheet prints on A4 in landscape at DayPrintScale percent, its
// words about 8 points high on paper: each panel of its columns is at most
// DayPanelPixels wide (a page's width between the margins at that scale,
// less some room for the readers' own widths of columns), and a page holds
// DayPageHeight points of its rows, of DayRowHeight points each but the
// quantities' row of wrapped words. Within these top and bottom margins
// (inches) Gnumeric 1.12.55 holds 610 points of rows at that scale (not
// 615), LibreOffice 7.4 660: DayPageHeight is a little under Gnumeric's.
inline constexpr int DayPrintScale = 75;
inline constexpr double DayTopMargin = 0.55;  // inches
inline constexpr double DayBottomMargin = 0.75;
inline constexpr std::size_t DayPanelPixels = 1240;
inline constexpr double DayRowHeight = 15;
inline constexpr double DayPageHeight = 600;

// The chart sheet: rows of charts, ChartsPerRow charts side by side in each,
// one every ChartColumnStep columns, each ChartOffset pixels right of and
// below its cell, ChartWidth by ChartHeight pixels; the last chart of a row
// ends in the last of the ChartSheetColumns columns. Those columns are given
// their width: the charts are anchored to cells, a column of the default
// width is as wide as each spreadsheet's own default, and the width fitted
// to the page is theirs.
// Below a thin row at the top, each row of charts is ChartRowSpan sheet
// rows: the charts' own, ChartRowHeight points high (the sheet's default
// height), then thin rows of ChartGapHeight points. Fitted to A4 in
// landscape, two charts stand across, and two rows of them fit on a page in
// each reader: Gnumeric, whose page holds less than LibreOffice's, put two
// rows of charts of up to 231 points on one (measured with Gnumeric
// 1.12.55), where a row of charts is 214.5. A page breaks between sheet
// rows, so never through a chart, and before every
// ChartRowsPerPage-th row of charts, in the form both readers take
// (SetRowBreaks). The first break falls at the count of the columns, which
// Gnumeric also reads as a column break there. A page so holds
// two rows of charts also where a reader's columns come out wider and the
// sheet shrinks to fit.
inline constexpr std::size_t ChartsPerRow = 2;
inline constexpr std::size_t ChartRowsPerPage = 2;
inline constexpr std::uint16_t ChartColumnStep = 9;
inline constexpr std::int32_t ChartOffset = 8;
inline constexpr std::uint16_t ChartSheetColumns = 17;
inline constexpr double ChartColumnWidth = 8.43;  // characters: 64 pixels
inline constexpr std::int32_t ChartWidth = 480;   // pixels: the library's default
inline constexpr std::int32_t ChartHeight = 260;
inline constexpr double ChartRowHeight = 204;  // points: 272 pixels, the chart and 4 below
inline constexpr double ChartGapHeight = 1.5;  // points
inline constexpr std::uint32_t ChartTopRows = 1;
inline constexpr std::uint32_t ChartRowSpan = (ChartSheetColumns - ChartTopRows) / ChartRowsPerPage;
static_assert(ChartTopRows + ChartRowsPerPage * ChartRowSpan == ChartSheetColumns,
              "the first page break at the count of the columns");
static_assert((ChartsPerRow - 1) * ChartColumnStep * 64 + ChartOffset + ChartWidth >
                      (ChartSheetColumns - 1) * 64 &&
                  (ChartsPerRow - 1) * ChartColumnStep * 64 + ChartOffset + ChartWidth <=
                      ChartSheetColumns * 64,
              "the last chart of a row ends in the last column");
static_assert(ChartRowHeight / 0.75 > ChartOffset + ChartHeight, "a chart within its row");

// The day axis of a chart labels every DayLabelStep-th day.
inline constexpr std::uint16_t DayLabelStep = 2;

// A value axis labels its values with the cells' number format of their
// form ("0.0" or "0"), and has a minor unit of the form's precision, its
// ticks unseen: Gnumeric writes the labels of an axis whose scale it sets
// all alone with a decimal point whatever the locale, and in the locale's
// form once any bound or unit of the scale is given. A minor unit shows only
// in minor ticks or gridlines, which no chart has.
struct TValueAxisFormat {
  const char* NumberFormat;
  double MinorUnit;
};
TValueAxisFormat ValueAxisFormat(TForm form);

// Printing at a fixed scale. A sheet fitted to pages has LibreOffice leave
// its manual breaks aside and Gnumeric choose a scale of its own; at a fixed
// scale both honour them, and break each page where it is told.
//
// Gnumeric lays out the pages of every sheet on the paper of the workbook's
// first sheet, landscape in both workbooks: an upright sheet's pages hold no
// more rows than a landscape page's, printed on upright paper. Between top
// and bottom margins of 0.75 inch it puts 435 points of rows on a page at
// full size (measured), where LibreOffice puts 487 in landscape and 734
// upright; PageTopMargin (inches) gives it 18 more, for PageRowsHeight, so
// that the bilan's and the months' tables print at a readable scale. So a
// page holds that height of rows in both readers, and the breaks fall at
// the same rows in each.
inline constexpr double PageTopMargin = 0.5;
inline constexpr double PageRowsHeight = 450;  // points, a little under Gnumeric's
inline constexpr double RowHeight = 15;        // points: the rows' default height
// The narrowest scale, in percent, that a sheet is printed at: below it a
// block too tall for a page is cut rather than made too small to read.
inline constexpr std::uint16_t MinimumScale = 50;
// The narrowest scale that a sheet is made smaller to, to print on fewer
// pages: its 11-point text still 8 points high on paper.
inline constexpr std::uint16_t ReadableScale = 73;

// The points across a page that a column of `characters` takes at full size
// in LibreOffice (5.55 points a character, measured; Excel and Gnumeric give
// it 7 pixels, 5.25 points).
double ColumnPoints(double characters);

// The scale, in percent, at which a sheet `width` points wide at full size
// stands across `pageWidth` points and `tallest` points of rows stand down a
// page: the largest whole one, at most 100, at least MinimumScale.
std::uint16_t PrintScale(double width, double pageWidth, double tallest);

// The rows of the default height that a page holds at `scale` percent.
std::size_t RowsPerPage(std::uint16_t scale);

// The bilan prints upright within BilanSideMargin inches on each side, its
// six columns the labels' one as wide as the longest label, the units' one
// BilanUnitRoom characters wider than the longest unit (Gnumeric's glyphs
// are wider than their width in characters), the others of
// BilanColumnWidths.
inline constexpr double BilanSideMargin = 0.5;
inline constexpr double BilanUnitRoom = 3;
inline constexpr double BilanColumnWidths[] = {9, 11, 7, 6};  // characters: value, date, time, days

// The bilan's scale: its columns of `widths` characters across the upright
// page, its `tallestRows` rows that must stand on one page down it.
std::uint16_t BilanScale(std::span<const double> widths, std::size_t tallestRows);

// The months' sheet prints in landscape within MonthSheetSideMargin inches
// on each side (the library's default margins).
inline constexpr double MonthSheetSideMargin = 0.7;

// The width, in points, of an A4 page inside side margins of `margin`
// inches each, upright or in landscape.
double PageWidth(bool landscape, double margin);

// The colour (0xRRGGBB) of a series showing a column whose month figure is
// `figure`, in a chart of `seriesCount` series: minima blue, maxima red, a
// chart's only series blue, so that every spreadsheet draws the same chart.
std::uint32_t SeriesColour(TMonthFigure figure, std::size_t seriesCount);

// The fill (0xRRGGBB) of an incomplete day's number of records in the day
// sheet.
inline constexpr std::uint32_t IncompleteFill = 0xFFD966;

inline constexpr std::uint32_t SeriesBlue = 0x1F5FA8;
inline constexpr std::uint32_t SeriesRed = 0xC8281E;

}  // namespace resumemois
