/*
 * Sizes report table columns, wraps their headers and draws the header bands. layoutTable sets
 * each column to its widest cell plus padding. It then keeps the header on one line or wraps it
 * with wrapHeader, which may widen the column. It stores the lines, their counts, the widths, the
 * tallest line and the band heights in the table. drawHeader reads only those stored fields, so
 * layoutTable must run first with the same units and lengths.
 */
#include "document/ReportLayout.h"

#include <algorithm>

namespace kv {

// The first pass widens `width`, and the second joins words greedily. For example, with one unit
// per character, padding 0, width 5 and "ab cd e ": the first pass keeps 5. The second builds "ab
// cd", then finds "ab cd e" too wide at the last blank, giving "ab cd" and "e".
std::vector<std::string> wrapHeader(const std::string& header, int& width, int padding,
                                    const TextMeasure& measure)
{
    auto fits = [&](const std::string& s) { return measure.measure(s).width + padding <= width; };

    // Every word that a blank ends must fit on a line of its own, its blank included (a
    // single word comes out behind a blank, see below).
    std::size_t start = 0;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] != ' ')
            continue;
        // The measured text includes its trailing blank, so a word is always measured as it would
        // stand with a blank.
        width = std::max(width, measure.measure(header.substr(start, i - start + 1)).width + padding);
        start = i + 1;
    }

    std::vector<std::string> lines;
    const std::size_t lastBlank = header.rfind(' ');
    std::string line;
    start = 0;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] != ' ')
            continue;
        const std::string word = header.substr(start, i - start);
        start = i + 1;
        // At the last blank, the pending line and the final word go out together when they fit, or
        // else on two lines, and wrapping ends.
        if (i == lastBlank) {
            const std::string together = line + " " + word;
            if (fits(together)) {
                lines.push_back(together);
            } else {
                lines.push_back(line);
                lines.push_back(word);
            }
            break;
        }
        // A word that does not fit closes the current line and starts the next one.
        const std::string attempt = line.empty() ? word : line + " " + word;
        if (fits(attempt)) {
            line = attempt;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    // The text after the last blank is dropped, which is why wrapping headers end in a blank.
    return lines;
}

void layoutTable(ReportTable& table, const TextMeasure& measure, const PageUnits& units,
                 const LayoutLengths& lengths)
{
    // Padding is counted on both sides of the text.
    const int padding = units.h(2 * lengths.cellPadding);
    const int columns = std::clamp(table.columnCount, 0, ReportTable::MaxColumns);
    table.wrappedHeaderLines.clear();
    table.totalWidth = 0;
    table.headerLineHeight = 0;
    int most = 0;
    for (int c = 0; c < columns; ++c) {
        ReportColumn& col = table.columns[c];
        int width = 0;
        for (int r = 0; r < table.rowCount; ++r)
            width = std::max(width, measure.measure(table.cell(c, r)).width);
        width += padding;

        const int headerWidth = measure.measure(col.header).width;
        // A header without blanks cannot wrap, so the column widens to hold it whole.
        if (col.header.find(' ') == std::string::npos)
            width = std::max(width, headerWidth + padding);
        std::vector<std::string> lines;
        if (headerWidth + padding <= width)
            lines.push_back(col.header);
        else
            lines = wrapHeader(col.header, width, padding, measure);

        col.width = width;
        col.headerLines = static_cast<uint16_t>(lines.size());
        for (std::string& l : lines) {
            table.headerLineHeight = std::max(table.headerLineHeight, measure.measure(l).height);
            table.wrappedHeaderLines.push_back(std::move(l));
        }
        table.totalWidth += width;
        most = std::max(most, static_cast<int>(col.headerLines));
    }
    // For example, with factor 1, a top gap of 40, a line gap of 5, a line height of 30 and at
    // most 3 lines: 40 + 3 × 35 = 145.
    table.headerHeight = units.v(lengths.headerTopGap) + most * (units.v(lengths.headerLineGap) + table.headerLineHeight);
    // The merged band has a height only when the table has merged headers.
    table.mergedBandHeight = table.merged.empty()
        ? 0
        : units.v(5) + table.headerLineHeight + units.v(lengths.headerTopGap);
}

int drawHeader(const ReportTable& table, Canvas& canvas, const PageUnits& units,
               const LayoutLengths& lengths, int left, int top)
{
    const int columns = std::clamp(table.columnCount, 0, ReportTable::MaxColumns);
    int most = 0;
    for (int c = 0; c < columns; ++c)
        most = std::max(most, static_cast<int>(table.columns[c].headerLines));
    const int gap = units.v(lengths.headerTopGap);
    // Lines are spaced by the line height plus 2 units both ways, not by the line gap counted in
    // headerHeight.
    const int pitch = table.headerLineHeight + units.m(2);
    const int band = table.mergedBandHeight;

    int x = left;
    for (int c = 0; c < columns; ++c) {
        const int width = table.columns[c].width;
        // The band is drawn only for a merge that starts here and whose range is ordered and
        // within the shown columns. Its frame spans the widths of all its columns.
        if (const MergedHeader* m = table.mergedStartingAt(c); m && m->last < columns && m->first <= m->last) {
            int spanned = 0;
            for (int k = m->first; k <= m->last; ++k)
                spanned += table.columns[k].width;
            canvas.drawFrame(x, top, spanned, band);
            canvas.drawText(x + (spanned - canvas.measure(m->text).width) / 2, top + gap / 2, m->text);
        }
        const bool under = table.underMerged(c);
        // Columns under a merge start below the band; the others' frames also cover the band's
        // height, so every frame ends at the same line.
        const int frameTop = under ? top + band : top;
        canvas.drawFrame(x, frameTop, width, under ? table.headerHeight : table.headerHeight + band);

        const std::vector<std::string> lines = table.headerLinesOf(c);
        // Shorter headers are centred by whole line slots: with 3 lines at most and 1 here, the
        // line goes in slot 1.
        const int firstSlot = (most - static_cast<int>(lines.size())) / 2;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int y = frameTop + gap + (firstSlot + static_cast<int>(i)) * pitch;
            canvas.drawText(x + (width - canvas.measure(lines[i]).width) / 2, y, lines[i]);
        }
        x += width;
    }
    return top + band + table.headerHeight;
}

} // namespace kv
