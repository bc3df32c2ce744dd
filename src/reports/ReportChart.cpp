#include "reports/ReportChart.h"

#include <limits>

#include "text/Cp1251.h"
#include "text/NumberFormat.h"

namespace kv {

double reportCellNumber(const std::string& cell)
{
    double v = 0;
    int decimals = 0;
    return text::parseCellNumber(cell, v, decimals) ? v : std::numeric_limits<double>::quiet_NaN();
}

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
    for (const int c : chosen) {
        if (c < 1 || c >= table.columnCount)
            continue;
        ReportChartSeries s;
        s.column = c;
        s.name = std::string(text::trimBlanks(table.columns[std::size_t(c)].header));
        for (int r = 0; r < rows; ++r)
            s.values.push_back(reportCellNumber(table.cell(c, r)));
        out.series.push_back(std::move(s));
    }
    return out;
}

} // namespace kv
