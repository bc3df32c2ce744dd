// FT1.2: short and long frames, sum or CRC trailers, receipts, frame counter and its probe.
#include <gtest/gtest.h>

#include "ScriptedPort.h"

using namespace kv;
using namespace kv::test;

namespace {

const Bytes kRead{0x01, 0x40, 0x15};
// Short frame: start 0x10, control 0x40, address 0x05, the three-byte body padded with one zero,
// sum 0x9B (0x40+0x05+0x01+0x40+0x15+0x00) and end 0x16.
const Bytes kReadFrame{0x10, 0x40, 0x05, 0x01, 0x40, 0x15, 0x00, 0x9B, 0x16};
// C = 0, A = 5, data 14 18 00 00, KS, end.
const Bytes kReply{0x10, 0x00, 0x05, 0x14, 0x18, 0x00, 0x00, 0x31, 0x16};

// Returns a copy of b with byte i replaced, which spoils one field of an otherwise valid frame.
Bytes withByte(Bytes b, std::size_t i, uint8_t v)
{
    b[i] = v;
    return b;
}

// Queues the same turn three times, one per attempt; frame defaults to the plain read frame.
void answerEachAttempt(ScriptedPort& p, const Bytes& reply, const Bytes& frame = kReadFrame)
{
    for (int i = 0; i < 3; ++i)
        p.addTurn(frame, reply);
}

} // namespace

class Ft12 : public EngineTest {
protected:
    void SetUp() override
    {
        exchange.state().protocol = prot::Ft12;
        exchange.state().networkNumber = 5;
    }
};

TEST_F(Ft12, ShortRequestAndShortReply)
{
    port.addTurn(kReadFrame, kReply);
    EXPECT_EQ(run(kRead, 2), xr::Ok);
    EXPECT_TRUE(port.mismatches.empty());
    // Sent as start, user data and trailer.
    ASSERT_EQ(port.writes.size(), 3u);
    EXPECT_EQ(port.writes[0].bytes, Bytes{0x10});
    EXPECT_EQ(port.writes[2].bytes, (Bytes{0x9B, 0x16}));
    EXPECT_EQ(replyHead(3), (Bytes{0x14, 0x18, 0xCC}));
    EXPECT_EQ(trace.lines, (std::vector<std::string>{">>10 40 05 01 40 15 00 9B 16",
                                                     "<<10 00 05 14 18 00 00 31 16"}));
    // pump.count rises once per trace line, so it is two here.
    EXPECT_EQ(pump.count, 2);
    // 15 ms: 2 ms before sending, the first of nine reply bytes at 5 ms, and the last one 8 ms
    // later.
    EXPECT_EQ(elapsedMs(), 15);
}

TEST_F(Ft12, LongReplyDeliversItsData)
{
    // Long frame: 0x68, the length 0x0C twice, 0x68, then control, address and ten data bytes; the
    // sum 0x3C is 0x05 plus 1 through 10.
    port.addTurn(kReadFrame, {0x68, 0x0C, 0x0C, 0x68, 0x00, 0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                              0x3C, 0x16});
    EXPECT_EQ(run(kRead, 10), xr::Ok);
    // The eleventh byte keeps 0xCC because only the ten wanted bytes are stored.
    EXPECT_EQ(replyHead(11), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xCC}));
}

TEST_F(Ft12, BareReceiptsEndTheExchangeAtOnce)
{
    // A lone 0xA2 ends the exchange without a frame being read; it counts as Ok only when no data
    // is wanted.
    port.addTurn(kReadFrame, {0xA2});
    EXPECT_EQ(run(kRead, 2), xr::PositiveReceipt);
    port.addTurn(kReadFrame, {0xA2});
    EXPECT_EQ(run(kRead, 0), xr::Ok);   // nothing wanted but the receipt
    port.addTurn(kReadFrame, {0xE5});
    EXPECT_EQ(run(kRead, 0), xr::NegativeFtReceipt);
    // Each run sent exactly one frame: a bare receipt, positive or negative, is not retried.
    EXPECT_EQ(traceCount(">>"), 3);
}

struct Ft12Fault {
    const char* name;
    std::function<void(ScriptedPort&)> script;
    ExchangeResult result;
    // Compared with the '>>' trace lines, one per frame sent.
    int attempts;
    // Total time; for example WrongControlByte is 2 + 5 + 1 = 8 ms, since the attempt ends at the
    // second reply byte, plus 3000 ms between attempts.
    int64_t ms;
};

// Failure messages name the case, not its bytes.
void PrintTo(const Ft12Fault& c, std::ostream* os) { *os << c.name; }

