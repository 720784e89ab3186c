#pragma once

#include <cstddef>
#include <cstdint>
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

// The day sheet prints at DayPrintScale percent: its header rows, the 31 days
// of a month and the two month rows stand on one page of A4 in landscape,
// also where rows are a little higher than 15 points (Gnumeric's are).
inline constexpr std::uint16_t DayPrintScale = 75;

// The page header showing `title` in the middle. An '&' of the title is
// doubled, as the header's own codes begin with one; when a 'G' or '[' follows
// it, a zero-width space goes between, or the library would take "&G" or
// "&[Picture]" for a picture and refuse the workbook.
std::string PageHeader(std::string_view title);

// The chart sheet: ChartsPerRow charts side by side in each row, one every
// ChartColumnStep columns, each ChartOffset pixels right of and below its
// cell and of the library's default size, 480 by 288 pixels. A row of charts
// is one sheet row, ChartRowHeight points high: a page breaks between sheet
// rows, so between rows of charts, wherever a spreadsheet puts its breaks.
// (Gnumeric reads the row breaks of a workbook as column breaks, so manual
// breaks would cut its pages across the charts.) The columns under the charts
// are given their width too: the charts are anchored to cells, and a column
// of the default width is as wide as each spreadsheet's own default. At
// ChartPrintScale percent two charts stand across an A4 page in landscape
// and two or three rows of them on it, margins and header left free, also
// where columns are a third wider than 64 pixels (LibreOffice's, where
// neither Calibri nor its metric twin Carlito is installed). (A scale, not
// "fit to one page wide": the library leaves a width of one page unwritten,
// as the format allows, and Gnumeric takes the missing width for no limit.)
inline constexpr std::size_t ChartsPerRow = 2;
inline constexpr std::uint16_t ChartColumnStep = 9;
inline constexpr std::int32_t ChartOffset = 8;
inline constexpr double ChartRowHeight = 240;  // points: 320 pixels
inline constexpr std::uint16_t ChartSheetColumns = 17;
inline constexpr double ChartColumnWidth = 8.43;  // characters: 64 pixels
inline constexpr std::uint16_t ChartPrintScale = 68;

// The bilan prints upright at BilanPrintScale percent, so that its six
// columns (the labels' one as wide as the longest label, the others of
// BilanColumnWidths) stand across A4 within BilanSideMargin inches on each
// side, also where columns are a third wider (LibreOffice's without Calibri's
// metrics); a scale rather than "fit to one page wide", which spreadsheets
// read differently and which Excel lets override the page breaks. A page
// break goes before each block that would not end on the page, reckoning
// BilanRowsPerPage rows of 15 points, an eighth higher as Gnumeric's are, at
// that scale within the default top and bottom margins, so that no page cuts
// a block. (Gnumeric reads row breaks as column breaks: past the sixth column
// they cut nothing there.)
inline constexpr std::uint16_t BilanPrintScale = 76;
inline constexpr double BilanSideMargin = 0.5;
inline constexpr double BilanColumnWidths[] = {9, 7, 11, 7, 6};  // characters: value to days
inline constexpr std::size_t BilanRowsPerPage = 54;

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
