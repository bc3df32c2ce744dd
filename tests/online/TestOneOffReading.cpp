// The one-off reading of a group against the simulated controller: each parameter read once,
// a failure shown in its own row while the others are read, the stop, and the data log lines.
#include <gtest/gtest.h>

#include <memory>

#include "online/OneOffReading.h"
#include "protocol/ExchangeResult.h"
#include "protocol/LineControl.h"
#include "sim/SimPort.h"

using namespace kv;

namespace {

struct Rig {
    Rig() : exchange(clock, pump, trace), can(exchange)
    {
        opener = std::make_unique<sim::SimPortOpener>(sim::StationOptions{}, &clock);
        exchange.state().attemptCount = 1;
        port = openLine(*opener, "Com1", 5, 0, exchange, {});
    }
    sim::VirtualClock clock;
    NullEventPump pump;
    NullTraceLog trace;
    Exchange exchange;
    CanLink can;
    std::unique_ptr<sim::SimPortOpener> opener;
    std::unique_ptr<SerialPort> port;
};

} // namespace

TEST(OneOffReading, ReadsEachParameterOnceAndAFailureStaysInItsRow)
{
    Rig r;
    ParamGroup g;
    ASSERT_TRUE(g.addParam({0x00, 0x10, 0, 8}, -1, "Температура 0"));
    ASSERT_TRUE(g.addParam({0x00, 0x77, 0, 8}, -1, "Нет такого"));   // the controller refuses it
    ASSERT_TRUE(g.addParam({0x40, 0x62, 0, 1}, -1, "Число пусков"));
    OneOffLine line{*r.port, 0, 0, r.exchange, r.can, r.clock};
    std::vector<std::pair<int, std::string>> rows;
    readOneOff(g, line, [&](int k, const std::string& t) { rows.emplace_back(k, t); });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].second.size(), 13u) << rows[0].second;   // right-aligned in 13
    EXPECT_NE(rows[0].second.find('.'), std::string::npos);
    // The refused read shows an exchange message in its row.
    bool isMessage = false;
    for (int code = 1; code < 100; ++code)
        isMessage |= !rows[1].second.empty() && rows[1].second == exchangeMessage(code);
    EXPECT_TRUE(isMessage) << rows[1].second;
    EXPECT_NE(rows[2].second.find('3'), std::string::npos) << rows[2].second;

    // "Выход" during the reading stops it after the parameter being read.
    rows.clear();
    readOneOff(g, line, [&](int k, const std::string& t) { rows.emplace_back(k, t); }, [] { return true; });
    EXPECT_EQ(rows.size(), 1u);
}

TEST(OneOffReading, ValueTextsAndDataLogLines)
{
    EXPECT_EQ(oneOffValueText("12.34"), "        12.34");
    EXPECT_EQ(oneOffValueText("12345678901234"), "12345678901234");
    const auto lines = oneOffLogLines({{"A", "1"}, {"B", "2"}, {"C", "3"}});
    ASSERT_EQ(lines.size(), 65u);
    EXPECT_EQ(lines[0].first, " ");
    EXPECT_EQ(lines[3], (std::pair<std::string, std::string>{"C", "3"}));
    EXPECT_EQ(lines[4], (std::pair<std::string, std::string>{}));
}
