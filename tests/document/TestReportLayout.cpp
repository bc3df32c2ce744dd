#include <gtest/gtest.h>

#include "document/PageUnits.h"
#include "document/ReportLayout.h"
#include "RecordingCanvas.h"

using namespace kv;
using kv::testing::RecordingCanvas;

namespace {

ReportTable table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& columns)
{
    ReportTable t;
    const int rows = columns.empty() ? 0 : static_cast<int>(columns.front().size());
    t.setShape(headers, rows);
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (int r = 0; r < rows; ++r)
            t.setCell(static_cast<int>(c), r, columns[c][r]);
    return t;
}

} // namespace

TEST(PageUnits, HalvesRoundToEvenAndLengthsScaleByDirection)
{
    struct Case {
        double value;
        int rounded;
    };
    for (const Case& c : std::vector<Case>{{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {2.4999, 2}, {2.5001, 3},
                                           {-0.5, 0}, {-1.5, -2}, {7.0, 7}}) {
        EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
    }
    // Half the virtual page across, a quarter down.
    const PageUnits u = PageUnits::forPage(2336, 1688);
    EXPECT_EQ(u.h(5), 2);    // 2.5
    EXPECT_EQ(u.h(7), 4);    // 3.5
    EXPECT_EQ(u.v(10), 2);   // 2.5
    EXPECT_EQ(u.v(14), 4);   // 3.5
    EXPECT_EQ(u.m(4), 2);    // 4 x 0.375 = 1.5
    EXPECT_EQ(u.m(100), 38); // 37.5
    const PageUnits s = PageUnits::screen();
    EXPECT_EQ(s.h(40), 40);
    EXPECT_EQ(s.v(40), 40);
}

TEST(ReportLayout, HeadersWidenOrWrapTheirColumns)
{
    struct Case {
        const char* name;
        std::string header;
        std::string cell;
        std::vector<std::string> lines;
        int width;
    };
    // Screen lengths: padding 20 pixels; every character is 10 wide.
    const std::vector<Case> cases = {
        // One word with its blank over narrow numbers: the column widens to the word and the
        // line comes out behind a blank.
        {"date", "Дата ", "12", {" Дата"}, 70},
        // A word without blanks widens the column and never wraps.
        {"unbroken", "Температура", "1.5", {"Температура"}, 130},
        // Fits as it stands: one line, blank kept.
        {"fits", "Q ", "123456", {"Q "}, 80},
        // Wrapped at blanks, packed greedily, the last word kept thanks to the final blank.
        {"wrapped", "Время исправной работы ", "12345678", {"Время", "исправной", "работы"}, 120},
        // Two short words share a line when the column is wide enough for them.
        {"packed", "Т1 Т2 ", "12345", {"Т1 Т2"}, 70},
        // Without a final blank the word after the last blank is not shown when wrapping.
        {"lastWordDropped", "Расход воды", "1", {" Расход"}, 90},
    };
    RecordingCanvas canvas;
    for (const Case& c : cases) {
        ReportTable t = table({c.header}, {{c.cell, "1"}});
        layoutTable(t, canvas, PageUnits::screen(), ScreenLengths);
        EXPECT_EQ(t.headerLinesOf(0), c.lines) << c.name;
        EXPECT_EQ(t.columns[0].headerLines, c.lines.size()) << c.name;
        EXPECT_EQ(t.columns[0].width, c.width) << c.name;
        for (const std::string& l : c.lines)
            EXPECT_LE(canvas.measure(l).width + 20, t.columns[0].width) << c.name << ": " << l;
    }
}

TEST(ReportLayout, BandsTakeTheTallestHeaderAndTheMergedBandSitsAbove)
{
    RecordingCanvas canvas;
    ReportTable t = table({"Время исправной работы ", "T", "P", "G", "Q", "M"},
                          {{"12345678"}, {"1.5"}, {"1.5"}, {"1.5"}, {"1.5"}, {"1.5"}});
    t.merged = {{"Подача", 1, 2}, {"Обратка", 4, 5}};
    layoutTable(t, canvas, PageUnits::screen(), ScreenLengths);
    EXPECT_EQ(t.headerLineHeight, 20);
    EXPECT_EQ(t.headerHeight, 8 + 3 * (20 + 2));
    EXPECT_EQ(t.mergedBandHeight, 5 + 20 + 8);
    EXPECT_EQ(t.totalWidth, 120 + 5 * 50);
    EXPECT_EQ(t.wrappedHeaderLines,
              (std::vector<std::string>{"Время", "исправной", "работы", "T", "P", "G", "Q", "M"}));

    // Printed on a page of half the virtual size: padding 80 -> 40, gaps 40 -> 20, 5 -> 2.
    ReportTable p = t;
    layoutTable(p, canvas, PageUnits::forPage(2336, 3376), PrintedLengths);
    EXPECT_EQ(p.columns[1].width, 30 + 40);
    EXPECT_EQ(p.headerHeight, 20 + 3 * (2 + 20));
    EXPECT_EQ(p.mergedBandHeight, 2 + 20 + 20);
}

TEST(ReportLayout, MergedHeadersSpanTheirColumnsAndOtherColumnsGetTallFrames)
{
    RecordingCanvas canvas;
    ReportTable t = table({"Время исправной работы ", "T", "P", "G", "Q", "M"},
                          {{"12345678"}, {"1.5"}, {"1.5"}, {"1.5"}, {"1.5"}, {"1.5"}});
    t.merged = {{"Подача", 1, 2}, {"Обратка", 4, 5}};
    layoutTable(t, canvas, PageUnits::screen(), ScreenLengths);
    const int top = 1, left = 3, band = 33, hh = 74;
    const int bottom = drawHeader(t, canvas, PageUnits::screen(), ScreenLengths, left, top);
    EXPECT_EQ(bottom, top + band + hh);

    struct Frame {
        int x, y, w, h;
        bool operator==(const Frame&) const = default;
    };
    std::vector<Frame> frames;
    for (const auto* f : canvas.framesOn(1))
        frames.push_back({f->x, f->y, f->w, f->h});
    const int x1 = left + 120, x3 = x1 + 100, x4 = x3 + 50;
    EXPECT_EQ(frames, (std::vector<Frame>{
                          {left, top, 120, hh + band},    // column 0: tall, covers the band
                          {x1, top, 100, band},           // "Подача" over 1-2
                          {x1, top + band, 50, hh},
                          {x1 + 50, top + band, 50, hh},
                          {x3, top, 50, hh + band},       // column 3: tall
                          {x4, top, 100, band},           // "Обратка" over 4-5
                          {x4, top + band, 50, hh},
                          {x4 + 50, top + band, 50, hh},
                      }));

    // Merged text centred at the band top + half the top gap.
    const auto* merged = canvas.findText("Подача");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->x, x1 + (100 - 60) / 2);
    EXPECT_EQ(merged->y, top + 4);
    // Three lines fill the slots of a tall frame from its top; a single line under a merged
    // header takes the middle slot of three.
    EXPECT_EQ(canvas.findText("Время")->y, top + 8);
    EXPECT_EQ(canvas.findText("работы")->y, top + 8 + 2 * 22);
    EXPECT_EQ(canvas.findText("работы")->x, left + (120 - 60) / 2);
    EXPECT_EQ(canvas.findText("T")->y, top + band + 8 + 22);
    EXPECT_EQ(canvas.findText("G")->y, top + 8 + 22);
}
