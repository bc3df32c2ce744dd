#pragma once
#include <string>
#include <vector>

#include "archives/ReportTable.h"

// What a chart of an archive report draws: the chosen value columns over the report's rows
// (hours, days or months). The last row of an archive report is its total, which is no point in
// time and stays out. A cell that holds no number — the placeholders of hours the controller
// did not keep ("    ...") or could not measure ("    ***"), an empty cell — is a gap.

namespace kv {

struct ReportChartSeries {
    int column = 0;
    std::string name;              // the column's header, trimmed
    std::vector<double> values;    // one per row; NaN: a gap
};

struct ReportChartData {
    std::vector<std::string> rows;   // the row labels (column 0), trimmed, total row excluded
    std::vector<ReportChartSeries> series;
};

// `columns`: value columns (1 ..) to draw; empty for all of them. Columns outside the table are
// left out.
ReportChartData reportChart(const ReportTable& table, const std::vector<int>& columns = {});

// The number a report cell shows (blanks around it, either decimal separator); NaN otherwise.
double reportCellNumber(const std::string& cell);

} // namespace kv
