// The modem window's dial as the session runs it (fields, result texts, the link flag), the
// hang-up, and the online view's automatic redial, against the simulated modem.
#include <gtest/gtest.h>

#include <deque>

#include "ScriptedOperator.h"
#include "TestModemRig.h"
#include "channels/ModemSession.h"

using namespace kv;
using kv::test::ModemRig;

namespace {

// Builds the dial fields the tests pass to the session. Tone dialling is always on, so only the
// init string, the answer form (words or digits) and the phone vary from test to test.
ModemFields fields(std::string init, bool words, std::string phone = "123")
{
    ModemFields f;
    f.init = std::move(init);
    f.phone = std::move(phone);
    f.words = words;
    f.tone = true;
    return f;
}

// Adds the session under test to the modem rig and gives it the rig's virtual clock, timed pump
// and kept trace, so operator actions scheduled on the pump run while the session waits on the
// simulated line.
struct SessionRig : ModemRig {
    explicit SessionRig(int type = channel::Hayes, sim::ModemOptions mo = {}) : ModemRig(type, mo) {}
    // Whatever the scripted operator recorded as a problem during the test is reported as a
    // failure when the rig is destroyed, so every test that uses the rig also checks the
    // operator's side.
    ~SessionRig()
    {
        for (const auto& p : op.problems())
            ADD_FAILURE() << p;
    }
    kv::test::ScriptedOperator op;
    // Declared after op because members are built in declaration order and op is passed to the
    // session's constructor.
    ModemSession session{clock, pump, trace, op};
};

// A port that answers the GSM probe and then only rings: a call coming in while we prepare ours.
class RingingPort final : public SerialPort {
public:
    // Answers a write that contains ATE0 with OK and every other write with RING. A read drains
    // the queued answer bytes. When nothing is queued, it advances the virtual clock by the read
    // timeout and returns 0, so a wait for an answer that never comes uses virtual time.
    explicit RingingPort(sim::VirtualClock& clock) : clock_(clock) {}
    bool setParams(const LineParams& p) override { params_ = p; return true; }
    LineParams params() const override { return params_; }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    bool setBreak(bool) override { return true; }
    ModemStatus modemStatus() override { return {true, true, false}; }
    void setTimeouts(int readMs, int) override { readMs_ = readMs; }
    int read(uint8_t* buf, int n) override
    {
        int got = 0;
        while (got < n && !pending_.empty()) {
            buf[got++] = pending_.front();
            pending_.pop_front();
        }
        // An empty read costs the whole read timeout, as a blocking port read would. This is what
        // lets the session's waits time out.
        if (got == 0)
            clock_.sleepMs(readMs_);
        return got;
    }
    int write(const uint8_t* buf, int n) override
    {
        const std::string s(reinterpret_cast<const char*>(buf), std::size_t(n));
        const std::string answer = s.find("ATE0") != std::string::npos ? "\r\nOK\r\n" : "\r\nRING\r\n";
        pending_.insert(pending_.end(), answer.begin(), answer.end());
        return n;
    }
    // Drops queued answers, so a flush between commands also loses any RING not yet read.
    void discardInput() override { pending_.clear(); }

private:
    sim::VirtualClock& clock_;
    LineParams params_;
    int readMs_ = 1000;
    std::deque<uint8_t> pending_;
};

} // namespace

TEST(ModemSession, FieldsComeFromTheSettings)
{
    // Settings in lower case, with the symbolic answer form and pulse dialling: the init string
    // comes back upper-cased, simbol becomes words, and pulse turns tone off.
    ChannelSettings s;
    s.inimod = "at v1 e0 s7=45";
    s.phone = "8-495-123";
    s.simbol = true;
    s.pulse = true;
    const ModemFields f = modemFieldsFrom(s);
    EXPECT_EQ(f.init, "AT V1 E0 S7=45");
    EXPECT_EQ(f.phone, "8-495-123");
    EXPECT_TRUE(f.words);
    EXPECT_FALSE(f.tone);
}

