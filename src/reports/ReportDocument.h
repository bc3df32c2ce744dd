#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The paged document of a report preview: the title block, the table's header (printed again
// on every page), one data record per body row, and the signature block, with margins,
// orientation and centring from the print options. Geometry is in report units (screen
// pixels, 96 to the inch); the paginator draws it on any Canvas.

namespace kv {

class Canvas;
class IniFile;

struct PrintOptions {
    int left = 55, top = 55, right = 55, bottom = 55;   // report units
    bool centre = false;
    bool landscape = true;
    int headerRows = 3;
    uint32_t evenColour = 0x1FFFFFFF;   // no colour
    // The chart of the report as a page after the table's. Asked for each time: it is not kept
    // in the configuration, whose section other workstations read.
    bool chartPage = false;
};

// Millimetres of the options dialog to report units: round(mm × 96 / 26.4), halves to even.
int mmToUnits(int mm);
// Report units to the dialog's millimetres (rounded the same way) and to the page's (exact).
int unitsToShownMm(int units);
double unitsToPageMm(int units);

// Section "Prew" of the configuration: defaults for missing keys; written in the order
// Color, Center, Fixed, Landscape, left, Top, Right, Bottom, margins in millimetres. The chart
// page's tick is "Page" of section "Chart".
PrintOptions loadPrintOptions(const IniFile& ini);
void storePrintOptions(IniFile& ini, const PrintOptions& o);

enum class BoxAlign { Left, Right, Centre };

// A grid as the preview lays it out: column widths, row heights, cell texts (row-major, lines
// separated by CR), merged areas, and how its cells are drawn.
struct DocumentGrid {
    struct Area {
        int row = 0, column = 0, rows = 1, columns = 1;
    };
    std::vector<int> widths;
    std::vector<int> heights;
    std::vector<std::vector<std::string>> cells;
    std::vector<Area> merged;
    int fixedRows = 0;
    BoxAlign align = BoxAlign::Centre;
    int fontPx = 12;
    bool blackLines = true;   // black frames (the table); white for the title and signature

    int width() const;
    int height(int fromRow, int toRow) const;   // rows fromRow .. toRow - 1
    const std::string& cell(int row, int column) const;
};

struct TextBox {
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;         // in the data band: "[Cell" + column + "]"
    BoxAlign align = BoxAlign::Centre;
    int fontPx = 12;
    bool black = true;
    bool leftSide = true;     // data boxes after the first share the left side of their neighbour
};

struct ReportDocument {
    bool landscape = false;
    int pageWidth = 794, pageHeight = 1123;   // A4 in report units, after the orientation
    double marginMm[4] = {0, 0, 0, 0};        // left, top, right, bottom
    int margins[4] = {0, 0, 0, 0};            // the same in report units
    int headerRows = 0;                       // H
    std::vector<TextBox> title, header, data, summary;
    int titleHeight = 0, headerHeight = 0, dataHeight = 16, summaryHeight = 0;
    int records = 0;
    const DocumentGrid* table = nullptr;      // the cell lookup's source

    int usableWidth() const { return pageWidth - margins[0] - margins[2]; }
    int usableHeight() const { return pageHeight - margins[1] - margins[3]; }
};

enum class DocumentBuild { Prepared, NegativePosition };

// Builds the document; a block that would start left of the margin gives NegativePosition
// ("Ошибка формирования отчета!"). `table` must outlive the document.
DocumentBuild buildReportDocument(const DocumentGrid& titleGrid, const DocumentGrid& table,
                                  const DocumentGrid& signatureGrid, const PrintOptions& options,
                                  ReportDocument& out);

// "Cell" + column or "Cell" + column + "," + row; row 0 is the current record.
std::string cellLookup(const ReportDocument& doc, const std::string& name, int record);

// Draws the pages; a page's report units are scaled to the canvas's page (which stands for the
// page inside the margins). Returns the number of pages.
int paginateReport(const ReportDocument& doc, Canvas& canvas);

} // namespace kv
