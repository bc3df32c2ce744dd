/*
 * Checks the command layer that turns parameter codes into request bodies and runs them through an
 * Exchange engine against a simulated CommandTestPort. The first three tests call only the pure
 * helpers: the body builders, ParamCode address arithmetic and the format table. The CommandsTest
 * fixture builds one VirtualClock, event pump and trace, an Exchange over them, a CanLink on that
 * engine, and a Commands object whose catalog lookup is a small map. Each test drives cmd against
 * port and compares the result code with the recorded bodies, wire bytes or CAN frames. Channel
 * type 0 is the serial line, 11 the CAN adapter and 12 the gateway line.
 */
#include <gtest/gtest.h>

#include <map>

#include "protocol/CommandTestPort.h"
#include "protocol/Commands.h"

using namespace kv;
using Bytes = std::vector<uint8_t>;
using Receipt = test::CommandTestPort::Receipt;

namespace {

// Copies a span into a vector so gtest can compare it with a Bytes literal and print both on
// failure.
Bytes bytesOf(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

// What the traditional engine puts on the line for one body: the 0x05 handshake, then
// length, body and the checksum that makes body plus checksum sum to 0.
Bytes traditionalWire(const Bytes& body) {
    // Starts with the handshake byte and the body length, cast to a single byte.
    Bytes w{0x05, uint8_t(body.size())};
    uint8_t sum = 0;
    for (uint8_t b : body) {
        w.push_back(b);
        sum = uint8_t(sum + b);
    }
    // Negating the running sum modulo 256 gives the checksum. For the read body {0x01, 0x40, 0x15}
    // the sum is 0x56 and the checksum is 0xAA, which is the last wire byte expected in
    // ReadSendsTheReadBodyAndDeliversTheValue.
    w.push_back(uint8_t(-sum));
    return w;
}

// Lays out the float's bit pattern lowest byte first, so 12.5f (bits 0x41480000) becomes {0x00,
// 0x00, 0x48, 0x41}; the CAN cases use it to build IEEE singles.
ValueBytes ieee(float f) {
    const uint32_t u = std::bit_cast<uint32_t>(f);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

} // namespace

// ---- pure parts ---------------------------------------------------------------------------

TEST(CommandBodies, ReadWriteEnableAndWriteBodies) {
    // A read body is 0x01 followed by the address high byte and low byte.
    EXPECT_EQ(bytesOf(readBody(0x4015)), (Bytes{0x01, 0x40, 0x15}));
    // X = ~(0x40 | 0x02), Y = ~0x50
    EXPECT_EQ(bytesOf(writeEnableBody({0x40, 0x50, 0x02})), (Bytes{0x05, 0x40, 0x07, 0xBD, 0xAF}));
    // Same rule with index 3: X = ~(0x80 | 0x03) = 0x7C and Y = ~0x0A = 0xF5. In both cases the
    // enable body starts 0x05 0x40 0x07.
    EXPECT_EQ(bytesOf(writeEnableBody({0x80, 0x0A, 0x03})), (Bytes{0x05, 0x40, 0x07, 0x7C, 0xF5}));
    const Bytes value{0x81, 0x40, 0x00, 0x00};
    // A write body is 0x05, the address high and low byte, then the value bytes as given;
    // writeBody returns a vector, so no bytesOf is needed.
    EXPECT_EQ(writeBody(0x0310, value), (Bytes{0x05, 0x03, 0x10, 0x81, 0x40, 0x00, 0x00}));
    // Reset, run mode and release are fixed one-byte bodies.
    EXPECT_EQ(bytesOf(kResetFailuresBody), Bytes{0x00});
    EXPECT_EQ(bytesOf(kRunModeBody), Bytes{0x08});
    EXPECT_EQ(bytesOf(kReleaseBody), Bytes{0x0B});
}

TEST(CommandBodies, ParamCodeAddressAddsTheIndexToTheHighByte) {
    EXPECT_EQ((ParamCode{0x40, 0x15, 0}).address(), 0x4015);
    // Class byte 0x80 plus index 3 gives high byte 0x83.
    EXPECT_EQ((ParamCode{0x80, 0x0A, 3}).address(), 0x830A);
    // 0xF0 + 0x20 = 0x110, of which 0x10 is kept.
    EXPECT_EQ((ParamCode{0xF0, 0x28, 0x20}).address(), 0x1028);   // modulo 256
    // classBits drops the index again, so a class byte of 0x83 reports 0x80.
    EXPECT_EQ((ParamCode{0x83, 0x0A, 3}).classBits(), 0x80);
}

TEST(CommandFormats, LengthsAndTheKindsEachFormatAccepts) {
    // Expected length of formats 0 to 10, indexed by format number; formats 4 and 10 are the
    // 128-byte ones.
    const int lengths[] = {2, 2, 4, 2, 128, 2, 8, 4, 4, 4, 128};
    for (uint8_t f = 0; f <= 10; ++f) {
        EXPECT_EQ(formatLength(f), lengths[f]) << int(f);
        // Formats 2 and 8 are reserved: 2 is only for ValueKind::Format2 and 8 only for reals,
        // while 9 fits plain, string and real kinds alike.
        const bool plain = f != 2 && f != 8;
        EXPECT_EQ(kindFits(ValueKind::Plain, f), plain) << int(f);
        EXPECT_EQ(kindFits(ValueKind::String, f), plain) << int(f);
        EXPECT_EQ(kindFits(ValueKind::Format2, f), f == 2) << int(f);
        EXPECT_EQ(kindFits(ValueKind::Real, f), f == 8 || f == 9) << int(f);
    }
    // Any format above 10, up to 0xFF, has length 0 and fits no kind.
    for (uint8_t f : {11, 41, 51, 0xFF}) {
        EXPECT_EQ(formatLength(f), 0);
        EXPECT_FALSE(kindFits(ValueKind::Plain, f));
    }
}

// ---- commands through the engine ----------------------------------------------------------

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With one attempt per exchange, a refused or lost reply is not retried, so the port
        // records each body once; RefusedWriteEnableEndsTheWrite relies on that count.
        engine.state().attemptCount = 1;
        engine.state().networkNumber = 5;
        engine.state().computerAddress = 0x1F;
    }