TEST(ModemSession, ConnectedDialMarksTheLinkUpAndLogsTheDialogue)
{
    SessionRig rig;
    // The link flag starts true, as an earlier call would leave it. The dial below must still end
    // with the flag true and the modem in data mode.
    rig.state.connected = true;   // left from an earlier call
    EXPECT_TRUE(rig.session.bringUp(rig.line.get(), channel::Hayes, fields("AT V0 E0 S7=60", false)));
    const ModemDialOutcome& out = rig.session.lastDial();
    EXPECT_EQ(out.result, 12);
    EXPECT_TRUE(out.connected);
    EXPECT_TRUE(rig.session.connected());
    // The outcome's log holds the dialogue's two texts: the one after the init string and the one
    // after the dial. Both reach the trace, and the dial text is the last line written.
    EXPECT_EQ(out.afterDial, "2 12 ");
    EXPECT_EQ(out.afterInit, out.log[0]);
    EXPECT_TRUE(rig.trace.has(out.log[0]));
    EXPECT_TRUE(rig.trace.has(out.log[1]));
    EXPECT_EQ(rig.trace.lines.back(), out.log[1]);
    EXPECT_TRUE(rig.modem->dataMode());
}

TEST(ModemSession, ResultTextsOfFailedDials)
{
    // Each case sets one modem option that makes the dial fail in its own way, then checks the
    // result code and the text shown after the dial.
    struct Case {
        const char* name;
        int type;
        sim::ModemOptions mo;
        bool words;
        bool cancelAt20s;
        int result;
        std::string afterDial;
    };
    sim::ModemOptions silent;
    silent.silent = true;
    sim::ModemOptions roaming;
    roaming.registration = 5;
    sim::ModemOptions busy;
    busy.fate = sim::CallFate::Busy;
    sim::ModemOptions slow;
    // The answer comes only after a minute, which is long enough for the cancel scheduled at 20 s
    // to arrive first.
    slow.answerMs = 60000;
    const Case cases[] = {
        {"digits, silent Hayes", channel::Hayes, silent, false, false, 0,
         "Нет ответа от модема в течении 80  секунд"},
        {"silent GSM", channel::Gsm, silent, true, false, modem::GsmSilent, "Нет ответа от Gsm-модема "},
        {"roaming GSM", channel::Gsm, roaming, true, false, modem::NotRegistered,
         "Отсутствует регистрация Gsm-модема в сети "},
        {"digits, cancelled", channel::Hayes, slow, false, true, modem::Cancelled,
         "Выключено питание модема или выход по запросу оператора"},
        {"words, busy", channel::Hayes, busy, true, false, modem::Busy, "BUSY "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig(c.type, c.mo);
        // The cancel runs at the first pump call the session makes 20 s or more after this moment,
        // while it waits for the slow answer.
        if (c.cancelAt20s)
            rig.pump.at(20000, [&] { rig.session.cancel(); });
        rig.session.windowOpened();
        const ModemDialOutcome out =
            rig.session.dial(rig.line.get(), c.type, fields(c.words ? "AT V1 E0 S7=60" : "AT V0 E0 S7=60", c.words));
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.afterDial, c.afterDial);
        EXPECT_FALSE(out.connected);
        EXPECT_FALSE(rig.session.connected());
    }
}

TEST(ModemSession, WithoutAPortTheDialFailsAsIfTheModemWereOff)
{
    SessionRig rig;
    // With no port, the session gives the same text as for a modem with its power off, and the
    // link stays down.
    const ModemDialOutcome out = rig.session.dial(nullptr, channel::Hayes, fields("AT V0", false));
    EXPECT_EQ(out.afterDial, kModemOffMessage);
    EXPECT_FALSE(rig.session.connected());
}

