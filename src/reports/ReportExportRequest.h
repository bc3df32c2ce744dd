#pragma once
#include <string>
#include <vector>

namespace kv {

// What the preview's exports write: the current report table as PDF or XLSX ("pdf", "xlsx")
// to `path`; the PDF may end in a page with the report's chart.
struct ReportExportRequest {
    std::string format;
    std::string path;
    bool chartPage = false;
    std::vector<int> chartColumns;   // the chart's value columns (1 ..); empty: all of them
};

} // namespace kv