    // A virtual clock lets the engine's pauses pass without real waiting;
    // BitOperationWithAModeReadsTheStatusAfterTheReceipt reads it to measure a pause.
    sim::VirtualClock clock;
    NullEventPump pump;
    // Collects trace lines from the engine; after a real read, the last line holds the raw bytes
    // and the decoded value.
    test::CommandTrace trace;
    // Members are built in declaration order, so clock, pump and trace exist before the engine
    // that takes them, and the engine exists before the CAN link and Commands.
    Exchange engine{clock, pump, trace};
    CanLink can{engine};
    // A small catalog: (class bits, code) -> format.
    std::map<std::pair<uint8_t, uint8_t>, uint8_t> catalog{
        {{0x40, 0x15}, 0}, {{0x00, 0x10}, 8}, {{0x80, 0x0A}, 9}, {{0x40, 0x20}, 2},
        {{0x40, 0x30}, 10}, {{0x00, 0x20}, 6}, {{0x40, 0x50}, 4}, {{0x40, 0x32}, 4},
    };
    // The lookup keys on classBits and number only, so the index never changes the format: {0x80,
    // 0x0A, 3} finds format 9 just like index 0. An unknown pair yields nullopt, which Commands
    // reports as 14.
    Commands cmd{engine, can, [this](const ParamCode& c) -> std::optional<uint8_t> {
                     auto it = catalog.find({c.classBits(), c.number});
                     return it == catalog.end() ? std::nullopt : std::optional(it->second);
                 }};
    // Answers serial reads from values and CAN reads from canValues, both keyed by address. It
    // records written bytes, decoded bodies and CAN frames, and flags such as receipt and silent
    // inject faults.
    test::CommandTestPort port{clock};
};

TEST_F(CommandsTest, ReadSendsTheReadBodyAndDeliversTheValue) {
    port.values[0x4015] = {0x14, 0x18};
    Bytes value(2);
    int length = 0;
    // The optional last argument receives the value length.
    ASSERT_EQ(cmd.readRaw(port, 0, {0x40, 0x15, 0}, value, &length), 0);
    // The whole wire of one request: handshake 0x05, length 3, the read body, then checksum 0xAA.
    EXPECT_EQ(port.written, (Bytes{0x05, 0x03, 0x01, 0x40, 0x15, 0xAA}));
    EXPECT_EQ(value, (Bytes{0x14, 0x18}));
    EXPECT_EQ(length, 2);

    // The index lands in the address high byte; the catalog is searched by class bits only.
    port.values[0x830A] = {0x81, 0x40, 0x00, 0x00};
    double real = 0;
    // Format 9 accepts reals, so readReal decodes the four controller bytes 81 40 00 00 into 1.0.
    ASSERT_EQ(cmd.readReal(port, 0, {0x80, 0x0A, 3}, real), 0);
    EXPECT_EQ(port.bodies.back(), (Bytes{0x01, 0x83, 0x0A}));
    EXPECT_EQ(real, 1.0);
    EXPECT_EQ(trace.lines.back(), "81 40 00 00 1");
}

