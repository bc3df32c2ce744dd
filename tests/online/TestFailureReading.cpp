/*
 * Tests failure reading against the simulated controller on a copy of the demo folder. It covers
 * reading the current failure page, the eight-level history stack, level arrows, failed exchanges,
 * saving to the data log and a month rollover in the controller's clock. SetUp activates the
 * workspace. connect picks a protocol and channel type, opens a simulated port and creates a fresh
 * FailureReading, so one test can loop over several line kinds. Each check sets the controller's
 * failures first, then calls setMode and read, and inspects text, levels, list lines or the
 * failure store. TearDown drops the reading before the workspace and reports any unexpected
 * operator messages.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DemoFolder.h"
#include "LineKinds.h"
#include "SimFor.h"
#include "ScriptedOperator.h"
#include "TempFolder.h"
#include "app/Workspace.h"
#include "online/FailureReading.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// Processes nothing, so no events are dispatched while exchanges wait.
class NoPump final : public EventPump {
public:
    void processEvents() override {}
};

// The failure window's work on a copy of the demo folder against the simulated controller.
class Failures : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::copyDemoFolder(dir_);
        ws_ = std::make_unique<Workspace>(dir_.string(), clock_, pump_, op_);
        ws_->activate();
    }
    void TearDown() override
    {
        reading_.reset();
        ws_.reset();
        for (const auto& p : op_.problems())
            ADD_FAILURE() << p;
    }
    void connect(int protocol = 0, int channelType = 0)
    {
        test::useLineKind(ws_->settings(), protocol, channelType);
        ws_->modemLinkUp = false;
        sim_ = std::make_unique<sim::SimPortOpener>(test::simFor(ws_->settings(), dir_), &clock_);
        ws_->setPortOpener(sim_.get());
        ASSERT_TRUE(ws_->openPort());
        ASSERT_TRUE(ws_->connect());
        // A new reader per connection keeps results of one loop iteration out of the next.
        reading_ = std::make_unique<FailureReading>(*ws_);
    }
    sim::Controller& controller() { return sim_->station().controller(); }
    // Fills the history ring with records whose current block byte 0 is 10 + the record number.
    void numberHistory()
    {
        // Each round clears byte 0 with mask 0xFF, sets it to exactly 10 + n, and closes the
        // period, which stores one record per round across the eight-record ring.
        for (int n = 0; n < 8; ++n) {
            controller().setFailure(0, 0xFF, false);
            controller().setFailure(0, uint8_t(10 + n), true);
            controller().closeFailurePeriod();
        }
    }
    std::vector<std::string> dataLogLines()
    {
        std::string bytes;
        // A missing file leaves the bytes empty, which yields no lines.
        text::readFileBytes(ws_->dataLog().fileNameFor(clock_.now()), bytes);
        std::vector<std::string> lines;
        const std::string t = text::fromCp1251(bytes);
        std::size_t pos = 0;
        // Splits on CRLF; text after the last CRLF becomes the final line, and text ending in CRLF
        // adds no empty line because the loop stops once pos reaches the size.
        while (pos < t.size()) {
            const auto end = t.find("\r\n", pos);
            lines.push_back(t.substr(pos, end - pos));
            if (end == std::string::npos)
                break;
            pos = end + 2;
        }
        return lines;
    }

    const test::TempFolder dir_ = test::TempFolder::forTest("kv_fail");
    // Half a day puts the start at noon.
    sim::VirtualClock clock_{text::encodeDate(2026, 12, 11) + 0.5};
    NoPump pump_;
    test::ScriptedOperator op_;
    std::unique_ptr<Workspace> ws_;
    std::unique_ptr<sim::SimPortOpener> sim_;
    std::unique_ptr<FailureReading> reading_;
};

TEST_F(Failures, PageReadShowsTheCurrentRecordOnEveryKindOfLine)
{
    // Each pair is a protocol and a channel type.
    const std::pair<int, int> lines[] = {{0, 0}, {1, 0}, {0, 7}, {0, 11}, {0, 12}};
    for (auto [prot, type] : lines) {
        SCOPED_TRACE("protocol " + std::to_string(prot) + " type " + std::to_string(type));
        connect(prot, type);
        controller().setDateTime(text::encodeDate(2026, 12, 11) + text::encodeTime(14, 25, 0));
        controller().setFailure(3, 0x20, true);   // key 1035 with model 1
        reading_->setMode(FailureMode::Page, 0);
        int steps = 0, started = 0;
        // The first callback receives the value the read announces at its start (8 here), and the
        // second runs once per completed step; a page read completes one step.
        reading_->read({[&](int step) { started = step; }, [&] { ++steps; }});
        EXPECT_EQ(reading_->result(), 0);
        EXPECT_EQ(started, 8);
        EXPECT_EQ(steps, 1);
        EXPECT_EQ(reading_->level(), 0);
        EXPECT_FALSE(reading_->levelPanel());
        EXPECT_EQ(reading_->text(), " Дата последнего отказа 14:25  11.12");
        const auto block = reading_->listLines(1, 0);
        ASSERT_EQ(block.size(), 1u);
        // Byte 3 was set to 0x20, which is bit 5, so the only line of area 1, group 0 is the text
        // found for key (0, model, 3, 5).
        EXPECT_EQ(block[0], findFailureText(ws_->failureTexts(), failureKey(0, ws_->modelIndex, 3, 5)));
        // A group with no set bits yields just the no-failures line.
        EXPECT_EQ(reading_->listLines(1, 2), std::vector<std::string>{kNoFailuresLine});
        if (type == 11 || type == 12) {
            EXPECT_EQ(controller().lastCanControl(), 0) << "the adapter goes back to normal after the read";
        }
        ws_->closePort();
    }
}

TEST_F(Failures, StackReadStartsAfterTheHistoryPointer)
{
    for (int type : {0, 11}) {
        SCOPED_TRACE("type " + std::to_string(type));
        connect(0, type);
        numberHistory();   // pointer back at 7
        for (int i = 0; i < 4; ++i)
            controller().closeFailurePeriod();   // records 0..3 now all hold 17; pointer 3
        ASSERT_EQ(controller().historyPointer(), 3);
        reading_->setMode(FailureMode::Stack, -1);
        int steps = 0;
        const double start = clock_.now();
        reading_->read({{}, [&] { ++steps; }});
        EXPECT_EQ(steps, 8);
        EXPECT_TRUE(reading_->levelPanel());
        EXPECT_EQ(reading_->levelText(), "Уровень записи 0");
        // Levels 0..7 hold records 4, 5, 6, 7, 0, 1, 2, 3.
        const int expected[8] = {14, 15, 16, 17, 17, 17, 17, 17};
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(ws_->failureStore().entry(k)[48], expected[k]) << "level " << k;
        if (type != 0) {
            // 86400e3 converts days to milliseconds; on these line types, the eight record reads
            // take at least speed + 1 ms each of virtual time.
            EXPECT_GE((clock_.now() - start) * 86400e3, 8 * (ws_->settings().speed + 1));
        }
        ws_->closePort();
    }
}

TEST_F(Failures, LevelArrowsWrapBothWays)
{
    connect();
    numberHistory();
    reading_->setMode(FailureMode::Stack, -1);
    reading_->read();
    reading_->levelUp();
    EXPECT_EQ(reading_->level(), 7);
    EXPECT_EQ(reading_->text(), kLastFailurePrefix + failurePeriodText(ws_->failureStore().entry(7)));
    reading_->levelDown();
    EXPECT_EQ(reading_->level(), 0);
    for (int i = 0; i < 7; ++i)
        reading_->levelDown();
    EXPECT_EQ(reading_->level(), 7);
    reading_->levelDown();
    EXPECT_EQ(reading_->level(), 0);
}

TEST_F(Failures, FailedReadShowsTheMessageAndIgnoresGroups)
{
    connect();
    // With every exchange unanswered, the read fails with a positive code, and the displayed text
    // is that code's message.
    sim_->station().faults().always(sim::Fault::NoAnswer);
    reading_->setMode(FailureMode::Page, 2);
    reading_->read();
    EXPECT_GT(reading_->result(), 0);
    EXPECT_EQ(reading_->text(), exchangeMessage(reading_->result()));
    EXPECT_EQ(reading_->level(), -1);
    EXPECT_TRUE(reading_->listLines(0, 0).empty());
    reading_->levelDown();
    EXPECT_EQ(reading_->level(), -1) << "the arrows do nothing after a failed read";

    // A history record that fails ends the stack read with its message.
    sim_->station().faults().clearAll();
    reading_->setMode(FailureMode::Stack, -1);
    sim_->station().faults().arm(sim::Fault::NoAnswer, 100);
    reading_->read();
    EXPECT_EQ(reading_->level(), -1);
    EXPECT_FALSE(reading_->levelPanel());
}

TEST_F(Failures, SaveAsTxtWritesEveryEntryOfTheMode)
{
    connect();
    numberHistory();
    reading_->setMode(FailureMode::Stack, -1);
    reading_->read();
    const std::string file = ws_->dataLog().fileNameFor(clock_.now());
    // The operator learns where the lines went.
    op_.expectMessage("Записано в файл " + file);
    EXPECT_TRUE(reading_->saveAsTxt());
    auto lines = dataLogLines();
    int heads = 0;
    for (const auto& l : lines)
        if (l.rfind("Стек отказов ", 0) == 0) {
            // Head lines are numbered 0..7 in order, each ending in a tab.
            EXPECT_EQ(l, "Стек отказов " + std::to_string(heads++) + "\t");
        }
    EXPECT_EQ(heads, 8);
    EXPECT_EQ(lines[0], " \t");
    EXPECT_EQ(lines[2], "Дата отказа \t" + failurePeriodText(ws_->failureStore().entry(0)) + " / " +
                            failureHexBytes(std::span<const uint8_t>(ws_->failureStore().entry(0).data() + 96, 4)));
    const std::string acc = "Накопленные отказы\t";
    EXPECT_EQ(lines[3].substr(0, acc.size()), acc);
    EXPECT_EQ(lines[3].size(), acc.size() + 48 * 3) << "48 bytes, each two digits and a blank";

    // Removing the file keeps the page-mode lines below from mixing with the stack-mode ones.
    fs::remove(ws_->dataLog().fileNameFor(clock_.now()));
    reading_->setMode(FailureMode::Page, -1);
    reading_->read();
    op_.expectMessage("Записано в файл " + file);
    EXPECT_TRUE(reading_->saveAsTxt());
    lines = dataLogLines();
    EXPECT_EQ(lines[1], "Страница отказов\t");
    // One block: 3 head lines, 2 areas with their line and at least one line per group.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l == " \t"; }), 1);

    // A file that cannot be written is not reported as saved.
    fs::remove(file);
    // A folder at the file's path makes the write fail.
    fs::create_directory(file);
    op_.expectMessage("Не удалось записать файл " + file);
    EXPECT_FALSE(reading_->saveAsTxt());
}

TEST_F(Failures, DemoHistoryHasTextsForEveryFailure)
{
    connect();
    controller().seedFailureHistory();
    reading_->setMode(FailureMode::Stack, -1);
    reading_->read();
    ASSERT_EQ(reading_->level(), 0);
    int lines = 0;
    // levelDown runs after each level, so the loop visits all eight levels, two areas each with
    // three groups.
    for (int k = 0; k < 8; ++k, reading_->levelDown())
        for (int area = 0; area < 2; ++area)
            for (int g = 0; g < 3; ++g)
                for (const auto& l : reading_->listLines(area, g))
                    if (l != kNoFailuresLine) {
                        // A line containing "отказ <" would be a failure shown without its text.
                        EXPECT_EQ(l.find("отказ <"), std::string::npos) << l;
                        ++lines;
                    }
    EXPECT_GT(lines, 30);
    // The stamps are the eight months before this one, the oldest at level 0.
    EXPECT_EQ(ws_->failureStore().entry(0)[99], 0x04);
    EXPECT_EQ(ws_->failureStore().entry(7)[99], 0x11);
}

TEST_F(Failures, ControllerClosesAPeriodWhenItsClockRunsIntoANewMonth)
{
    connect();
    controller().setDateTime(text::encodeDate(2026, 12, 31) + text::encodeTime(23, 59, 0));
    controller().setFailure(2, 0x04, true);
    // 120000 ms is two minutes, carrying the controller's clock from 23:59 on the last day past
    // midnight into a new month.
    clock_.sleepMs(120000);
    reading_->setMode(FailureMode::Stack, -1);
    reading_->read();
    // After the month closes, the history pointer reads 0, and the closed record is the newest at
    // level 7, with byte 48 + 2 holding area byte 2 as set to 0x04.
    EXPECT_EQ(controller().historyPointer(), 0);
    EXPECT_EQ(ws_->failureStore().entry(7)[48 + 2], 0x04) << "December's record is the newest of the ring";
    EXPECT_EQ(ws_->failureStore().entry(7)[99], 0x12);
}

} // namespace
