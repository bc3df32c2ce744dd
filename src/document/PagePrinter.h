#pragma once
#include <string>
#include <vector>

#include "document/Canvas.h"
#include "document/ReportTable.h"

// Prints the report table as one job: the title, the heading block and the subtitle on the
// first page, then on every page its number, the header and as many rows as fit, and the
// signature block after the last row.

namespace kv {

// The texts the table's heading and signature indexes stand for (resolved by the caller,
// who holds the title file).
struct PrintTexts {
    std::vector<std::string> heading;
    // The customer heading block starts every line where the first line is centred; a title
    // entry centres its widest line.
    bool headingAlignedOnFirst = false;
    std::vector<std::string> signature;
};

// The six lines of the customer heading block (heading index 1).
const std::vector<std::string>& customerHeadingLines();

enum class CellPlacement {
    Centred,      // the view's print
    LeftIndent,   // producers printing directly: cell's left edge + 20 units
};

struct PrintResult {
    int pages = 0;
    bool stopped = false;
};

PrintResult printTable(ReportTable& table, Canvas& canvas, const PrintTexts& texts,
                       CellPlacement placement);

// The view's choice of orientation: landscape when the table as last shown on screen, scaled
// by the whole number of page units per screen pixel, is wider than the page.
bool landscapeForView(int pageWidth, int viewWidth, int shownTableWidth);

} // namespace kv
