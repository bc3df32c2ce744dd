// Charts laid out and drawn on a canvas of fixed metrics: the labels along the bottom fit the
// plot's width, the value axes span their values on round steps, nothing overlaps, lines break
// at gaps and stay in the plot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "document/Chart.h"
#include "document/RecordingCanvas.h"
#include "text/DateTime.h"

using namespace kv;
using kv::testing::RecordingCanvas;

namespace {

const double kDay = text::encodeDate(2026, 12, 11);
double at(int h, int m, int s) { return kDay + text::encodeTime(h, m, s); }

std::vector<const ChartText*> textsOf(const ChartLayout& l, ChartText::Role role)
{
    std::vector<const ChartText*> out;
    for (const ChartText& t : l.texts)
        if (t.role == role)
            out.push_back(&t);
    return out;
}

// Every two texts apart, every text inside the area.
void expectApart(const ChartLayout& l)
{
    for (std::size_t i = 0; i < l.texts.size(); ++i) {
        const ChartText& a = l.texts[i];
        EXPECT_TRUE(a.box.x >= l.area.x && a.box.right() <= l.area.right() && a.box.y >= l.area.y &&
                    a.box.bottom() <= l.area.bottom())
            << a.text << " leaves the picture";
        for (std::size_t j = i + 1; j < l.texts.size(); ++j)
            EXPECT_FALSE(a.box.overlaps(l.texts[j].box)) << "\"" << a.text << "\" and \"" << l.texts[j].text << "\"";
        // Nothing but the axes' own texts stands in the plot.
        EXPECT_FALSE(a.box.overlaps(l.plot)) << a.text << " in the plot";
    }
}

Chart rowsChart(int rows)
{
    Chart c;
    c.x.kind = ChartXAxis::Rows;
    for (int d = 1; d <= rows; ++d)
        c.x.rows.push_back((d < 10 ? "0" : "") + std::to_string(d) + ".12.26");
    c.x.from = -0.5;
    c.x.to = rows - 0.5;
    c.values.push_back({"°С", true, 40, 90});
    return c;
}

} // namespace

// The days of a month along the bottom: every one while they fit side by side, else every
// k-th for the smallest k that fits, in a narrow picture as in a wide one.
TEST(Chart, RowLabelsFitTheWidthThePlotHas)
{
    for (const int width : {300, 500, 700, 1080, 3000}) {
        SCOPED_TRACE(width);
        RecordingCanvas canvas(width, 500);
        const Chart c = rowsChart(31);
        const ChartLayout l = layoutChart(c, canvas, {0, 0, width, 500});
        expectApart(l);
        const auto labels = textsOf(l, ChartText::XLabel);
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(labels.front()->text, "01.12.26");
        const int step = std::lround(l.xTicks[1].value - l.xTicks[0].value);
        for (std::size_t i = 1; i < l.xTicks.size(); ++i)
            EXPECT_EQ(std::lround(l.xTicks[i].value - l.xTicks[i - 1].value), step);
        // One step fewer would bring two labels within a character of each other.
        if (step > 1) {
            EXPECT_LT((step - 1) * l.plot.width / 31.0 - labels[0]->box.width, 10.0);
        }
        if (width >= 3000) {
            EXPECT_EQ(labels.size(), 31u);
        }
    }
}

// A time span followed with a label step asked for keeps it where the labels fit and takes it
// two or three times over where they do not; a span of the operator's gets round times.
TEST(Chart, TimeLabelsAreRoundAndFit)
{
    struct Case {
        double from, to, step;   // step in seconds; 0: any round one
        int width;
        std::vector<std::string> labels;   // the first ones expected; empty: just check
    } cases[] = {
        {at(10, 30, 0), at(10, 31, 0), 10, 1000, {"10:30:00", "10:30:10", "10:30:20"}},
        {at(10, 30, 0), at(10, 33, 0), 30, 900, {"10:30:00", "10:30:30", "10:31:00"}},
        {at(10, 30, 0), at(10, 31, 0), 10, 360, {"10:30:00", "10:30:30", "10:31:00"}},
        {at(10, 0, 0), at(13, 0, 0), 1800, 400, {"10:00", "11:00"}},
        {at(10, 30, 13), at(10, 37, 41), 0, 800, {}},
        {at(23, 0, 0), at(23, 0, 0) + 2.0 / 24, 0, 600, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::formatDateTime("hh:nn:ss", c.from) + " width " + std::to_string(c.width));
        RecordingCanvas canvas(c.width, 400);
        Chart chart;
        chart.x.kind = ChartXAxis::Time;
        chart.x.title = "Время компьютера";
        chart.x.from = c.from;
        chart.x.to = c.to;
        chart.x.step = c.step / 86400;
        chart.values.push_back({});
        const ChartLayout l = layoutChart(chart, canvas, {0, 0, c.width, 400});
        expectApart(l);
        ASSERT_GE(l.xTicks.size(), 3u);
        for (std::size_t i = 0; i < c.labels.size(); ++i)
            EXPECT_EQ(l.xTicks.at(i).label, c.labels[i]);
        // Equal steps of a round length, on round times of the day.
        const long step = std::lround((l.xTicks[1].value - l.xTicks[0].value) * 86400);
        EXPECT_TRUE(step % 60 == 0 || 60 % step == 0) << step;
        for (const ChartTick& t : l.xTicks) {
            EXPECT_EQ(std::lround((t.value - std::floor(t.value)) * 86400) % step, 0) << t.label;
            EXPECT_GE(t.value, c.from - 1e-9);
            EXPECT_LE(t.value, c.to + 1e-9);
            EXPECT_NEAR(t.at, l.xPixel(t.value), 1e-6);
        }
    }
    // Over midnight the day's change is labelled with the date.
    RecordingCanvas canvas(600, 400);
    Chart chart;
    chart.x.kind = ChartXAxis::Time;
    chart.x.from = at(22, 0, 0);
    chart.x.to = at(22, 0, 0) + 4.0 / 24;
    chart.values.push_back({});
    const ChartLayout l = layoutChart(chart, canvas, {0, 0, 600, 400});
    const auto midnight = std::find_if(l.xTicks.begin(), l.xTicks.end(), [](const ChartTick& t) { return t.label == "12.12"; });
    ASSERT_NE(midnight, l.xTicks.end());
    EXPECT_DOUBLE_EQ(midnight->value, kDay + 1);
}

