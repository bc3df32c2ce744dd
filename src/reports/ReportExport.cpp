/*
 * Builds semicolon-separated text of a report table: a line of trimmed column headers, then each
 * row's trimmed cells; the file form puts the UTF-8 byte-order mark first.
 */
#include "reports/ReportExport.h"

#include "text/Cp1251.h"

namespace kv {

std::string reportCsv(const ReportTable& t)
{
    std::string out;
    for (int c = 0; c < t.columnCount; ++c) {
        if (c)
            out += ';';
        out += text::trimBlanks(t.columns[std::size_t(c)].header);
    }
    out += '\n';
    for (int r = 0; r < t.rowCount; ++r) {
        for (int c = 0; c < t.columnCount; ++c) {
            if (c)
                out += ';';
            out += text::trimBlanks(t.cell(c, r));
        }
        out += '\n';
    }
    return out;
}

std::string reportCsvFile(const ReportTable& t) { return text::kUtf8Bom + reportCsv(t); }

} // namespace kv
