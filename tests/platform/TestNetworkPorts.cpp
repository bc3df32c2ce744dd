// The network ports against a peer written here: raw TCP and the COM port option of Telnet,
// with bursts, late bytes, a cut connection, a silent server, and every line setting as the
// bytes that reach the server.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackPeer.h"
#include "base/EventPump.h"
#include "base/TraceLog.h"
#include "platform/NetworkPort.h"
#include "protocol/Exchange.h"
#include "sim/VirtualClock.h"

namespace kv::test {
namespace {

using Steady = std::chrono::steady_clock;

long long msSince(Steady::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t).count();
}

std::unique_ptr<NetworkPort> openPort(const std::string& url, NetworkPortLimits limits = {})
{
    std::string error;
    auto port = NetworkPort::open(*parseNetworkAddress(url), error, limits);
    EXPECT_TRUE(port) << error;
    return port;
}

// ---- the server side of Telnet's COM port option ----------------------------------------

constexpr uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, DO = 253;

Bytes comPortFrame(uint8_t code, Bytes value)
{
    Bytes f{IAC, SB, 44, code};
    for (uint8_t b : value) {
        f.push_back(b);
        if (b == IAC)
            f.push_back(IAC);
    }
    f.push_back(IAC);
    f.push_back(SE);
    return f;
}

struct Command {
    uint8_t code;
    Bytes value;
    bool operator==(const Command&) const = default;
};

// Splits what the client sent into data and COM port commands, answers the option offer
// and confirms every command with its value, as a device server does.
class ComPortServer {
public:
    explicit ComPortServer(PeerSocket& s) : s_(s) {}

    // Serves for `ms`, or until `done` says so after a read.
    void serve(int ms, const std::function<bool()>& done = {})
    {
        const auto end = Steady::now() + std::chrono::milliseconds(ms);
        while (Steady::now() < end && !s_.closed) {
            const Bytes in = s_.readFor(10);
            feed(in);
            if (done && done())
                return;
        }
    }
    Bytes data;
    std::vector<Command> commands;
    std::function<void(const Command&)> beforeAnswer;   // may send bytes ahead of the answer
    std::function<bool(const Command&)> passOver;       // commands left without an answer

private:
    void feed(const Bytes& in)
    {
        for (uint8_t b : in) {
            switch (state_) {
            case 0:
                if (b == IAC)
                    state_ = 1;
                else
                    data.push_back(b);
                break;
            case 1:
                if (b == IAC) {
                    data.push_back(b);
                    state_ = 0;
                } else if (b == SB) {
                    sb_.clear();
                    state_ = 3;
                } else if (b >= WILL) {
                    verb_ = b;
                    state_ = 2;
                } else {
                    state_ = 0;
                }
                break;
            case 2:
                if (verb_ == WILL && b == 44)
                    s_.send({IAC, DO, 44});
                state_ = 0;
                break;
            case 3:
                if (b == IAC)
                    state_ = 4;
                else
                    sb_.push_back(b);
                break;
            case 4:
                if (b == SE) {
                    state_ = 0;
                    if (sb_.size() >= 2 && sb_[0] == 44) {
                        const Command c{sb_[1], Bytes(sb_.begin() + 2, sb_.end())};
                        commands.push_back(c);
                        if (beforeAnswer)
                            beforeAnswer(c);
                        if (!passOver || !passOver(c))
                            s_.send(comPortFrame(uint8_t(c.code + 100), c.value));
                    }
                } else {
                    sb_.push_back(b);
                    state_ = 3;
                }
                break;
            }
        }
    }
    PeerSocket& s_;
    int state_ = 0;
    uint8_t verb_ = 0;
    Bytes sb_;
};

// ---- addresses -------------------------------------------------------------------------------

TEST(NetworkPorts, AddressesAreReadFromThePortsValue)
{
    struct Case {
        const char* value;
        bool ok;
        bool rfc2217;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"tcp://192.168.1.20:4001", true, false, "192.168.1.20", 4001},
        {"RFC2217://gw.local:2217", true, true, "gw.local", 2217},
        {"rfc2217://[::1]:7000/", true, true, "::1", 7000},
        {"tcp://host", false, false, "", 0},
        {"tcp://host:0", false, false, "", 0},
        {"tcp://host:65536", false, false, "", 0},
        {"tcp://:4001", false, false, "", 0},
        {"tcp://host:40x1", false, false, "", 0},
        {"udp://host:4001", false, false, "", 0},
        {"/dev/ttyUSB0", false, false, "", 0},
        {"sim", false, false, "", 0},
    };
    for (const Case& c : cases) {
        const auto a = parseNetworkAddress(c.value);
        ASSERT_EQ(a.has_value(), c.ok) << c.value;
        if (!a)
            continue;
        EXPECT_EQ(a->rfc2217, c.rfc2217) << c.value;
        EXPECT_EQ(a->host, c.host) << c.value;
        EXPECT_EQ(a->port, c.port) << c.value;
    }
}

