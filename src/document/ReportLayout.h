#pragma once

#include "document/Canvas.h"
#include "document/PageUnits.h"
#include "document/ReportTable.h"

// Column widths, header wrapping and the header bands, for the screen and for pages.

namespace kv {

// Lengths of the layout, in the units of PageUnits (pixels on screen).
struct LayoutLengths {
    int cellPadding;    // each side of a cell's text
    int headerTopGap;   // above the header lines in a header frame
    int headerLineGap;  // between header lines, counted in the band's height
};
inline constexpr LayoutLengths ScreenLengths{10, 8, 2};
inline constexpr LayoutLengths PrintedLengths{40, 40, 5};
// The report preview's grid, and the web page that shows the same table.
inline constexpr LayoutLengths PreviewLengths{8, 8, 2};

// Fills the computed fields of the table: widths, wrapped header lines and their counts,
// total width, header line height, header band and merged band heights.
void layoutTable(ReportTable& table, const TextMeasure& measure, const PageUnits& units,
                 const LayoutLengths& lengths);

// Wraps one header for a column of (at least) `width`; may widen `width`. Exposed for tests.
std::vector<std::string> wrapHeader(const std::string& header, int& width, int padding,
                                    const TextMeasure& measure);

// Draws the merged band and the column headers with their frames, the band's top at `top`.
// Returns the y just below the header (where the first row starts).
int drawHeader(const ReportTable& table, Canvas& canvas, const PageUnits& units,
               const LayoutLengths& lengths, int left, int top);

} // namespace kv
