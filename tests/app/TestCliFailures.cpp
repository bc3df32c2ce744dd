// kvarnik-cli's failures command against the simulated controller: the current record and
// the eight history records, decoded as the failure window's "Save as Txt" writes them.

#include <gtest/gtest.h>

#include <sstream>

#include "app/CliFixture.h"

using namespace kv;

namespace {

// Fixture that adds one helper: the captured standard output split into lines.
class CliFailures : public test::CliFixture {
protected:
    // std::getline drops each newline, so output ending in "\n" gives no empty last element.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> v;
        std::istringstream in(out_.str());
        for (std::string l; std::getline(in, l);)
            v.push_back(l);
        return v;
    }
};

TEST_F(CliFailures, PrintsThePageThenTheEightHistoryRecords)
{
    // Both channel types are run in turn, and SCOPED_TRACE names the type in any failure inside
    // the loop.
    for (int type : {0, 11}) {
        SCOPED_TRACE("channel type " + std::to_string(type));
        useLine(type);
        auto& ctl = sim_->station().controller();
        // The history is seeded, then one failure is set as current, so both the page and the
        // eight stacks have entries to decode.
        ctl.seedFailureHistory();
        ctl.setFailure(0, 0x02, true);
        ASSERT_EQ(run({"failures"}), kCliOk) << err_.str();
        const auto l = lines();
        ASSERT_GT(l.size(), 20u);
        EXPECT_EQ(l[1], "Страница отказов\t");
        int stacks = 0, pages = 0;
        for (const auto& line : l) {
            // rfind with position 0 is a prefix test: each stack header must be numbered 0, 1, 2
            // ... in order and end with a tab.
            if (line.rfind("Стек отказов ", 0) == 0) {
                EXPECT_EQ(line, "Стек отказов " + std::to_string(stacks++) + "\t");
            }
            pages += line == "Страница отказов\t";
            EXPECT_EQ(line.find("отказ <"), std::string::npos) << "every failure of the demo has a text: " << line;
        }
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(stacks, 8);
        // The expected line is looked up in the same failure-text table with failureKey, plus the
        // tab that every decoded line ends with.
        const std::string expected =
            findFailureText(ws_->failureTexts(), failureKey(0, ws_->modelIndex, 0, 1)) + "\t";
        EXPECT_NE(std::find(l.begin(), l.end(), expected), l.end()) << "the current failure is listed";
    }
}

TEST_F(CliFailures, SilentControllerFailsWithTheMessage)
{
    // The version command runs before the fault is armed, so only the failures command meets the
    // silent line, and it must print nothing to standard output.
    run({"version"});   // the station is up
    sim_->station().faults().always(sim::Fault::NoAnswer);
    EXPECT_EQ(run({"failures"}), kCliExchangeFailed);
    EXPECT_TRUE(out_.str().empty());
}

} // namespace