// ---- raw TCP ---------------------------------------------------------------------------------

TEST(NetworkPorts, RawBytesArriveWholeFromBurstsAndReadsKeepTheirBound)
{
    LoopbackPeer peer([](PeerSocket& s) {
        const Bytes request = s.readCount(3, 2000);
        // The answer in three network packets, the last one late.
        s.send({0x10, request[0]});
        s.pause(30);
        s.send({0xFF, 0x00});
        s.pause(30);
        s.send({0x16});
        // Then a trickle that would keep a careless read waiting for ever.
        for (int i = 0; i < 30; ++i) {
            s.pause(20);
            s.send({0x55});
        }
    });
    auto port = openPort(peer.url("tcp"));
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->setParams(LineParams{9600, 8, Parity::Mark, 1, false}));   // the server's business
    const uint8_t req[3] = {0x01, 0x02, 0x03};
    ASSERT_EQ(port->write(req, 3), 3);
    port->setTimeouts(1000, 100);
    uint8_t got[5] = {};
    ASSERT_EQ(port->read(got, 5), 5);
    EXPECT_EQ(Bytes(got, got + 5), (Bytes{0x10, 0x01, 0xFF, 0x00, 0x16}));

    port->setTimeouts(100, 100);
    uint8_t many[64];
    const auto start = Steady::now();
    const int n = port->read(many, 64);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 30);
    EXPECT_LT(msSince(start), 400) << "the trickle stretched the read";
}

TEST(NetworkPorts, ACutConnectionIsAPortGoneAndEndsTheExchangeAtOnce)
{
    LoopbackPeer peer([](PeerSocket& s) {
        s.readFor(100);   // the request, then the gateway loses power
        s.cut();
    });
    auto port = openPort(peer.url("tcp"));
    ASSERT_TRUE(port);
    sim::VirtualClock clock;
    NullEventPump pump;
    NullTraceLog trace;
    Exchange ex(clock, pump, trace);
    ex.state().attemptCount = 3;
    const uint8_t version[3] = {0x01, 0x40, 0x1E};
    uint8_t reply[2] = {};
    const auto start = Steady::now();
    const double virtualStart = clock.now();
    EXPECT_EQ(ex.transact(*port, version, reply, 0, 2), xr::WriteFailed);
    // No retry pauses spent on a connection that is gone.
    EXPECT_LT(clock.now() - virtualStart, 3.0 / 86400);
    EXPECT_LT(msSince(start), 3000);
    uint8_t b = 0;
    EXPECT_EQ(port->read(&b, 1), kPortGone);
    EXPECT_EQ(port->write(&b, 1), kPortGone);
}

TEST(NetworkPorts, ARefusedConnectionGivesItsReason)
{
    std::string error;
    const std::string url = "tcp://127.0.0.1:" + std::to_string(LoopbackPeer::closedPort());
    EXPECT_FALSE(NetworkPort::open(*parseNetworkAddress(url), error));
    EXPECT_EQ(error, "Нет связи с " + url.substr(6) + ": соединение отвергнуто");
}

// ---- RFC 2217 --------------------------------------------------------------------------------

TEST(NetworkPorts, AServerThatNeverTakesTheComPortOptionIsGivenUpInTime)
{
    LoopbackPeer peer([](PeerSocket& s) { s.readFor(1500); });
    std::string error;
    const auto start = Steady::now();
    EXPECT_FALSE(NetworkPort::open(*parseNetworkAddress(peer.url("rfc2217")), error, {300, 300}));
    EXPECT_LT(msSince(start), 1200);
    EXPECT_EQ(error, "Нет связи с 127.0.0.1:" + std::to_string(peer.port()) + ": сервер не управляет линией (RFC 2217)");
}