TEST(ModemSession, RingDuringTheGsmRegistrationIsNoCall)
{
    // Builds its own clock, pump, trace and operator instead of a SessionRig, because the port
    // here is the RingingPort and not the simulated line.
    sim::VirtualClock clock;
    kv::test::TimedPump pump(clock);
    kv::test::KeptTrace trace;
    kv::test::ScriptedOperator op;
    ModemSession session(clock, pump, trace, op);
    RingingPort port(clock);
    // Only the GSM probe is answered with OK, and every later command gets RING. bringUp must fail
    // with NoCarrier and a time-out text, and the operator must record no problem.
    EXPECT_FALSE(session.bringUp(&port, channel::Gsm, fields("AT", true)));
    EXPECT_EQ(session.lastDial().result, modem::NoCarrier);
    EXPECT_EQ(session.lastDial().afterDial, "ERR (time-out) код =3");
    EXPECT_TRUE(op.problems().empty());
}

TEST(ModemSession, HangUpMarksTheLinkDown)
{
    // Runs once with a modem that obeys the hang-up and once with one that ignores it. In both
    // runs the link flag drops and the modem leaves the call.
    for (const bool ignores : {false, true}) {
        sim::ModemOptions mo;
        mo.ignoresHangUp = ignores;
        SessionRig rig(channel::Gsm, mo);
        ASSERT_TRUE(rig.session.bringUp(rig.line.get(), channel::Gsm, fields("AT", true)));
        rig.clock.sleepMs(5000);
        // Only the modem that ignored +++ and ATH leaves the port to be closed.
        EXPECT_EQ(rig.session.hangUp(*rig.line, channel::Gsm), ignores);
        EXPECT_FALSE(rig.session.connected());
        EXPECT_FALSE(rig.modem->inCall());
    }
}

// Goes through a Hayes call that works for two minutes and then falls silent with the number busy.
// After five minutes of failed polls a redial is due. The first two redials fail and return the
// retry interval. The third finds the line restored, connects and returns the normal interval.
TEST(ModemSession, RedialAfterSilenceRetriesEvery30sUntilItConnects)
{
    SessionRig rig;
    const ModemFields f = fields("AT V0 E0 S7=60", false);
    ASSERT_TRUE(rig.session.bringUp(rig.line.get(), channel::Hayes, f));

    // Counts silence in minutes; here 5. It shares the session's state, which the connect hook
    // checks for redialInProgress.
    AutoRedial redial(rig.clock, rig.session.state(), 5);
    AutoRedial::Hooks hooks;
    hooks.release = [&] { rig.commands.release(*rig.line, channel::Hayes); };
    hooks.hangUp = [&] { rig.session.hangUp(*rig.line, channel::Hayes); };
    hooks.connect = [&] {
        // The connect step opens the modem window, which dials at once during a redial.
        EXPECT_TRUE(rig.session.state().redialInProgress);
        return rig.session.bringUp(rig.line.get(), channel::Hayes, f);
    };

    struct Redial {
        int64_t atMs;
        int interval;
    };
    std::vector<Redial> redials;
    const int64_t startMs = rig.clock.nowMs();
    int64_t lastGoodPollMs = startMs;
    // The tick period. It starts at the normal interval and afterwards is whatever the last redial
    // returned.
    int interval = AutoRedial::kNormalIntervalMs;
    bool lineBroken = false;
    // The online view's timer: a poll on each tick, then the redial check.
    for (int tick = 0; tick < 2000 && redials.size() < 4; ++tick) {
        rig.clock.sleepMs(interval);
        if (!lineBroken && rig.clock.nowMs() - startMs > 120000) {
            // Two minutes of good polls, then the controller falls silent and the number is busy.
            rig.faults->always(sim::Fault::NoAnswer);
            rig.modem->options().fate = sim::CallFate::Busy;
            lineBroken = true;
        }
        VersionInfo info;
        // A poll that returns 0 renews the redial's silence timer and is noted as the last good
        // poll.
        if (rig.commands.readVersion(*rig.line, channel::Hayes, info) == 0) {
            redial.renew();
            lastGoodPollMs = rig.clock.nowMs();
        }
        if (redial.due(channel::Hayes, true)) {
            const int64_t at = rig.clock.nowMs();
            // The line is restored just before the third run, so only that redial connects.
            if (redials.size() == 2) {
                // The third redial finds the line working again.
                rig.faults->clear(sim::Fault::NoAnswer);
                rig.modem->options().fate = sim::CallFate::Connect;
            }
            // The value returned by run becomes the next tick's sleep, which is why a failed
            // redial is retried 30 s later and not on the normal period.
            interval = redial.run(prot::Traditional, channel::Hayes, hooks);
            redials.push_back({at, interval});
            if (redials.size() == 3)
                break;
        }
    }
    ASSERT_EQ(redials.size(), 3u);
    // Five minutes of silence before the first redial, which hangs the live call up.
    EXPECT_GE(redials[0].atMs - lastGoodPollMs, 300000);
    EXPECT_LT(redials[0].atMs - lastGoodPollMs, 330000);
    // Exactly one hang-up of a live call: only the first redial found the call still up.
    EXPECT_EQ(rig.modem->hangUps(), 1);
    EXPECT_EQ(redials[0].interval, AutoRedial::kRetryIntervalMs);
    EXPECT_EQ(redials[1].interval, AutoRedial::kRetryIntervalMs);
    EXPECT_EQ(redials[2].interval, AutoRedial::kNormalIntervalMs);
    // A failed redial is tried again on the next tick, 30 s (plus that tick's poll) later.
    const int64_t gap = redials[2].atMs - redials[1].atMs;
    EXPECT_GE(gap, 30000);
    EXPECT_LT(gap, 90000);
    // Four calls in all: the first bringUp and the three redials.
    EXPECT_EQ(rig.modem->calls(), 4);
    EXPECT_TRUE(rig.session.connected());
    // Once connected, no redial is due and a poll succeeds again.
    EXPECT_FALSE(redial.due(channel::Hayes, true));
    VersionInfo info;
    EXPECT_EQ(rig.commands.readVersion(*rig.line, channel::Hayes, info), 0);
}