TEST_F(CommandsTest, CatalogChecksRefuseBeforeAnyLineActivity) {
    // Each case pairs a code and kind with the result Commands must return: 14 when the catalog
    // does not know the code, 15 when the kind does not fit the format.
    struct Case { ParamCode code; ValueKind kind; ExchangeResult result; };
    const Case cases[] = {
        {{0x40, 0x99, 0}, ValueKind::Plain, 14},    // not in the catalog
        {{0x00, 0x15, 0}, ValueKind::Plain, 14},    // code known only in another class
        {{0x40, 0x15, 0}, ValueKind::Real, 15},     // format 0 is not a real
        {{0x00, 0x10, 0}, ValueKind::Plain, 15},    // format 8 only for reals
        {{0x40, 0x20, 0}, ValueKind::Plain, 15},    // format 2 only for kind 2
        {{0x40, 0x15, 0}, ValueKind::Format2, 15},
        {{0x40, 0x15, 0}, ValueKind::String, 15},   // strings are written, never read
    };
    for (const auto& c : cases) {
        // A 130-byte buffer filled with 0xEE shows that a refused read writes nothing into the
        // caller's storage.
        Bytes value(130, 0xEE);
        EXPECT_EQ(cmd.readParam(port, 0, c.code, c.kind, value), c.result) << int(c.code.number);
        // A string write to format 0 succeeds (see the end of the string-write test), so only the
        // read is checked for the String case.
        if (c.kind != ValueKind::String) {
            const Bytes data(130, 0x01);
            EXPECT_EQ(cmd.writeParam(port, 0, c.code, data, c.kind), c.result) << int(c.code.number);
        }
        EXPECT_EQ(value, Bytes(130, 0xEE));
    }
    // The checks run before any line activity, so nothing reached the port.
    EXPECT_TRUE(port.written.empty());

    // Without a lookup, every code counts as unknown and gets 14.
    Commands noCatalog(engine, can);
    Bytes value(2);
    EXPECT_EQ(noCatalog.readRaw(port, 0, {0x40, 0x15, 0}, value), 14);
    EXPECT_TRUE(port.written.empty());
}

TEST_F(CommandsTest, NoReadWritesPastTheCallersStorage) {
    port.values[0x0020] = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes small(7, 0xEE);
    // Format 6 is 8 bytes, one more than the buffer holds, so the read is refused with 15 before
    // anything is sent.
    EXPECT_EQ(cmd.readRaw(port, 0, {0x00, 0x20, 0}, small), 15);   // an 8-byte value
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(small, Bytes(7, 0xEE));

    Bytes big(20, 0xEE);
    int length = 0;
    // A larger buffer takes the 8 value bytes at its start and keeps 0xEE in the rest; length
    // reports 8.
    ASSERT_EQ(cmd.readRaw(port, 0, {0x00, 0x20, 0}, big, &length), 0);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(big, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                          0xEE, 0xEE, 0xEE, 0xEE}));

    // The same on the CAN-BUS types: a 128-byte value in frames, nothing beyond.
    port.canValues[0x4032] = Bytes(128, 0x42);
    Bytes page(131, 0xEE);
    // Channel type 11 goes through the CAN link; the 131-byte page takes the 128 value bytes, and
    // its last 3 stay untouched.
    ASSERT_EQ(cmd.readRaw(port, 11, {0x40, 0x32, 0}, page, &length), 0);
    EXPECT_EQ(length, 128);
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 128), Bytes(128, 0x42));
    EXPECT_EQ(Bytes(page.begin() + 128, page.end()), Bytes(3, 0xEE));
    // The test expects 32 CAN frames for this one read.
    EXPECT_EQ(port.canFrames.size(), 32u);
}

TEST_F(CommandsTest, ExchangeFailuresReturnTheEngineCodeAndDeliverNothing) {
    struct Case {
        const char* name;
        // Mutates a fresh port to inject one failure.
        std::function<void(test::CommandTestPort&)> fault;
        ExchangeResult result;
        ExchangeResult writeResult;   // a write expects a receipt only
    };
    // Engine codes: 3 for a negative receipt, 2 for no receipt, 1 for silence, 4 for a bad reply
    // checksum, 8 for a failed port write. A bad reply sum leaves the write at 0 because a write
    // waits only for a receipt.
    const Case cases[] = {
        {"negative receipt", [](auto& p) { p.receipt = Receipt::Negative; }, 3, 3},
        {"no receipt", [](auto& p) { p.receipt = Receipt::None; }, 2, 2},
        {"silence", [](auto& p) { p.silent = true; }, 1, 1},
        {"bad reply sum", [](auto& p) { p.corruptReplySum = true; }, 4, 0},
        {"write fails", [](auto& p) { p.failWrites = true; }, 8, 8},
    };
    for (const auto& c : cases) {
        // A fresh port per case keeps each fault from carrying into the next case.
        test::CommandTestPort p(clock);
        p.values[0x4015] = {0x14, 0x18};
        p.values[0x0010] = {0x81, 0x40, 0x00, 0x00};
        c.fault(p);
        Bytes value(2, 0xEE);
        EXPECT_EQ(cmd.readRaw(p, 0, {0x40, 0x15, 0}, value), c.result) << c.name;
        // On every failure, the 0xEE buffer and the -7 real stay as they were.
        EXPECT_EQ(value, Bytes(2, 0xEE)) << c.name;
        double real = -7;
        EXPECT_EQ(cmd.readReal(p, 0, {0x00, 0x10, 0}, real), c.result) << c.name;
        EXPECT_EQ(real, -7) << c.name;
        const Bytes data{1, 2};
        EXPECT_EQ(cmd.writeParam(p, 0, {0x40, 0x15, 0}, data, ValueKind::Plain), c.writeResult) << c.name;
    }
}

