// What a trend window draws: the span a following chart shows and how it moves, and curves
// thinned to their pixel columns with their gaps, edges and marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "online/TrendPlot.h"
#include "text/DateTime.h"

using namespace kv;

namespace {

constexpr double kSecond = 1.0 / 86400;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double at(int day, int h, int m, int s) { return text::encodeDate(2026, 12, day) + text::encodeTime(h, m, s); }

std::string shown(const TrendRange& r)
{
    return text::formatDateTime("dd hh:nn:ss", r.from) + " - " + text::formatDateTime("dd hh:nn:ss", r.to);
}

} // namespace

TEST(TrendFollow, EverythingIsShownOnARoundSpanWithRoomToSpare)
{
    struct Case {
        double first, last;
        const char* expected;
        int tickSeconds;
    };
    const Case cases[] = {
        {at(11, 10, 30, 4), at(11, 10, 30, 4), "11 10:30:00 - 11 10:31:00", 10},   // one poll
        {at(11, 10, 30, 4), at(11, 10, 30, 50), "11 10:30:00 - 11 10:31:00", 10},
        {at(11, 10, 30, 4), at(11, 10, 30, 59), "11 10:30:00 - 11 10:32:00", 20},   // 59 s: no tenth left of a minute
        {at(11, 10, 30, 4), at(11, 10, 37, 0), "11 10:30:00 - 11 10:42:00", 120},
        {at(11, 8, 0, 5), at(11, 10, 0, 5), "11 08:00:00 - 11 11:00:00", 1800},
        {at(11, 10, 30, 1), at(12, 10, 30, 0), "11 09:00:00 - 12 15:00:00", 10800},   // a full day's ring
        {at(11, 10, 30, 0), at(13, 1, 0, 0), "11 06:00:00 - 13 06:00:00", 21600},     // the clock jumped on
    };
    for (const Case& c : cases) {
        const TrendRange r = followRange(c.first, c.last, 0, std::nullopt);
        EXPECT_EQ(shown(r), c.expected) << shown({c.first, c.last});
        EXPECT_NEAR(r.tick / kSecond, c.tickSeconds, 1e-6) << c.expected;
        EXPECT_LE(r.from, c.first);
        EXPECT_LE(c.last, r.to - r.width() / 10 + 1e-9);
    }
}

TEST(TrendFollow, TheSpanMovesOnlyWhenTheNewestPollLeavesIt)
{
    // A minute of polls every second: the axis is laid out again three times, not sixty.
    const double start = at(11, 10, 30, 4);
    std::optional<TrendRange> current;
    int moves = 0;
    for (int i = 0; i < 3600; ++i) {
        const TrendRange next = followRange(start, start + i * kSecond, 0, current);
        ASSERT_TRUE(next.contains(start + i * kSecond)) << i;
        moves += current && next == *current ? 0 : 1;
        current = next;
    }
    EXPECT_EQ(moves, 8);   // 1, 2, 3, 6, 12, 30 minutes, 1 and 2 hours
    EXPECT_EQ(shown(*current), "11 10:20:00 - 11 12:20:00");

    // A width of the operator's: the newest poll a tenth from the right, moved when it leaves.
    const double width = 100 * kSecond;
    TrendRange r = followRange(start, start + 500 * kSecond, width, current);
    EXPECT_NEAR((r.to - (start + 500 * kSecond)) / kSecond, 10, 1e-6);
    EXPECT_NEAR(r.width() / kSecond, 100, 1e-6);
    EXPECT_EQ(followRange(start, start + 509 * kSecond, width, r), r);
    const TrendRange moved = followRange(start, start + 511 * kSecond, width, r);
    EXPECT_NEAR((moved.to - (start + 511 * kSecond)) / kSecond, 10, 1e-6);
    // Back to everything: a span that no longer holds all polls is replaced.
    EXPECT_EQ(shown(followRange(start, start + 511 * kSecond, 0, moved)), "11 10:30:00 - 11 10:42:00");
}

