// FT1.1: length, control and address without checksum; a bare zero length is the receipt.
#include <gtest/gtest.h>

#include "ScriptedPort.h"

using namespace kv;
using namespace kv::test;

namespace {

const Bytes kRead{0x01, 0x40, 0x15};
// Length 0x05 counts control 0x40, address 0x05 and the three body bytes; the address is the
// network number set in SetUp.
const Bytes kReadFrame{0x05, 0x40, 0x05, 0x01, 0x40, 0x15};
// Length 4 covers control 0x00, address 0x05 and the two data bytes 14 18.
const Bytes kReply{0x04, 0x00, 0x05, 0x14, 0x18};

// Queues the same reply three times, one turn for each attempt the fault cases expect.
void answerEachAttempt(ScriptedPort& p, const Bytes& reply)
{
    for (int i = 0; i < 3; ++i)
        p.addTurn(kReadFrame, reply);
}

} // namespace

class Ft11 : public EngineTest {
protected:
    void SetUp() override
    {
        exchange.state().protocol = prot::Ft11;
        // The network number is sent as the address byte and expected back in it, 0x05 in every
        // frame here.
        exchange.state().networkNumber = 5;
    }
};

TEST_F(Ft11, SendsHeaderAndBodyAndStoresTheReplyData)
{
    port.addTurn(kReadFrame, kReply);
    EXPECT_EQ(run(kRead, 2), xr::Ok);
    ASSERT_EQ(port.writes.size(), 2u);
    // The header of length, control and address is the first of two writes, and the body is the
    // second.
    EXPECT_EQ(port.writes[0].bytes, (Bytes{0x05, 0x40, 0x05}));
    // The third byte keeps 0xCC, so no more than the two wanted bytes are stored.
    EXPECT_EQ(replyHead(3), (Bytes{0x14, 0x18, 0xCC}));
    EXPECT_TRUE(trace.lines.empty());
    // The 9 ms are the five reply bytes: the first arrives 5 ms after the frame and the other four
    // follow 1 ms apart.
    EXPECT_EQ(elapsedMs(), 2 + 9 + 100);   // 100 ms rest after every attempt
}

TEST_F(Ft11, ZeroLengthIsAReceipt)
{
    port.addTurn(kReadFrame, {0x00});
    // With two bytes wanted a bare zero length ends as PositiveReceipt; with none wanted it counts
    // as Ok.
    EXPECT_EQ(run(kRead, 2), xr::PositiveReceipt);
    port.addTurn(kReadFrame, {0x00});
    EXPECT_EQ(run(kRead, 0), xr::Ok);
    // discardInput runs once per attempt, so the fault cases below use discards as their attempt
    // count.
    EXPECT_EQ(port.discards, 2);   // one attempt each
}

struct Ft11Fault {
    const char* name;
    std::function<void(ScriptedPort&)> script;
    ExchangeResult result;
    int attempts;
    // Total simulated time; for example WrongControlByte costs 2 ms lead, 6 ms until the second
    // reply byte and 100 ms rest, 108 per attempt, plus 3000 ms between attempts.
    int64_t ms;
};

// Failure messages name the case, not its bytes.
void PrintTo(const Ft11Fault& c, std::ostream* os) { *os << c.name; }

class Ft11Faults : public Ft11, public ::testing::WithParamInterface<Ft11Fault> {};

TEST_P(Ft11Faults, GiveTheirCodeAfterTheRightAttemptsAndTime)
{
    const auto& f = GetParam();
    f.script(port);
    EXPECT_EQ(run(kRead, 2), f.result);
    EXPECT_EQ(port.discards, f.attempts);
    EXPECT_EQ(elapsedMs(), f.ms);
    EXPECT_TRUE(port.mismatches.empty()) << port.mismatches.front();
}

// The reply wait T is 3 s at 9600 baud; every attempt that sent its frame rests 100 ms.
INSTANTIATE_TEST_SUITE_P(
    Engine, Ft11Faults,
    ::testing::Values(
        Ft11Fault{"Silence", [](ScriptedPort&) {}, xr::NoReceipt, 3, 3 * 3102 + 2 * 3000},
        Ft11Fault{"WrongControlByte",
                  [](ScriptedPort& p) { answerEachAttempt(p, {0x04, 0x01, 0x05, 0x14, 0x18}); },
                  xr::ControlByte, 3, 3 * 108 + 2 * 3000},
        Ft11Fault{"WrongAddress",
                  [](ScriptedPort& p) { answerEachAttempt(p, {0x04, 0x00, 0x06, 0x14, 0x18}); },
                  xr::Address, 3, 3 * 109 + 2 * 3000},
        Ft11Fault{"TruncatedFrame",
                  [](ScriptedPort& p) { answerEachAttempt(p, {0x04, 0x00, 0x05, 0x14}); },
                  xr::NoAnswer, 3, 3 * 3110 + 2 * 3000},
        // Without a start byte, noise reads as a length; the control byte check catches it.
        Ft11Fault{"GarbageBeforeTheFrame",
                  [](ScriptedPort& p) {
                      // 0x33 is read as a length and 0x04 as the control byte, so the first
                      // attempt ends after two bytes (108 ms); after the 3000 ms pause the clean
                      // reply takes 111 ms.
                      p.addTurn(kReadFrame, {0x33, 0x04, 0x00, 0x05, 0x14, 0x18});
                      p.addTurn(kReadFrame, kReply);
                  },
                  xr::Ok, 2, 108 + 3000 + 111},
        // A failed write ends the attempt without the rest.
        Ft11Fault{"FirstWriteFails",
                  [](ScriptedPort& p) {
                      // Write 0 fails after its 2 ms lead, so the first attempt costs only 2 ms
                      // before the 3000 ms pause.
                      p.failingWrites = {0};
                      p.addTurn(kReadFrame, kReply);
                  },
                  xr::Ok, 2, 2 + 3000 + 111},
        Ft11Fault{"PortGoneMidExchange", [](ScriptedPort& p) { p.goneAfterWrites = 2; },
                  xr::WriteFailed, 1, 2 + 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ft11, TwoWireLineSkipsItsEcho)
{
    port.echo = true;
    port.addTurn(kReadFrame, kReply);
    // The third argument selects the two-wire line, which hears the frame back before the reply.
    EXPECT_EQ(run(kRead, 2, 2), xr::Ok);
    EXPECT_EQ(replyHead(2), (Bytes{0x14, 0x18}));
}

TEST_F(Ft11, ReplyNeverLandsPastTheBuffer)
{
    // Length 0x0C covers control, address and ten data bytes, and ten bytes are asked for below.
    port.addTurn(kReadFrame, {0x0C, 0x00, 0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Bytes storage(8, 0xEE);
    // Only a four-byte view of storage is passed, so its last four bytes must keep 0xEE.
    EXPECT_EQ(exchange.transact(port, kRead, std::span(storage).first(4), 0, 10), xr::Ok);
    EXPECT_EQ(storage, (Bytes{1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}));
}
