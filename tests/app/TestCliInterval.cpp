// kvarnik-cli's interval command against the simulated controller: the 256 five-minute
// records of the interval ring as CSV, oldest first, dated back across midnight.

#include <gtest/gtest.h>

#include <sstream>

#include "app/CliFixture.h"

using namespace kv;

namespace {

// No helpers are needed beyond the shared fixture.
class CliInterval : public test::CliFixture {};

TEST_F(CliInterval, PrintsTheRingOldestFirst)
{
    for (int type : {0, 11}) {
        SCOPED_TRACE("channel type " + std::to_string(type));
        useLine(type);
        sim_->station().controller().setDateTime(text::encodeDate(2026, 12, 11) + text::encodeTime(0, 42, 0));
        ASSERT_EQ(run({"interval"}), kCliOk) << err_.str();
        std::vector<std::string> lines;
        std::istringstream in(out_.str());
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        ASSERT_EQ(lines.size(), 256u);
        // The first 17 characters are "dd/mm/yyyy;hh:mm;", 10 + 1 + 5 + 1.
        EXPECT_EQ(lines.back().substr(0, 17), "11/12/2026;00:40;");
        EXPECT_EQ(lines[246].substr(0, 17), "10/12/2026;23:55;");
        EXPECT_EQ(lines.front().substr(0, 17), "10/12/2026;03:25;");
        for (const auto& l : lines) {
            const std::string value = l.substr(17);
            // Each value cell is either the "..." placeholder or one token with no spaces.
            EXPECT_TRUE(value == "..." || (!value.empty() && value.find(' ') == std::string::npos)) << l;
        }
    }
}

} // namespace

namespace {

class CliExtremes : public test::CliFixture {};

TEST_F(CliExtremes, PrintsTheSixtyFourExtremes)
{
    // The demo extremes are seeded, so the table printed is the simulator's own.
    sim_->station().controller().extremes().seedDemo();
    ASSERT_EQ(run({"extremes"}), kCliOk) << err_.str();
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines[5].substr(0, 8), "5;83/16;");
    // The last slot is compared whole, with "..." in place of both values and zero times.
    EXPECT_EQ(lines[63], "63;FF/00;...;00:00  00.00;...;00:00  00.00");
}

} // namespace