class Ft12Faults : public Ft12, public ::testing::WithParamInterface<Ft12Fault> {};

TEST_P(Ft12Faults, GiveTheirCodeAfterTheRightAttemptsAndTime)
{
    const auto& f = GetParam();
    f.script(port);
    EXPECT_EQ(run(kRead, 2), f.result);
    EXPECT_EQ(traceCount(">>"), f.attempts);
    // Silence costs 2 + 1000 ms per attempt waiting for the start byte; five bytes cut off inside
    // the body wait another 3000 ms (2 + 9 + 3000 = 3011), while a missing trailer waits 1000 ms
    // (2 + 11 + 1000 = 1013).
    EXPECT_EQ(elapsedMs(), f.ms);
    EXPECT_TRUE(port.mismatches.empty()) << port.mismatches.front();
}

// Per attempt: 2 ms before sending; reply bytes 5 ms after the frame, then 1 ms apart.
INSTANTIATE_TEST_SUITE_P(
    Engine, Ft12Faults,
    ::testing::Values(
        Ft12Fault{"Silence", [](ScriptedPort&) {}, xr::NoAnswer, 3, 3 * 1002 + 2 * 3000},
        Ft12Fault{"NegativeReceipt", [](ScriptedPort& p) { p.addTurn(kReadFrame, {0xE5}); },
                  xr::NegativeFtReceipt, 1, 7},
        Ft12Fault{"WrongSum", [](ScriptedPort& p) { answerEachAttempt(p, withByte(kReply, 7, 0x32)); },
                  xr::FrameChecksum, 3, 3 * 15 + 2 * 3000},
        Ft12Fault{"WrongEndByte",
                  [](ScriptedPort& p) { answerEachAttempt(p, withByte(kReply, 8, 0x17)); },
                  xr::EndByte, 3, 3 * 15 + 2 * 3000},
        // An unknown start byte spoils the attempt; its leftovers are gone after the pause.
        Ft12Fault{"GarbageBeforeTheFrame",
                  [](ScriptedPort& p) {
                      // 0x33 arrives at 7 ms and ends the first attempt; the 3000 ms pause clears
                      // the rest, and then the clean reply takes 15 ms.
                      Bytes noisy{0x33};
                      noisy.insert(noisy.end(), kReply.begin(), kReply.end());
                      p.addTurn(kReadFrame, noisy);
                      p.addTurn(kReadFrame, kReply);
                  },
                  xr::Ok, 2, 7 + 3000 + 15},
        Ft12Fault{"TruncatedFrame",
                  [](ScriptedPort& p) { answerEachAttempt(p, Bytes(kReply.begin(), kReply.begin() + 5)); },
                  xr::NoAnswer, 3, 3 * 3011 + 2 * 3000},
        Ft12Fault{"MissingTrailer",
                  [](ScriptedPort& p) { answerEachAttempt(p, Bytes(kReply.begin(), kReply.begin() + 7)); },
                  xr::NoTrailer, 3, 3 * 1013 + 2 * 3000},
        Ft12Fault{"WrongControlByte",
                  [](ScriptedPort& p) { answerEachAttempt(p, withByte(kReply, 1, 0x01)); },
                  xr::ControlByte, 3, 3 * 8 + 2 * 3000},
        Ft12Fault{"WrongAddress",
                  [](ScriptedPort& p) { answerEachAttempt(p, withByte(kReply, 2, 0x06)); },
                  xr::Address, 3, 3 * 9 + 2 * 3000},
        Ft12Fault{"LengthsDiffer",
                  [](ScriptedPort& p) { answerEachAttempt(p, {0x68, 0x0C, 0x0D, 0x68, 0x00, 0x05}); },
                  xr::LengthMismatch, 3, 3 * 10 + 2 * 3000},
        Ft12Fault{"SecondStartMissing",
                  [](ScriptedPort& p) { answerEachAttempt(p, {0x68, 0x0C, 0x0C, 0x69, 0x00, 0x05}); },
                  xr::SecondStart, 3, 3 * 10 + 2 * 3000},
        // A long frame too short to hold C and A is no frame, whatever its trailer says.
        Ft12Fault{"LongFrameWithoutControlAndAddress",
                  [](ScriptedPort& p) { answerEachAttempt(p, {0x68, 0x01, 0x01, 0x68, 0x05, 0x05, 0x16}); },
                  xr::NoAnswer, 3, 3 * 10 + 2 * 3000},
        Ft12Fault{"FirstWriteFails",
                  [](ScriptedPort& p) {
                      // The first write fails after its 2 ms lead, and the second attempt
                      // completes in 15 ms after the 3000 ms pause.
                      p.failingWrites = {0};
                      p.addTurn(kReadFrame, kReply);
                  },
                  xr::Ok, 2, 2 + 3000 + 15},
        Ft12Fault{"EveryWriteFails", [](ScriptedPort& p) { p.failingWrites = {0, 1, 2}; },
                  xr::WriteFailed, 3, 3 * 2 + 2 * 3000},
        Ft12Fault{"PortGoneMidExchange", [](ScriptedPort& p) { p.goneAfterWrites = 3; },
                  xr::WriteFailed, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ft12, CrcModesCheckTheReplyCrc)
{
    struct Case {
        int mode;
        Bytes request;
        Bytes reply;
        ExchangeResult result;
    };
    // Mode 1 puts the two CRC bytes after the data and includes them in the sum (0x9B + 0x11 +
    // 0xDD = 0x189, kept as 0x89) before the end byte; mode 2 ends the frame with the CRC and
    // sends no sum or end byte.
    const Bytes mode1Request{0x10, 0x40, 0x05, 0x01, 0x40, 0x15, 0x00, 0x11, 0xDD, 0x89, 0x16};
    const Bytes mode2Request{0x10, 0x40, 0x05, 0x01, 0x40, 0x15, 0x00, 0x11, 0xDD};
    const Case cases[] = {
        {1, mode1Request, {0x10, 0x00, 0x05, 0x14, 0x18, 0x00, 0x00, 0x3E, 0xDC, 0x4B, 0x16}, xr::Ok},
        // The CRC is checked before the sum (which here still matches the bytes).
        {1, mode1Request, {0x10, 0x00, 0x05, 0x14, 0x18, 0x00, 0x00, 0x3E, 0xDD, 0x4C, 0x16},
         xr::CrcMismatch},
        {1, mode1Request, {0x10, 0x00, 0x05, 0x14, 0x18, 0x00, 0x00, 0x3E, 0xDC, 0x4C, 0x16},
         xr::FrameChecksum},
        {2, mode2Request, {0x10, 0x00, 0x05, 0x14, 0x18, 0x00, 0x00, 0x3E, 0xDC}, xr::Ok},
        {2, mode2Request, {0x10, 0x00, 0x05, 0x14, 0x18, 0x00, 0x00, 0x3E, 0xDD}, xr::CrcMismatch},
    };
    // One attempt per case, so each case uses exactly one scripted turn.
    exchange.state().attemptCount = 1;
    for (const auto& c : cases) {
        // crcMode governs both the request that is built and the reply check.
        exchange.state().crcMode = uint8_t(c.mode);
        port.addTurn(c.request, c.reply);
        EXPECT_EQ(run(kRead, 2), c.result) << c.mode;
        if (c.result == xr::Ok) {
            EXPECT_EQ(replyHead(2), (Bytes{0x14, 0x18}));
        }
    }
    EXPECT_TRUE(port.mismatches.empty());
}

TEST_F(Ft12, TwoWireLineTracesAndSkipsItsEcho)
{
    // With echo, the sent frame is heard back and traced under '2x : ' before the reply line.
    port.echo = true;
    port.addTurn(kReadFrame, kReply);
    EXPECT_EQ(run(kRead, 2, 2), xr::Ok);
    EXPECT_EQ(trace.lines, (std::vector<std::string>{">>10 40 05 01 40 15 00 9B 16",
                                                     "2x : 10 40 05 01 40 15 00 9B 16",
                                                     "<<10 00 05 14 18 00 00 31 16"}));
}

TEST_F(Ft12, ModemLinksWaitThreeSecondsForTheStartByte)
{
    // Line type 8 waits 3000 ms for the start byte instead of 1000, so each silent attempt costs
    // 3002 ms.
    EXPECT_EQ(run(kRead, 2, 8), xr::NoAnswer);
    EXPECT_EQ(elapsedMs(), 3 * 3002 + 2 * 3000);
}

TEST_F(Ft12, ReplyNeverLandsPastTheBuffer)
{
    port.addTurn(kReadFrame, {0x68, 0x0C, 0x0C, 0x68, 0x00, 0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                              0x3C, 0x16});
    Bytes storage(8, 0xEE);
    // The ten data bytes of the long reply are cut to the four-byte view, and the rest of storage
    // stays at 0xEE.
    EXPECT_EQ(exchange.transact(port, kRead, std::span(storage).first(4), 0, 10), xr::Ok);
    EXPECT_EQ(storage, (Bytes{1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(Ft12, CountedFramesCarryTheCounterAndExpectItBack)
{
    exchange.state().protocol = prot::Ft12Counted;
    exchange.state().attemptCount = 1;
    // The counter is stepped before sending and added to control 0x40, so 7 becomes 8, control
    // becomes 0x48 (sum 0xA3), and the reply must echo control 0x08.
    exchange.state().frameCounter = 7;
    // 8 follows 7, then the counter wraps to 0.
    port.addTurn({0x10, 0x48, 0x05, 0x01, 0x40, 0x15, 0x00, 0xA3, 0x16},
                 {0x10, 0x08, 0x05, 0x14, 0x18, 0x00, 0x00, 0x39, 0x16});
    EXPECT_EQ(run(kRead, 2), xr::Ok);
    // After 8 the counter wraps to 0, which makes the frame identical to the plain one.
    port.addTurn({0x10, 0x40, 0x05, 0x01, 0x40, 0x15, 0x00, 0x9B, 0x16}, kReply);
    EXPECT_EQ(run(kRead, 2), xr::Ok);
    EXPECT_EQ(exchange.state().frameCounter, 0);
    // A retry repeats the frame as it was.
    exchange.state().attemptCount = 2;
    // Stepping to 1 gives control 0x41; the silent first attempt is retried with this same frame,
    // and the reply's control 0 then fails the check.
    port.addTurn({0x10, 0x41, 0x05, 0x01, 0x40, 0x15, 0x00, 0x9C, 0x16}, {});
    port.addTurn({0x10, 0x41, 0x05, 0x01, 0x40, 0x15, 0x00, 0x9C, 0x16},
                 {0x10, 0x00, 0x05, 0x14, 0x18, 0x00, 0x00, 0x31, 0x16});
    EXPECT_EQ(run(kRead, 2), xr::ControlByte);
    EXPECT_TRUE(port.mismatches.empty());
}

TEST_F(Ft12, ProbeKeepsTheCounterWhenTheControllerEchoesIt)
{
    // Counter set to 1 and stepped to 2 before the frame goes out.
    port.addTurn({0x10, 0x42, 0x05, 0x01, 0x40, 0x15, 0x00, 0x9D, 0x16},
                 {0x10, 0x02, 0x05, 0x14, 0x18, 0x00, 0x00, 0x33, 0x16});
    // The reply echoes counter 2, so the probe switches to counted FT1.2 and sets three attempts.
    EXPECT_EQ(exchange.probeFrameCounter(port, 0), xr::Ok);
    EXPECT_EQ(exchange.state().protocol, prot::Ft12Counted);
    EXPECT_EQ(exchange.state().attemptCount, 3);
    EXPECT_TRUE(port.mismatches.empty());
}

TEST_F(Ft12, ProbeFallsBackToPlainFt12WhenTheControllerAnswersControlZero)
{
    port.addTurn({0x10, 0x42, 0x05, 0x01, 0x40, 0x15, 0x00, 0x9D, 0x16}, kReply);
    // Control 0 instead of 2 leaves plain FT1.2 in place and returns ControlByte after a single
    // frame.
    EXPECT_EQ(exchange.probeFrameCounter(port, 0), xr::ControlByte);
    EXPECT_EQ(exchange.state().protocol, prot::Ft12);
    EXPECT_EQ(traceCount(">>"), 1);
}

TEST_F(Ft12, ProbeTriesTwiceWithoutPauseAgainstSilence)
{
    exchange.state().attemptCount = 0;
    // Restarting the mark makes elapsedMs measure the probe alone.
    startMs = clock.nowMs();
    EXPECT_EQ(exchange.probeFrameCounter(port, 0), xr::NoAnswer);
    EXPECT_EQ(traceCount(">>"), 2);
    // The probe makes two tries of 2 + 1000 ms each with no 3000 ms pause between them, and
    // attemptCount is left at 0.
    EXPECT_EQ(elapsedMs(), 2 * 1002);
    EXPECT_EQ(exchange.state().attemptCount, 0);
}

TEST_F(Ft12, ProbeLeavesOtherProtocolsAndTheCanAdapterAlone)
{
    for (uint8_t p : {prot::Traditional, prot::Ft11}) {
        exchange.state().protocol = p;
        // For the traditional and FT1.1 protocols the probe returns Ok and leaves the protocol
        // unchanged.
        EXPECT_EQ(exchange.probeFrameCounter(port, 0), xr::Ok);
        EXPECT_EQ(exchange.state().protocol, p);
    }
    exchange.state().protocol = prot::Ft12;
    // With 11 the probe returns BadModule before any read or write.
    EXPECT_EQ(exchange.probeFrameCounter(port, 11), xr::BadModule);
    EXPECT_EQ(port.reads, 0);
    EXPECT_TRUE(port.sent.empty());
}