// Each value axis spans its own values on round steps, from zero up for positive ones, with
// the operator's decimal separator; the axes stand left, right, then further out, and their
// labels and titles keep clear of each other and of the plot.
TEST(Chart, ValueAxesSpanTheirValuesOnRoundSteps)
{
    Chart c = rowsChart(31);
    c.decimal = ',';
    c.values = {{"т", true, 0.576, 0.924}, {"°С", true, -0.56, 0.36}, {"Гкал", true, 459000, 487000},
                {"Общая шкала: МПа, ч", false, 0, 0}};
    c.values[2].colour = CanvasColour{0, 150, 160};
    RecordingCanvas canvas(1080, 720);
    const ChartLayout l = layoutChart(c, canvas, {0, 0, 1080, 720});
    expectApart(l);
    ASSERT_EQ(l.values.size(), 4u);
    struct Want {
        double lo, hi;   // what the axis must show
        bool left;
    } want[] = {{0.576, 0.924, true}, {-0.56, 0.36, false}, {459000, 487000, true}, {0, 1, false}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ChartAxisLayout& a = l.values[i];
        EXPECT_EQ(a.left, want[i].left);
        EXPECT_LE(a.min, want[i].lo);
        EXPECT_GE(a.max, want[i].hi);
        EXPECT_LT(a.max - a.min, 2 * (want[i].hi - want[i].lo));   // no more than the values need
        ASSERT_GE(a.ticks.size(), 3u);
        EXPECT_DOUBLE_EQ(a.ticks.front().value, a.min);
        EXPECT_NEAR(a.ticks.back().value, a.max, a.step * 1e-9);
        // A step of 1, 2 or 5 times a power of ten.
        const double mantissa = a.step / std::pow(10.0, std::floor(std::log10(a.step) + 1e-9));
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
            << a.step;
        EXPECT_NEAR(a.ticks.front().at, l.plot.bottom(), 0.5);
        EXPECT_NEAR(a.ticks.back().at, l.plot.y, 0.5);
    }
    EXPECT_GE(l.values[0].min, 0);   // positive values, no axis below zero
    EXPECT_LT(l.values[2].line, l.values[0].line);
    EXPECT_EQ(l.values[0].line, l.plot.x);
    EXPECT_EQ(l.values[1].line, l.plot.right());
    EXPECT_GT(l.values[3].line, l.values[1].line);
    std::vector<std::string> labels;
    for (const ChartTick& t : l.values[0].ticks)
        labels.push_back(t.label);
    EXPECT_EQ(labels.front(), "0,55");
    // Zero, however the steps add up to it.
    std::vector<std::string> around;
    for (const ChartTick& t : l.values[1].ticks)
        around.push_back(t.label);
    EXPECT_EQ(around, (std::vector<std::string>{"-0,6", "-0,4", "-0,2", "0,0", "0,2", "0,4"}));
    const auto titles = textsOf(l, ChartText::ValueTitle);
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_TRUE(titles[0]->up);

    // Drawn: the labels and title of a coloured axis in its colour.
    drawChart(c, l, canvas);
    const RecordingCanvas::Op* title = canvas.findText("Гкал");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->kind, RecordingCanvas::Op::TextUp);
    EXPECT_EQ(title->colour, (CanvasColour{0, 150, 160}));
}