TEST_F(CommandsTest, WriteEnablesThenWritesTheValue) {
    const Bytes data{0x12, 0x34, 0x56};   // one byte more than format 0 takes
    ASSERT_EQ(cmd.writeParam(port, 0, {0x40, 0x15, 0}, data, ValueKind::Plain), 0);
    // Enable body for {0x40, 0x15, 0}: X = ~(0x40 | 0) = 0xBF and Y = ~0x15 = 0xEA.
    const Bytes enable{0x05, 0x40, 0x07, 0xBF, 0xEA};
    // Format 0 takes 2 bytes, so 0x56 is dropped from the write body.
    const Bytes write{0x05, 0x40, 0x15, 0x12, 0x34};
    EXPECT_EQ(port.bodies, (std::vector<Bytes>{enable, write}));
    // Each body goes out as its own framed request, enable first.
    Bytes wire = traditionalWire(enable);
    const Bytes second = traditionalWire(write);
    wire.insert(wire.end(), second.begin(), second.end());
    EXPECT_EQ(port.written, wire);
}

TEST_F(CommandsTest, RefusedWriteEnableEndsTheWrite) {
    port.receipt = Receipt::Negative;
    const Bytes data{1, 2};
    // A negative receipt on the enable returns 3, and the write body is never sent.
    EXPECT_EQ(cmd.writeParam(port, 0, {0x40, 0x15, 0}, data, ValueKind::Plain), 3);
    EXPECT_EQ(port.bodies.size(), 1u);
    EXPECT_EQ(port.bodies[0][0], 0x05);
    EXPECT_EQ(port.bodies[0][1], 0x40);
    EXPECT_EQ(port.bodies[0][2], 0x07);
}

TEST_F(CommandsTest, StringWriteRunsToTheFirstFFAndNeverBeyond129Bytes) {
    struct Case { Bytes data; int sent; };   // sent: value bytes in the write body, -1 refused
    Bytes fiveThenEnd{'a', 'b', 'c', 'd', 'e', 0xFF, 'x', 'y'};
    Bytes noEnd(200, 'z');
    Bytes endAt128(200, 'z');
    // Puts 0xFF at index 128, the 129th byte and the last one that still fits.
    endAt128[128] = 0xFF;
    // fiveThenEnd sends 6 bytes because the closing 0xFF is included, and noEnd is cut at 129.
    // Twenty bytes without 0xFF are refused with 15, since the data holds neither an end nor 129
    // bytes.
    const Case cases[] = {
        {fiveThenEnd, 6},
        {Bytes{0xFF}, 1},
        {noEnd, 129},
        {endAt128, 129},
        {Bytes(20, 'z'), -1},   // no end within what the caller gave: nothing is sent
    };
    for (const auto& c : cases) {
        // Clearing per case makes bodies[0] the enable and bodies[1] this case's write.
        port.bodies.clear();
        port.written.clear();
        // The catalog gives {0x40, 0x30} format 10, the 128-byte format.
        const ExchangeResult r = cmd.writeParam(port, 0, {0x40, 0x30, 0}, c.data, ValueKind::String);
        if (c.sent < 0) {
            EXPECT_EQ(r, 15);
            EXPECT_TRUE(port.written.empty());
            continue;
        }
        ASSERT_EQ(r, 0);
        ASSERT_EQ(port.bodies.size(), 2u);
        Bytes expected{0x05, 0x40, 0x30};
        // Expected write body: 0x05, the address 0x4030, then the first sent bytes of the data.
        expected.insert(expected.end(), c.data.begin(), c.data.begin() + c.sent);
        EXPECT_EQ(port.bodies[1], expected) << c.sent;
    }
    // A format other than 10 written as a string takes the format's length.
    const Bytes data{9, 8, 7};
    // Format 0 is 2 bytes long, so of 9, 8, 7 only 9 and 8 go out.
    ASSERT_EQ(cmd.writeParam(port, 0, {0x40, 0x15, 0}, data, ValueKind::String), 0);
    EXPECT_EQ(port.bodies.back(), (Bytes{0x05, 0x40, 0x15, 9, 8}));
    // Too little data for a fixed format is refused too.
    EXPECT_EQ(cmd.writeParam(port, 0, {0x00, 0x20, 0}, data, ValueKind::Plain), 15);
}

