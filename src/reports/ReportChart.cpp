/*
 * Turns a report table into chart data and draws it. reportChart takes row labels from column 0
 * and builds one series per chosen value column, leaving out the last (total) row.
 * reportChartScales groups the series by the unit after the last comma of each header, and
 * reportChartRange pads each scale's value range. reportChartModel builds the axes, colours, dots
 * and line pieces. drawReportChart lays out and draws that model on any canvas, and
 * reportChartSvgDocument does so into an SVG document.
 */
#include "reports/ReportChart.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

#include "document/SvgCanvas.h"
#include "text/Cp1251.h"
#include "text/NumberFormat.h"

namespace kv {

// A cell that does not parse gives NaN, so later code skips it rather than plotting it as 0.
double reportCellNumber(const std::string& cell)
{
    double v = 0;
    int decimals = 0;
    return text::parseCellNumber(cell, v, decimals) ? v : std::numeric_limits<double>::quiet_NaN();
}

namespace {

// The text after the last comma of a column's name: its unit ("Расход, т/ч" gives "т/ч").
std::string unitOf(std::string_view name)
{
    // A name without a comma gives an empty unit; all such series share one scale with an empty
    // title.
    const std::size_t comma = name.rfind(',');
    return comma == std::string_view::npos ? std::string() : std::string(text::trimBlanks(name.substr(comma + 1)));
}

} // namespace

ReportChartData reportChart(const ReportTable& table, const std::vector<int>& columns)
{
    ReportChartData out;
    // At least one data row is needed besides the total row.
    if (!table.consistent() || table.rowCount < 2)
        return out;
    const int rows = table.rowCount - 1;   // the total row stays out
    for (int r = 0; r < rows; ++r)
        out.rows.emplace_back(text::trimBlanks(table.cell(0, r)));
    // An empty choice means every value column, 1..columnCount-1.
    std::vector<int> chosen = columns;
    if (chosen.empty())
        for (int c = 1; c < table.columnCount; ++c)
            chosen.push_back(c);
    // Every value column's name as the chart shows it, so a column is named alike whichever
    // others are ticked beside it.
    std::vector<std::string> names(std::size_t(std::max(table.columnCount, 0)));
    // Only the first merged header covering the column is used: header "Т1" under a group "Подача"
    // becomes "Т1 (Подача)".
    for (int c = 1; c < table.columnCount; ++c) {
        std::string& n = names[std::size_t(c)];
        n = std::string(text::trimBlanks(table.columns[std::size_t(c)].header));
        for (const MergedHeader& m : table.merged)
            if (m.first <= c && c <= m.last) {
                const std::string group(text::trimBlanks(m.text));
                if (!group.empty())
                    n += " (" + group + ")";
                break;
            }
    }
    // Counting works on a copy, so the " [c]" suffixes added in this loop do not affect later
    // counts. For example, columns 3 and 5, both named "Т1", become "Т1 [3]" and "Т1 [5]".
    const std::vector<std::string> plain = names;
    for (int c = 1; c < table.columnCount; ++c)
        if (std::count(plain.begin() + 1, plain.end(), plain[std::size_t(c)]) > 1)
            names[std::size_t(c)] += " [" + std::to_string(c) + "]";
    for (const int c : chosen) {
        // Out-of-range columns are skipped silently; a column listed twice gives two series.
        if (c < 1 || c >= table.columnCount)
            continue;
        ReportChartSeries s;
        s.column = c;
        s.name = names[std::size_t(c)];
        // The unit comes from the bare header, not from the name with its group suffix.
        s.unit = unitOf(text::trimBlanks(table.columns[std::size_t(c)].header));
        for (int r = 0; r < rows; ++r)
            s.values.push_back(reportCellNumber(table.cell(c, r)));
        out.series.push_back(std::move(s));
    }
    return out;
}

std::vector<ReportChartScale> reportChartScales(const ReportChartData& data)
{
    std::vector<ReportChartScale> scales;
    for (std::size_t k = 0; k < data.series.size(); ++k) {
        const std::string& unit = data.series[k].unit;
        // Scales follow the order in which each unit first appears.
        auto it = std::find_if(scales.begin(), scales.end(), [&](const ReportChartScale& s) { return s.title == unit; });
        if (it == scales.end())
            it = scales.insert(scales.end(), ReportChartScale{unit, {}});
        it->series.push_back(k);
    }
    if (scales.size() <= kMaxChartScales)
        return scales;
    // With too many units there is one shared scale carrying every series, titled by its non-empty
    // units in order, e.g. "Общая шкала: т/ч, °C".
    ReportChartScale shared;
    for (std::size_t k = 0; k < data.series.size(); ++k)
        shared.series.push_back(k);
    std::string units;
    for (const ReportChartScale& s : scales)
        if (!s.title.empty())
            units += (units.empty() ? "" : ", ") + s.title;
    shared.title = "Общая шкала: " + units;
    return {shared};
}

// lo and hi are left untouched when no series holds a known value.
bool reportChartRange(const ReportChartData& data, const std::vector<std::size_t>& series, double& lo, double& hi)
{
    bool known = false;
    for (const std::size_t k : series) {
        if (k >= data.series.size())
            continue;
        for (const double v : data.series[k].values) {
            if (std::isnan(v))
                continue;
            lo = known ? std::min(lo, v) : v;
            hi = known ? std::max(hi, v) : v;
            known = true;
        }
    }
    if (!known)
        return false;
    // The sign is taken before the margin is applied, so only the margin itself can push lo below
    // zero.
    const bool negative = lo < 0;
    // A spread range gets 8% on each side: 10..60 gives a margin of 4 and 6..64. Flat data gets 5%
    // of its value but at least 1: all 200 gives 190..210. All 0 gives -1..1, which the next step
    // turns into 0..1.
    const double margin = hi > lo ? (hi - lo) * 0.08 : std::max(1.0, std::abs(hi) * 0.05);
    lo -= margin;
    hi += margin;
    // Positive data on an axis that starts far below zero (a counter beside a temperature gave
    // -100000) shows little but the margin.
    if (!negative && lo < 0)
        lo = 0;
    return true;
}

namespace {

// As many colours as a blank of the demo has value columns, then again from the first.
constexpr CanvasColour kPalette[] = {{0, 90, 181},  {220, 50, 32}, {0, 140, 70},  {150, 60, 170},
                                     {230, 130, 0}, {0, 150, 160}, {120, 90, 40}, {200, 40, 140},
                                     {40, 40, 40},  {130, 160, 0}, {90, 70, 230}, {190, 100, 60}};

} // namespace

CanvasColour reportColumnColour(int column)
{
    // Columns count from 1: column 1 takes the first colour, column 13 wraps back to it, and
    // column 0 or below is clamped to the first.
    return kPalette[std::size_t(std::max(column - 1, 0)) % std::size(kPalette)];
}

Chart reportChartModel(const ReportChartData& data, ChartLegend legend, char decimal)
{
    Chart chart;
    chart.legend = legend;
    chart.decimal = decimal;
    chart.x.kind = ChartXAxis::Rows;
    chart.x.rows = data.rows;
    // Each row sits centred in a slot one unit wide; with no rows the axis still spans -0.5..0.5.
    chart.x.from = -0.5;
    chart.x.to = double(std::max<std::size_t>(data.rows.size(), 1)) - 0.5;
    const std::vector<ReportChartScale> scales = reportChartScales(data);
    // Every series is placed on some scale, so the default of 0 is always overwritten.
    std::vector<std::size_t> axisOf(data.series.size(), 0);
    for (std::size_t i = 0; i < scales.size(); ++i) {
        const ReportChartScale& scale = scales[i];
        ChartValueAxis axis;
        axis.title = scale.title;
        axis.known = reportChartRange(data, scale.series, axis.min, axis.max);
        // An axis takes a line's colour only when there are several axes and it carries a single
        // series, so the axis can be matched to its line.
        if (scales.size() > 1 && scale.series.size() == 1)
            axis.colour = reportColumnColour(data.series[scale.series[0]].column);
        chart.values.push_back(std::move(axis));
        for (const std::size_t k : scale.series)
            axisOf[k] = i;
    }
    if (chart.values.empty())
        chart.values.emplace_back();   // nothing ticked: an empty frame
    for (std::size_t k = 0; k < data.series.size(); ++k) {
        const ReportChartSeries& s = data.series[k];
        ChartSeries line;
        line.name = s.name;
        line.colour = reportColumnColour(s.column);
        line.axis = axisOf[k];
        // Each step from a row to the next is a line of its own: the saved picture holds one
        // element per step between two values, and none across a gap.
        for (std::size_t r = 0; r < s.values.size(); ++r) {
            // Values 5, NaN, 7 give two dots and no piece, since a piece needs known values at
            // both ends.
            if (std::isnan(s.values[r]))
                continue;
            line.dots.push_back({double(r), s.values[r]});
            if (r + 1 < s.values.size() && !std::isnan(s.values[r + 1]))
                line.pieces.push_back({{double(r), s.values[r]}, {double(r + 1), s.values[r + 1]}});
        }
        chart.series.push_back(std::move(line));
    }
    return chart;
}

void drawReportChart(Canvas& canvas, const ChartBox& area, const ReportTable& table, const ReportChartData& data,
                     const ChartStyle& style, char decimal)
{
    // More than four series move the legend beside the plot.
    Chart chart = reportChartModel(data, data.series.size() > 4 ? ChartLegend::Beside : ChartLegend::Below, decimal);
    chart.title = std::string(text::trimBlanks(table.title));
    chart.subtitle = std::string(text::trimBlanks(table.subtitle));
    drawChart(chart, layoutChart(chart, canvas, area, style), canvas, style);
}

std::string reportChartSvgDocument(const ReportTable& table, const ReportChartData& data, int width, int height,
                                   char decimal)
{
    SvgCanvas svg(width, height);
    svg.setTitle(text::trimBlanks(table.title));
    svg.setDescription(text::trimBlanks(table.subtitle));
    ChartStyle style;
    // The SVG document is drawn with text size 9.
    style.textSize = 9;
    drawReportChart(svg, {0, 0, width, height}, table, data, style, decimal);
    return svg.document();
}

} // namespace kv