namespace {

// What a window holds of a thinner: copied again only from where it says things changed.
struct Mirror {
    std::vector<std::vector<TrendPoint>> pieces;
    std::vector<TrendPoint> marks;
    void sync(TrendThinner& t)
    {
        pieces.resize(t.pieces().size());
        for (std::size_t p = t.changedPiece(); p < t.pieces().size(); ++p)
            pieces[p] = t.pieces()[p];
        marks.resize(std::min(marks.size(), t.changedMark()));
        marks.insert(marks.end(), t.marks().begin() + long(marks.size()), t.marks().end());
        t.settle();
    }
};

bool same(const std::vector<TrendPoint>& a, const std::vector<TrendPoint>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TrendPoint& x, const TrendPoint& y) { return x.time == y.time && x.value == y.value; });
}

} // namespace

TEST(TrendThinner, SparsePollsAreDrawnAsTheyAreBrokenAtGapsWithTheirOutsidePointsMarked)
{
    const TrendRange range{0, 100 * kSecond};
    TrendThinner t(range, kSecond, std::pair{60.0, 100.0});
    const double values[] = {80, 112.5, kNaN, kNaN, 50, 60, 100, kNaN, 101};
    for (int i = 0; i < int(std::size(values)); ++i)
        t.add((i + 0.5) * kSecond, values[i]);
    ASSERT_EQ(t.pieces().size(), 3u);
    EXPECT_EQ(t.pieces()[0].size(), 2u);
    EXPECT_EQ(t.pieces()[1].size(), 3u);
    EXPECT_EQ(t.pieces()[2].size(), 1u);
    std::vector<double> marked;
    for (const TrendPoint& m : t.marks())
        marked.push_back(m.value);
    EXPECT_EQ(marked, (std::vector<double>{112.5, 50, 101}));   // the bounds themselves are inside
}

TEST(TrendThinner, ALongHistoryKeepsAtMostTwoPointsPerColumnAndEveryColumnsExtremes)
{
    // Two hours of polls every second with a gap now and then, drawn on 700 columns.
    std::mt19937 random(7);
    std::normal_distribution<double> step(0, 0.8);
    const int polls = 7200;
    std::vector<double> values(polls);
    double v = 80;
    for (int i = 0; i < polls; ++i) {
        v += step(random);
        values[std::size_t(i)] = i % 997 == 500 ? kNaN : v;
    }
    const TrendRange range{0, polls * kSecond};
    const double column = range.width() / 700;
    TrendThinner t(range, column, std::pair{75.0, 85.0});
    Mirror window;
    for (int i = 0; i < polls; ++i) {
        t.add(i * kSecond, values[std::size_t(i)]);
        if (i % 13 == 0)
            window.sync(t);   // a window looks now and then, as the polls come
    }
    window.sync(t);

    ASSERT_EQ(window.pieces.size(), t.pieces().size());
    for (std::size_t p = 0; p < t.pieces().size(); ++p)
        EXPECT_TRUE(same(window.pieces[p], t.pieces()[p])) << p;
    EXPECT_TRUE(same(window.marks, t.marks()));

    std::size_t points = 0;
    for (const auto& piece : t.pieces())
        points += piece.size();
    EXPECT_EQ(t.pieces().size(), 8u);   // seven gaps
    EXPECT_LE(points, 2u * (700 + 7));

    // Per column the lowest and highest of all its polls, and the marks of those outside.
    std::vector<double> lo(701, 1e300), hi(701, -1e300);
    for (int i = 0; i < polls; ++i) {
        if (std::isnan(values[std::size_t(i)]))
            continue;
        const auto c = std::size_t(std::floor(i * kSecond / column));
        lo[c] = std::min(lo[c], values[std::size_t(i)]);
        hi[c] = std::max(hi[c], values[std::size_t(i)]);
    }
    std::vector<double> drawnLo(701, 1e300), drawnHi(701, -1e300);
    for (const auto& piece : t.pieces())
        for (std::size_t k = 0; k < piece.size(); ++k) {
            const auto c = std::size_t(std::floor(piece[k].time / column));
            if (k > 0) {
                ASSERT_LT(piece[k - 1].time, piece[k].time);
            }
            drawnLo[c] = std::min(drawnLo[c], piece[k].value);
            drawnHi[c] = std::max(drawnHi[c], piece[k].value);
        }
    EXPECT_EQ(drawnLo, lo);
    EXPECT_EQ(drawnHi, hi);
    std::size_t expectedMarks = 0;
    for (std::size_t c = 0; c < 700; ++c)
        expectedMarks += (lo[c] < 75 ? 1 : 0) + (hi[c] > 85 ? 1 : 0);
    EXPECT_GT(expectedMarks, 50u);
    EXPECT_LE(t.marks().size(), expectedMarks + 14);   // a column split by a gap marks each part
    for (const TrendPoint& m : t.marks())
        EXPECT_TRUE(m.value < 75 || m.value > 85);
}