TEST_F(CommandsTest, RealWriteSendsTheControllerFormat) {
    // Format 8 with index 2 gives address high byte 0x00 + 2 = 0x02, and 1.0 goes out as 81 40 00
    // 00, the encoding readReal decoded earlier.
    ASSERT_EQ(cmd.writeReal(port, 0, {0x00, 0x10, 2}, 1.0), 0);
    EXPECT_EQ(port.bodies.back(), (Bytes{0x05, 0x02, 0x10, 0x81, 0x40, 0x00, 0x00}));
    // -3.0 in the controller format comes out as 82 E0 00 00.
    ASSERT_EQ(cmd.writeReal(port, 0, {0x80, 0x0A, 0}, -3.0), 0);
    EXPECT_EQ(port.bodies.back(), (Bytes{0x05, 0x80, 0x0A, 0x82, 0xE0, 0x00, 0x00}));
    // Format 0 is not a real, so the call returns 15.
    EXPECT_EQ(cmd.writeReal(port, 0, {0x40, 0x15, 0}, 1.0), 15);
}

TEST_F(CommandsTest, CanChannelsReadRealsAsIeeeThroughTheLink) {
    const ValueBytes v = ieee(12.5f);
    port.canValues[0x0310] = Bytes(v.begin(), v.end());
    double real = 0;
    // Channel type 11 reads address 0x0310 through the CAN link in one frame and decodes it as
    // IEEE, not controller format.
    ASSERT_EQ(cmd.readReal(port, 11, {0x00, 0x10, 3}, real), 0);
    EXPECT_EQ(real, 12.5);
    EXPECT_EQ(port.canFrames.size(), 1u);
    ASSERT_EQ(cmd.readReal(port, 12, {0x00, 0x10, 3}, real), 0);   // gateway read
    EXPECT_EQ(real, 12.5);
    // Type 12 sends body 0x11, then the address low byte 0x10, the high byte 0x03, and 0x04.
    EXPECT_EQ(port.bodies.back(), (Bytes{0x11, 0x10, 0x03, 0x04}));
}

TEST_F(CommandsTest, BitOperationChecksClassBitAndMode) {
    // A BitDescriptor holds, in order, the 0x40 marker, the class letter, the mode, the bit number
    // and the operation selector.
    struct Case { BitDescriptor d; ExchangeResult result; };
    // 15 for a wrong first byte or class letter; 17 for a bit outside the class range ('G' and 'I'
    // take 0 to 63, 'J' takes 64 to 127); 16 for a mode or selector the class does not allow.
    const Case cases[] = {
        {{0x41, 'G', 0, 5, 0}, 15},     // not a bit descriptor
        {{0x40, 'H', 0, 5, 0}, 15},     // unknown class
        {{0x40, 'J', 0, 10, 0}, 17},    // 'J' holds bits 64..127
        {{0x40, 'J', 0, 128, 0}, 17},
        {{0x40, 'G', 0, 64, 0}, 17},
        {{0x40, 'I', 0, 64, 0}, 17},
        {{0x40, 'G', 1, 5, 0}, 16},     // 'G' knows mode 0 only
        {{0x40, 'I', 4, 5, 0}, 16},
        {{0x40, 'I', 0, 5, 4}, 16},     // operation selector outside 0..3
    };
    for (const auto& c : cases) {
        uint8_t out = 0xEE;
        EXPECT_EQ(cmd.bitOperation(port, 0, c.d, out), c.result) << char(c.d[1]) << int(c.d[3]);
        // Refusals leave out untouched and send nothing.
        EXPECT_EQ(out, 0xEE);
    }
    EXPECT_TRUE(port.written.empty());
}

TEST_F(CommandsTest, BitOperationInModeZeroTakesTheReplyByte) {
    // Replies 0x5A to bit-operation bodies, which start 0x0C; any other body gets nullopt.
    port.replyFor = [](const Bytes& body) -> std::optional<Bytes> {
        if (body[0] == 0x0C)
            return Bytes{0x5A};
        return std::nullopt;
    };
    struct Case { BitDescriptor d; Bytes body; };
    // Mode 0 sends 0x0C, the bit number, and an operation byte that depends on class and selector
    // as listed; the single reply byte becomes out.
    const Case cases[] = {
        {{0x40, 'G', 0, 5, 0}, {0x0C, 5, 0x24}},
        {{0x40, 'G', 0, 63, 3}, {0x0C, 63, 0x30}},
        {{0x40, 'I', 0, 0, 2}, {0x0C, 0, 0x2E}},
        {{0x40, 'J', 0, 64, 1}, {0x0C, 64, 0x27}},
        {{0x40, 'J', 0, 127, 3}, {0x0C, 127, 0x90}},
    };
    for (const auto& c : cases) {
        uint8_t out = 0;
        ASSERT_EQ(cmd.bitOperation(port, 0, c.d, out), 0);
        EXPECT_EQ(port.bodies.back(), c.body);
        EXPECT_EQ(out, 0x5A);
    }
}

