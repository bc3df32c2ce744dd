/*
 * Checks ServiceOperations on a copy of the demo folder against the simulated controller, with
 * scripted operator answers and virtual time: switching to run and waiting for it, the failure
 * reset, reading and setting the clock, the speed change and its restore, and the texts these
 * commands show. Each command returns an outcome whose confirmed, result and text fields the tests
 * compare. The fixture connects as online work does and then calls begin; the StoppingPump can
 * press stop after a set number of waits; TearDown turns every problem the scripted operator
 * recorded into a test failure.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DemoFolder.h"
#include "LineKinds.h"
#include "ScriptedOperator.h"
#include "TempFolder.h"
#include "app/Workspace.h"
#include "channels/ServiceOperations.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// A pump that presses "Выход" after a number of waits.
class StoppingPump final : public EventPump {
public:
    void processEvents() override
    {
        // Called on each wait; when an operations object is set, the count goes down and stop is
        // pressed as it reaches 0, while the defaults do nothing.
        if (ops && --left == 0)
            ops->stop();
    }
    ServiceOperations* ops = nullptr;
    int left = -1;
};

// The service commands on a copy of the demo folder against the simulated controller on the
// configured line, with scripted answers and virtual time.
class Service : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::copyDemoFolder(dir_);
        ws_ = std::make_unique<Workspace>(dir_.string(), clock_, pump_, op_);
        ws_->activate();
    }
    void TearDown() override
    {
        // ServiceOperations is built on the Workspace, so it goes first; the operator's problems
        // are checked only after both are gone.
        ops_.reset();
        ws_.reset();
        for (const auto& p : op_.problems())
            ADD_FAILURE() << p;
    }
    // Connects to a controller with these options, as the start of online work does.
    void connect(sim::ControllerOptions c = {})
    {
        const auto& s = ws_->settings();
        // The station options are built from the line settings as on connect; the caller's
        // controller options are kept, except model, network number, Sprav.txt path and baud,
        // which must match the configured line.
        auto o = sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel, s.channelType,
                                                 s.multNumb, (dir_ / "Sprav.txt").string());
        c.model = o.controller.model;
        c.networkNumber = o.controller.networkNumber;
        c.spravPath = o.controller.spravPath;
        c.baud = o.controller.baud;
        o.controller = c;
        sim_ = std::make_unique<sim::SimPortOpener>(o, &clock_);
        ws_->setPortOpener(sim_.get());
        ASSERT_TRUE(ws_->openPort());
        ASSERT_TRUE(ws_->connect());
        ops_ = std::make_unique<ServiceOperations>(*ws_);
        // begin runs once before any command of a test.
        ops_->begin();
    }
    sim::Controller& controller() { return sim_->station().controller(); }
    ServiceOperations::Progress recordSteps()
    {
        return [this](int step) { steps_.push_back(step); };
    }
    // The clock counts days, so the difference is multiplied by 86400 to give seconds.
    double secondsSince(double start) const { return (clock_.now() - start) * 86400.0; }
    int exchanges()
    {
        int n = 0;
        // The exchange count summed over every protocol, used to show that a command sent nothing.
        for (const auto& [protocol, c] : ws_->exchange().stats().byProtocol())
            n += c.exchanges;
        return n;
    }

    const test::TempFolder dir_ = test::TempFolder::forTest("kv_svc");
    // Noon of 11 December 2026, the date the clock cases start from.
    sim::VirtualClock clock_{text::encodeDate(2026, 12, 11) + 0.5};
    StoppingPump pump_;
    test::ScriptedOperator op_;
    std::unique_ptr<Workspace> ws_;
    std::unique_ptr<sim::SimPortOpener> sim_;
    std::unique_ptr<ServiceOperations> ops_;
    std::vector<int> steps_;
};

} // namespace

TEST_F(Service, StoppedControllerIsSwitchedToRunAndTheWaitConfirmsIt)
{
    connect({.state = sim::RunState::Stop});
    const double start = clock_.now();
    // kBlankPassword shows as "0000" in the password field.
    const auto out = ops_->switchToRun(passwordText(kBlankPassword), recordSteps());
    EXPECT_TRUE(out.confirmed);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.text, "Выполнено");
    EXPECT_EQ(controller().state(), sim::RunState::Work);
    EXPECT_EQ(ws_->commands().stateName(), "РАБОТА");
    // Confirmed only once the restart of 1.5 s was over, long before the limit.
    EXPECT_GE(secondsSince(start), 1.5);
    EXPECT_LT(secondsSince(start), 3.0);
    EXPECT_FALSE(steps_.empty());
    // The progress callback gets steps counted from 1.
    EXPECT_EQ(steps_.front(), 1);
}

TEST_F(Service, ControllerThatStaysInRestartIsNotConfirmedAfterTenUnits)
{
    // A restart of 60 s outlasts the ten units of the wait.
    connect({.state = sim::RunState::Stop, .restartMs = 60000});
    const double start = clock_.now();
    const auto out = ops_->switchToRun("0000", recordSteps());
    EXPECT_FALSE(out.confirmed);
    EXPECT_EQ(out.result, kStatusDiffers);
    // The refusal text uses \r for its line breaks; result kStatusDiffers marks the unconfirmed
    // state.
    EXPECT_EQ(out.text, "Признак о выполнении команды \rРАБОТА\r не установлен");
    EXPECT_EQ(ws_->commands().stateName(), "ПЕРЕЗАПУСК");
    // Ten units of 0.864 s, the bar moved once for each of them.
    EXPECT_GE(secondsSince(start), 8.64);
    EXPECT_LT(secondsSince(start), 10.0);
    // Exactly one step per unit, from 1 to 10.
    EXPECT_EQ(steps_, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(Service, SilentControllerShowsTheExchangeMessage)
{
    connect({.state = sim::RunState::Stop});
    // The RUN command itself unanswered: nothing to wait for.
    sim_->station().faults().arm(sim::Fault::NoAnswer, sim::Faults::kUntilCleared);
    auto out = ops_->switchToRun("0000");
    EXPECT_FALSE(out.confirmed);
    EXPECT_GT(out.result, 0);
    EXPECT_EQ(out.text, exchangeMessage(out.result));
    EXPECT_EQ(controller().state(), sim::RunState::Stop);

    // The command goes through but the status reads fail: the wait ends with their message.
    sim_->station().faults().clearAll();
    // The RUN command is sent directly so that completionWait can be checked alone, with the state
    // mask and the run command's name.
    ASSERT_EQ(ws_->commands().setRunMode(*ws_->port(), ws_->settings().channelType), 0);
    sim_->station().faults().arm(sim::Fault::NoAnswer, sim::Faults::kUntilCleared);
    out = ops_->completionWait(kStateMask, 0, kRunCommandName);
    EXPECT_FALSE(out.confirmed);
    EXPECT_EQ(out.result, xr::NoAnswer);
    EXPECT_EQ(out.text, exchangeMessage(xr::NoAnswer));
}

TEST_F(Service, PasswordDecidesWhetherTheRunCommandIsSent)
{
    struct Case {
        std::optional<uint16_t> set;
        std::string entry;
        bool accepted;
    };
    const Case cases[] = {
        {std::nullopt, "0000", true},   // no password: the blank entry matches the open answer
        {std::nullopt, "FFFF", true},
        {std::nullopt, "12ab", false},  // a real entry must come back as itself
        {0x12AB, "12ab", true},
        {0x12AB, "0000", false},
        {0x12AB, "12AC", false},
    };
    connect({.state = sim::RunState::Stop});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Each case starts stopped again, because an accepted case leaves the controller working.
        controller().setState(sim::RunState::Stop);
        controller().setPassword(c.set);
        // A refused password shows this message, and the outcome carries kPasswordRefused and an
        // empty text.
        if (!c.accepted)
            op_.expectMessage("Задан неверный пароль доступа ");
        const auto out = ops_->switchToRun(c.entry);
        EXPECT_EQ(out.confirmed, c.accepted);
        EXPECT_EQ(out.result, c.accepted ? 0 : kPasswordRefused);
        EXPECT_EQ(out.text, c.accepted ? "Выполнено" : "");
        EXPECT_EQ(controller().state() != sim::RunState::Stop, c.accepted);   // no RUN after a refusal
    }
}

TEST_F(Service, EmptyPasswordSendsNothing)
{
    connect({.state = sim::RunState::Stop});
    // An empty entry asks for a password and sends no command.
    const auto out = ops_->switchToRun("");
    EXPECT_TRUE(out.needPassword);
    EXPECT_FALSE(out.confirmed);
    EXPECT_EQ(controller().state(), sim::RunState::Stop);
}

TEST_F(Service, ExitDuringTheWaitEndsItSilently)
{
    connect({.state = sim::RunState::Stop, .restartMs = 60000});
    // The pump presses stop on the fifth wait; the 60 s restart leaves stop as the only way the
    // wait can end early.
    pump_.ops = ops_.get();
    pump_.left = 5;
    const double start = clock_.now();
    const auto out = ops_->switchToRun("0000");
    EXPECT_TRUE(out.stopped);
    EXPECT_FALSE(out.confirmed);
    EXPECT_EQ(out.text, "");
    EXPECT_LT(secondsSince(start), 3.0);
}

TEST_F(Service, FailureResetIsAskedOnceAndConfirmedByStatusBitTwo)
{
    connect();
    // Bit 2 (mask 0x04) of the status byte, read at the station clock's current time.
    const auto failureReset = [this] { return controller().statusByte(sim_->station().clock().nowUs()) & 0x04; };
    // No: the accumulated failures stay, not a byte goes to the controller.
    const int before = exchanges();
    op_.expectQuestion("Сбросить накопленные отказы ЗЕНТАР ?", false);
    const auto no = ops_->resetFailures();
    EXPECT_TRUE(no.declined);
    EXPECT_FALSE(no.confirmed);
    EXPECT_EQ(no.text, "");
    EXPECT_EQ(exchanges(), before);
    EXPECT_EQ(failureReset(), 0);

    op_.expectQuestion("Сбросить накопленные отказы ЗЕНТАР ?", true);
    const auto out = ops_->resetFailures();
    EXPECT_TRUE(out.confirmed);
    EXPECT_EQ(out.text, "Выполнено");
    EXPECT_NE(failureReset(), 0);
    // One question per call, two in all.
    EXPECT_EQ(op_.asked.size(), 2u);
}

TEST_F(Service, ClockIsShownInWords)
{
    connect();
    controller().setDateTime(text::encodeDate(2026, 3, 7) + text::encodeTime(9, 5, 0));
    const auto c = ops_->readClock();
    EXPECT_EQ(c.result, 0);
    // Words are separated by two spaces and the month comes from monthGenitive.
    EXPECT_EQ(c.date, "7  марта  2026  года");
    EXPECT_EQ(c.time, "9  часов  5  минут");

    // On a failed read the date field carries the exchange message and the time stays empty.
    sim_->station().faults().arm(sim::Fault::NoAnswer, sim::Faults::kUntilCleared);
    const auto f = ops_->readClock();
    EXPECT_GT(f.result, 0);
    EXPECT_EQ(f.date, exchangeMessage(f.result));
    EXPECT_EQ(f.time, "");
}

TEST(ServiceTexts, PasswordFieldAndMonths)
{
    EXPECT_EQ(passwordText(kBlankPassword), "0000");
    EXPECT_EQ(passwordText(0x1A2F), "1A2F");
    // passwordValue skips characters that are not hex digits: "x1-2" gives 0x12.
    EXPECT_EQ(passwordValue("1a2F"), 0x1A2F);
    EXPECT_EQ(passwordValue("x1-2"), 0x12);
    EXPECT_TRUE(passwordCharAllowed(U'f'));
    // Code 8, backspace, is allowed in the password field.
    EXPECT_TRUE(passwordCharAllowed(8));
    EXPECT_FALSE(passwordCharAllowed(U'g'));
    EXPECT_FALSE(passwordCharAllowed(U' '));
    EXPECT_EQ(monthGenitive(1), "января");
    EXPECT_EQ(monthGenitive(12), "декабря");
    // A month outside 1..12 gives an empty text.
    EXPECT_EQ(monthGenitive(13), "");
}

TEST_F(Service, SettingTheClockWritesOnlyWhatDiffers)
{
    struct Case {
        const char* what;
        ClockSetting to;
    };
    // The controller shows 11 December 2026, 12:00 when each case starts.
    const Case cases[] = {
        {"same date: time only", {8, 30, 2026, 12, 11}},
        {"other day, same year", {23, 59, 2026, 2, 28}},
        {"other year", {0, 0, 2027, 1, 1}},
    };
    connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from 11 December 2026, 12:00.
        controller().setDateTime(text::encodeDate(2026, 12, 11) + 0.5);
        const auto out = ops_->setClock("0000", c.to);
        EXPECT_TRUE(out.confirmed);
        const auto now = text::decodeDateTime(controller().dateTime());
        EXPECT_EQ(now.year, c.to.year);
        EXPECT_EQ(now.month, c.to.month);
        EXPECT_EQ(now.day, c.to.day);
        EXPECT_EQ(now.hour, c.to.hour);
        EXPECT_EQ(now.minute, c.to.minute);
        // The texts show what the controller holds afterwards.
        EXPECT_EQ(out.text, std::to_string(c.to.day) + "  " + monthGenitive(c.to.month) + "  " +
                                std::to_string(c.to.year) + "  года");
        EXPECT_EQ(out.secondText, std::to_string(c.to.hour) + "  часов  " + std::to_string(c.to.minute) + "  минут");
    }
}

// A corrupted clock (day 0 of month 13) cannot be read, and that is when setting it matters:
// the whole date and time are written all the same.
TEST_F(Service, ClockThatCannotBeReadIsSetAllTheSame)
{
    connect();
    sim::ParamMemory& mem = controller().memory();
    const uint16_t dayMonth = sim::ParamMemory::addr(0x40, 0x16);
    const sim::Cell original = *mem.find(dayMonth, sim::Face::Serial);
    bool corrupted = true;
    sim::Cell broken = original;
    // The read gives day 0 and month 13 until one write succeeds; from then on the original cell
    // is used.
    broken.read = [&corrupted, original](const sim::Access& a) {
        return corrupted ? std::vector<uint8_t>{0, 13} : original.read(a);
    };
    broken.write = [&corrupted, original](std::span<const uint8_t> v, const sim::Access& a) {
        const bool ok = original.write(v, a);
        corrupted = corrupted && !ok;
        return ok;
    };
    mem.define(dayMonth, broken);
    double unreadable = 0;
    // The corrupted clock makes readClock give code 19, the precondition of this test.
    ASSERT_EQ(ws_->archives().readClock(*ws_->port(), ws_->settings().channelType, kClockAsRead, unreadable), 19);

    const auto out = ops_->setClock("0000", {9, 15, 2026, 12, 11});
    EXPECT_TRUE(out.confirmed);
    // corrupted cleared shows that the day-month cell was written.
    EXPECT_FALSE(corrupted);
    const auto now = text::decodeDateTime(controller().dateTime());
    EXPECT_EQ(now.year, 2026);
    EXPECT_EQ(now.month, 12);
    EXPECT_EQ(now.day, 11);
    EXPECT_EQ(now.hour, 9);
    EXPECT_EQ(now.minute, 15);
}

// The clock keeps two digits of the year: a date outside 2000 .. 2099 would be kept as another
// one. It is refused with the reason before anything is sent, the password included.
TEST_F(Service, ClockRefusesDatesItCannotHold)
{
    struct Case {
        ClockSetting to;
        bool held;
        const char* refusal;
    };
    // Only the first case spells out the refusal; the others take clockRefusalText.
    const Case cases[] = {
        {{10, 0, 1900, 1, 1}, false,
         "Дата 01.01.1900 не может быть установлена.\rЧасы ЗЕНТАР хранят год двумя цифрами:\r"
         "допустимы даты с 01.01.2000 по 31.12.2099"},
        {{10, 0, 1999, 12, 31}, false, nullptr},
        {{10, 0, 2100, 1, 1}, false, nullptr},
        {{10, 0, 2150, 6, 15}, false, nullptr},
        {{10, 0, 2000, 1, 1}, true, nullptr},
        {{23, 59, 2099, 12, 31}, true, nullptr},
    };
    connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.year);
        controller().setDateTime(text::encodeDate(2026, 12, 11) + 0.5);
        const double before = controller().dateTime();
        const int exchangesBefore = exchanges();
        // The refusal message must be expected before the command is called.
        if (!c.held)
            op_.expectMessage(c.refusal ? c.refusal : clockRefusalText(c.to));
        const auto out = ops_->setClock("0000", c.to);
        EXPECT_EQ(clockCanHold(c.to), c.held);
        const auto now = text::decodeDateTime(controller().dateTime());
        if (c.held) {
            EXPECT_TRUE(out.confirmed);
            EXPECT_EQ(now.year, c.to.year);
            EXPECT_EQ(now.day, c.to.day);
        } else {
            EXPECT_TRUE(out.dateRefused);
            EXPECT_EQ(out.result, kDateRefused);
            EXPECT_FALSE(out.confirmed);
            EXPECT_EQ(exchanges(), exchangesBefore);
            // The controller clock keeps running, so it is compared to within one minute (1/1440
            // day).
            EXPECT_NEAR(controller().dateTime(), before, 1.0 / 1440);
        }
    }
    EXPECT_NE(clockRefusalText({0, 0, 2150, 6, 15}).find("15.06.2150"), std::string::npos);
}

TEST_F(Service, WrongPasswordLeavesTheClockAlone)
{
    // The controller holds 0x4321, so the entry "1111" is refused.
    connect({.password = 0x4321});
    const double before = controller().dateTime();
    op_.expectMessage("Задан неверный пароль доступа ");
    const auto out = ops_->setClock("1111", {1, 2, 2030, 3, 4});
    EXPECT_EQ(out.result, kPasswordRefused);
    EXPECT_EQ(out.text, "");
    EXPECT_NEAR(controller().dateTime(), before, 1.0 / 1440);
}

TEST_F(Service, SpeedChangeIsConfirmedAtTheNewSpeed)
{
    connect();
    ASSERT_EQ(ws_->settings().speed, 5);   // 9600 in the demo configuration
    // Speed index 6 is 19200 baud, which the controller and the port must both use afterwards.
    const auto out = ops_->changeSpeed(6);
    EXPECT_TRUE(out.confirmed);
    EXPECT_EQ(out.text, "  OK");
    EXPECT_EQ(controller().baud(), 19200);
    EXPECT_EQ(ws_->port()->params().baud, 19200);
    EXPECT_EQ(ws_->settings().speed, 6);
    // Values still come at the new speed.
    EXPECT_EQ(ws_->commands().readStatus(*ws_->port(), ws_->settings().channelType, 0, 0), 0);
}

TEST_F(Service, SpeedChangeRefusedByASilentLineKeepsTheConfiguredSpeed)
{
    connect();
    const int before = controller().baud();
    sim_->station().faults().arm(sim::Fault::NoAnswer, sim::Faults::kUntilCleared);
    // A silent line leaves the controller's, the port's and the settings' speed as they were.
    const auto out = ops_->changeSpeed(2);
    EXPECT_FALSE(out.confirmed);
    EXPECT_GT(out.result, 0);
    EXPECT_EQ(out.text, exchangeMessage(out.result));
    EXPECT_EQ(controller().baud(), before);
    EXPECT_EQ(ws_->port()->params().baud, 9600);
    EXPECT_EQ(ws_->settings().speed, 5);
}

TEST(ServiceTexts, SpeedItems)
{
    // Item 6 is the highest offered, so a configured index of 9 maps to it.
    EXPECT_EQ(speedItemFor(9), 6);   // 57600 configured: the highest item offered
    EXPECT_EQ(kServiceSpeedItems[std::size_t(speedItemFor(9))], "19200 бод ");
    EXPECT_EQ(speedBytes(2), (std::array<uint8_t, 2>{0x01, 0x20}));
    // Index 0 is 300 baud, padded to a fixed width.
    EXPECT_EQ(speedProgressText(0), "Перевод на скорость    300 бод");
}

TEST_F(Service, ExitPutsAChangedPortBackToTheConfiguredSpeedOnly)
{
    connect();
    LineParams odd = ws_->port()->params();
    odd.baud = 1234;   // a line whose speed is not the configured index (CAN adapter, modem)
    ws_->port()->setParams(odd);
    // No speed change was attempted, so restoreSpeed leaves the odd baud alone.
    ops_->restoreSpeed();
    EXPECT_EQ(ws_->port()->params().baud, 1234);

    ws_->port()->setParams(odd);
    sim_->station().faults().arm(sim::Fault::NoAnswer, sim::Faults::kUntilCleared);
    ops_->changeSpeed(6);
    ws_->port()->setParams(odd);
    // After a changeSpeed attempt, even a failed one, restoreSpeed puts the port back to the
    // configured 9600.
    ops_->restoreSpeed();
    EXPECT_EQ(ws_->port()->params().baud, 9600);
}

TEST_F(Service, CommandsWorkOnEveryKindOfLineInEveryProtocol)
{
    for (int prot = 0; prot < test::kProtocols; ++prot) {
        for (int type = 0; type < test::kChannelTypes; ++type) {
            SCOPED_TRACE("protocol " + std::to_string(prot) + ", channel type " + std::to_string(type));
            test::useLineKind(ws_->settings(), prot, type);
            // The modem link is marked down before each connect.
            ws_->modemLinkUp = false;
            connect({.state = sim::RunState::Stop});
            controller().setDateTime(text::encodeDate(2026, 3, 7) + text::encodeTime(9, 5, 0));
            const auto c = ops_->readClock();
            EXPECT_EQ(c.date, "7  марта  2026  года");
            if (type <= 10) {   // the service commands are for the serial controllers
                EXPECT_TRUE(ops_->switchToRun("0000", {}).confirmed);
                EXPECT_EQ(controller().state(), sim::RunState::Work);
                op_.expectQuestion(kResetFailuresQuestion, true);
                EXPECT_TRUE(ops_->resetFailures().confirmed);
                EXPECT_TRUE(ops_->setClock("0000", {23, 59, 2027, 1, 1}).confirmed);
                EXPECT_EQ(text::decodeDateTime(controller().dateTime()).year, 2027);
            }
            // ops_ is dropped and the line closed, as connect builds a new ServiceOperations for
            // the next kind.
            ops_.reset();
            ws_->hangUpModem();
            ws_->closePort();
        }
    }
}
