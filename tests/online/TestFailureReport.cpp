/*
 * Checks the failure report in three layers: the pure rules that order the eight failure pages and
 * the key-change records, take a record's year from its BCD month and read a pipeline state; the
 * layout printFailureStatement gives a FailureStatement on a RecordingCanvas; and the whole read
 * by FailureReportReading against a simulated controller. The read fills FailureReportData and the
 * Workspace's failure store, and buildFailureStatement then turns that data, a FailureSelection
 * and the print dates into a statement. The fixture builds the Workspace on its own clock, pump
 * and scripted operator, so connect must run before controller() is used.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../document/RecordingCanvas.h"
#include "DemoFolder.h"
#include "LineKinds.h"
#include "SimFor.h"
#include "ScriptedOperator.h"
#include "TempFolder.h"
#include "app/Workspace.h"
#include "online/FailureReport.h"
#include "protocol/ControllerReal.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

TEST(FailureReportRules, PagesAreReadAfterTheCurrentOne)
{
    // failurePagesAfter(p) starts at the page after p and wraps at 8, so page p itself is read
    // last; with p = 7 the wrap lands on 0 and the order is plain 0..7.
    EXPECT_EQ(failurePagesAfter(5), (std::array<int, 8>{6, 7, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(failurePagesAfter(7), (std::array<int, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
    // keyRecordsAfter wraps the same way: after 31 record 0 is read first, and after 30 record 31
    // comes first and 0 second, which fits the 32 key changes the read returns below.
    EXPECT_EQ(keyRecordsAfter(31)[0], 0);
    EXPECT_EQ(keyRecordsAfter(30)[1], 0);
}

TEST(FailureReportRules, RecordYearFollowsTheBcdMonth)
{
    // month is the record's BCD byte; year and clockMonth are those of the controller clock.
    struct Case { uint8_t month; int year, clockMonth, expected; };
    const Case cases[] = {
        {0x11, 2024, 3, 2023},    // November printed in March: last year's
        {0x10, 2024, 12, 2024},   // October printed in December (0x10 is not month 16)
        {0x03, 2024, 3, 2024},    // this very month
        {0x12, 2025, 1, 2024},
    };
    // A record month later than the clock's month belongs to the year before: 0x11 against March
    // 2024 gives 2023, 0x12 against January 2025 gives 2024, while 0x03 in March stays in 2024.
    for (const Case& c : cases)
        EXPECT_EQ(failureRecordYear(c.month, c.year, c.clockMonth), c.expected) << int(c.month);
}

TEST(FailureReportRules, PipelineStateByItsHighFourBits)
{
    struct Case { uint8_t state; bool on; };
    // Only the high four bits decide: 0xF3 and 0xF0 (high bits F) and 0x03 (0) are off, 0x13 (1)
    // and 0x80 (8) are on, whatever the low bits hold.
    for (const Case c : {Case{0xF3, false}, Case{0x13, true}, Case{0x03, false}, Case{0xF0, false}, Case{0x80, true}})
        EXPECT_EQ(pipelineStateOn(c.state), c.on) << int(c.state);
}

// The key-change table: the changes run down the first pair of columns, then the second.
TEST(FailureStatementLayout, SevenKeyChangesGiveThreeTableRows)
{
    FailureStatement st;
    // The changes get address bytes 0x00, n, so their address texts are the 0001..0007 searched
    // for below.
    for (int n = 1; n <= 7; ++n)
        st.keyChanges.push_back(KeyChange{0x00, uint8_t(n), uint8_t(n), 3});
    kv::testing::RecordingCanvas canvas;
    EXPECT_EQ(printFailureStatement(st, canvas), 1);
    // Each of the three rows is framed in all six cells, even where the third pair of columns
    // holds nothing.
    EXPECT_EQ(canvas.framesOn(1).size(), 6u + 3 * 6) << "the header and three rows of six cells";
    // Column of change n: its address text lies in the pair's second column.
    auto column = [&](int n) {
        // The probe has other values in its last two fields, so the lookup relies on only the
        // first two fields making the address text.
        const auto* op = canvas.findText(KeyChange{0x00, uint8_t(n), 1, 1}.addressText());
        // A margin of 8 * 40 on each side, the rest split into six equal columns; subtracting the
        // left margin and dividing by the width gives the column index.
        const int colW = (canvas.pageWidth() - 2 * 8 * 40) / 6;
        return op ? (op->x - 8 * 40) / colW : -1;
    };
    // Changes 1..3 go down the first pair, 4..6 down the second and 7 starts the third, so the
    // address columns are 1, 3 and 5.
    EXPECT_EQ(column(1), 1);
    EXPECT_EQ(column(3), 1);
    EXPECT_EQ(column(4), 3);
    EXPECT_EQ(column(6), 3);
    EXPECT_EQ(column(7), 5);
    EXPECT_LT(canvas.findText("0001")->y, canvas.findText("0002")->y);
    // Changes 1 and 4 both head their pair, so they share the first row.
    EXPECT_EQ(canvas.findText("0001")->y, canvas.findText("0004")->y);
}

TEST(FailureStatementLayout, NothingTickedPrintsTitleSubtitleAndPageNumber)
{
    kv::testing::RecordingCanvas canvas;
    // An empty statement still makes one page.
    EXPECT_EQ(printFailureStatement(FailureStatement{}, canvas), 1);
    std::vector<std::string> texts;
    for (const auto* op : canvas.textsOn(1))
        texts.push_back(op->text);
    EXPECT_EQ(texts, (std::vector<std::string>{kFailureStatementTitle, kFailureStatementSubtitle, "Страница 1"}));
}

TEST(FailureStatementLayout, LongSectionsGoOnNewPagesEachWithItsNumber)
{
    FailureStatement st;
    // Eight failures of 20 + 60 lines each are more than two pages can hold.
    for (int k = 0; k < 8; ++k)
        st.failures.push_back({"ОТКАЗЫ ЗЕНТАР за " + std::to_string(k), std::vector<std::string>(20, "блок"),
                               std::vector<std::string>(60, "датчик")});
    kv::testing::RecordingCanvas canvas;
    const int pages = printFailureStatement(st, canvas);
    EXPECT_GT(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        // Each page carries its own number, found on that very page.
        const auto* number = canvas.findText("Страница " + std::to_string(p));
        ASSERT_NE(number, nullptr) << p;
        EXPECT_EQ(number->page, p);
    }
    // No drawing operation may fall below the page's bottom edge.
    for (const auto& op : canvas.ops)
        EXPECT_LT(op.y, canvas.pageHeight()) << op.text;
}

// The window's read and the statement's content against the simulated controller.
class FailureReportRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test works on its own copy of the demo folder.
        test::copyDemoFolder(dir_);
        ws_ = std::make_unique<Workspace>(dir_.string(), clock_, pump_, op_);
        ws_->activate();
    }
    // Resetting here ends the Workspace while sim_, declared after it and so otherwise destroyed
    // before it, still exists.
    void TearDown() override { ws_.reset(); }
    // An ASSERT failing here leaves only this helper; the test goes on and fails on what follows.
    void connect(int protocol, int channelType)
    {
        test::useLineKind(ws_->settings(), protocol, channelType);
        // The simulated station is set up from the line settings and the folder and runs on the
        // fixture's virtual clock.
        sim_ = std::make_unique<sim::SimPortOpener>(test::simFor(ws_->settings(), dir_), &clock_);
        ws_->setPortOpener(sim_.get());
        ASSERT_TRUE(ws_->openPort());
        ASSERT_TRUE(ws_->connect());
    }
    sim::Controller& controller() { return sim_->station().controller(); }

    const test::TempFolder dir_ = test::TempFolder::forTest("kv_frep");
    // Noon of 15 March 2024; the year 2024 and month 3 of the print dates below come from this
    // clock.
    sim::VirtualClock clock_{text::encodeDate(2024, 3, 15) + 0.5};
    NullEventPump pump_;
    test::ScriptedOperator op_;
    std::unique_ptr<Workspace> ws_;
    std::unique_ptr<sim::SimPortOpener> sim_;
};

TEST_F(FailureReportRead, ReadsPagesRunTimesAndKeyChangesOnEveryKindOfLine)
{
    // Two protocols on channel type 0, and channel type 11, on which the adapter state is also
    // checked.
    for (auto [prot, type] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 11}}) {
        SCOPED_TRACE("protocol " + std::to_string(prot) + " type " + std::to_string(type));
        connect(prot, type);
        auto& ctl = controller();
        // Record p's current block byte 0 holds 10 + p; fourteen periods bring the pointer to 5.
        for (int i = 0; i < 14; ++i) {
            // Each period clears every failure, sets one and closes; i & 7 cycles the value with
            // the eight pages, so the last value written to page p is 10 + p.
            ctl.setFailure(0, 0xFF, false);
            ctl.setFailure(0, uint8_t(10 + (i & 7)), true);
            ctl.closeFailurePeriod();
        }
        ASSERT_EQ(ctl.historyPointer(), 5);
        // Pipeline 1 gets high bits F (off), pipeline 2 gets 1 (on).
        ctl.runLog().setPipelineState(1, 0xF3);
        ctl.runLog().setPipelineState(2, 0x13);
        // Seven changes at addresses 0004..000A, the last being 000A.
        for (int n = 0; n < 7; ++n)
            ctl.runLog().keyChanged(uint16_t(0x0004 + n), ctl.dateTime());

        FailureReportReading reading(*ws_);
        const FailureReportData d = reading.read();
        EXPECT_EQ(d.result, 0);
        ASSERT_EQ(d.historyRows.size(), 8u);
        // With the pointer at 5 the pages come in failurePagesAfter(5) order, so store entry k
        // holds page pages[k] and the byte after its first area holds 10 + pages[k].
        const int pages[8] = {6, 7, 0, 1, 2, 3, 4, 5};
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(ws_->failureStore().entry(k)[kFailureAreaSize], 10 + pages[k]) << k;
        EXPECT_EQ(d.historyRows[0].rfind("Отказ за ", 0), 0u);
        EXPECT_TRUE(d.itemOn[0]);
        EXPECT_NE(d.runTimes[0][0], kInvalidValue);
        EXPECT_TRUE(d.itemOff[2]) << "state 0xF3";
        EXPECT_EQ(d.itemName(2), "Трубопровод 1  отключен");
        EXPECT_TRUE(d.itemOn[3]) << "state 0x13";
        EXPECT_GT(d.runTimes[3][0], 24 * 10.0);
        // All 32 key records come back, not only the seven made here.
        ASSERT_EQ(d.keyChanges.size(), 32u);
        EXPECT_EQ(d.keyChanges.back().rowText(), "15/03 изменения по адресу 000A") << "the newest comes last";
        EXPECT_EQ(d.powerText(1), "     0.000 сек");
        if (type == 11) {
            EXPECT_EQ(ctl.lastCanControl(), 0) << "the adapter goes back to normal after the read";
        }
        // Closing the port lets the next line kind connect afresh.
        ws_->closePort();
    }
}

TEST_F(FailureReportRead, StatementDatesRecordsAndLeavesPowerOffToOldVersions)
{
    connect(0, 0);
    auto& ctl = controller();
    ctl.seedFailureHistory();
    FailureReportReading reading(*ws_);
    FailureReportData d = reading.read();
    ASSERT_EQ(d.historyRows.size(), 8u);
    FailureSelection sel;
    sel.history.fill(true);
    // Items 0 and 2 of the first run-time group are picked, which gives two lines, the second
    // labelled kRunTimeLabels[2].
    sel.runTimes[0] = {true, false, true, false};
    sel.powerTotal = true;
    // The version code decides whether the power-off section is built: 2 keeps it, 3 below leaves
    // it empty.
    d.versionCode = 2;
    const auto dates = reading.readPrintDates();
    EXPECT_EQ(dates.year, 2024);
    EXPECT_EQ(dates.month, 3);
    EXPECT_EQ(dates.subtitle.rfind(kFailureStatementSubtitle, 0), 0u);
    // The scripted operator is passed so that any missing failure text can be reported while the
    // statement is built.
    auto st = buildFailureStatement(d, sel, ws_->failureStore(), dates, ws_->modelIndex, ws_->failureTexts(), op_);
    ASSERT_EQ(st.failures.size(), 8u);
    // The seeded history runs from eight months back (July 2023) to last month.
    EXPECT_NE(st.failures[0].heading.find(".07.2023  "), std::string::npos) << st.failures[0].heading;
    EXPECT_NE(st.failures[7].heading.find(".02.2024  "), std::string::npos) << st.failures[7].heading;
    ASSERT_EQ(st.runTimes.size(), 1u);
    EXPECT_EQ(st.runTimes[0].lines.size(), 2u);
    EXPECT_EQ(st.runTimes[0].lines[1].first, kRunTimeLabels[2]);
    ASSERT_EQ(st.powerOff.size(), 1u);
    d.versionCode = 3;
    st = buildFailureStatement(d, sel, ws_->failureStore(), dates, 3, ws_->failureTexts(), op_);
    EXPECT_TRUE(st.powerOff.empty());
}

// The demo folder's controller is of a version that keeps its power-off values, which the
// failure statement then offers, as the demo's description promises.
TEST_F(FailureReportRead, TheDemoControllerOffersItsPowerOffValues)
{
    connect(0, 0);
    // The version read gives 0, the same result the other reads give on success.
    ASSERT_EQ(ws_->versionRead(), 0);
    FailureReportReading reading(*ws_);
    const FailureReportData d = reading.read();
    EXPECT_TRUE(d.powerShown()) << "version code " << d.versionCode;
    EXPECT_TRUE(d.powerRead[0] && d.powerRead[1]);
}

TEST_F(FailureReportRead, ALostLineEndsTheReadWithItsMessage)
{
    connect(0, 0);
    // From here on no request is answered.
    sim_->station().faults().always(sim::Fault::NoAnswer);
    FailureReportReading reading(*ws_);
    int steps = 0;
    // The second callback counts steps; since the first request already goes unanswered, it is
    // never called.
    const FailureReportData d = reading.read({{}, [&] { ++steps; }, {}});
    EXPECT_NE(d.result, 0);
    EXPECT_TRUE(d.historyRows.empty());
    EXPECT_TRUE(d.keyChanges.empty());
    EXPECT_EQ(steps, 0) << "without the pointer nothing else is asked";
    EXPECT_FALSE(exchangeMessage(d.result).empty());
}

TEST_F(FailureReportRead, LeavingTheWindowEndsTheReadAtTheNextStep)
{
    connect(0, 11);
    FailureReportReading reading(*ws_);
    int steps = 0;
    // The third callback stops the read once three steps have run; each step here has read one
    // history row, so three rows and no key changes come back.
    const FailureReportData d = reading.read({{}, [&] { ++steps; }, [&] { return steps >= 3; }});
    EXPECT_TRUE(d.stopped);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(d.historyRows.size(), 3u);
    EXPECT_TRUE(d.keyChanges.empty());
    EXPECT_EQ(controller().lastCanControl(), 0) << "the adapter goes back to normal all the same";
}

} // namespace
