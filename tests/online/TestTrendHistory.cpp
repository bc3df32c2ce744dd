// The trend history: bounded per-group rings of polls that wrap in order, gaps for values the
// controller did not hold and for failed reads, fed by the online session from the first poll,
// and the saved data.
#include "OnlineRig.h"

#include <cmath>
#include <limits>

#include "online/TrendHistory.h"
#include "sim/Faults.h"
#include "text/Cp1251.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSecond = 1.0 / 86400;

} // namespace

TEST(TrendRing, KeepsTheNewestPollsInOrderUpToItsBound)
{
    struct Case {
        std::size_t capacity;
        int pushes;
    };
    for (const Case c : {Case{4, 0}, Case{4, 3}, Case{4, 4}, Case{4, 5}, Case{4, 11}, Case{1, 3}, Case{0, 2}}) {
        SCOPED_TRACE(std::to_string(c.capacity) + " / " + std::to_string(c.pushes));
        TrendRing ring(c.capacity, 2);
        for (int i = 0; i < c.pushes; ++i) {
            const double v[] = {double(i), -double(i)};
            ring.push(i * kSecond, v);
        }
        const std::size_t held = std::min<std::size_t>(c.capacity, std::size_t(c.pushes));
        ASSERT_EQ(ring.size(), held);
        EXPECT_EQ(ring.total(), c.capacity ? uint64_t(c.pushes) : 0u);
        const auto series = ring.series(1);
        ASSERT_EQ(series.size(), held);
        for (std::size_t i = 0; i < held; ++i) {
            const int poll = c.pushes - int(held) + int(i);   // the oldest kept poll first
            EXPECT_DOUBLE_EQ(series[i].time, poll * kSecond);
            EXPECT_EQ(series[i].value, -double(poll));
            EXPECT_EQ(ring.sample(i, 0).value, double(poll));
        }
        EXPECT_TRUE(ring.sample(held, 0).gap());   // beyond what is held
    }
}

TEST(TrendRing, ADayAtTheGroupsPeriodIsKeptAndTheNextDayPushesItOut)
{
    EXPECT_EQ(TrendHistory::capacityFor(1), 86400u);
    EXPECT_EQ(TrendHistory::capacityFor(10), 8640u);
    EXPECT_EQ(TrendHistory::capacityFor(0), 86400u);   // a period of 0 is polled every second
    TrendHistory h;
    h.start({{10, 3}, {60, 1}});
    ASSERT_EQ(h.groupCount(), 2);
    EXPECT_EQ(h.ring(2), nullptr);
    TrendRing& ring = *h.ring(0);
    const double start = 46000.5;
    const int polls = 8640 + 100;   // a day and a thousand seconds at 10 s
    for (int i = 0; i < polls; ++i) {
        const double v[] = {double(i), 0, 0};
        ring.push(start + i * 10 * kSecond, v);
    }
    ASSERT_EQ(ring.size(), 8640u);
    EXPECT_EQ(ring.sample(0, 0).value, 100.0);
    EXPECT_NEAR(ring.time(0), start + 1000 * kSecond, 1e-9);
    EXPECT_NEAR(ring.time(ring.size() - 1) - ring.time(0), 1.0 - 10 * kSecond, 1e-9);
    for (std::size_t i = 1; i < ring.size(); ++i)
        ASSERT_LT(ring.time(i - 1), ring.time(i)) << i;
}

TEST(TrendRing, InvalidMissingAndFailedValuesAreGapsNotZeros)
{
    TrendRing ring(8, 3);
    const double first[] = {1.5, kNaN, 7};
    ring.push(1, first);
    const double shorter[] = {2.5};
    ring.push(2, shorter);
    ring.pushGap(3);
    EXPECT_FALSE(ring.sample(0, 0).gap());
    EXPECT_TRUE(ring.sample(0, 1).gap());
    EXPECT_EQ(ring.sample(0, 2).value, 7.0);
    EXPECT_EQ(ring.sample(1, 0).value, 2.5);
    EXPECT_TRUE(ring.sample(1, 2).gap());
    for (int e = 0; e < 3; ++e)
        EXPECT_TRUE(ring.sample(2, e).gap()) << e;
    EXPECT_EQ(ring.time(2), 3.0);
}

TEST(TrendRing, AChartOfASpanNeedsThePollsWithinAndOneOnEachSide)
{
    TrendRing ring(8, 1);
    for (int s = 1; s <= 12; ++s) {   // the ring keeps 5..12
        const double v[] = {double(s)};
        ring.push(s * kSecond, v);
    }
    struct Case {
        double from, to;
        std::size_t first, last;
    };
    const Case cases[] = {
        {6.5, 9.5, 1, 6},     // 6 leads in, 7 8 9 within, 10 leads out
        {7, 7, 1, 4},         // exactly on a poll
        {0, 100, 0, 8},
        {20, 30, 7, 8},       // after all: the newest leads in
        {-5, 1, 0, 1},        // before all
    };
    for (const Case& c : cases) {
        const auto [first, last] = ring.within(c.from * kSecond, c.to * kSecond);
        EXPECT_EQ(first, c.first) << c.from;
        EXPECT_EQ(last, c.last) << c.from;
    }
    // A clock set back: the times are out of order, and every poll is taken.
    const double back[] = {0};
    ring.push(3 * kSecond, back);
    EXPECT_EQ(ring.within(6.5 * kSecond, 9.5 * kSecond), (std::pair<std::size_t, std::size_t>{0, 8}));
}

