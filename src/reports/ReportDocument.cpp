/*
 * Turns the laid-out title, table and signature grids into a paged report document and draws it,
 * and loads and stores the print options, with margins kept in the configuration as millimetres
 * and held as report units. buildReportDocument places boxes in four bands (title, header, data,
 * summary) and keeps only the table grid's address. cellLookup reads that grid to fill each data
 * box for a record, so the grid must still exist when paginateReport runs. paginateReport walks
 * the bands through Drawer, which scales report units to the canvas page and draws frames and
 * CR-separated text.
 */
#include "reports/ReportDocument.h"

#include <algorithm>
#include <cmath>

#include "config/IniFile.h"
#include "document/Canvas.h"

namespace kv {

namespace {

int roundHalfEven(double v) { return int(std::nearbyint(v)); }   // the default rounding mode

} // namespace

// 15 mm gives 15 × 96 / 26.4 ≈ 54.55, so 55 units (the PrintOptions default); back, 55 × 26.4 / 96
// = 15.125 shows as 15. std::nearbyint rounds in the current mode, which by default sends exact
// halves to the even neighbour.
int mmToUnits(int mm) { return roundHalfEven(mm * 96.0 / 26.4); }
int unitsToShownMm(int units) { return roundHalfEven(units * 26.4 / 96.0); }
double unitsToPageMm(int units) { return units * 26.4 / 96.0; }

namespace {
// The chart page is this program's own: it keeps a section of its own, so that the preview's
// section holds the keys it always held.
constexpr const char* kChartSection = "Chart";
} // namespace

PrintOptions loadPrintOptions(const IniFile& ini)
{
    PrintOptions o;
    const char* s = "Prew";
    o.evenColour = uint32_t(ini.readInt(s, "Color", 536870911));
    o.centre = ini.readInt(s, "Center", 0) != 0;
    o.headerRows = int(ini.readInt(s, "Fixed", 3));
    o.landscape = ini.readInt(s, "Landscape", 1) != 0;
    o.left = mmToUnits(int(ini.readInt(s, "left", 15)));
    o.top = mmToUnits(int(ini.readInt(s, "Top", 15)));
    o.right = mmToUnits(int(ini.readInt(s, "Right", 15)));
    o.bottom = mmToUnits(int(ini.readInt(s, "Bottom", 15)));
    o.chartPage = ini.readInt(kChartSection, "Page", 0) != 0;
    return o;
}

void storePrintOptions(IniFile& ini, const PrintOptions& o)
{
    const char* s = "Prew";
    ini.writeInt(s, "Color", 536870911);
    ini.writeInt(s, "Center", o.centre ? 1 : 0);
    ini.writeInt(s, "Fixed", o.headerRows);
    ini.writeInt(s, "Landscape", o.landscape ? 1 : 0);
    ini.writeInt(s, "left", unitsToShownMm(o.left));
    ini.writeInt(s, "Top", unitsToShownMm(o.top));
    ini.writeInt(s, "Right", unitsToShownMm(o.right));
    ini.writeInt(s, "Bottom", unitsToShownMm(o.bottom));
    ini.writeInt(kChartSection, "Page", o.chartPage ? 1 : 0);
}

int DocumentGrid::width() const
{
    int w = 0;
    for (int v : widths)
        w += v;
    return w;
}

// A negative fromRow counts from 0 and rows past the last height are skipped; fromRow ≥ toRow
// gives 0.
int DocumentGrid::height(int fromRow, int toRow) const
{
    int h = 0;
    for (int r = std::max(fromRow, 0); r < toRow && r < int(heights.size()); ++r)
        h += heights[std::size_t(r)];
    return h;
}

// Out-of-range positions, a short row included, give one shared empty string instead of failing.
const std::string& DocumentGrid::cell(int row, int column) const
{
    static const std::string empty;
    if (row < 0 || row >= int(cells.size()) || column < 0 || column >= int(cells[std::size_t(row)].size()))
        return empty;
    return cells[std::size_t(row)][std::size_t(column)];
}

DocumentBuild buildReportDocument(const DocumentGrid& titleGrid, const DocumentGrid& table,
                                  const DocumentGrid& signatureGrid, const PrintOptions& o, ReportDocument& d)
{
    d = ReportDocument{};
    d.table = &table;
    const int wt = titleGrid.width(), wd = table.width(), ws = signatureGrid.width();
    const int w = std::max({wt, wd, ws});
    // The table's own fixed-row count wins; the configured header rows apply only when the table
    // declares none.
    d.headerRows = table.fixedRows >= 1 ? table.fixedRows : o.headerRows;
    const int margins[4] = {o.left, o.top, o.right, o.bottom};
    for (int i = 0; i < 4; ++i) {
        d.margins[i] = margins[i];
        d.marginMm[i] = unitsToPageMm(margins[i]);
    }
    // A4 at 96 units to the inch.
    const int a4w = 794, a4h = 1123;
    // Landscape only when asked for and the widest block plus side margins overflows the portrait
    // width: 700 wide with 55 + 55 margins is 810 > 794, so the page becomes 1123 × 794.
    d.landscape = o.landscape && o.left + o.right + w > a4w;
    d.pageWidth = d.landscape ? a4h : a4w;
    d.pageHeight = d.landscape ? a4w : a4h;
    const int u = d.pageWidth - o.left - o.right;
    // In that example u = 1123 − 110 = 1013 and, centred, offset = (1013 − 700) / 2 = 156.
    const int offset = o.centre ? (u - w) / 2 : 0;
    // Narrower blocks are centred under the widest: a 500-unit title starts at (700 − 500) / 2 +
    // 156 = 256; a negative start is clamped to 0.
    auto startOf = [&](int blockWidth) {
        const int x = o.centre ? (w - blockWidth) / 2 + offset : 0;
        return std::max(x, 0);
    };

    // Title band: one box per row of the title block.
    {
        const int x = startOf(wt);
        int y = 0;
        for (std::size_t r = 0; r < titleGrid.heights.size(); ++r) {
            d.title.push_back({x, y, wt, titleGrid.heights[r], titleGrid.cell(int(r), 0), titleGrid.align,
                               titleGrid.fontPx, false, true});
            y += titleGrid.heights[r];
        }
        d.titleHeight = y;
    }
    // Header band: every cell or merged area of the header rows.
    const int xt = startOf(wd);
    {
        const int hRows = std::min<int>(d.headerRows, int(table.heights.size()));
        // Cells already inside a merged area are marked so the second pass gives boxes only to the
        // cells left over.
        std::vector<std::vector<bool>> covered(std::size_t(hRows), std::vector<bool>(table.widths.size(), false));
        auto left = [&](int c) {
            int v = 0;
            for (int i = 0; i < c; ++i)
                v += table.widths[std::size_t(i)];
            return v;
        };
        for (const DocumentGrid::Area& a : table.merged) {
            if (a.row >= hRows)
                continue;
            int width = 0;
            for (int c = a.column; c < a.column + a.columns && c < int(table.widths.size()); ++c)
                width += table.widths[std::size_t(c)];
            d.header.push_back({xt + left(a.column), table.height(0, a.row), width,
                                table.height(a.row, std::min(a.row + a.rows, hRows)), table.cell(a.row, a.column),
                                table.align, table.fontPx, true, true});
            for (int r = a.row; r < std::min(a.row + a.rows, hRows); ++r)
                for (int c = a.column; c < a.column + a.columns && c < int(table.widths.size()); ++c)
                    covered[std::size_t(r)][std::size_t(c)] = true;
        }
        for (int r = 0; r < hRows; ++r)
            for (int c = 0; c < int(table.widths.size()); ++c)
                if (!covered[std::size_t(r)][std::size_t(c)])
                    d.header.push_back({xt + left(c), table.height(0, r), table.widths[std::size_t(c)],
                                        table.heights[std::size_t(r)], table.cell(r, c), table.align, table.fontPx,
                                        true, true});
        d.headerHeight = table.height(0, hRows);
    }
    // Data band: one box per column, its text the cell of the current record.
    {
        int x = xt;
        for (std::size_t c = 0; c < table.widths.size(); ++c) {
            // Boxes sit at y 0 of their band, 16 high like dataHeight; cellLookup replaces the
            // placeholder when drawing. Only the first box draws its left side, since each later
            // box's left edge is its neighbour's right edge.
            d.data.push_back({x, 0, table.widths[c], 16, "[Cell" + std::to_string(c) + "]", table.align, table.fontPx,
                              true, c == 0});
            x += table.widths[c];
        }
        // Every table row below the header rows is a record; a table shorter than its header gives
        // 0.
        d.records = std::max(0, int(table.heights.size()) - d.headerRows);
    }
    // Summary band: 10 units below its top, one box per signature row.
    {
        const int x = startOf(ws);
        int y = 10;
        for (std::size_t r = 0; r < signatureGrid.heights.size(); ++r) {
            d.summary.push_back({x, y, ws, signatureGrid.heights[r], signatureGrid.cell(int(r), 0),
                                 signatureGrid.align, signatureGrid.fontPx, false, true});
            y += signatureGrid.heights[r];
        }
        d.summaryHeight = y;
    }
    // The bands are filled even when the margins leave no usable width; the caller learns it only
    // from this result.
    if (u <= 0)
        return DocumentBuild::NegativePosition;
    return DocumentBuild::Prepared;
}

std::string cellLookup(const ReportDocument& d, const std::string& name, int record)
{
    if (!d.table || name.size() < 4)
        return {};
    const std::string rest = name.substr(4);
    int column = 0, row = 0;
    const auto comma = rest.find(',');
    // With headerRows 3, "Cell2" for record 0 reads table row 3, column 2; "Cell2,5" reads row 5.
    // A row of 0 also means the current record.
    try {
        column = std::stoi(comma == std::string::npos ? rest : rest.substr(0, comma));
        if (comma != std::string::npos)
            row = std::stoi(rest.substr(comma + 1));
    } catch (...) {
        if (comma == std::string::npos)
            return {};
        row = 0;
    }
    if (row == 0)
        row = record + d.headerRows;
    return d.table->cell(row, column);
}

namespace {

class Drawer {
public:
    Drawer(const ReportDocument& d, Canvas& c) : d_(d), c_(c)
    {
        // Maps the usable page inside the margins onto the whole canvas page; the divisor is kept
        // at least 1 so a zero size cannot divide by zero.
        sx_ = double(c.pageWidth()) / std::max(1, d.usableWidth());
        sy_ = double(c.pageHeight()) / std::max(1, d.usableHeight());
    }
    int X(int v) const { return int(std::lround(v * sx_)); }
    int Y(int v) const { return int(std::lround(v * sy_)); }

