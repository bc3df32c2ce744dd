#include "reports/ReportChart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "text/Cp1251.h"
#include "text/NumberFormat.h"

namespace kv {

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
    const std::size_t comma = name.rfind(',');
    return comma == std::string_view::npos ? std::string() : std::string(text::trimBlanks(name.substr(comma + 1)));
}

} // namespace

ReportChartData reportChart(const ReportTable& table, const std::vector<int>& columns)
{
    ReportChartData out;
    if (!table.consistent() || table.rowCount < 2)
        return out;
    const int rows = table.rowCount - 1;   // the total row stays out
    for (int r = 0; r < rows; ++r)
        out.rows.emplace_back(text::trimBlanks(table.cell(0, r)));
    std::vector<int> chosen = columns;
    if (chosen.empty())
        for (int c = 1; c < table.columnCount; ++c)
            chosen.push_back(c);
    // Every value column's name as the chart shows it, so a column is named alike whichever
    // others are ticked beside it.
    std::vector<std::string> names(std::size_t(std::max(table.columnCount, 0)));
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
    const std::vector<std::string> plain = names;
    for (int c = 1; c < table.columnCount; ++c)
        if (std::count(plain.begin() + 1, plain.end(), plain[std::size_t(c)]) > 1)
            names[std::size_t(c)] += " [" + std::to_string(c) + "]";
    for (const int c : chosen) {
        if (c < 1 || c >= table.columnCount)
            continue;
        ReportChartSeries s;
        s.column = c;
        s.name = names[std::size_t(c)];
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
        auto it = std::find_if(scales.begin(), scales.end(), [&](const ReportChartScale& s) { return s.title == unit; });
        if (it == scales.end())
            it = scales.insert(scales.end(), ReportChartScale{unit, {}});
        it->series.push_back(k);
    }
    if (scales.size() <= kMaxChartScales)
        return scales;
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
    const bool negative = lo < 0;
    const double margin = hi > lo ? (hi - lo) * 0.08 : std::max(1.0, std::abs(hi) * 0.05);
    lo -= margin;
    hi += margin;
    // Positive data on an axis that starts far below zero (a counter beside a temperature gave
    // -100000) shows little but the margin.
    if (!negative && lo < 0)
        lo = 0;
    return true;
}

} // namespace kv