TEST(NetworkPorts, EveryLineSettingReachesTheServer)
{
    std::vector<Command> seen;
    Bytes data;
    {
        LoopbackPeer peer([&](PeerSocket& s) {
            ComPortServer server(s);
            server.serve(5000);
            seen = server.commands;
            data = server.data;
        });
        auto port = openPort(peer.url("rfc2217"));
        ASSERT_TRUE(port);
        ASSERT_TRUE(port->setParams(LineParams{9600, 8, Parity::Mark, 1, false}));
        // Only what changed goes out again: the ninth-bit addressing flips parity alone.
        ASSERT_TRUE(port->setParams(LineParams{9600, 8, Parity::Space, 1, false}));
        ASSERT_TRUE(port->setParams(LineParams{19200, 7, Parity::Even, 2, true}));
        EXPECT_TRUE(port->setDtr(true));
        EXPECT_TRUE(port->setRts(false));
        EXPECT_TRUE(port->setBreak(true));
        EXPECT_TRUE(port->setBreak(false));
        port->discardInput();
        const uint8_t out[3] = {0x7E, 0xFF, 0x01};
        EXPECT_EQ(port->write(out, 3), 3);
        peer.stayMs = 0;
    }
    const std::vector<Command> expected{
        {10, {0}}, {11, {0xB0}},   // notifications: no line state; CTS, DSR and carrier
        {1, {0, 0, 0x25, 0x80}}, {2, {8}}, {3, {4}}, {4, {1}}, {5, {1}}, {1, {0, 0, 0, 0}},
        {3, {5}},
        {1, {0, 0, 0x4B, 0x00}}, {2, {7}}, {3, {3}}, {4, {2}}, {5, {3}}, {1, {0, 0, 0, 0}},
        // DTR on, RTS off, break on and off, each followed by a query of the speed
        {5, {8}}, {1, {0, 0, 0, 0}}, {5, {12}}, {1, {0, 0, 0, 0}},
        {5, {5}}, {1, {0, 0, 0, 0}}, {5, {6}}, {1, {0, 0, 0, 0}},
        {12, {1}},                                 // purge the server's receive buffer
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(data, (Bytes{0x7E, 0xFF, 0x01}));
}

TEST(NetworkPorts, AModemLineTheServerCannotSetIsRefusedWithoutWaitingOutTheBound)
{
    LoopbackPeer peer([](PeerSocket& s) {
        ComPortServer server(s);
        server.passOver = [](const Command& c) { return c.code == 5 && c.value == Bytes{8}; };
        server.serve(5000);
    });
    auto port = openPort(peer.url("rfc2217"), {1000, 3000});
    ASSERT_TRUE(port);
    const auto start = Steady::now();
    EXPECT_FALSE(port->setDtr(true));
    EXPECT_TRUE(port->setRts(true));
    EXPECT_TRUE(port->setParams(LineParams{9600, 8, Parity::Even, 1, false}));
    EXPECT_LT(msSince(start), 1500);
    port.reset();
}

TEST(NetworkPorts, DataEscapesAndModemStateNotificationsAreUnpicked)
{
    LoopbackPeer peer([](PeerSocket& s) {
        ComPortServer server(s);
        server.serve(200, [&] { return server.commands.size() >= 2; });
        // Data with a doubled 0xFF split between packets, a notification in the middle:
        // CTS and carrier on, DSR off.
        s.send({0x01, IAC});
        s.pause(20);
        s.send({IAC, 0x02, IAC, SB, 44});
        s.pause(20);
        s.send({107, 0x90, IAC, SE, 0x03});
    });
    auto port = openPort(peer.url("rfc2217"));
    ASSERT_TRUE(port);
    const ModemStatus before = port->modemStatus();
    EXPECT_TRUE(before.dsr && before.rlsd) << "a line the server told nothing of counts as up";
    port->setTimeouts(1000, 100);
    uint8_t got[4] = {};
    ASSERT_EQ(port->read(got, 4), 4);
    EXPECT_EQ(Bytes(got, got + 4), (Bytes{0x01, 0xFF, 0x02, 0x03}));
    const ModemStatus after = port->modemStatus();
    EXPECT_TRUE(after.cts);
    EXPECT_FALSE(after.dsr);
    EXPECT_TRUE(after.rlsd);
}

TEST(NetworkPorts, BytesThatWereOnTheWayWhenInputWasDiscardedAreNotRead)
{
    LoopbackPeer peer([](PeerSocket& s) {
        ComPortServer server(s);
        // An answer of an earlier attempt is still in the server when the purge comes: it
        // leaves ahead of the purge's confirmation, late.
        server.beforeAnswer = [&](const Command& c) {
            if (c.code == 12) {
                s.pause(50);
                s.send({0xAA, 0xBB});
            }
        };
        server.serve(3000, [&] { return !server.data.empty(); });
        s.send({0x42});
    });
    auto port = openPort(peer.url("rfc2217"));
    ASSERT_TRUE(port);
    port->discardInput();
    const uint8_t req = 0x01;
    ASSERT_EQ(port->write(&req, 1), 1);
    port->setTimeouts(1000, 100);
    uint8_t got[2] = {};
    EXPECT_EQ(port->read(got, 2), 1);
    EXPECT_EQ(got[0], 0x42);
}

TEST(NetworkPorts, ParityChangesWaitUntilTheBytesBeforeThemHaveLeftTheLine)
{
    LoopbackPeer peer([](PeerSocket& s) { ComPortServer(s).serve(5000); });
    auto port = openPort(peer.url("rfc2217"));
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->setParams(LineParams{300, 8, Parity::Mark, 1, false}));
    const uint8_t address[2] = {0x05, 0xFF};
    ASSERT_EQ(port->write(address, 2), 2);
    const auto written = Steady::now();
    ASSERT_TRUE(port->setParams(LineParams{300, 8, Parity::Space, 1, false}));
    // Two bytes of eleven bits at 300 baud need 73 ms on the line.
    EXPECT_GE(msSince(written), 73);
    port.reset();
}

} // namespace
} // namespace kv::test