// An axis of one value, of values closer than a label can tell apart, or of values beyond any
// sensible span, still gets a few round labels around them.
TEST(Chart, AnAxisOfNoSpanStillHasAFewLabels)
{
    struct Case {
        double lo, hi;
    } cases[] = {{5, 5}, {80, 80 + 1e-12}, {-1e-300, 1e-300}, {1e308, 1.7e308}, {0, std::nan("")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
        Chart chart = rowsChart(3);
        chart.values = {{"", true, c.lo, c.hi}};
        RecordingCanvas canvas(600, 400);
        const ChartLayout l = layoutChart(chart, canvas, {0, 0, 600, 400});
        const ChartAxisLayout& a = l.values.at(0);
        EXPECT_GE(a.ticks.size(), 2u);
        EXPECT_LE(a.ticks.size(), 9u);
        EXPECT_LT(a.min, a.max);
        for (std::size_t i = 1; i < a.ticks.size(); ++i)
            EXPECT_NE(a.ticks[i].label, a.ticks[i - 1].label);
        if (std::abs(c.hi) < 1e300 && c.hi == c.hi) {
            EXPECT_LE(a.min, c.lo);
            EXPECT_GE(a.max, c.hi);
        }
    }
}

// A series is a line per piece, broken between pieces; a piece that reaches far beyond the span
// shown is cut at the plot's edge; hidden series and bands draw nothing; marks are dots.
TEST(Chart, LinesBreakAtGapsAndStayInThePlot)
{
    Chart c;
    c.x.kind = ChartXAxis::Time;
    c.x.from = at(10, 30, 0);
    c.x.to = at(10, 31, 0);
    c.values.push_back({"°С", true, 50, 120});
    c.bands.push_back({60, 100, 0, {0, 90, 181, 40}, {0, 90, 181, 110}});
    c.bands.push_back({10, 20, 0, {1, 2, 3, 40}, {1, 2, 3, 110}, false});
    ChartSeries supply;
    supply.name = "Температура подачи, °С";
    supply.colour = {0, 90, 181};
    // An hour-old poll, then a gap, then two polls with the second out of the band.
    supply.pieces = {{{at(9, 30, 0), 80}, {at(10, 30, 10), 80}, {at(10, 30, 20), 81}}, {{at(10, 30, 40), 80}, {at(10, 30, 50), 112}}};
    supply.marks = {{at(10, 30, 50), 112}};
    ChartSeries hidden = supply;
    hidden.name = "Скрытая";
    hidden.colour = {1, 1, 1};
    hidden.shown = false;
    c.series = {supply, hidden};
    c.legend = ChartLegend::Below;
    RecordingCanvas canvas(800, 500);
    const ChartLayout l = layoutChart(c, canvas, {0, 0, 800, 500});
    drawChart(c, l, canvas);

    const auto lines = canvas.all(RecordingCanvas::Op::Polyline);
    ASSERT_EQ(lines.size(), 2u);
    for (const RecordingCanvas::Op* line : lines) {
        EXPECT_EQ(line->colour, supply.colour);
        for (const CanvasPoint& p : line->points) {
            EXPECT_GE(p.x, l.plot.x - 10);
            EXPECT_LE(p.x, l.plot.right() + 10);
        }
    }
    // The old poll's line enters at the left edge, level at 80.
    EXPECT_NEAR(lines[0]->points.front().y, l.yPixel(0, 80), 1e-6);
    EXPECT_NEAR(lines[0]->points.back().x, l.xPixel(at(10, 30, 20)), 1e-6);
    EXPECT_EQ(lines[1]->points.size(), 2u);
    const auto dots = canvas.all(RecordingCanvas::Op::Dot);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0]->colour, supply.markFill);
    // One band shaded, with dashed edges.
    const auto fills = canvas.all(RecordingCanvas::Op::Fill);
    EXPECT_EQ(std::count_if(fills.begin(), fills.end(), [](const auto* f) { return f->colour.a == 40; }), 1);
    EXPECT_EQ(std::count_if(canvas.ops.begin(), canvas.ops.end(), [](const auto& o) { return o.dashed && o.kind == RecordingCanvas::Op::Line; }), 2);
    // The legend names the shown series only.
    const auto legend = textsOf(l, ChartText::Legend);
    ASSERT_EQ(legend.size(), 1u);
    EXPECT_EQ(legend[0]->text, supply.name);
    expectApart(l);

    // The pointer near the marked poll names it; far from every point, nothing.
    const auto hit = nearestChartPoint(c, l, l.xPixel(at(10, 30, 50)) + 3, l.yPixel(0, 112) - 2, 8);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->series, 0u);
    EXPECT_EQ(chartPointText(c, *hit), "10:30:50\nТемпература подачи, °С: 112");
    EXPECT_FALSE(nearestChartPoint(c, l, l.xPixel(at(10, 30, 30)), l.yPixel(0, 112), 8));
}