TEST(ModemSession, RedialIsDueOnlyOnAHayesLineAllowedToRedial)
{
    sim::VirtualClock clock;
    ModemState state;
    AutoRedial redial(clock, state, 5);
    // One second short of 5 minutes, so not due yet. Two more seconds pass the limit, and it
    // becomes due, but only on a Hayes line that is allowed to redial.
    clock.sleepMs(5 * 60 * 1000 - 1000);
    EXPECT_FALSE(redial.due(channel::Hayes, true));
    clock.sleepMs(2000);
    EXPECT_TRUE(redial.due(channel::Hayes, true));
    EXPECT_FALSE(redial.due(channel::Hayes, false));
    EXPECT_FALSE(redial.due(channel::Gsm, true));
    // With the minutes set to 0 it is not due, even though more than 5 minutes have passed.
    redial.setMinutes(0);
    EXPECT_FALSE(redial.due(channel::Hayes, true));
}

// The configuration as it comes, with either answer form chosen: the simulated Hayes modem is
// initialised and called.
TEST(ModemSession, DefaultConfigurationDialsInBothAnswerForms)
{
    // Only the channel type, answer form and phone are set, so modemFieldsFrom supplies everything
    // else from the settings' defaults. Both answer forms must initialise the simulated modem,
    // dial 123 and reach data mode.
    for (const bool words : {false, true}) {
        SCOPED_TRACE(words ? "Символьный" : "Цифровой");
        SessionRig rig;
        ChannelSettings s;
        s.channelType = channel::Hayes;
        s.simbol = words;
        s.phone = "123";
        EXPECT_TRUE(rig.session.bringUp(rig.line.get(), channel::Hayes, modemFieldsFrom(s)));
        EXPECT_EQ(rig.modem->lastDialled(), "123");
        EXPECT_TRUE(rig.modem->dataMode());
    }
}