    void box(const TextBox& b, int top, const std::string& text)
    {
        const int x = X(b.x), y = Y(top + b.y), w = X(b.x + b.width) - x, h = Y(top + b.y + b.height) - y;
        if (b.black) {
            c_.setPenWidth(1);
            c_.drawLine(x, y, x + w, y);
            c_.drawLine(x + w, y, x + w, y + h);
            c_.drawLine(x, y + h, x + w, y + h);
            // A box sharing its left edge with a neighbour skips it, so that line is drawn once.
            if (b.leftSide)
                c_.drawLine(x, y, x, y + h);
        }
        // Lines of a cell are separated by CR; each is placed by the box's alignment, the
        // block of lines centred vertically.
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (true) {
            const auto cr = text.find('\r', pos);
            lines.push_back(text.substr(pos, cr == std::string::npos ? std::string::npos : cr - pos));
            if (cr == std::string::npos)
                break;
            pos = cr + 1;
        }
        CanvasFont f;
        // Pixels to points at 96 to the inch: 12 px gives 9 pt, never below 1.
        f.size = std::max(1, int(std::lround(b.fontPx * 72.0 / 96.0)));
        c_.setFont(f);
        const int lh = c_.measure("Ag").height;
        int ty = y + (h - lh * int(lines.size())) / 2;
        const int pad = X(2);
        for (const std::string& l : lines) {
            const int tw = c_.measure(l).width;
            int tx = x + pad;
            if (b.align == BoxAlign::Right)
                tx = x + w - pad - tw;
            else if (b.align == BoxAlign::Centre)
                tx = x + (w - tw) / 2;
            c_.drawText(tx, ty, l);
            ty += lh;
        }
    }

private:
    const ReportDocument& d_;
    Canvas& c_;
    double sx_, sy_;
};

} // namespace

int paginateReport(const ReportDocument& d, Canvas& canvas)
{
    Drawer draw(d, canvas);
    const int limit = d.usableHeight();
    int pages = 1;
    int y = 0;
    for (const TextBox& b : d.title)
        draw.box(b, y, b.text);
    y += d.titleHeight;
    auto header = [&] {
        for (const TextBox& b : d.header)
            draw.box(b, y, b.text);
        y += d.headerHeight;
    };
    header();
    for (int r = 0; r < d.records; ++r) {
        // A record crossing the bottom starts a new page with the header repeated. Once only a
        // repeated header stands on a page it never breaks again, so an overlong record is still
        // drawn instead of paging forever.
        if (y + d.dataHeight > limit && y > d.headerHeight) {
            canvas.newPage();
            ++pages;
            y = 0;
            header();
        }
        for (std::size_t c = 0; c < d.data.size(); ++c)
            draw.box(d.data[c], y, cellLookup(d, "Cell" + std::to_string(c), r));
        y += d.dataHeight;
    }
    // The summary is never split: if it does not fit it goes whole to a fresh page without a
    // header; an empty one adds no page.
    if (y + d.summaryHeight > limit && !d.summary.empty()) {
        canvas.newPage();
        ++pages;
        y = 0;
    }
    for (const TextBox& b : d.summary)
        draw.box(b, y, b.text);
    return pages;
}

} // namespace kv
