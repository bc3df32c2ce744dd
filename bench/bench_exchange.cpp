// Line time of one group read of 64 four-byte values at 9600 baud, per frame protocol, in
// virtual time, beside the least the wire allows: the bytes both ways at 11 bits each (start,
// 8 data, 2 stop) plus the waits the protocol itself prescribes. The controller here answers
// the instant a request has left the wire, so the difference is what the engine adds.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "base/EventPump.h"
#include "base/TraceLog.h"
#include "protocol/Checksums.h"
#include "protocol/Exchange.h"
#include "protocol/SerialPort.h"
#include "sim/VirtualClock.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kBaud = 9600;
constexpr int kSpeedIndex = 5;
constexpr int kBitsPerByte = 11;
constexpr int kNetwork = 5;
// 11 × 1e6 / 9600 ≈ 1145.8 µs a byte.
constexpr double kByteUs = kBitsPerByte * 1e6 / kBaud;

// A line at kBaud: what is written occupies the wire for its byte time; replies come back
// byte by byte at the same rate. Times are kept in microseconds; the clock moves in whole ms.
class WireLine final : public kv::SerialPort {
public:
    explicit WireLine(kv::sim::VirtualClock& clock) : clock_(clock) {}

    // Once requestBytes more bytes have been written, reply is scheduled to arrive.
    struct Turn {
        std::size_t requestBytes;
        Bytes reply;
    };
    // Turns are answered strictly in the order they were queued.
    std::deque<Turn> turns;
    long bytesOut = 0;
    long bytesIn = 0;

    bool setParams(const kv::LineParams& p) override { params_ = p; return true; }
    kv::LineParams params() const override { return params_; }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    bool setBreak(bool) override { return true; }
    kv::ModemStatus modemStatus() override { return {true, true, true}; }
    void setTimeouts(int readTotalMs, int) override { readTimeoutMs_ = readTotalMs; }

    int write(const uint8_t*, int n) override
    {
        // A write starts when both the clock and the wire are free, and holds the caller until its
        // last byte has left. Example: 3 bytes from 0 end at 3437.5 µs, and the clock moves to 4
        // ms.
        double t = std::max(nowUs(), wireFreeUs_);
        t += n * kByteUs;
        wireFreeUs_ = t;
        advanceToUs(t);
        bytesOut += n;
        received_ += std::size_t(n);
        // Written bytes add up across writes. One write can complete several turns, and bytes
        // beyond a turn count toward the next. Each reply byte arrives one byte time after the one
        // before it, starting from the moment the request ended.
        while (!turns.empty() && received_ >= turns.front().requestBytes) {
            received_ -= turns.front().requestBytes;
            double at = t;
            for (uint8_t b : turns.front().reply) {
                at += kByteUs;
                rx_.push_back({b, at});
            }
            turns.pop_front();
        }
        return n;
    }

    int read(uint8_t* buf, int n) override
    {
        // The deadline is fixed once per call from the read timeout set last.
        const double deadline = nowUs() + readTimeoutMs_ * 1000.0;
        int got = 0;
        while (got < n) {
            // A read returns the bytes it already has as soon as the next byte would come after
            // the deadline or none is pending, and the clock is moved on to the deadline.
            if (rx_.empty() || rx_.front().atUs > deadline) {
                advanceToUs(deadline);
                return got;
            }
            advanceToUs(rx_.front().atUs);
            buf[got++] = rx_.front().byte;
            rx_.pop_front();
            ++bytesIn;
        }
        return got;
    }

    void discardInput() override
    {
        // Drops only bytes that have already arrived; reply bytes still on the way stay queued.
        while (!rx_.empty() && rx_.front().atUs <= nowUs())
            rx_.pop_front();
    }

private:
    struct Pending {
        uint8_t byte;
        double atUs;
    };
    // Microseconds since this line was made, in whole-ms steps because the clock moves in ms.
    double nowUs() const { return double(clock_.nowMs() - originMs_) * 1000.0; }
    void advanceToUs(double us)
    {
        // Rounds up to the next whole ms. The 1e-9 keeps a sum that float error pushes just past a
        // whole ms from costing an extra ms: 2000.0000004 µs gives 2 ms, while 3437.5 µs gives 4
        // ms.
        const auto targetMs = originMs_ + int64_t(std::ceil(us / 1000.0 - 1e-9));
        clock_.advanceMs(targetMs - clock_.nowMs());
    }

    kv::sim::VirtualClock& clock_;
    // Initialised from clock_, which is declared just above and so is already bound.
    int64_t originMs_ = clock_.nowMs();
    kv::LineParams params_;
    int readTimeoutMs_ = 1000;
    double wireFreeUs_ = 0;
    std::size_t received_ = 0;
    std::deque<Pending> rx_;
};

