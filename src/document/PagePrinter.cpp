/*
 * Prints a laid-out report table across pages on a canvas. printTable lays the table out with the
 * printed lengths, then draws the title, heading block and subtitle once. On every page it draws a
 * page number and the header through drawHeader, followed by as many framed rows as stay above a
 * limit that keeps room for the signature block. Between pages it lets the canvas process events
 * and returns early when the table's stop flag is set. The font goes back to the base font after
 * each text block, because columns are measured and rows drawn in it.
 */
#include "document/PagePrinter.h"

#include <algorithm>

#include "document/PageUnits.h"
#include "document/ReportLayout.h"

namespace kv {

const std::vector<std::string>& customerHeadingLines()
{
    static const std::vector<std::string> lines = {
        "Наименование потребителя ____________________________________________________",
        "Абонент № ________ Адрес ____________________________________________________ ",
        "Ответственное лицо за учет ____________________________________________________",
        "Телефон ____________________________________________________________________",
        "Тип тепловычислителя _________________________________________________________",
        "Коэффициенты пересчета для приборов _________________________________________",
    };
    return lines;
}

// The scale is whole page units per view pixel. With a page 4000 wide and a view 1000 wide it is
// 4, so a shown table 1100 wide gives 4400 > 4000 and landscape. A view wider than the page gives
// 0 and portrait. The long long product cannot overflow int.
bool landscapeForView(int pageWidth, int viewWidth, int shownTableWidth)
{
    if (viewWidth <= 0)
        return false;
    return static_cast<long long>(pageWidth / viewWidth) * shownTableWidth > pageWidth;
}

namespace {

constexpr CanvasFont BaseFont{};
constexpr CanvasFont TitleFont{15, true, true, true};
constexpr CanvasFont TextFont{10, false, false, false};
constexpr CanvasFont SubtitleFont{10, false, false, true};

// The longest of the lines in the canvas's current font; 0 when there are none.
int widestLine(const Canvas& canvas, const std::vector<std::string>& lines)
{
    int w = 0;
    for (const std::string& l : lines)
        w = std::max(w, canvas.measure(l).width);
    return w;
}

} // namespace

PrintResult printTable(ReportTable& table, Canvas& canvas, const PrintTexts& texts,
                       CellPlacement placement)
{
    PrintResult result;
    const PageUnits units = PageUnits::forPage(canvas.pageWidth(), canvas.pageHeight());
    const int pageWidth = canvas.pageWidth();
    const int pageHeight = canvas.pageHeight();

    canvas.setFont(BaseFont);
    canvas.setPenWidth(1);
    // This must come before anything that reads widths, the header height or the line height. It
    // runs in the base font, so column widths match the cell text drawn later.
    layoutTable(table, canvas, units, PrintedLengths);
    // A table wider than the page starts at 0 instead of off the page's left edge.
    const int left = std::max(0, (pageWidth - table.totalWidth) / 2);
    const int pitch = units.v(40) + table.headerLineHeight;   // row pitch
    const int columns = std::clamp(table.columnCount, 0, ReportTable::MaxColumns);

    // The signature block's height, measured without drawing, is kept free on every page.
    int signatureHeight = 0;
    // This uses the same spacing as the drawing at the end: each line's height plus a 12-unit gap.
    if (!texts.signature.empty()) {
        canvas.setFont(TextFont);
        for (const std::string& l : texts.signature)
            signatureHeight += canvas.measure(l).height + units.v(12);
        canvas.setFont(BaseFont);
    }

    // First page head.
    result.pages = 1;
    int y = units.v(100);
    canvas.setFont(TitleFont);
    canvas.drawText((pageWidth - canvas.measure(table.title).width) / 2, y, table.title);
    y += 2 * table.headerLineHeight;
    canvas.setFont(TextFont);
    if (!texts.heading.empty()) {
        const int x = texts.headingAlignedOnFirst
            ? (pageWidth - canvas.measure(texts.heading.front()).width) / 2
            : std::max(0, (pageWidth - widestLine(canvas, texts.heading)) / 2);
        for (std::size_t i = 0; i < texts.heading.size(); ++i) {
            canvas.drawText(x, y, texts.heading[i]);
            // The last heading line leaves a 50-unit gap before the subtitle or table; the others
            // leave 12.
            y += canvas.measure(texts.heading[i]).height
                + (i + 1 == texts.heading.size() ? units.v(50) : units.v(12));
        }
    }
    if (!table.subtitle.empty()) {
        canvas.setFont(SubtitleFont);
        const TextSize s = canvas.measure(table.subtitle);
        canvas.drawText((pageWidth - s.width) / 2, y, table.subtitle);
        y += s.height + 2 * units.v(50) + units.v(12);
    }
    canvas.setFont(BaseFont);

    int lastBottom = y;
    // With no rows, neither a page number nor a header is drawn, and the signature follows the
    // heading.
    if (table.rowCount > 0) {
        const int right = left + table.totalWidth;
        // Draws the page number flush with the table's right edge, then the header below it, and
        // returns where the first row goes. It reads result.pages, so the count must be raised
        // before the call.
        auto pageHead = [&](int top) {
            const std::string number = "Страница " + std::to_string(result.pages);
            const TextSize s = canvas.measure(number);
            canvas.drawText(right - s.width, top, number);
            top += s.height + table.headerLineHeight + units.v(40);
            return drawHeader(table, canvas, units, PrintedLengths, left, top);
        };
        // A row whose bottom reaches this line starts a new page.
        const int limit = pageHeight - 5 * pitch - signatureHeight;

        int rowsTop = pageHead(y);
        int firstRow = 0;
        for (int r = 0; r < table.rowCount; ++r) {
            int top = rowsTop + (r - firstRow) * pitch;
            // Without a signature block, the last two rows never start a new page and may run past
            // the limit.
            const bool lastTwoStay = texts.signature.empty() && table.rowCount - r <= 2;
            // r > firstRow gives every page at least one row, even when the limit lies above the
            // first row's bottom.
            if (top + pitch >= limit && r > firstRow && !lastTwoStay) {
                // Stopping happens only at a page break and returns the pages so far, with no
                // signature block.
                canvas.processEvents();
                if (table.stop) {
                    result.stopped = true;
                    return result;
                }
                canvas.newPage();
                ++result.pages;
                firstRow = r;
                // Later pages put their number at the same 100-unit top margin as the first page's
                // title.
                rowsTop = pageHead(units.v(100));
                top = rowsTop;
            }
            int x = left;
            for (int c = 0; c < columns; ++c) {
                const int width = table.columns[c].width;
                canvas.drawFrame(x, top, width, pitch);
                const std::string& text = table.cell(c, r);
                // Centred places the text in the middle of the column's width; LeftIndent starts
                // it 20 horizontal units in from the frame.
                const int tx = placement == CellPlacement::Centred
                    ? x + (width - canvas.measure(text).width) / 2
                    : x + units.h(20);
                canvas.drawText(tx, top + units.v(20), text);
                x += width;
            }
            lastBottom = top + pitch;
        }
    }

    if (!texts.signature.empty()) {
        canvas.setFont(TextFont);
        const int x = std::max(0, (pageWidth - widestLine(canvas, texts.signature)) / 2);
        // The signature starts 200 units below the last row, or below the heading when there are
        // no rows.
        int sy = lastBottom + units.v(200);
        for (const std::string& l : texts.signature) {
            canvas.drawText(x, sy, l);
            sy += canvas.measure(l).height + units.v(12);
        }
        canvas.setFont(BaseFont);
    }
    return result;
}

} // namespace kv
