/*
 * Holds a report's table: cell texts in one column-major vector shaped by setShape, up to twenty
 * column slots, and merged headers over column ranges. cell and setCell ignore positions outside
 * the shape, and consistent checks the counts before views trust them. The layout's wrapped header
 * lines lie end to end for all columns, and headerLinesOf finds one column's run by summing the
 * line counts of the columns before it.
 */
#include "document/ReportTable.h"

#include <algorithm>
#include <cmath>

#include "document/PageUnits.h"

namespace kv {

// Ties go to the even integer: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, rest 0.5, -3 odd)
// gives -2.
int roundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double rest = value - lower;
    double r = lower;
    if (rest > 0.5)
        r = lower + 1;
    else if (rest == 0.5)
        r = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1;
    return static_cast<int>(r);
}

PageUnits PageUnits::forPage(int deviceWidth, int deviceHeight)
{
    PageUnits u;
    u.fx = static_cast<double>(deviceWidth) / VirtualWidth;
    u.fy = static_cast<double>(deviceHeight) / VirtualHeight;
    return u;
}

void ReportTable::clear()
{
    title.clear();
    subtitle.clear();
    headingIndex = 0;
    signatureIndex = 0;
    columnCount = 0;
    rowCount = 0;
    columns = {};
    merged.clear();
    cells.clear();
    madeAt = 0;
    wrappedHeaderLines.clear();
    totalWidth = 0;
    headerLineHeight = 0;
    headerHeight = 0;
    mergedBandHeight = 0;
}

void ReportTable::setShape(const std::vector<std::string>& headers, int rows)
{
    // Headers past the twentieth are dropped, and every slot is reset so old widths and line
    // counts do not survive.
    columnCount = static_cast<int>(std::min<std::size_t>(headers.size(), MaxColumns));
    for (int c = 0; c < MaxColumns; ++c)
        columns[c] = ReportColumn{};
    for (int c = 0; c < columnCount; ++c)
        columns[c].header = headers[c];
    rowCount = rows < 0 ? 0 : rows;
    // Three headers and five rows give fifteen cells; column 2, row 4 sits at 2 * 5 + 4 = 14.
    cells.assign(static_cast<std::size_t>(columnCount) * rowCount, std::string());
}

const std::string& ReportTable::cell(int column, int row) const
{
    // Out-of-range positions, including any on an empty table, get this shared empty string.
    static const std::string none;
    const std::size_t i = static_cast<std::size_t>(column) * rowCount + row;
    if (column < 0 || row < 0 || row >= rowCount || i >= cells.size())
        return none;
    return cells[i];
}

void ReportTable::setCell(int column, int row, std::string text)
{
    const std::size_t i = static_cast<std::size_t>(column) * rowCount + row;
    if (column < 0 || row < 0 || row >= rowCount || i >= cells.size())
        return;
    cells[i] = std::move(text);
}

bool ReportTable::consistent() const
{
    if (columnCount < 1 || columnCount > MaxColumns || rowCount < 0)
        return false;
    if (cells.size() != static_cast<std::size_t>(columnCount) * rowCount)
        return false;
    for (const MergedHeader& m : merged)
        if (m.first > m.last || m.last >= columnCount)
            return false;
    return true;
}

// Both lookups return the first match in list order; consistent does not reject overlapping
// ranges.
const MergedHeader* ReportTable::mergedStartingAt(int column) const
{
    for (const MergedHeader& m : merged)
        if (m.first == column)
            return &m;
    return nullptr;
}

const MergedHeader* ReportTable::mergedOver(int column) const
{
    for (const MergedHeader& m : merged)
        if (m.first <= column && column <= m.last)
            return &m;
    return nullptr;
}

std::vector<std::string> ReportTable::headerLinesOf(int column) const
{
    // With columns 0 and 1 holding 2 and 3 lines, column 2's lines start at index 5.
    std::size_t start = 0;
    for (int c = 0; c < column && c < columnCount; ++c)
        start += columns[c].headerLines;
    std::vector<std::string> out;
    if (column < 0 || column >= columnCount)
        return out;
    for (std::size_t i = 0; i < columns[column].headerLines && start + i < wrappedHeaderLines.size(); ++i)
        out.push_back(wrappedHeaderLines[start + i]);
    return out;
}

} // namespace kv