TEST(TrendRing, SavedDataHasALinePerPollAndEntryWithAnEmptyValueForAGap)
{
    TrendRing ring(4, 2);
    const double t0 = text::encodeDate(2026, 12, 11) + 10.5 / 24;
    const double a[] = {81.25, kNaN};
    const double b[] = {-3, 12};
    ring.push(t0, a);
    ring.push(t0 + kSecond, b);
    const std::string csv = trendCsv(ring, {{1, "Давление; вход"}, {0, "Температура подачи, °С"}}, ',');
    // UTF-8 with its byte-order mark, as a spreadsheet on Windows needs it to read the Cyrillic.
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF"
              "Время;Параметр;Значение\r\n"
              "11.12.2026 10:30:00;Давление, вход;\r\n"
              "11.12.2026 10:30:00;Температура подачи, °С;81,250\r\n"
              "11.12.2026 10:30:01;Давление, вход;12,000\r\n"
              "11.12.2026 10:30:01;Температура подачи, °С;-3,000\r\n");
}

namespace {

class Trends : public OnlineRig {};

} // namespace

TEST_F(Trends, TheSessionRecordsEveryPollOfEveryGroupFromTheStartOfOnlineWork)
{
    addGroup("Подача", 1, {{0x80, 0x01, 0, 8, "Температура подачи"}, {0x80, 0x02, 0, 8, "Температура обратной воды"}});
    addGroup("Тепло", 2, {{0x80, 0x09, 0, 8, "Тепловая мощность"}, {0x40, 0x16, 0, kFormatDate, "Дата"}});
    connect();
    writeDescriptors();
    sim::Scenario scenario(ctl());
    scenario.course(0x8001, {{0, 70}, {10, 80}}).course(0x8002, {{0, 3.0e38}});
    scenario.install();
    open();
    const double opened = clock_.now();
    ticks(4);

    const TrendHistory& h = session_->trends();
    ASSERT_EQ(h.groupCount(), 2);
    const TrendRing& supply = *h.ring(0);
    ASSERT_EQ(supply.size(), 4u);
    EXPECT_EQ(supply.capacity(), 86400u);
    EXPECT_EQ(h.ring(1)->size(), 2u);   // every other second
    EXPECT_EQ(h.ring(1)->capacity(), 43200u);
    for (std::size_t i = 0; i < supply.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(supply.time(i), opened + double(i) * kSecond);
        EXPECT_LT(supply.time(i), opened + double(i + 2) * kSecond);
        EXPECT_FALSE(supply.sample(i, 0).gap());
        EXPECT_TRUE(supply.sample(i, 1).gap());   // shown as "    ..."
    }
    EXPECT_LT(supply.sample(0, 0).value, supply.sample(3, 0).value);
    EXPECT_GT(supply.sample(0, 0).value, 69.9);
    EXPECT_NEAR(supply.sample(3, 0).value, std::stod(groups_.at(0).valueStr(0, true)), 0.001);
    EXPECT_FALSE(h.ring(1)->sample(1, 0).gap());
    EXPECT_TRUE(h.ring(1)->sample(1, 1).gap());   // a date is no curve

    // A read that fails breaks every curve of its group.
    sim_->station().faults().always(sim::Fault::NoAnswer);
    ticks(1);
    sim_->station().faults().clearAll();
    ticks(1);
    ASSERT_EQ(supply.size(), 6u);
    EXPECT_TRUE(supply.sample(4, 0).gap());
    EXPECT_FALSE(supply.sample(5, 0).gap());

    // The next online work starts afresh.
    session_->close();
    open();
    EXPECT_EQ(session_->trends().ring(0)->size(), 0u);
}

TEST(TrendClock, TheControllersClockGivesAWholeNumberOfItsUnitsAheadOfTheProgram)
{
    struct Case {
        double controller, program;
        int unit;
        double expectedSeconds;
    };
    auto at = [](int h, int m, double s) { return text::encodeDate(2026, 12, 11) + (h * 3600 + m * 60 + s) / 86400; };
    const Case cases[] = {
        {at(10, 37, 0), at(10, 30, 3), 60, 420},     // the controller reads 10:37 while the program is at 10:30:03
        {at(10, 30, 0), at(10, 30, 40), 60, 0},
        {at(10, 29, 0), at(10, 30, 0.5), 60, -60},
        {at(10, 30, 5), at(10, 30, 3.4), 1, 2},      // CAN-BUS gives seconds
        {at(10, 30, 5), at(10, 30, 5), 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TrendHistory::offsetFromReading(c.controller, c.program, c.unit) * 86400, c.expectedSeconds, 1e-3)
            << c.expectedSeconds;
}

TEST_F(Trends, TheControllersClockIsReadOncePerOnlineWorkForTheCharts)
{
    addGroup("Подача", 1, {{0x80, 0x01, 0, 8, "Температура подачи"}});
    connect();
    writeDescriptors();
    open();
    ticks(2);
    EXPECT_FALSE(session_->trends().clockOffset());
    // Three minutes behind: the clock gives minutes, and the seconds are taken as the program's.
    ctl().setDateTime(clock_.now() - 180 / 86400.0);
    ASSERT_TRUE(session_->readTrendClock());
    ASSERT_TRUE(session_->trends().clockOffset());
    EXPECT_NEAR(*session_->trends().clockOffset() * 86400, -180, 1e-3);
    // Read once: a clock set meanwhile does not move the charts' time.
    ctl().setDateTime(clock_.now());
    EXPECT_TRUE(session_->readTrendClock());
    EXPECT_NEAR(*session_->trends().clockOffset() * 86400, -180, 1e-3);
    // A controller that does not answer leaves the program's time.
    session_->close();
    open();
    EXPECT_FALSE(session_->trends().clockOffset());
    sim_->station().faults().always(sim::Fault::NoAnswer);
    EXPECT_FALSE(session_->readTrendClock());
    EXPECT_FALSE(session_->trends().clockOffset());
    sim_->station().faults().clearAll();
}
