/*
 * Tests the "Работа с ЗЕНТАР" sequence that runOnlineWork drives over a Workspace on a copied demo
 * folder, with a simulated controller behind the port opener, a scripted operator and a virtual
 * clock. SetUp saves two parameter groups and keeps the tolerance file's bytes as the reference
 * for later comparisons. Each exchanging test calls controller() before run(), so the simulator
 * matches the settings in force at that moment. run() hands runOnlineWork hooks that record what
 * the view was given, and TearDown turns every unexpected operator interaction into a failure.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DemoFolder.h"
#include "ScriptedOperator.h"
#include "TempFolder.h"
#include "app/OnlineWork.h"
#include "app/Workspace.h"
#include "lists/GroupList.h"
#include "lists/ParamGroup.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// "Работа с ЗЕНТАР" on a copy of the demo folder with two parameter groups, the simulated
// controller on the configured line, scripted answers and virtual time.
class OnlineWork : public ::testing::Test {
protected:
    // Three parameters in all, two in the first group and one in the second, so a rewritten
    // tolerance file holds three records.
    void SetUp() override
    {
        test::copyDemoFolder(dir_);
        ws_ = std::make_unique<Workspace>(dir_.string(), clock_, pump_, op_);
        ws_->activate();

        GroupList list;
        auto g = std::make_unique<ParamGroup>();
        g->setGroup("Тепловой узел", 2);
        g->addParam(ParamCode4{0x80, 0x01, 0x00, 8}, 0, "Температура подачи");
        g->addParam(ParamCode4{0x80, 0x02, 0x00, 8}, 1, "Температура обратной воды");
        g->setBound(0, 0, 50.0);
        g->setBound(0, 1, 95.0);
        list.append(std::move(g));
        auto h = std::make_unique<ParamGroup>();
        h->setGroup("Давления", 5);
        h->addParam(ParamCode4{0x80, 0x03, 0x00, 8}, 0, "Давление в подающем");
        list.append(std::move(h));
        ASSERT_TRUE(saveGroups(list, ws_->groupFile(), ws_->toleranceFile()));
        ASSERT_TRUE(text::readFileBytes(ws_->toleranceFile(), tolerances_));
    }
    void TearDown() override
    {
        // The workspace is destroyed first, so the operator's problem list is read only after the
        // workspace is gone.
        ws_.reset();
        for (const auto& p : op_.problems())
            ADD_FAILURE() << p;
    }
    // The controller on the line, as the settings describe it.
    void controller(sim::RunState state = sim::RunState::Work)
    {
        // The station options are derived from the settings read now, so a test that changes the
        // ini must call activate() before this.
        const auto& s = ws_->settings();
        auto o = sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel, s.channelType,
                                                 s.multNumb, (dir_ / "Sprav.txt").string());
        o.controller.state = state;
        // Each call replaces the simulator and installs the new one as the workspace's port
        // opener.
        sim_ = std::make_unique<sim::SimPortOpener>(o, &clock_);
        ws_->setPortOpener(sim_.get());
    }
    OnlineWorkOutcome run()
    {
        OnlineWorkHooks hooks;
        // Records the group count, the redial period and whether the port was still open at the
        // moment the view opened.
        hooks.showOnlineView = [this](int redial) {
            viewGroups_ = groups_.size();
            viewRedial_ = redial;
            portOpenInView_ = ws_->port() != nullptr;
        };
        hooks.runServiceRunPage = [this] { return serviceConfirms_; };
        return runOnlineWork(*ws_, groups_, hooks);
    }
    std::string toleranceBytes()
    {
        std::string b;
        text::readFileBytes(ws_->toleranceFile(), b);
        return b;
    }

    const test::TempFolder dir_ = test::TempFolder::forTest("kv_onl");
    // Virtual time starts half a day past the encoded date, and the simulator reads its time from
    // this clock.
    sim::VirtualClock clock_{text::encodeDate(2026, 12, 11) + 0.5};
    NullEventPump pump_;
    test::ScriptedOperator op_;
    std::unique_ptr<Workspace> ws_;
    std::unique_ptr<sim::SimPortOpener> sim_;
    GroupList groups_;
    std::string tolerances_;
    // A value of -1 means the view hook never ran.
    int viewGroups_ = -1, viewRedial_ = -1;
    bool portOpenInView_ = false;
    bool serviceConfirms_ = false;
};

} // namespace

TEST_F(OnlineWork, WritesEveryDescriptorShowsTheViewAndClosesThePort)
{
    controller();
    const auto out = run();
    EXPECT_TRUE(out.connected);
    EXPECT_EQ(out.descriptorsWritten, 2);
    EXPECT_EQ(viewGroups_, 2);
    EXPECT_TRUE(portOpenInView_);
    // Nothing was dropped, so the view redials at the configured modemMin period.
    EXPECT_EQ(viewRedial_, ws_->settings().modemMin);
    EXPECT_EQ(ws_->port(), nullptr);
    // The bounds are written back unchanged, byte for byte.
    EXPECT_EQ(toleranceBytes(), tolerances_);   // the same bounds written back
    // Zero means every busy indication that was raised was also lowered.
    EXPECT_EQ(op_.busyDepth, 0);
    // The status bar told the operator what happened.
    EXPECT_NE(std::find(op_.statuses.begin(), op_.statuses.end(), "Запись описателя группового параметра 1"),
              op_.statuses.end());
}

TEST_F(OnlineWork, ControllerNotRunningAndAnswerNoDropsTheGroupsAndKeepsTheToleranceFile)
{
    controller(sim::RunState::Stop);
    // A stopped controller leads to the RUN question, and answering No drops the groups.
    op_.expectQuestion(runStateQuestion("ОСТАНОВ"), false);
    // The content is arbitrary; any rewrite would replace it.
    text::writeFileAtomic(ws_->toleranceFile(), "stored bounds");   // must survive untouched
    const auto out = run();
    EXPECT_TRUE(out.groupsDropped);
    EXPECT_EQ(out.descriptorsWritten, 0);
    EXPECT_EQ(viewGroups_, 0);   // the view opens without groups
    EXPECT_EQ(toleranceBytes(), "stored bounds");
}

// The view redials a modem line only for what it keeps up: written group descriptors or the
// telesignals. Groups dropped at the RUN question leave neither.
TEST_F(OnlineWork, RedialPeriodFollowsWhatTheViewShows)
{
    struct Case {
        const char* what;
        sim::RunState state;
        bool answer, confirmed, signals;
        int redial;
    };
    // Redial is 5 (modemMin) whenever the view keeps something up: written descriptors or
    // telesignals. It is 0 when the groups were dropped and no telesignals remain, whether by
    // answering No or by a switch that was not confirmed.
    const Case cases[] = {
        {"descriptors written", sim::RunState::Work, false, false, false, 5},
        {"groups dropped at No", sim::RunState::Stop, false, false, false, 0},
        {"switch not confirmed", sim::RunState::Stop, true, false, false, 0},
        {"groups dropped, telesignals shown", sim::RunState::Stop, false, false, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ASSERT below requires telesignals to be present again in the last case after earlier
        // cases cleared them, so each case starts from a fresh activate().
        ws_->activate();
        ws_->settings().modemMin = 5;
        if (!c.signals)
            ws_->bitSignals().clear();
        ASSERT_EQ(ws_->bitSignalCount() > 0, c.signals);
        controller(c.state);
        // A controller already in Work is asked no question, so nothing is scripted for it.
        if (c.state != sim::RunState::Work)
            op_.expectQuestion(runStateQuestion("ОСТАНОВ"), c.answer);
        serviceConfirms_ = c.confirmed;
        // Reset so that each case's value comes from its own view.
        viewRedial_ = -1;
        const auto out = run();
        EXPECT_TRUE(out.connected);
        EXPECT_EQ(viewRedial_, c.redial);
    }
}

TEST_F(OnlineWork, ConfirmedSwitchToRunKeepsTheGroups)
{
    controller(sim::RunState::Stop);
    op_.expectQuestion(runStateQuestion("ОСТАНОВ"), true);
    serviceConfirms_ = true;
    const auto out = run();
    EXPECT_FALSE(out.groupsDropped);
    EXPECT_EQ(out.descriptorsWritten, 2);
    EXPECT_EQ(viewGroups_, 2);
}

TEST_F(OnlineWork, FailedStatusReadEndsTheWorkWithItsMessage)
{
    controller();
    sim_->station().faults().always(sim::Fault::NegativeReceipt);
    op_.expectMessage("Чтение статуса : " + exchangeMessage(3));
    const auto out = run();
    EXPECT_FALSE(out.connected);
    EXPECT_FALSE(out.viewShown);
    EXPECT_EQ(ws_->port(), nullptr);
    // The version read's failure was shown in the status bar.
    EXPECT_NE(std::find(op_.statuses.begin(), op_.statuses.end(),
                        std::string(kReadingVersionStatus) + "  " + exchangeMessage(3)),
              op_.statuses.end());
}

TEST_F(OnlineWork, FailedDescriptorWriteAsksToRepeatAndNoEndsTheWork)
{
    controller();
    // The controller refuses everything from the first descriptor write on.
    op_.onStatus = [this](const std::string& status) {
        if (status == "Запись описателя группового параметра 0")
            sim_->station().faults().always(sim::Fault::NegativeReceipt);
    };
    // The question text has two blanks after the colon. It is expected twice: Yes repeats the
    // write, which fails again, and No ends the work.
    const std::string question = "Запись группового параметра 0 :  " + exchangeMessage(3) + " Повторить?";
    op_.expectQuestion(question, true);
    op_.expectQuestion(question, false);
    fs::remove(ws_->toleranceFile());   // must be written again all the same
    const auto out = run();
    EXPECT_FALSE(out.connected);
    EXPECT_FALSE(out.viewShown);
    EXPECT_EQ(out.descriptorsWritten, 0);
    EXPECT_EQ(ws_->port(), nullptr);
    // The tolerance file is written even though the work failed: three records for the three
    // parameters.
    EXPECT_EQ(toleranceBytes().size(), 3 * kToleranceRecordSize);   // written again: one record per entry
}

TEST_F(OnlineWork, CanBusLineWritesNoDescriptors)
{
    // ChannelType is set in the ini itself; activate() then reads it back as type 11, and
    // controller() runs only after that so the simulator sits on the CAN line.
    IniFile ini(ws_->ini().path());
    ini.load();
    ini.writeString("Parametr", "ChannelType", "Can-Bus");
    ASSERT_TRUE(ini.save());
    ws_->activate();
    ASSERT_EQ(ws_->settings().channelType, 11);
    controller();
    const auto out = run();
    EXPECT_TRUE(out.connected);
    EXPECT_EQ(out.descriptorsWritten, 0);
    EXPECT_EQ(viewGroups_, 2);
    // 1 is the control value the simulated controller last saw on CAN, sent when the work ends.
    EXPECT_EQ(sim_->station().controller().lastCanControl(), 1);   // the end-of-work control command
}

TEST_F(OnlineWork, TestModeShowsTheViewWithoutAnyExchange)
{
    // Without online mode the view opens at once; no controller() call is made, so no port exists.
    ws_->online = false;   // "Тест" of the report blanks
    NullEventPump none;
    const auto out = run();
    EXPECT_TRUE(out.viewShown);
    EXPECT_EQ(viewGroups_, 0);
    EXPECT_FALSE(out.connected);
    EXPECT_EQ(toleranceBytes(), tolerances_);
}
