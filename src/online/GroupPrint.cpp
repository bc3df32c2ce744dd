/*
 * Fills a report table from a group printout: title and subtitle are copied, then there is one
 * name and value row per parameter.
 */
#include "online/GroupPrint.h"
#include <algorithm>

namespace kv {

void fillGroupTable(ReportTable& table, const GroupPrintout& printout)
{
    table.clear();
    table.title = printout.title;
    table.subtitle = printout.subtitle;
    // The shorter list sets the row count, so neither vector is read past its end.
    const int rows = int(std::min(printout.names.size(), printout.values.size()));
    table.setShape({"Параметр", "Значение"}, rows);
    for (int r = 0; r < rows; ++r) {
        table.setCell(0, r, printout.names[std::size_t(r)]);
        table.setCell(1, r, printout.values[std::size_t(r)]);
    }
}

} // namespace kv