TEST(TrendThinner, BeyondTheRangeOnePointEachSideLeadsTheLineToTheEdge)
{
    const TrendRange range{100 * kSecond, 200 * kSecond};
    TrendThinner t(range, kSecond, std::pair{0.0, 1.0});
    // A piece wholly before the range, then one that enters it and one that leaves it, then
    // one wholly after it.
    for (int s : {10, 11})
        t.add(s * kSecond, 5);
    t.add(12 * kSecond, kNaN);
    for (int s : {50, 98, 99, 150})
        t.add(s * kSecond, s);
    t.add(160 * kSecond, kNaN);
    for (int s : {190, 201, 230, 260})
        t.add(s * kSecond, s);
    t.add(270 * kSecond, kNaN);
    for (int s : {280, 290})
        t.add(s * kSecond, s);
    ASSERT_EQ(t.pieces().size(), 2u);
    std::vector<double> first, second;
    for (const TrendPoint& p : t.pieces()[0])
        first.push_back(std::round(p.time / kSecond));
    for (const TrendPoint& p : t.pieces()[1])
        second.push_back(std::round(p.time / kSecond));
    EXPECT_EQ(first, (std::vector<double>{99, 150}));
    EXPECT_EQ(second, (std::vector<double>{190, 201}));
    ASSERT_EQ(t.marks().size(), 2u);   // only what lies in the range
    EXPECT_EQ(t.marks()[0].value, 150);
    EXPECT_EQ(t.marks()[1].value, 190);
}

TEST(TrendThinner, AChangeSmallerThanAPixelRowWaitsButAMarkComesAtOnce)
{
    // Two columns of 50 s; a pixel row stands for 2 units.
    TrendThinner t({0, 100 * kSecond}, 50 * kSecond, std::pair{0.0, 100.0}, 2.0);
    t.add(0, 99.0);
    t.settle();
    struct Step {
        double value;
        bool redrawn;
    };
    const Step steps[] = {
        {99.4, false}, {99.8, false},
        {100.05, true},   // out of the band: marked at once
        {100.5, false},
        {102.2, true},    // 2.15 above what is shown
        {98.5, false},
        {96.9, true},
    };
    int second = 0;
    for (const Step& s : steps) {
        t.add(++second * kSecond, s.value);
        EXPECT_EQ(t.changedPiece() < t.pieces().size(), s.redrawn) << s.value;
        t.settle();
    }
    // What is shown after a change is the column's own lowest and highest, in their order.
    ASSERT_EQ(t.pieces().size(), 1u);
    ASSERT_EQ(t.pieces()[0].size(), 2u);
    EXPECT_EQ(t.pieces()[0][0].value, 102.2);
    EXPECT_EQ(t.pieces()[0][1].value, 96.9);
    ASSERT_EQ(t.marks().size(), 1u);
    EXPECT_EQ(t.marks()[0].value, 102.2);
    // The next column is drawn as soon as it starts.
    t.add(60 * kSecond, 50);
    EXPECT_EQ(t.changedPiece(), 0u);
    EXPECT_EQ(t.pieces()[0].size(), 3u);
}