TEST_F(CommandsTest, BitOperationWithAModeReadsTheStatusAfterTheReceipt) {
    port.values[0x4000] = {0x11, 0x22};
    uint8_t out = 0;
    const int64_t t0 = clock.nowMs();
    bool statusReadAfterPause = false;
    // Records whether the read of status address 0x4000 came at least 100 ms after t0.
    port.replyFor = [&](const Bytes& body) -> std::optional<Bytes> {
        if (body == Bytes{0x01, 0x40, 0x00})
            statusReadAfterPause = clock.nowMs() - t0 >= 100;
        return std::nullopt;
    };
    ASSERT_EQ(cmd.bitOperation(port, 0, {0x40, 'I', 2, 10, 1}, out), 0);
    // Mode 2 adds 0x80 to the operation byte and mode 3 adds 0xC0 below, placing the mode in the
    // top two bits. No reply byte is taken; after the receipt, 0x4000 is read.
    EXPECT_EQ(port.bodies, (std::vector<Bytes>{{0x0C, 10, 0x2A | 0x80}, {0x01, 0x40, 0x00}}));
    EXPECT_TRUE(statusReadAfterPause);
    // On the serial line, out is the second status byte, 0x22 of {0x11, 0x22}.
    EXPECT_EQ(out, 0x22);

    ASSERT_EQ(cmd.bitOperation(port, 0, {0x40, 'J', 3, 100, 3}, out), 0);
    // Index 2 because the first call recorded both the bit body and the status read.
    EXPECT_EQ(port.bodies[2], (Bytes{0x0C, 100, 0x90 | 0xC0}));
}

