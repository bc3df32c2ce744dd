#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/Canvas.h"

// A chart of values over time or over the rows of a report, laid out for a box of a canvas and
// drawn there: the same picture in a window, in a PNG, on a printed page and in an SVG.
//
// The plot has its value axes beside it (the first on the left, the second on the right, the
// third and fourth further out on either side), the time or the rows along the bottom, an
// optional title and subtitle above and an optional legend below or beside it. Each axis gets
// labels on round steps that fit the room the plot really has.

namespace kv {

struct ChartBox {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(double px, double py) const { return px >= x && px <= right() && py >= y && py <= bottom(); }
    bool overlaps(const ChartBox& o) const
    {
        return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    bool operator==(const ChartBox&) const = default;
};

struct ChartValueAxis {
    std::string title;
    // The span the axis is to show (the layout widens it to round labels); without one the axis
    // stands empty from 0 to 1.
    bool known = false;
    double min = 0, max = 0;
    // Its line, labels and title; a grey line and black labels without.
    std::optional<CanvasColour> colour;
};

struct ChartXAxis {
    enum Kind { Time, Rows } kind = Rows;
    std::string title;
    // Time: date-time values (days); rows: positions, row r at r.
    double from = 0, to = 1;
    // Time: the step of the labels asked for (days), which the layout takes two or three
    // times over where the labels do not fit; 0: the smallest round step whose labels fit.
    double step = 0;
    std::vector<std::string> rows;   // rows: the label of each row
};

struct ChartSeries {
    std::string name;
    CanvasColour colour;
    std::size_t axis = 0;   // the value axis it is drawn against
    bool shown = true;
    bool inLegend = true;
    // Points are (x, value). Each piece is one line; a gap lies between pieces.
    std::vector<std::vector<CanvasPoint>> pieces;
    std::vector<CanvasPoint> dots;    // drawn as dots of the series' colour
    std::vector<CanvasPoint> marks;   // larger dots of `markFill` ringed in the series' colour
    CanvasColour markFill{220, 0, 0};
};

// A span of values shaded across the plot (a tolerance band), its edges dashed.
struct ChartBand {
    double lo = 0, hi = 0;
    std::size_t axis = 0;
    CanvasColour fill;
    CanvasColour edge;
    bool shown = true;
};

enum class ChartLegend { None, Below, Beside };

struct Chart {
    std::string title;      // bold, above everything
    std::string subtitle;   // under the title
    ChartXAxis x;
    std::vector<ChartValueAxis> values;
    std::vector<ChartBand> bands;
    std::vector<ChartSeries> series;
    ChartLegend legend = ChartLegend::None;   // names the shown series that are in it
    char decimal = '.';                       // of the value labels
};

struct ChartStyle {
    double px = 1;            // device units per screen pixel (1/96 inch): 1 on screen, 6.25 at 600 dpi
    int titleSize = 15;       // points
    int subtitleSize = 11;
    int textSize = 0;         // labels, axis titles, legend; 0: the canvas's base font
    bool background = true;   // the box is filled white first

    // A picture saved or printed: texts of fixed sizes whatever the window's font.
    static ChartStyle forPicture(double px = 1) { return {px, 15, 11, 9, true}; }
};

struct ChartText {
    enum Role { Title, Subtitle, XLabel, XTitle, ValueLabel, ValueTitle, Legend } role = XLabel;
    std::string text;
    ChartBox box;            // what it covers
    bool up = false;         // turned, reading upwards
    std::size_t index = 0;   // ValueLabel, ValueTitle: the axis; Legend: the series
};

struct ChartTick {
    double value = 0;
    double at = 0;   // device units: x of a bottom tick, y of a value tick
    std::string label;
};

struct ChartAxisLayout {
    double min = 0, max = 1;   // the span shown, on round labels
    double step = 1;
    std::vector<ChartTick> ticks;
    int line = 0;              // x of the axis line
    bool left = true;
};

struct ChartLayout {
    ChartBox area;
    ChartBox plot;
    double xFrom = 0, xTo = 1;
    std::vector<ChartTick> xTicks;
    std::vector<ChartAxisLayout> values;
    std::vector<ChartText> texts;                              // every text, where it stands
    std::vector<std::pair<std::size_t, ChartBox>> swatches;    // the legend's colours by series

    double xPixel(double x) const;
    double xAt(double pixel) const;
    double yPixel(std::size_t axis, double value) const;
};

ChartLayout layoutChart(const Chart& chart, Canvas& canvas, const ChartBox& area, const ChartStyle& style = {});
void drawChart(const Chart& chart, const ChartLayout& layout, Canvas& canvas, const ChartStyle& style = {});

// The point of a shown series nearest to (x, y), at most `within` device units from it.
struct ChartHit {
    std::size_t series = 0;
    CanvasPoint point;   // (x, value)
};
std::optional<ChartHit> nearestChartPoint(const Chart& chart, const ChartLayout& layout, double x, double y,
                                          double within);
// What a point is, for a tip beside the pointer: its time or row, then the series and value
// ("10:37:05\nТемпература подачи, °С: 80,5").
std::string chartPointText(const Chart& chart, const ChartHit& hit);

// A value with the decimals and separator given; "-0" is "0".
std::string chartNumber(double value, int decimals, char decimal);

} // namespace kv