Bytes values(std::size_t n, uint8_t seed)
{
    // A fixed pattern, seed + 7·i taken mod 256, so each run and each half can be checked byte for
    // byte.
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

// One printed line: the exchanges, the bytes both ways, the waits the protocol prescribes, the
// measured virtual ms, and whether the data came back intact.
struct Row {
    std::string name;
    int exchanges;
    long bytes;
    double waitsMs;
    int64_t measuredMs;
    bool ok;
};

// The group read body: function 01, address of group 0's reply.
const Bytes kGroupRead{0x01, 0x40, 0x51};

Row traditional()
{
    kv::sim::VirtualClock clock;
    kv::NullEventPump pump;
    kv::NullTraceLog trace;
    kv::Exchange ex(clock, pump, trace);
    ex.state().speedIndex = kSpeedIndex;
    WireLine line(clock);
    const Bytes data = values(256, 1);
    Bytes reply{0x06};
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(kv::complementSum8(data));
    // The first turn answers a 1-byte request. The second answers the frame, which is the body
    // plus 2 bytes, with 0x06, the 256 data bytes and their complement sum.
    line.turns.push_back({1, {0x04}});
    line.turns.push_back({kGroupRead.size() + 2, reply});
    Bytes buf(256);
    const int64_t t0 = clock.nowMs();
    // Success needs transact to return 0 and the buffer to hold exactly the data that was sent.
    const auto r = ex.transact(line, kGroupRead, buf, 0, 256);
    // ENQ and the frame each follow a 2 ms turnaround.
    return {"traditional", 1, line.bytesOut + line.bytesIn, 2 * 2.0, clock.nowMs() - t0,
            r == 0 && buf == data};
}

Row ft12(int crcMode)
{
    kv::sim::VirtualClock clock;
    kv::NullEventPump pump;
    kv::NullTraceLog trace;
    kv::Exchange ex(clock, pump, trace);
    ex.state().speedIndex = kSpeedIndex;
    ex.state().protocol = kv::prot::Ft12;
    ex.state().crcMode = uint8_t(crcMode);
    ex.state().networkNumber = kNetwork;
    WireLine line(clock);
    // One length byte cannot describe 256 data bytes: the group comes in two halves.
    const std::size_t request = crcMode == 1 ? 11 : 9;   // short frame, CRC bytes in mode 1
    bool ok = true;
    const int64_t t0 = clock.nowMs();
    for (int half = 0; half < 2; ++half) {
        const Bytes data = values(128, uint8_t(half * 128 + 1));
        // The user data begins with 0x00 and the network number; the data follows.
        Bytes user{0x00, kNetwork};
        user.insert(user.end(), data.begin(), data.end());
        // Mode 1 puts the CRC inside the user data, so the length bytes count it. Mode 2 sends it
        // after the user data in place of the sum and the 0x16 end byte.
        if (crcMode == 1) {
            const uint16_t crc = kv::crc16(user);
            user.push_back(uint8_t(crc));
            user.push_back(uint8_t(crc >> 8));
        }
        Bytes reply{0x68, uint8_t(user.size()), uint8_t(user.size()), 0x68};
        reply.insert(reply.end(), user.begin(), user.end());
        if (crcMode == 2) {
            const uint16_t crc = kv::crc16(user);
            reply.push_back(uint8_t(crc));
            reply.push_back(uint8_t(crc >> 8));
        } else {
            reply.push_back(kv::sum8(user));
            reply.push_back(0x16);
        }
        line.turns.push_back({request, reply});
        Bytes buf(128);
        // Once one half has failed, the second half's transact is skipped, though its reply is
        // still queued.
        ok = ok && ex.transact(line, kGroupRead, buf, 0, 128) == 0 && buf == data;
    }
    // Indexed by crcMode, which is 0 to 2 here.
    const char* names[] = {"FT1.2, sum", "FT1.2, CRC in data", "FT1.2, CRC trailer"};
    return {names[crcMode], 2, line.bytesOut + line.bytesIn, 2 * 2.0, clock.nowMs() - t0, ok};
}

Row ft11()
{
    kv::sim::VirtualClock clock;
    kv::NullEventPump pump;
    kv::NullTraceLog trace;
    kv::Exchange ex(clock, pump, trace);
    ex.state().speedIndex = kSpeedIndex;
    ex.state().protocol = kv::prot::Ft11;
    ex.state().networkNumber = kNetwork;
    WireLine line(clock);
    bool ok = true;
    const int64_t t0 = clock.nowMs();
    for (int half = 0; half < 2; ++half) {
        const Bytes data = values(128, uint8_t(half * 128 + 1));
        // The leading length byte counts the data plus the 0x00 and network-number bytes.
        Bytes reply{uint8_t(data.size() + 2), 0x00, kNetwork};
        reply.insert(reply.end(), data.begin(), data.end());
        line.turns.push_back({kGroupRead.size() + 3, reply});
        Bytes buf(128);
        ok = ok && ex.transact(line, kGroupRead, buf, 0, 128) == 0 && buf == data;
    }
    // 2 ms turnaround and the 100 ms rest after each exchange.
    return {"FT1.1", 2, line.bytesOut + line.bytesIn, 2 * 102.0, clock.nowMs() - t0, ok};
}

} // namespace

int main()
{
    std::printf("Group read of 64 four-byte values (256 data bytes) at %d baud on an RS-232 line,\n"
                "%d bits a byte. FT frames carry at most 253 data bytes, so they read two halves.\n\n",
                kBaud, kBitsPerByte);
    std::printf("%-20s %9s %6s %9s %9s %11s %11s %9s\n", "protocol", "exchanges", "bytes",
                "wire ms", "waits ms", "minimum ms", "measured ms", "overhead");
    const Row rows[] = {traditional(), ft12(0), ft12(1), ft12(2), ft11()};
    bool allOk = true;
    for (const Row& r : rows) {
        // Example: 300 bytes × 1145.8 µs ÷ 1000 ≈ 343.8 ms.
        const double wireMs = r.bytes * kByteUs / 1000.0;
        const double minimum = wireMs + r.waitsMs;
        // Overhead is what the measured time adds beyond the wire's bytes and the prescribed
        // waits, as a percentage of that minimum.
        std::printf("%-20s %9d %6ld %9.1f %9.1f %11.1f %11lld %8.1f%%%s\n", r.name.c_str(),
                    r.exchanges, r.bytes, wireMs, r.waitsMs, minimum,
                    static_cast<long long>(r.measuredMs), 100.0 * (r.measuredMs - minimum) / minimum,
                    r.ok ? "" : "  (exchange failed)");
        allOk = allOk && r.ok;
    }
    // Any failed exchange makes the exit code 1.
    return allOk ? 0 : 1;
}
