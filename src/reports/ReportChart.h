#pragma once
#include <string>
#include <vector>

#include "document/Chart.h"
#include "document/ReportTable.h"

// What a chart of an archive report draws: the chosen value columns over the report's rows
// (hours, days or months). The last row of an archive report is its total, which is no point in
// time and stays out. A cell that holds no number — the placeholders of hours the controller
// did not keep ("    ...") or could not measure ("    ***"), an empty cell — is a gap.

namespace kv {

struct ReportChartSeries {
    int column = 0;
    // The column's header, trimmed, with the merged group it stands under in brackets
    // ("Температура, °С (Подающий трубопровод)"), so two columns of one name in two groups are
    // told apart; columns that still share a name get their number too.
    std::string name;
    std::string unit;              // what follows the header's last comma ("°С"); empty: none
    std::vector<double> values;    // one per row; NaN: a gap
};

struct ReportChartData {
    std::vector<std::string> rows;   // the row labels (column 0), trimmed, total row excluded
    std::vector<ReportChartSeries> series;
};

// A value axis of the chart and the series drawn against it.
struct ReportChartScale {
    std::string title;                 // its unit; or the units that share it, said so
    std::vector<std::size_t> series;   // positions in ReportChartData::series
};
constexpr std::size_t kMaxChartScales = 4;   // two on each side of the plot

// The value axes: one per unit of the series, in the order the units first come, while there
// are at most kMaxChartScales units; with more, one axis that the title says all of them share.
std::vector<ReportChartScale> reportChartScales(const ReportChartData& data);

// The span of a value axis over the given series: their values with a margin, not below zero
// when none of them is. False when they have no value.
bool reportChartRange(const ReportChartData& data, const std::vector<std::size_t>& series, double& lo, double& hi);

// `columns`: value columns (1 ..) to draw; empty for all of them. Columns outside the table are
// left out.
ReportChartData reportChart(const ReportTable& table, const std::vector<int>& columns = {});

// The colour of a report column (1 ..), the same whichever other columns are drawn.
CanvasColour reportColumnColour(int column);

// The chart of `data`: the rows along the bottom, labelled as many as fit; a value axis per
// scale (reportChartScales), alternately left and right, spanning its columns' values; each
// column in its colour, a dot on every value and a line between neighbouring rows that both
// have one, so a gap breaks the line and a value alone between gaps still shows. An axis of one
// column beside others takes the column's colour. `decimal`: the separator of the value labels.
Chart reportChartModel(const ReportChartData& data, ChartLegend legend, char decimal);

// The picture of the chart with the report's name and period above it and the legend below it
// (a few columns) or beside it (more, so their names stand whole), in `area` of the canvas.
void drawReportChart(Canvas& canvas, const ChartBox& area, const ReportTable& table, const ReportChartData& data,
                     const ChartStyle& style, char decimal);
// The same picture as an SVG document of that many pixels.
std::string reportChartSvgDocument(const ReportTable& table, const ReportChartData& data, int width, int height,
                                   char decimal);

// The number a report cell shows (blanks around it, either decimal separator); NaN otherwise.
double reportCellNumber(const std::string& cell);

} // namespace kv
