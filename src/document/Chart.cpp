/*
 * Turns a Chart description into placed texts, axes and ticks and paints them on a Canvas.
 * layoutChart measures every text with the canvas and fills a ChartLayout: titles from the top,
 * legend and bottom labels from the bottom, value axes alternating left and right, and the plot in
 * the space left. drawChart paints from that layout together with the same chart and style,
 * indexing chart.values by the layout's axes, so both must describe the same chart.
 * nearestChartPoint and chartPointText use the layout's mapping to find and describe the point
 * under a pointer. Both main functions change the canvas's font, pen and colour as they go.
 */
#include "document/Chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "text/DateTime.h"
#include "text/NumberFormat.h"

namespace kv {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr CanvasColour kWhite{255, 255, 255};
constexpr CanvasColour kText{40, 40, 40};
constexpr CanvasColour kAxisLine{120, 120, 120};
constexpr CanvasColour kGrid{225, 225, 225};
constexpr CanvasColour kFrame{170, 170, 170};

int round(double v) { return int(std::lround(v)); }

// Round label steps of a time axis, seconds.
constexpr double kTimeSteps[] = {1,    2,    5,     10,    15,    20,    30,    60,     120,    300,    600,
                                 900,  1200, 1800,  3600,  7200,  10800, 14400, 21600,  43200,  86400,  172800,
                                 432000, 864000, 2592000};

// Lengths of the chart in screen pixels, scaled to the device.
struct Units {
    double px;
    // Scales a length by px and never yields less than one unit: with px 0.3, 1 pixel rounds to 0
    // and becomes 1, while 10 pixels give 3.
    int operator()(double pixels) const { return std::max(1, round(pixels * px)); }
};

struct NiceScale {
    double min = 0, max = 1, step = 1;
    int decimals = 0;
};

// The span [lo, hi] widened to the multiples of the smallest step of 1, 2 or 5 times a power of
// ten that divides it into at most `intervals`.
NiceScale niceScale(double lo, double hi, int intervals)
{
    // Infinite, NaN or huge bounds fall back to 0..1, keeping the step arithmetic below finite.
    if (!std::isfinite(lo) || !std::isfinite(hi) || std::abs(lo) > 1e300 || std::abs(hi) > 1e300) {
        lo = 0;
        hi = 1;
    }
    // A span too narrow for steps a label can tell apart is one value: a little either side.
    if (!(hi - lo > 1e-9 * std::max(1.0, std::max(std::abs(lo), std::abs(hi))))) {
        const double d = std::max(1.0, std::abs(hi) * 0.05);
        lo -= d;
        hi += d;
    }
    // At least one interval, so the division below never divides by zero.
    intervals = std::max(1, intervals);
    // Worked example: 3..47 in 5 intervals gives raw 8.8 and magnitude 1; steps 1, 2 and 5 need
    // 44, 23 and 10 intervals, and step 10 spans 0..50 in 5, so it is taken.
    const double raw = (hi - lo) / intervals;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    NiceScale s;
    for (const double m : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
        s.step = m * magnitude;
        // The 1e-9 nudges keep a bound already on a multiple from being pushed one step outwards
        // by rounding error.
        s.min = std::floor(lo / s.step + 1e-9) * s.step;
        s.max = std::ceil(hi / s.step - 1e-9) * s.step;
        if (std::lround((s.max - s.min) / s.step) <= intervals)
            break;
    }
    // Decimals follow the step: 10 gives 0, 0.2 gives 1 and 0.05 gives 2, never more than 6.
    s.decimals = std::clamp(int(-std::floor(std::log10(s.step) + 1e-9)), 0, 6);
    return s;
}

std::string timeLabel(double day, double stepSeconds, bool severalDays)
{
    // Seconds into the tick's day; rounding can give exactly 86400 just before midnight, which is
    // read as midnight.
    const double seconds = std::round((day - std::floor(day)) * kSecondsPerDay);
    // Day steps always show the date; when the span covers several days, a tick at midnight shows
    // the date instead of 00:00. Steps under a minute show seconds, with 59.5 allowing for
    // rounding.
    if (stepSeconds >= kSecondsPerDay || (severalDays && (seconds == 0 || seconds == kSecondsPerDay)))
        return text::formatDateTime("dd.mm", day);
    return text::formatDateTime(stepSeconds < 59.5 ? "hh:nn:ss" : "hh:nn", day);
}

// Where a polyline lies within the box (a little wider than the plot): the parts inside, cut at
// its edges, so a point far off (an old poll beyond a narrow span) never reaches the device.
std::vector<std::vector<CanvasPoint>> clipped(const std::vector<CanvasPoint>& line, double x0, double y0, double x1,
                                              double y1)
{
    std::vector<std::vector<CanvasPoint>> out;
    auto inside = [&](const CanvasPoint& p) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; };
    // A line wholly inside, including one on the box's edges, is returned as one piece untouched.
    if (std::all_of(line.begin(), line.end(), inside)) {
        out.push_back(line);
        return out;
    }
    std::vector<CanvasPoint> open;
    auto close = [&] {
        if (!open.empty())
            out.push_back(std::move(open));
        open.clear();
    };
    // Each segment is clipped on its own; consecutive segments that stay inside extend one piece,
    // and a segment entering from outside or leaving the box starts or ends a piece.
    for (std::size_t i = 1; i < line.size(); ++i) {
        // Liang and Barsky: the part of the segment a..b inside the box.
        const CanvasPoint a = line[i - 1], b = line[i];
        const double dx = b.x - a.x, dy = b.y - a.y;
        double t0 = 0, t1 = 1;
        bool visible = true;
        // Each pair stands for one edge: p is the segment's direction against it and q how far the
        // start lies inside it, negative when outside.
        for (const auto& [p, q] : {std::pair{-dx, a.x - x0}, std::pair{dx, x1 - a.x}, std::pair{-dy, a.y - y0},
                                   std::pair{dy, y1 - a.y}}) {
            // A segment parallel to an edge lies either wholly outside it (q < 0) or never crosses
            // it.
            if (p == 0) {
                if (q < 0)
                    visible = false;
                continue;
            }
            const double t = q / p;
            // Entering edges raise t0 and leaving edges lower t1; t0 > t1 afterwards means the
            // segment misses the box.
            if (p < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        if (!visible || t0 > t1) {
            close();
            continue;
        }
        const CanvasPoint from{a.x + t0 * dx, a.y + t0 * dy}, to{a.x + t1 * dx, a.y + t1 * dy};
        // t0 > 0 means the segment enters from outside, so any open piece is ended and a new one
        // starts at the crossing; an empty piece also needs its start point.
        if (open.empty() || t0 > 0)
            close(), open.push_back(from);
        open.push_back(to);
        // t1 < 1 means the segment leaves the box, so the piece ends at the crossing.
        if (t1 < 1)
            close();
    }
    close();
    return out;
}

} // namespace

std::string chartNumber(double value, int decimals, char decimal)
{
    // Decimals are clamped to 0..9 and build a printf format such as "%.2f".
    decimals = std::clamp(decimals, 0, 9);
    const std::string format = "%." + std::to_string(decimals) + "f";
    std::string s = text::formatReal(format.c_str(), value, decimal);
    // A negative value that rounds to zero loses its sign: -0.001 with 2 decimals gives "-0.00",
    // shown as "0.00"; the set covers either decimal character.
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.,", 1) == std::string::npos)
        s.erase(0, 1);
    return s;
}

double ChartLayout::xPixel(double x) const
{
    // An x range of zero width places every x at the plot's centre rather than dividing by zero.
    return plot.x + (xTo > xFrom ? (x - xFrom) / (xTo - xFrom) : 0.5) * plot.width;
}

double ChartLayout::xAt(double pixel) const
{
    // The inverse of xPixel, with the same fallback to the centre for a plot of no width.
    return xFrom + (plot.width > 0 ? (pixel - plot.x) / plot.width : 0.5) * (xTo - xFrom);
}

double ChartLayout::yPixel(std::size_t axis, double value) const
{
    // An axis index the layout lacks maps to the plot's bottom edge.
    if (axis >= values.size())
        return plot.bottom();
    const ChartAxisLayout& a = values[axis];
    return plot.bottom() - (a.max > a.min ? (value - a.min) / (a.max - a.min) : 0.5) * plot.height;
}

ChartLayout layoutChart(const Chart& chart, Canvas& canvas, const ChartBox& area, const ChartStyle& style)
{
    // A px of 0 or below counts as 1, one device unit per pixel.
    const Units u{style.px > 0 ? style.px : 1};
    const CanvasFont textFont{style.textSize};
    ChartLayout l;
    l.area = area;
    auto textSize = [&](const std::string& s, const CanvasFont& f) {
        canvas.setFont(f);
        return canvas.measure(s);
    };
    // One line's height, measured on a sample with a capital and a descender.
    const int lineHeight = textSize("0Ag", textFont).height;
    const int margin = u(10);
    const int tick = u(5);
    const int gap = u(4);

    // Top down: the titles, then the plot.
    int top = area.y + margin;
    for (const auto& [text, role, font] : {std::tuple{chart.title, ChartText::Title, CanvasFont{style.titleSize, true}},
                                           std::tuple{chart.subtitle, ChartText::Subtitle, CanvasFont{style.subtitleSize}}}) {
        if (text.empty())
            continue;
        const TextSize s = textSize(text, font);
        l.texts.push_back({role, text, {area.x + (area.width - s.width) / 2, top, s.width, s.height}});
        top += s.height + gap;
    }
    // Half a line is kept free for the top value label, which stands centred on the plot's top
    // edge, plus a gap when titles precede it.
    top += lineHeight / 2 + (chart.title.empty() && chart.subtitle.empty() ? 0 : gap);   // the top value label

    // The legend: its entries in rows under the plot, or in a column beside it.
    struct Entry {
        std::size_t series;
        int width;
    };
    std::vector<Entry> entries;
    const int swatch = std::min(u(10), lineHeight);
    int widest = 0;
    // Only series both shown and marked for the legend get entries, each as wide as swatch, gap
    // and measured name.
    if (chart.legend != ChartLegend::None)
        for (std::size_t k = 0; k < chart.series.size(); ++k)
            if (chart.series[k].shown && chart.series[k].inLegend) {
                const int w = swatch + gap + textSize(chart.series[k].name, textFont).width;
                entries.push_back({k, w});
                widest = std::max(widest, w);
            }
    std::vector<std::vector<Entry>> legendRows;
    const int entryGap = u(16);
    if (chart.legend == ChartLegend::Below && !entries.empty()) {
        int used = 0;
        for (const Entry& e : entries) {
            // Entries fill a row until the next would pass the area's width less both margins; a
            // row's first entry is placed even when it alone is wider.
            if (legendRows.empty() || (used > 0 && used + entryGap + e.width > area.width - 2 * margin)) {
                legendRows.emplace_back();
                used = 0;
            }
            used += (used > 0 ? entryGap : 0) + e.width;
            legendRows.back().push_back(e);
        }
    }
    const int legendRowHeight = lineHeight + u(3);
    int bottom = area.bottom() - margin;
    if (!legendRows.empty())
        bottom -= int(legendRows.size()) * legendRowHeight + gap;
    const int xTitleTop = bottom - (chart.x.title.empty() ? 0 : lineHeight);
    // The plot ends above the bottom title, one line of bottom labels and the larger of the tick
    // with a gap or half a line for the lowest value label.
    bottom = xTitleTop - (chart.x.title.empty() ? 0 : gap) - lineHeight - std::max(tick + u(2), lineHeight / 2 + u(1));
    l.plot.y = top;
    l.plot.height = std::max(1, bottom - top);

    // The value axes, with as many round steps as the plot's height has room for labels.
    const int intervals = std::clamp(int(l.plot.height / (2.5 * lineHeight)), 2, 8);
    std::vector<int> axisWidth;
    for (std::size_t i = 0; i < chart.values.size(); ++i) {
        const ChartValueAxis& v = chart.values[i];
        // An axis without known values is scaled as 0..1.
        const NiceScale s = v.known ? niceScale(v.min, v.max, intervals) : niceScale(0, 1, intervals);
        ChartAxisLayout a;
        a.min = s.min;
        a.max = s.max;
        a.step = s.step;
        // Even-numbered axes go left and odd ones right: axis 0 left, 1 right, 2 left beyond axis
        // 0.
        a.left = i % 2 == 0;
        const long n = std::lround((s.max - s.min) / s.step);
        int labels = 0;
        for (long k = 0; k <= n; ++k) {
            double value = s.min + double(k) * s.step;
            // A tick a float error away from zero is set to exactly 0, so its label reads 0.
            if (std::abs(value) < s.step * 1e-9)
                value = 0;
            ChartTick t{value, 0, chartNumber(value, s.decimals, chart.decimal)};
            labels = std::max(labels, textSize(t.label, textFont).width);
            a.ticks.push_back(std::move(t));
        }
        // Each axis takes the tick, a gap, its widest label, its turned title's height with a gap,
        // and a margin; this width pushes the next axis on the same side outwards.
        axisWidth.push_back(tick + u(3) + labels + (v.title.empty() ? 0 : gap + lineHeight) + u(8));
        l.values.push_back(std::move(a));
    }
    int leftWidth = 0, rightWidth = 0;
    for (std::size_t i = 0; i < axisWidth.size(); ++i)
        (i % 2 == 0 ? leftWidth : rightWidth) += axisWidth[i];
    // The labels along the bottom stand centred on their places, the last ones at or near the
    // plot's right edge.
    int widestRow = 1;
    for (const std::string& r : chart.x.rows)
        widestRow = std::max(widestRow, textSize(r, textFont).width);
    // A time axis reserves room for its widest label form, "00:00:00"; a rows axis for the widest
    // row name.
    const int edgeLabelWidth = chart.x.kind == ChartXAxis::Time ? textSize("00:00:00", textFont).width : widestRow;
    const int legendBeside = chart.legend == ChartLegend::Beside && !entries.empty() ? widest + u(16) : 0;
    // Each side leaves room for its axes or for half an edge label centred on the plot's edge,
    // whichever is wider.
    l.plot.x = area.x + margin + std::max(leftWidth, edgeLabelWidth / 2);
    const int plotRight = area.right() - margin - legendBeside - std::max(rightWidth, edgeLabelWidth / 2);
    l.plot.width = std::max(1, plotRight - l.plot.x);
    for (ChartAxisLayout& a : l.values)
        for (ChartTick& t : a.ticks)
            t.at = l.plot.bottom() - (a.max > a.min ? (t.value - a.min) / (a.max - a.min) : 0.5) * l.plot.height;

    // The axes' lines, labels and titles outwards from the plot.
    int leftLine = l.plot.x, rightLine = l.plot.right();
    for (std::size_t i = 0; i < l.values.size(); ++i) {
        ChartAxisLayout& a = l.values[i];
        // line refers to that side's running position, so each axis starts where the previous one
        // on its side ended.
        int& line = a.left ? leftLine : rightLine;
        a.line = line;
        int labels = 0;
        for (const ChartTick& t : a.ticks) {
            const TextSize s = textSize(t.label, textFont);
            labels = std::max(labels, s.width);
            const int x = a.left ? a.line - tick - u(3) - s.width : a.line + tick + u(3);
            // Labels are centred on their tick; on the left they end just before the tick mark, on
            // the right they start just after it.
            l.texts.push_back({ChartText::ValueLabel, t.label, {x, round(t.at) - s.height / 2, s.width, s.height}, false, i});
        }
        if (const std::string& title = chart.values[i].title; !title.empty()) {
            const TextSize s = textSize(title, textFont);
            // The title reads upwards, so its box is as wide as the text is high and as high as
            // the text is wide, centred on the plot's height.
            const int x = a.left ? a.line - tick - u(3) - labels - gap - s.height : a.line + tick + u(3) + labels + gap;
            l.texts.push_back({ChartText::ValueTitle, title,
                               {x, l.plot.y + (l.plot.height - s.width) / 2, s.height, s.width}, true, i});
        }
        line += (a.left ? -1 : 1) * axisWidth[i];
    }

    // Along the bottom: as many labels as fit side by side.
    l.xFrom = chart.x.from;
    // An x range that is empty or reversed becomes one unit wide from xFrom.
    l.xTo = chart.x.to > chart.x.from ? chart.x.to : chart.x.from + 1;
    // Under the plot, clear of the lowest value labels centred on its bottom edge.
    const int labelTop = l.plot.bottom() + std::max(tick + u(2), lineHeight / 2 + u(1));
    const int labelGap = u(12);
    const double width = l.plot.width;
    if (chart.x.kind == ChartXAxis::Rows) {
        const double slot = width / (l.xTo - l.xFrom);
        // Worked example: 600 units over 0..30 rows gives 20 per row; a 50-unit label plus the
        // 12-unit gap needs ceil(62 / 20) = 4, so every fourth row is labelled.
        const int step = std::max(1, int(std::ceil((widestRow + labelGap) / std::max(slot, 1e-9))));
        for (std::size_t r = 0; r < chart.x.rows.size(); r += std::size_t(step))
            if (double(r) >= l.xFrom && double(r) <= l.xTo)
                l.xTicks.push_back({double(r), l.xPixel(double(r)), chart.x.rows[r]});
    } else {
        const double spanSeconds = (l.xTo - l.xFrom) * kSecondsPerDay;
        // The 1e-9 lets a span ending exactly at midnight count as one day.
        const bool severalDays = std::floor(l.xFrom) != std::floor(l.xTo - 1e-9);
        auto need = [&](double stepSeconds) {
            const char* sample = stepSeconds >= kSecondsPerDay ? "00.00" : stepSeconds < 59.5 ? "00:00:00" : "00:00";
            return double(textSize(sample, textFont).width + labelGap);
        };
        // A step fits when its distance in units is at least one label of the form it would show
        // plus the gap.
        auto fits = [&](double stepSeconds) { return width * stepSeconds / spanSeconds >= need(stepSeconds); };
        std::vector<double> at;
        double stepSeconds = 0;
        if (chart.x.step > 0) {
            // The step asked for, from the span's start; where the labels have no room, the
            // fewest of its steps at a time that give them room and still divide the span.
            const double asked = chart.x.step * kSecondsPerDay;
            const long all = std::max(1L, std::lround(spanSeconds / asked));
            long by = 1;
            // by grows to the smallest divisor of the step count whose multiple fits: 24 hourly
            // steps that do not fit try 2, 3, 4, 6, 8 and 12 hours in turn; when none fits, by
            // reaches all, leaving one step from start to end.
            while (by < all && (all % by != 0 || !fits(asked * double(by))))
                ++by;
            const long steps = all / by;
            stepSeconds = asked * double(by);
            for (long k = 0; k <= steps; ++k)
                at.push_back(l.xFrom + double(k) * stepSeconds / kSecondsPerDay);
        } else {
            // Without a step asked for, the first round step from the table that fits is taken,
            // else the table's largest.
            stepSeconds = kTimeSteps[std::size(kTimeSteps) - 1];
            for (const double s : kTimeSteps)
                if (fits(s)) {
                    stepSeconds = s;
                    break;
                }
            // On the step's round times of the day (whole days from the calendar's start).
            const double from = l.xFrom * kSecondsPerDay, to = l.xTo * kSecondsPerDay;
            // Ticks start at the first multiple of the step not before the span's start; the 1e-6
            // tolerances keep ticks that fall on either end.
            for (double t = std::ceil(from / stepSeconds - 1e-6) * stepSeconds; t <= to + 1e-6; t += stepSeconds)
                at.push_back(t / kSecondsPerDay);
        }
        for (const double t : at)
            l.xTicks.push_back({t, l.xPixel(t), timeLabel(t, stepSeconds, severalDays)});
    }
    for (const ChartTick& t : l.xTicks) {
        const TextSize s = textSize(t.label, textFont);
        // Bottom labels are centred on their tick and all share one top.
        l.texts.push_back({ChartText::XLabel, t.label, {round(t.at - s.width / 2.0), labelTop, s.width, s.height}});
    }
    if (!chart.x.title.empty()) {
        const TextSize s = textSize(chart.x.title, textFont);
        l.texts.push_back(
            {ChartText::XTitle, chart.x.title, {l.plot.x + (l.plot.width - s.width) / 2, xTitleTop, s.width, s.height}});
    }

    // The legend's entries: a square of the series' colour and its name.
    auto place = [&](const Entry& e, int x, int y) {
        l.swatches.push_back({e.series, {x, y + (lineHeight - swatch) / 2, swatch, swatch}});
        const std::string& name = chart.series[e.series].name;
        const TextSize s = textSize(name, textFont);
        l.texts.push_back({ChartText::Legend, name, {x + swatch + gap, y, s.width, s.height}, false, e.series});
    };
    // Legend rows fill the space kept for them at the area's bottom, each row centred across the
    // area.
    int y = area.bottom() - margin - int(legendRows.size()) * legendRowHeight;
    for (const std::vector<Entry>& row : legendRows) {
        int used = 0;
        for (const Entry& e : row)
            used += (used > 0 ? entryGap : 0) + e.width;
        int x = area.x + (area.width - used) / 2;
        for (const Entry& e : row) {
            place(e, x, y);
            x += e.width + entryGap;
        }
        y += legendRowHeight;
    }
    if (legendBeside > 0) {
        const int height = int(entries.size()) * legendRowHeight;
        // The beside column is centred on the plot's height but never starts above the area's top
        // margin.
        y = std::max(area.y + margin, l.plot.y + (l.plot.height - height) / 2);
        for (const Entry& e : entries) {
            // Entries line up at the left of a column as wide as the widest entry, next to the
            // right margin.
            place(e, area.right() - margin - widest, y);
            y += legendRowHeight;
        }
    }
    // The canvas is left with the text font set.
    canvas.setFont(textFont);
    return l;
}

void drawChart(const Chart& chart, const ChartLayout& l, Canvas& canvas, const ChartStyle& style)
{
    const Units u{style.px > 0 ? style.px : 1};
    const ChartBox& plot = l.plot;
    // Starts solid, whatever earlier drawing left set.
    canvas.setDashed(false);
    if (style.background)
        canvas.fillRect(l.area.x, l.area.y, l.area.width, l.area.height, kWhite);

    // The grid on the labels of the bottom and of the first value axis.
    canvas.setPenWidth(u(1));
    canvas.setColour(kGrid);
    for (const ChartTick& t : l.xTicks)
        canvas.drawLine(round(t.at), plot.y, round(t.at), plot.bottom());
    if (!l.values.empty())
        for (const ChartTick& t : l.values[0].ticks)
            canvas.drawLine(plot.x, round(t.at), plot.right(), round(t.at));

    // Bands, lines, dots and marks are clipped to the plot until clearClip below.
    canvas.setClip(plot.x, plot.y, plot.width, plot.height);
    for (const ChartBand& b : chart.bands) {
        if (!b.shown || b.axis >= l.values.size())
            continue;
        // Larger values lie higher, so hi gives the band's top edge and lo - hi its height.
        const int hi = round(l.yPixel(b.axis, b.hi)), lo = round(l.yPixel(b.axis, b.lo));
        canvas.fillRect(plot.x, hi, plot.width, lo - hi, b.fill);
        canvas.setColour(b.edge);
        canvas.setDashed(true);
        canvas.drawLine(plot.x, hi, plot.right(), hi);
        canvas.drawLine(plot.x, lo, plot.right(), lo);
        canvas.setDashed(false);
    }
    // Lines leave the plot a little beyond its edges, where the clip cuts them.
    const double reach = 4 * u(2);
    auto map = [&](const CanvasPoint& p, std::size_t axis) { return CanvasPoint{l.xPixel(p.x), l.yPixel(axis, p.y)}; };
    for (const ChartSeries& s : chart.series) {
        if (!s.shown || s.axis >= l.values.size())
            continue;
        canvas.setColour(s.colour);
        canvas.setPenWidth(u(2));
        for (const std::vector<CanvasPoint>& piece : s.pieces) {
            std::vector<CanvasPoint> line;
            line.reserve(piece.size());
            for (const CanvasPoint& p : piece)
                line.push_back(map(p, s.axis));
            for (const std::vector<CanvasPoint>& part :
                 clipped(line, plot.x - reach, plot.y - reach, plot.right() + reach, plot.bottom() + reach))
                canvas.drawPolyline(part);
        }
        canvas.setPenWidth(u(1));
        // Dots have radius 3 pixels and marks 4, scaled by px without the one-unit floor.
        for (const CanvasPoint& p : s.dots)
            canvas.drawDot(map(p, s.axis), 3 * u.px, s.colour);
        for (const CanvasPoint& p : s.marks)
            canvas.drawDot(map(p, s.axis), 4 * u.px, s.markFill);
    }
    canvas.clearClip();

    // Frame, ticks and axis lines come after the clip is cleared, drawn over the plot's edges.
    canvas.setPenWidth(u(1));
    canvas.setColour(kFrame);
    canvas.drawFrame(plot.x, plot.y, plot.width, plot.height);
    const int tick = u(5);
    canvas.setColour(kAxisLine);
    for (const ChartTick& t : l.xTicks)
        canvas.drawLine(round(t.at), plot.bottom(), round(t.at), plot.bottom() + tick);
    for (std::size_t i = 0; i < l.values.size(); ++i) {
        const ChartAxisLayout& a = l.values[i];
        // An axis without its own colour is drawn in the common axis grey.
        canvas.setColour(chart.values[i].colour.value_or(kAxisLine));
        canvas.drawLine(a.line, plot.y, a.line, plot.bottom());
        for (const ChartTick& t : a.ticks)
            canvas.drawLine(a.line, round(t.at), a.line + (a.left ? -tick : tick), round(t.at));
    }

    for (const auto& [k, box] : l.swatches)
        canvas.fillRect(box.x, box.y, box.width, box.height, chart.series[k].colour);
    for (const ChartText& t : l.texts) {
        CanvasFont font{style.textSize};
        CanvasColour colour = kText;
        // Titles and subtitles are opaque black ({}), value labels and titles take their axis
        // colour when it is set, and all other texts kText.
        if (t.role == ChartText::Title)
            font = {style.titleSize, true}, colour = {};
        else if (t.role == ChartText::Subtitle)
            font = {style.subtitleSize}, colour = {};
        else if ((t.role == ChartText::ValueLabel || t.role == ChartText::ValueTitle) && t.index < chart.values.size())
            colour = chart.values[t.index].colour.value_or(kText);
        canvas.setFont(font);
        canvas.setColour(colour);
        if (t.up)
            canvas.drawTextUp(t.box.x, t.box.y, t.text);
        else
            canvas.drawText(t.box.x, t.box.y, t.text);
    }
    // Black and the base font are set again for whatever draws next.
    canvas.setColour({});
    canvas.setFont({});
}

std::optional<ChartHit> nearestChartPoint(const Chart& chart, const ChartLayout& layout, double x, double y,
                                          double within)
{
    std::optional<ChartHit> best;
    // Distances are compared squared; starting at within squared keeps only points within that
    // many units, and <= lets a later point at the same distance win.
    double bestDistance = within * within;
    for (std::size_t k = 0; k < chart.series.size(); ++k) {
        const ChartSeries& s = chart.series[k];
        if (!s.shown || s.axis >= layout.values.size())
            continue;
        auto look = [&](const CanvasPoint& p) {
            // Points outside the shown x range are skipped.
            if (p.x < layout.xFrom || p.x > layout.xTo)
                return;
            const double dx = layout.xPixel(p.x) - x, dy = layout.yPixel(s.axis, p.y) - y;
            if (dx * dx + dy * dy <= bestDistance) {
                bestDistance = dx * dx + dy * dy;
                // The hit keeps the series index and the data point, not its pixel place.
                best = ChartHit{k, p};
            }
        };
        for (const std::vector<CanvasPoint>& piece : s.pieces)
            std::for_each(piece.begin(), piece.end(), look);
        std::for_each(s.dots.begin(), s.dots.end(), look);
        std::for_each(s.marks.begin(), s.marks.end(), look);
    }
    return best;
}

std::string chartPointText(const Chart& chart, const ChartHit& hit)
{
    std::string where;
    if (chart.x.kind == ChartXAxis::Rows) {
        // For rows, x is rounded to the nearest row, whose name is shown only when that row
        // exists.
        const long r = std::lround(hit.point.x);
        if (r >= 0 && std::size_t(r) < chart.x.rows.size())
            where = chart.x.rows[std::size_t(r)];
    } else {
        // Only the time when the chart covers a single day, otherwise the full date with the time.
        const bool oneDay = std::floor(chart.x.from) == std::floor(chart.x.to - 1e-9);
        where = text::formatDateTime(oneDay ? "hh:nn:ss" : "dd.mm.yyyy hh:nn:ss", hit.point.x);
    }
    std::string value = chartNumber(hit.point.y, 3, chart.decimal);
    // Only the decimals the value has.
    if (value.find(chart.decimal) != std::string::npos) {
        // Trailing zeros and then a bare decimal separator go: 12.500 reads 12.5 and 7.000 reads
        // 7.
        while (value.back() == '0')
            value.pop_back();
        if (value.back() == chart.decimal)
            value.pop_back();
    }
    // A series index out of range shows an empty name.
    const std::string& name = hit.series < chart.series.size() ? chart.series[hit.series].name : std::string();
    return where + "\n" + name + ": " + value;
}

} // namespace kv
