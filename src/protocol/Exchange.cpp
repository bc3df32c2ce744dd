/*
 * Runs one request and reply exchange with a controller over a serial port, using one of three
 * framing engines picked from the protocol byte: a traditional ENQ/EOT handshake with an ACK/NAK
 * receipt, FT1.1, or FT1.2. transact wraps the port in a watcher that notes a vanished device,
 * dispatches to the engine, adjusts the result and records statistics. Each engine retries up to
 * attempts() times, pausing retryPauseMs between tries, and stores reply bytes only within both
 * replyLen and the caller's span. The engines share the exchange state (protocol, speed index,
 * network number, CRC mode, frame counter, attempt count) and the per-call fields lineGone_,
 * attemptsMade_ and attemptStart_. probeFrameCounter finds out whether an FT1.2 controller counts
 * frames and sets the protocol to match.
 */
#include "protocol/Exchange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "protocol/Checksums.h"
#include "protocol/Frames.h"
#include "protocol/LineControl.h"

namespace kv {

namespace {

// Per-read time-out while single bytes are awaited; the wait loops bound the total time
// separately.
constexpr int kReadTimeoutMs = 1000;
constexpr int kWritePerByteMs = 500;
// No wait may spin for ever on a port that keeps answering instantly without data.
constexpr int kMaxReadsPerWait = 1 << 16;
// Traditional handshake: the computer asks with ENQ, the controller answers EOT.
constexpr uint8_t kEnq = 0x05;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
// Line modems need one more byte after the frame to push it out of their buffer.
constexpr uint8_t kIsmFlush = 0xFF;
// The controller's reply never needs more than this; a larger d is a caller's mistake that
// must not turn into a huge allocation.
constexpr int kMaxReplyLen = 0xFFFF;

// Appends each byte to the prefix as two upper-case hex digits, with blanks only between bytes and
// none after the last: "<<" with {0x06, 0xA5} gives "<<06 A5".
std::string hexBytes(std::string prefix, std::span<const uint8_t> bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    prefix.reserve(prefix.size() + bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            prefix += ' ';
        prefix += digits[bytes[i] >> 4];
        prefix += digits[bytes[i] & 0x0F];
    }
    return prefix;
}

// Succeeds only when the port takes every byte in one write; an empty span succeeds without
// touching the port.
bool writeAll(SerialPort& port, std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return true;
    return port.write(bytes.data(), int(bytes.size())) == int(bytes.size());
}

// 1: a byte came; 0: nothing within the read time-out; -1: the port failed.
int readOne(SerialPort& port, uint8_t& b)
{
    // Any negative count from the port, including kPortGone, maps to -1, so callers cannot tell a
    // failure from a vanished device here; GoneWatch records that.
    const int n = port.read(&b, 1);
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

// Passes everything to the port and notes when the port reports the device gone, so that
// the exchange ends at once instead of pausing for attempts that cannot reach anybody.
class GoneWatch final : public SerialPort {
public:
    GoneWatch(SerialPort& port, bool& gone) : port_(port), gone_(gone) {}
    bool setParams(const LineParams& p) override { return port_.setParams(p); }
    LineParams params() const override { return port_.params(); }
    bool setDtr(bool on) override { return port_.setDtr(on); }
    bool setRts(bool on) override { return port_.setRts(on); }
    bool setBreak(bool on) override { return port_.setBreak(on); }
    ModemStatus modemStatus() override { return port_.modemStatus(); }
    void setTimeouts(int readTotalMs, int writePerByteMs) override { port_.setTimeouts(readTotalMs, writePerByteMs); }
    // Only reads and writes are watched; every other call passes straight to the wrapped port.
    int read(uint8_t* buf, int n) override { return noted(port_.read(buf, n)); }
    int write(const uint8_t* buf, int n) override { return noted(port_.write(buf, n)); }
    void discardInput() override { port_.discardInput(); }

private:
    int noted(int r)
    {
        // The flag is only ever set here; transact clears it before each exchange.
        if (r == kPortGone)
            gone_ = true;
        return r;
    }
    SerialPort& port_;
    bool& gone_;
};

// Times are fractions of a day, so the difference is scaled by 86,400,000 ms per day: 0.00001 day
// apart gives 864 ms.
int64_t msBetween(double earlier, double later)
{
    return std::llround((later - earlier) * 86400000.0);
}

// Negative indices are dropped, and so are indices past replyLen or past the span. Negative
// indices are the control and address bytes when FT engines pass index - 2. A caller's span that
// is shorter than the reply is therefore never overrun.
void storeData(std::span<uint8_t> reply, int replyLen, int index, uint8_t b)
{
    if (index >= 0 && index < replyLen && std::size_t(index) < reply.size())
        reply[std::size_t(index)] = b;
}

} // namespace

// Both FT1.2 variants share one engine; any protocol byte not listed falls back to the traditional
// engine.
FrameEngine frameEngineFor(uint8_t protocol)
{
    switch (protocol) {
    case prot::Ft12:
    case prot::Ft12Counted:
        return FrameEngine::Ft12;
    case prot::Ft11:
        return FrameEngine::Ft11;
    default:
        return FrameEngine::Traditional;
    }
}

// Returns the reply wait base in seconds, as the engines multiply it by 1000 for their time-outs.
// For example, on an ordinary channel a speed index of 1 gives 5, so the traditional engine allows
// 5 s for a reply of up to 50 bytes and 7 s for a longer one.
int replyWaitBase(FrameEngine engine, int channelType, int speedIndex)
{
    if (channelType == channel::Hayes)
        return 10;
    if (engine == FrameEngine::Ft12 && channelType == channel::Gsm)
        return 10;
    if (speedIndex <= 0)
        return 8;
    if (speedIndex <= 2)
        return 5;
    return 3;
}

// One unit is 1/100000 of a day, which is 0.864 s; stamps 0.00002 day apart give 2 units.
int waitUnitsBetween(double earlier, double later)
{
    // The small allowance keeps the rounding of two large day counts from losing a unit
    // that has fully passed.
    return int(std::floor((later - earlier) * 100000.0 + 1e-5));
}

Exchange::Exchange(Clock& clock, EventPump& pump, TraceLog& trace)
    : clock_(clock), pump_(pump), trace_(trace)
{
}

// Each trace line also feeds the statistics and lets the event pump run, so events are still
// handled during long waits.
void Exchange::debugLog(const std::string& line)
{
    trace_.debugLog(line);
    stats_.noteTrace(line);
    pump_.processEvents();
}

// The checks run in order before anything is sent: a CAN adapter channel is refused first, then a
// pending stop request. replyLen is clamped to 0..0xFFFF, so a negative length becomes a command
// with no reply.
ExchangeResult Exchange::transact(SerialPort& port, std::span<const uint8_t> body,
                                  std::span<uint8_t> reply, int channelType, int replyLen)
{
    // The CAN adapter speaks only its own 13-byte frames.
    if (channelType == channel::CanBus)
        return xr::BadModule;
    if (stopRequested())
        return xr::Cancelled;
    replyLen = std::clamp(replyLen, 0, kMaxReplyLen);
    // When a port holder is set, its lease is kept until this function returns, across all
    // attempts.
    const PortHolder::Lease held = line_ ? line_->lease() : PortHolder::Lease();
    lineGone_ = false;
    attemptsMade_ = 0;
    GoneWatch watched(port, lineGone_);
    ExchangeResult r = xr::NoAnswer;
    switch (frameEngineFor(state_.protocol)) {
    case FrameEngine::Traditional:
        r = traditional(watched, body, reply, channelType, replyLen);
        break;
    case FrameEngine::Ft11:
        r = ft11(watched, body, reply, channelType, replyLen);
        break;
    case FrameEngine::Ft12:
        r = ft12(watched, body, reply, channelType, replyLen);
        break;
    }
    // The FT engines report a bare receipt for a command that expects no data; with replyLen 0
    // that counts as success. The traditional engine already returns Ok after ACK in that case.
    if (frameEngineFor(state_.protocol) != FrameEngine::Traditional && replyLen == 0 && r == xr::PositiveReceipt)
        r = xr::Ok;
    // A vanished device is told as what it is, whatever the attempt was waiting for.
    if (lineGone_ && r != xr::Ok)
        r = xr::WriteFailed;
    // The names are indexed by the engine's enum value. The elapsed time is measured from the
    // start of the last attempt and is recorded only on success; otherwise -1 is recorded.
    static const char* const kEngineNames[] = {"Традиционный", "FT1.1", "FT1.2"};
    stats_.record(kEngineNames[int(frameEngineFor(state_.protocol))], attemptsMade_, r,
                  r == xr::Ok ? int(msBetween(attemptStart_, clock_.now())) : -1);
    return r;
}

void Exchange::beginAttempt()
{
    ++attemptsMade_;
    attemptStart_ = clock_.now();
}

// Each attempt runs these steps: modem power test, time-outs, ENQ, wait for EOT (skipped on ISM
// lines), the frame, skip of its echo, wait for ACK or NAK, then one read of replyLen data bytes
// plus a checksum byte.
ExchangeResult Exchange::traditional(SerialPort& port, std::span<const uint8_t> body,
                                     std::span<uint8_t> reply, int channelType, int replyLen)
{
    const auto frame = traditionalFrame(body);
    if (!frame)
        return xr::WriteFailed;   // nothing that could be sent
    const int speed = state_.speedIndex;
    // ISM lines get no EOT wait, because r stays Ok after ENQ. They also get the flush byte after
    // the frame.
    const bool ism = isIsmLine(channelType);
    const int waitBase = replyWaitBase(FrameEngine::Traditional, channelType, speed);

    ExchangeResult r = xr::NoAnswer;
    for (int attempt = 0; attempt < attempts(); ++attempt) {
        if (lineGone_)
            return xr::WriteFailed;
        if (attempt > 0)
            clock_.sleepMs(state_.retryPauseMs);
        beginAttempt();
        if (hasModemPowerTest(channelType) && !modemPowerTest(port))
            return xr::ModemPowerOff;
        // Set every attempt: the data read of the previous one lengthened the read time-out.
        port.setTimeouts(kReadTimeoutMs, kWritePerByteMs);
        beforeSending(port, clock_, channelType, speed);
        port.discardInput();

        debugLog(">>5");
        // A failed write uses up the attempt; the loop goes on to the next one after the pause.
        if (!writeAll(port, std::span(&kEnq, 1))) {
            r = xr::WriteFailed;
            continue;
        }

        r = xr::Ok;
        if (!ism) {
            afterSending(port, clock_, channelType, speed);
            r = xr::NoAnswer;
            std::vector<uint8_t> seen;
            const double start = clock_.now();
            // Only a byte equal to EOT opens the way; other bytes are kept for the trace line
            // only.
            for (int reads = 0; reads < kMaxReadsPerWait && waitUnitsSince(start) < 2; ++reads) {
                uint8_t b = 0;
                // Unlike the receipt wait below, a single read that times out ends this wait at
                // once.
                if (readOne(port, b) <= 0)
                    break;
                seen.push_back(b);
                if (b == kEot) {
                    r = xr::Ok;
                    break;
                }
            }
            debugLog(hexBytes("Ждем 4: ", seen));
        }

        std::vector<uint8_t> received;
        if (r == xr::Ok) {
            debugLog(hexBytes(">>", *frame));
            beforeSending(port, clock_, channelType, speed);
            // Drops anything that came after EOT, so it cannot pass for the receipt.
            port.discardInput();
            if (!writeAll(port, *frame) || (ism && !writeAll(port, std::span(&kIsmFlush, 1)))) {
                r = xr::WriteFailed;
                continue;
            }
            afterSending(port, clock_, channelType, speed);

            if (echoesOwnBytes(channelType)) {
                // A two-wire line hears the frame first; those bytes are never the receipt.
                std::size_t echoed = 0;
                uint8_t b = 0;
                // Stops at the first read that brings nothing, even if fewer bytes than the frame
                // came back.
                while (echoed < frame->size() && readOne(port, b) > 0)
                    ++echoed;
            }

            // Single reads that time out keep the loop going until two wait units have passed; the
            // first ACK or NAK decides the result.
            r = xr::NoReceipt;
            const double start = clock_.now();
            for (int reads = 0; reads < kMaxReadsPerWait && waitUnitsSince(start) < 2; ++reads) {
                uint8_t b = 0;
                const int got = readOne(port, b);
                if (got < 0)
                    break;
                if (got == 0)
                    continue;
                received.push_back(b);
                if (b == kAck) {
                    r = xr::Ok;
                    break;
                }
                if (b == kNak) {
                    r = xr::NegativeReceipt;
                    break;
                }
            }

            if (r == xr::Ok && replyLen > 0) {
                // Example: waitBase 5 and replyLen 60 give a total read time-out of 7000 ms.
                const int waitMs = (waitBase + (replyLen > 50 ? 2 : 0)) * 1000;
                port.setTimeouts(waitMs, kWritePerByteMs);
                // One extra byte holds the checksum, and the whole block is asked for in a single
                // read.
                std::vector<uint8_t> data(std::size_t(replyLen) + 1);
                const int got = std::max(0, port.read(data.data(), int(data.size())));
                data.resize(std::size_t(got));
                received.insert(received.end(), data.begin(), data.end());
                // Bytes are copied into reply before the length and checksum checks, so a failed
                // attempt can leave part of a reply there.
                for (int i = 0; i < std::min(got, replyLen); ++i)
                    storeData(reply, replyLen, i, data[std::size_t(i)]);
                // A reply cut short is a reply that did not come, even if what came sums to 0.
                if (got < replyLen + 1)
                    r = xr::NoAnswer;
                else
                    r = sum8(data) == 0 ? xr::Ok : xr::ReplyChecksum;
            }
        }
        debugLog(hexBytes("<<", received));
        // A NAK, a missing or cut reply and a checksum error all lead to another attempt; only Ok
        // stops the loop.
        if (r == xr::Ok)
            break;
    }
    return r;
}

// Returns false only when the modem power test fails; the callers turn that into ModemPowerOff.
bool Exchange::startFrameAttempt(SerialPort& port, int channelType, int speed, int attempt)
{
    // Pause first, then discard: late bytes of the previous attempt must not pass for the
    // reply to this one.
    if (attempt > 0)
        clock_.sleepMs(state_.retryPauseMs);
    beginAttempt();
    port.discardInput();
    if (hasModemPowerTest(channelType) && !modemPowerTest(port))
        return false;
    beforeSending(port, clock_, channelType, speed);
    return true;
}

// The reply starts with a length byte, and 0 means a plain receipt. Otherwise that many bytes
// follow: a control byte of 0, the network number, then data stored from reply index 0. A length
// of 4 therefore stores two data bytes.
ExchangeResult Exchange::ft11(SerialPort& port, std::span<const uint8_t> body,
                              std::span<uint8_t> reply, int channelType, int replyLen)
{
    const auto frame = ft11Frame(body, state_.networkNumber);
    if (!frame)
        return xr::WriteFailed;
    const int speed = state_.speedIndex;
    const int waitBase = replyWaitBase(FrameEngine::Ft11, channelType, speed);
    const auto header = std::span(*frame).first(3);
    const auto payload = std::span(*frame).subspan(3);

    // Set once before the loop because each attempt changes the time-out to waitBase seconds after
    // sending.
    port.setTimeouts(kReadTimeoutMs, kWritePerByteMs);
    ExchangeResult r = xr::NoReceipt;
    for (int attempt = 0; attempt < attempts(); ++attempt) {
        if (lineGone_)
            return xr::WriteFailed;
        if (!startFrameAttempt(port, channelType, speed, attempt))
            return xr::ModemPowerOff;
        if (!writeAll(port, header) || !writeAll(port, payload)) {
            r = xr::WriteFailed;
            continue;
        }
        afterSending(port, clock_, channelType, speed);
        port.setTimeouts(waitBase * 1000, kWritePerByteMs);

        if (echoesOwnBytes(channelType)) {
            std::size_t echoed = 0;
            const double start = clock_.now();
            uint8_t b = 0;
            while (echoed < frame->size() && waitUnitsSince(start) < waitBase
                   && readOne(port, b) > 0)
                ++echoed;
        }

        uint8_t length = 0;
        // The length byte is read under the waitBase-second time-out set above, and a silent line
        // gives NoReceipt.
        if (readOne(port, length) <= 0) {
            r = xr::NoReceipt;
        } else if (length == 0) {
            r = xr::PositiveReceipt;
        } else {
            r = xr::NoAnswer;
            int index = 0;
            const double start = clock_.now();
            for (int reads = 0; reads < kMaxReadsPerWait && waitUnitsSince(start) < waitBase;
                 ++reads) {
                uint8_t b = 0;
                const int got = readOne(port, b);
                if (got < 0)
                    break;
                if (got == 0)
                    continue;
                if (index == 0 && b != 0) {
                    r = xr::ControlByte;
                    break;
                }
                if (index == 1 && b != state_.networkNumber) {
                    r = xr::Address;
                    break;
                }
                storeData(reply, replyLen, index - 2, b);
                if (++index == length) {
                    r = xr::Ok;
                    break;
                }
            }
        }
        // The 100 ms pause follows every attempt, a successful one included.
        clock_.sleepMs(100);
        // Ok, and every code numbered from PositiveReceipt upward, end the attempts; any other
        // code retries.
        if (r == xr::Ok || r >= xr::PositiveReceipt)
            break;
    }
    return r;
}

ExchangeResult Exchange::ft12(SerialPort& port, std::span<const uint8_t> body,
                              std::span<uint8_t> reply, int channelType, int replyLen)
{
    const int crcMode = state_.crcMode;
    // A body too long for the CRC mode is refused before any attempt.
    if (body.size() > maxFt12Body(crcMode))
        return xr::WriteFailed;
    uint8_t control = 0x40;
    uint8_t expectedControl = 0;
    // In the counted variant the counter cycles 0..8 (8 wraps to 0). The control byte sent is 0x40
    // plus the counter, and the reply's control byte must equal the counter. The plain variant
    // sends 0x40 and expects 0.
    if (state_.protocol == prot::Ft12Counted) {
        state_.frameCounter = state_.frameCounter >= 8 ? 0 : uint8_t(state_.frameCounter + 1);
        control = uint8_t(0x40 + state_.frameCounter);
        expectedControl = state_.frameCounter;
    }
    const uint8_t address = state_.networkNumber;
    const auto frame = ft12Frame(body, control, address, crcMode);
    if (!frame)
        return xr::WriteFailed;
    const auto all = frame->bytes();
    const int speed = state_.speedIndex;
    const int waitBase = replyWaitBase(FrameEngine::Ft12, channelType, speed);
    // Hayes and GSM lines get 3 s for the first reply byte instead of 1 s.
    const bool slowLink = channelType == channel::Hayes || channelType == channel::Gsm;

    port.setTimeouts(kReadTimeoutMs, kWritePerByteMs);
    ExchangeResult r = xr::ModemPowerOff;
    for (int attempt = 0; attempt < attempts(); ++attempt) {
        if (lineGone_)
            return xr::WriteFailed;
        if (!startFrameAttempt(port, channelType, speed, attempt))
            return xr::ModemPowerOff;
        debugLog(hexBytes(">>", all));
        if (!writeAll(port, frame->header) || !writeAll(port, frame->user)
            || !writeAll(port, frame->trailer)) {
            r = xr::WriteFailed;
            continue;
        }
        afterSending(port, clock_, channelType, speed);
        // Restored after afterSending, so the echo skip and the first reply byte use the 1 s read
        // time-out unless the line is slow.
        port.setTimeouts(kReadTimeoutMs, kWritePerByteMs);

        if (echoesOwnBytes(channelType)) {
            std::vector<uint8_t> echo;
            const double start = clock_.now();
            uint8_t b = 0;
            while (echo.size() < all.size() && waitUnitsSince(start) < waitBase
                   && readOne(port, b) > 0)
                echo.push_back(b);
            if (!echo.empty())
                debugLog(hexBytes("2x : ", echo));
        }

        if (slowLink)
            port.setTimeouts(3000, kWritePerByteMs);
        std::vector<uint8_t> received;
        uint8_t startByte = 0;
        int count = 0;
        if (readOne(port, startByte) <= 0) {
            r = xr::NoAnswer;
        } else {
            received.push_back(startByte);
            r = xr::NoAnswer;
            // The first byte decides the reply type: a one-byte ACK or NAK, a long frame whose
            // length comes twice before a second start byte, or a short frame of fixed size.
            if (startByte == kFt12Ack) {
                r = xr::PositiveReceipt;
            } else if (startByte == kFt12Nak) {
                r = xr::NegativeFtReceipt;
            } else if (startByte == kFt12Long) {
                std::array<uint8_t, 3> head{};
                const int got = std::max(0, port.read(head.data(), 3));
                received.insert(received.end(), head.begin(), head.begin() + got);
                if (got < 3)
                    r = xr::NoAnswer;
                else if (head[2] != kFt12Long)
                    r = xr::SecondStart;
                else if (head[0] != head[1])
                    r = xr::LengthMismatch;
                else if (head[0] < 2)
                    r = xr::NoAnswer;   // no room for C and A: not a frame
                else
                    count = head[0];
            } else if (startByte == kFt12Short) {
                // A short frame holds 8 user bytes in CRC mode 1 and 6 otherwise.
                count = crcMode == 1 ? 8 : 6;
            }
        }

        if (count > 0) {
            port.setTimeouts(kReadTimeoutMs, kWritePerByteMs);
            // count comes from one length byte or is 8, so it never exceeds 255.
            std::array<uint8_t, 255 + 2> user{};   // count fits one length byte
            uint8_t sum = 0;
            int index = 0;
            r = xr::NoAnswer;
            const double start = clock_.now();
            // This wait is bounded in milliseconds (waitBase seconds) rather than in wait units.
            for (int reads = 0;
                 reads < kMaxReadsPerWait && msBetween(start, clock_.now()) < waitBase * 1000;
                 ++reads) {
                uint8_t b = 0;
                const int got = readOne(port, b);
                if (got < 0)
                    break;
                if (got == 0)
                    continue;
                received.push_back(b);
                // User byte 0 is the control byte and byte 1 the address; data starts at user byte
                // 2, which is stored at reply index 0.
                if (index == 0 && b != expectedControl) {
                    r = xr::ControlByte;
                    break;
                }
                if (index == 1 && b != address) {
                    r = xr::Address;
                    break;
                }
                storeData(reply, replyLen, index - 2, b);
                // The 8-bit sum of all user bytes, control and address included.
                sum = uint8_t(sum + b);
                user[std::size_t(index)] = b;
                if (++index == count) {
                    r = xr::Ok;
                    break;
                }
            }

            // In CRC mode 2 only the CRC check applies: the CRC over the user bytes, continued
            // over both trailer bytes, must be 0. In mode 1 the user bytes' CRC must be 0 and then
            // the sum and end byte are still checked. In other modes only the sum and end byte are
            // checked.
            if (r == xr::Ok) {
                std::array<uint8_t, 2> trailer{};
                const int got = std::max(0, port.read(trailer.data(), 2));
                received.insert(received.end(), trailer.begin(), trailer.begin() + got);
                const auto userBytes = std::span(user).first(std::size_t(count));
                if (got < 2) {
                    r = xr::NoTrailer;
                } else if (crcMode == 2) {
                    if (crc16(trailer, crc16(userBytes)) != 0)
                        r = xr::CrcMismatch;
                } else if (crcMode == 1 && crc16(userBytes) != 0) {
                    r = xr::CrcMismatch;
                } else if (trailer[0] != sum) {
                    r = xr::FrameChecksum;
                } else if (trailer[1] != kFt12End) {
                    r = xr::EndByte;
                }
            }
        }
        debugLog(hexBytes("<<", received));
        // Both FT receipts end the loop, since the controller did answer; other failures retry.
        if (r == xr::Ok || r == xr::PositiveReceipt || r == xr::NegativeFtReceipt)
            break;
    }
    return r;
}

// Applies only to the FT1.2 protocols. It calls ft12 directly, so transact's stop check, lease,
// gone-watch and statistics are not involved. The protocol stays Ft12Counted unless a reply's
// control byte mismatches, even when no answer came.
ExchangeResult Exchange::probeFrameCounter(SerialPort& port, int channelType)
{
    if (state_.protocol != prot::Ft12 && state_.protocol != prot::Ft12Counted)
        return xr::Ok;
    if (channelType == channel::CanBus)
        return xr::BadModule;
    const int savedAttempts = state_.attemptCount;
    state_.attemptCount = 1;
    // Counter 1 makes the first probe frame use counter 2, so the control byte 0x42 is sent and 2
    // is expected back.
    state_.frameCounter = 1;
    state_.protocol = prot::Ft12Counted;
    // Any short read will do; this one reads two bytes at 0x40 0x15.
    static constexpr std::array<uint8_t, 3> probeRead{0x01, 0x40, 0x15};
    std::array<uint8_t, 2> reply{};
    ExchangeResult r = xr::NoAnswer;
    for (int i = 0; i < 2; ++i) {
        // Each call makes a single attempt, because the attempt count was set to 1 above. Two
        // calls are made, and the loop stops early on success or on a control-byte mismatch.
        r = ft12(port, probeRead, reply, channelType, int(reply.size()));
        if (r == xr::Ok || r == xr::ControlByte)
            break;
    }
    // A controller that answers with control byte 0 does not count frames.
    if (r == xr::ControlByte)
        state_.protocol = prot::Ft12;
    // The caller's attempt count is put back whatever the probe's outcome.
    state_.attemptCount = savedAttempts;
    return r;
}

} // namespace kv