TEST_F(CommandsTest, GroupDescriptorNumbersAboveSevenAreRefused) {
    Bytes d(10, 0xEE);
    // Only group numbers 0 to 7 are accepted; 8 and -1 return 18 with nothing sent.
    EXPECT_EQ(cmd.readGroupDescriptor(port, 0, 8, d), 18);
    EXPECT_EQ(cmd.readGroupDescriptor(port, 0, -1, d), 18);
    EXPECT_EQ(cmd.writeGroupDescriptor(port, 0, 8, Bytes(200)), 18);
    EXPECT_TRUE(port.written.empty());

    port.values[0x4351] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Group 3 reads code 0x51 at 0x4351, the group number added to high byte 0x40.
    ASSERT_EQ(cmd.readGroupDescriptor(port, 0, 3, d), 0);
    EXPECT_EQ(port.bodies.back(), (Bytes{0x01, 0x43, 0x51}));
    EXPECT_EQ(d, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    Bytes descriptor(200, 0x33);
    // Group 2 writes code 0x50 at 0x4250 after an enable built from {0x40, 0x50, 2}: ~(0x40 |
    // 0x02) = 0xBD and ~0x50 = 0xAF.
    ASSERT_EQ(cmd.writeGroupDescriptor(port, 0, 2, descriptor), 0);
    Bytes write{0x05, 0x42, 0x50};
    write.insert(write.end(), 128, 0x33);   // the catalog's format 4 gives 128 bytes
    // The first body is still the group 3 read, since bodies was not cleared.
    EXPECT_EQ(port.bodies, (std::vector<Bytes>{{0x01, 0x43, 0x51}, {0x05, 0x40, 0x07, 0xBD, 0xAF}, write}));
}

TEST_F(CommandsTest, SerialVersionReadTellsTheModelFromTheSecondReply) {
    struct Case { Bytes model; int expected; };
    // Model 0 when both replies match; {1, 254}, {2, 253} and {3, 252} give models 1 to 3; the
    // other listed pairs give 3.
    const Case cases[] = {
        {{0x05, 0x29}, 0},   // both replies equal
        {{1, 254}, 1}, {{2, 253}, 2}, {{3, 252}, 3},
        {{2, 254}, 3},       // nothing fits
        {{0, 255}, 3},
    };
    for (const auto& c : cases) {
        // The serial version read uses code 0x1E at index 0 and then index 1.
        port.values[0x401E] = {0x05, 0x29};
        port.values[0x411E] = c.model;
        VersionInfo info;
        ASSERT_EQ(cmd.readVersion(port, 0, info), 0);
        EXPECT_EQ(info.model, c.expected) << int(c.model[0]) << "," << int(c.model[1]);
        EXPECT_EQ(info.version, (std::array<uint8_t, 2>{0x05, 0x29}));
    }
    port.values.erase(0x411E);
    port.receipt = Receipt::Negative;
    VersionInfo info{7, {9, 9}};
    // With 0x411E gone and receipts negative, readVersion returns 3 and leaves info.model at 7.
    EXPECT_EQ(cmd.readVersion(port, 0, info), 3);
    EXPECT_EQ(info.model, 7);
}

TEST_F(CommandsTest, CanVersionReadChecksTheModuleNumberInFramesOnBothTypes) {
    struct Case { Bytes module; ExchangeResult result; };
    const Case cases[] = {
        {{0x05, 0x17}, 0},    // 0x1705
        {{0x17, 0x00}, 0},    // 23: below 100, times 256 = 0x1700
        {{0xFF, 0x17}, 0},
        {{0x00, 0x18}, 50},
        {{0xFF, 0x16}, 50},
        {{0x63, 0x00}, 50},   // 99 * 256 = 0x6300
    };
    // Types 11 and 12 both read the version in CAN frames.
    for (int channelType : {11, 12}) {
        for (const auto& c : cases) {
            port.canFrames.clear();
            port.bodies.clear();
            // The module number is read from 0xF000, low byte first.
            port.canValues[0xF000] = c.module;
            port.canValues[0x401E] = {0x07, 0x02};
            VersionInfo info;
            ASSERT_EQ(cmd.readVersion(port, channelType, info), c.result) << int(c.module[1]);
            EXPECT_TRUE(port.bodies.empty());   // frames even through the gateway line
            ASSERT_GE(port.canFrames.size(), 2u);
            // The first frame is a control frame with 3 at byte 7; the second carries address
            // 0xF000, low byte then high byte, at bytes 7 and 8.
            EXPECT_EQ(port.canFrames[0][4], kCanKindControl);
            EXPECT_EQ(port.canFrames[0][7], 3);
            EXPECT_EQ(port.canFrames[1][7], 0x00);
            EXPECT_EQ(port.canFrames[1][8], 0xF0);
            if (c.result == 0) {
                // A passing module check yields model 3 and the version bytes from 0x401E.
                EXPECT_EQ(info.model, 3);
                EXPECT_EQ(info.version, (std::array<uint8_t, 2>{0x07, 0x02}));
            }
        }
    }
}

TEST_F(CommandsTest, StatusReadSetsTheStateNameAndComparesUnderTheMask) {
    // No status has been read yet, so the name is empty.
    EXPECT_EQ(cmd.stateName(), "");
    // Result 0 when status & mask equals expected, otherwise -1. In these cases, bits 3 and 4 of
    // the status byte choose the name: 0 РАБОТА, 1 ОСТАНОВ, 2 ПЕРЕЗАПУСК, while 3 keeps the
    // previous one.
    struct Case { Bytes word; int channelType; uint8_t mask, expected; ExchangeResult result; std::string name; };
    const Case cases[] = {
        {{0xFF, 0x00}, 0, 0x18, 0, 0, "РАБОТА"},          // serial: the second byte
        {{0x00, 0x08}, 0, 0x18, 0, -1, "ОСТАНОВ"},
        {{0x00, 0x18}, 0, 0x18, 0, -1, "ОСТАНОВ"},         // state 3 keeps the name
        {{0x00, 0x14}, 0, 0x04, 0x04, 0, "ПЕРЕЗАПУСК"},
        {{0x00, 0x80}, 0, 0x80, 1, -1, "РАБОТА"},
        {{0x08, 0x00}, 11, 0x18, 0, -1, "ОСТАНОВ"},        // CAN-BUS: the first byte
        {{0x00, 0x08}, 11, 0x18, 0, 0, "РАБОТА"},
        {{0x10, 0xFF}, 12, 0x18, 0x10, 0, "ПЕРЕЗАПУСК"},
    };
    for (const auto& c : cases) {
        // Both maps get the same word, so every channel type finds it.
        port.values[0x4000] = c.word;
        port.canValues[0x4000] = c.word;
        uint8_t status = 0;
        EXPECT_EQ(cmd.readStatus(port, c.channelType, c.mask, c.expected, &status), c.result);
        EXPECT_EQ(cmd.stateName(), c.name);
        // Serial reports the word's second byte; channel types above 10 report the first.
        EXPECT_EQ(status, c.channelType > 10 ? c.word[0] : c.word[1]);
    }
    EXPECT_EQ(port.bodies.back(), (Bytes{0x11, 0x00, 0x40, 0x04}));   // type 12 went through the gateway

    port.receipt = Receipt::Negative;
    // A negative receipt returns 3 and keeps the name from the last successful read.
    EXPECT_EQ(cmd.readStatus(port, 0, 0x18, 0), 3);
    EXPECT_EQ(cmd.stateName(), "ПЕРЕЗАПУСК");
}

TEST_F(CommandsTest, TimedValuesComeFromTheBlockOfTheSelector) {
    Bytes raw;
    // Each record is 6 bytes: a 4-byte controller real, then hour and minute; 16 records make 96
    // bytes.
    for (int i = 0; i < 16; ++i) {
        const ValueBytes v = encodeControllerReal(i + 0.5);
        raw.insert(raw.end(), v.begin(), v.end());
        raw.push_back(uint8_t(i));       // hour
        raw.push_back(uint8_t(i * 3));   // minute
    }
    raw[1 * 6 + 4] = 24;                 // record 1: hour out of range
    raw[2 * 6 + 5] = 60;                 // record 2: minute out of range
    std::fill_n(raw.begin() + 3 * 6, 4, 0xFF);   // record 3: no valid value
    // Selector 0x25 has high nibble 2, so the block sits at 0x0228.
    port.values[0x0228] = raw;

    std::array<TimedValue, 16> values{};
    ASSERT_EQ(cmd.readTimedValues(port, 0, 0x25, values), 0);
    EXPECT_EQ(port.bodies.back(), (Bytes{0x01, 0x02, 0x28}));
    EXPECT_EQ(values[0].value, 0.5);
    // Time is a fraction of the day, (hour * 60 + minute) / 1440; record 0 at 00:00 gives 0.
    EXPECT_EQ(values[0].time, 0.0);
    // An out-of-range hour or minute zeroes both the value and the time of that record.
    EXPECT_EQ(values[1].time, 0.0);
    EXPECT_EQ(values[1].value, 0.0);
    EXPECT_EQ(values[2].value, 0.0);
    EXPECT_EQ(values[3].value, 0.0);
    // Record 3's all-0xFF value reads as 0, while its time of 3:09 stays.
    EXPECT_DOUBLE_EQ(values[3].time, (3 * 60 + 9) / 1440.0);
    EXPECT_EQ(values[15].value, 15.5);
    EXPECT_DOUBLE_EQ(values[15].time, (15 * 60 + 45) / 1440.0);
}

// The selector's high nibble is the block number, the index byte of the parameter: a
// selector from 0xC0 on must not turn into an archive address.
TEST_F(CommandsTest, TimedValuesBlockIsTheSelectorsHighNibble) {
    // Selector and expected address: 0x1F gives block 1, 0xC0 block 0x0C, 0xFF block 0x0F.
    const std::pair<uint8_t, uint16_t> cases[] = {{0x00, 0x0028}, {0x1F, 0x0128}, {0xC0, 0x0C28}, {0xFF, 0x0F28}};
    for (const auto& [selector, address] : cases) {
        SCOPED_TRACE(int(selector));
        // 96 zero bytes cover 16 records of 6 bytes.
        port.values[address] = Bytes(96, 0);
        std::array<TimedValue, 16> values{};
        ASSERT_EQ(cmd.readTimedValues(port, 0, selector, values), 0);
        EXPECT_EQ(port.bodies.back(), (Bytes{0x01, uint8_t(address >> 8), 0x28}));
    }
}

TEST_F(CommandsTest, ThirtyTwoValuesTurnTheMarkerIntoZero) {
    Bytes raw;
    for (int i = 0; i < 32; ++i) {
        // Record 7 gets the all-0xFF marker; the others are controller reals of their own index.
        const ValueBytes v = i == 7 ? ValueBytes{0xFF, 0xFF, 0xFF, 0xFF} : encodeControllerReal(i);
        raw.insert(raw.end(), v.begin(), v.end());
    }
    port.values[0x0335] = raw;
    std::array<double, 32> values{};
    // High byte 0x03 and argument 5 address 0x0335 on the serial line.
    ASSERT_EQ(cmd.read32Values(port, 0, 0x03, 5, values), 0);
    EXPECT_EQ(port.bodies.back(), (Bytes{0x01, 0x03, 0x35}));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(values[std::size_t(i)], i == 7 ? 0.0 : double(i)) << i;

    // CAN-BUS: IEEE singles in frames.
    Bytes canRaw;
    for (int i = 0; i < 32; ++i) {
        // Value 9 is 3.3e38, which the CAN read is expected to return as 0.
        const ValueBytes v = ieee(i == 9 ? 3.3e38f : float(i) * 0.25f);
        canRaw.insert(canRaw.end(), v.begin(), v.end());
    }
    port.canValues[0x0335] = canRaw;
    ASSERT_EQ(cmd.read32Values(port, 11, 0x03, 5, values), 0);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(values[std::size_t(i)], i == 9 ? 0.0 : i * 0.25) << i;
}

TEST_F(CommandsTest, SimpleCommandsSendOneByteBodiesForAReceipt) {
    // Each call sends its one-byte body and waits only for a receipt.
    ASSERT_EQ(cmd.resetFailures(port, 0), 0);
    ASSERT_EQ(cmd.setRunMode(port, 0), 0);
    ASSERT_EQ(cmd.release(port, 0), 0);
    Bytes wire;
    // Expected wire: three framed requests in call order.
    for (uint8_t code : {0x00, 0x08, 0x0B}) {
        const Bytes w = traditionalWire({code});
        wire.insert(wire.end(), w.begin(), w.end());
    }
    EXPECT_EQ(port.written, wire);
    port.receipt = Receipt::Negative;
    EXPECT_EQ(cmd.setRunMode(port, 0), 3);
    // Channel type 11 returns 50 for these one-byte commands.
    EXPECT_EQ(cmd.release(port, 11), 50);   // no request bodies on the CAN adapter channel
}

TEST_F(CommandsTest, ScopedAttemptCountRestoresTheSetting) {
    engine.state().attemptCount = 3;
    {
        // Sets the count for its lifetime and puts the earlier value back when it leaves scope.
        ScopedAttemptCount once(engine, 1);
        EXPECT_EQ(engine.state().attemptCount, 1);
    }
    EXPECT_EQ(engine.state().attemptCount, 3);
}
