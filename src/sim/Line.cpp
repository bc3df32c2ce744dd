/*
 * Simulates a serial port wired to one LineDevice on a microsecond clock. Writes become timed
 * WireBytes in tx_, and runUntil hands these and the device's timers to the device in time order.
 * The device's replies come back through emit into rx_, which is kept sorted by arrival moment.
 * Every host-facing call first checks the fault set for a gone port and then runs the device up to
 * the present, so that line state changes at a settled moment. Reads and writes move the shared
 * clock on by the line time they take.
 */
#include "sim/Line.h"

#include <algorithm>
#include <bit>

namespace kv::sim {

LineOptions lineOptionsFor(int channelType, int switchChannel)
{
    LineOptions o;
    o.echo = channelType == 2 || channelType == 7;
    o.channelSwitch = channelType == 7 || channelType == 9;
    o.switchChannel = switchChannel;
    o.ismModem = channelType == 4 || channelType == 5;
    return o;
}

Line::Line(SimClock& clock, std::shared_ptr<LineDevice> device, LineOptions options,
           std::shared_ptr<Faults> faults)
    : clock_(clock), device_(std::move(device)), opt_(options), faults_(std::move(faults))
{
    txBusyUntil_ = rxBusyUntil_ = clock_.nowUs();
}

bool Line::ninthBitOf(uint8_t b, Parity p)
{
    // Example: 0x03 holds two ones, so odd is false; Odd parity then sends a one to make three,
    // and Even sends a zero.
    const bool odd = std::popcount(unsigned(b)) % 2 == 1;
    switch (p) {
    case Parity::Odd: return !odd;    // makes the count of ones odd
    case Parity::Even: return odd;    // makes it even
    case Parity::Mark: return true;
    case Parity::Space: return false;
    case Parity::None: break;
    }
    return true;   // without parity the ninth bit time carries the first stop bit
}

int Line::bitsPerByte() const
{
    // One start bit, the data bits, an optional parity bit and the stop bits: 8 data bits with no
    // parity and one stop bit give 10, and even parity makes it 11.
    return 1 + params_.dataBits + (params_.parity == Parity::None ? 0 : 1) + params_.stopBits;
}

int64_t Line::byteTimeUs(int count) const
{
    const int64_t bits = int64_t(count) * bitsPerByte();
    // Rounded up to a whole microsecond: one 10-bit byte at 9600 baud takes 10,000,000 / 9600 =
    // 1041.7 µs, so 1042.
    return (bits * 1000000 + params_.baud - 1) / params_.baud;
}

bool Line::gone() { return faults_ && faults_->take(Fault::PortGone); }

bool Line::connected() const
{
    return !opt_.channelSwitch || sw_.selected == opt_.switchChannel;
}

void Line::runUntil(int64_t us)
{
    for (;;) {
        const int64_t ta = tx_.empty() ? kNever : tx_.front().atUs;
        const int64_t td = device_->nextTimerUs();
        // When a byte and a timer fall due at the same moment, the byte goes first; the next timer
        // is read afresh on every pass.
        if (ta <= td && ta <= us) {
            const WireByte b = tx_.front();
            tx_.pop_front();
            device_->onByte(b, *this);
        } else if (td < ta && td <= us) {
            device_->onTimer(td, *this);
        } else {
            break;
        }
    }
}

void Line::emit(std::span<const uint8_t> bytes, int64_t startUs)
{
    // While the switch has another channel selected, replies are dropped, not held.
    if (!connected())
        return;
    const int devBaud = device_->baud();
    // A device baud of 0 means the device follows the line's speed.
    const bool garbled = devBaud != 0 && devBaud != params_.baud;
    const int baud = devBaud != 0 ? devBaud : params_.baud;
    // A reply waits for the one being sent, but a late reply still waiting for its moment
    // does not hold back one that starts earlier.
    const int64_t start = startUs >= rxBurstStart_ ? std::max(startUs, rxBusyUntil_) : startUs;
    rxBurstStart_ = std::max(rxBurstStart_, start);
    const int64_t bits = bitsPerByte();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each byte is due when its last bit ends, using the device's speed with this line's
        // framing: at 9600 baud and 10 bits, a burst starting at 0 has its first byte due at 1042
        // and its second at 2084.
        const int64_t at = start + (int64_t(i + 1) * bits * 1000000 + baud - 1) / baud;
        // Bytes sent at another speed arrive as nonsense.
        const uint8_t v = garbled ? uint8_t(bytes[i] * 0x1D + 0x6B) : bytes[i];
        // upper_bound puts a byte after any already due at the same moment, so bytes with equal
        // times keep the order in which they were emitted.
        const auto pos = std::upper_bound(rx_.begin(), rx_.end(), at,
                                          [](int64_t t, const RxByte& r) { return t < r.atUs; });
        rx_.insert(pos, RxByte{v, at});
        rxBusyUntil_ = std::max(rxBusyUntil_, at);
    }
}

bool Line::setParams(const LineParams& p)
{
    if (gone())
        return false;
    if (p.baud <= 0 || p.dataBits < 5 || p.dataBits > 8 || p.stopBits < 1 || p.stopBits > 2)
        return false;
    // Bytes and timers due before the change are handled before the new framing takes effect.
    runUntil(clock_.nowUs());
    params_ = p;
    return true;
}

void Line::controlChanged(const ControlLines& before)
{
    if (opt_.channelSwitch) {
        // Data bits are clocked in on rising RTS while DTR is off, the transmit line (break)
        // giving the bit inverted; rising DTR after eight bits latches the channel and puts
        // its number out on CTS, most significant bit first; each release of a break pulse
        // shifts the next bit out. Falling DTR starts a new selection.
        if (!before.rts && lines_.rts && !lines_.dtr) {
            sw_.shiftIn = uint8_t(sw_.shiftIn << 1 | (lines_.brk ? 0 : 1));
            ++sw_.bitsIn;
        }
        if (!before.dtr && lines_.dtr && sw_.bitsIn >= 8) {
            sw_.selected = sw_.shiftIn;
            sw_.out = sw_.shiftIn;
        }
        if (before.dtr && !lines_.dtr) {
            sw_.bitsIn = 0;
            sw_.shiftIn = 0;
        }
        if (before.brk && !lines_.brk)
            sw_.out = uint8_t(sw_.out << 1);
    }
    device_->onControl(lines_, clock_.nowUs());
}

bool Line::setDtr(bool on)
{
    if (gone())
        return false;
    // Whatever is due up to now is handled under the old line state before controlChanged and the
    // device see the change; setRts and setBreak follow the same order.
    runUntil(clock_.nowUs());
    const ControlLines before = lines_;
    lines_.dtr = on;
    controlChanged(before);
    return true;
}

bool Line::setRts(bool on)
{
    if (gone())
        return false;
    runUntil(clock_.nowUs());
    const ControlLines before = lines_;
    lines_.rts = on;
    controlChanged(before);
    return true;
}

bool Line::setBreak(bool on)
{
    if (gone())
        return false;
    runUntil(clock_.nowUs());
    const ControlLines before = lines_;
    lines_.brk = on;
    controlChanged(before);
    return true;
}

ModemStatus Line::modemStatus()
{
    if (gone())
        return {};
    const int64_t now = clock_.nowUs();
    runUntil(now);
    ModemStatus s;
    if (opt_.channelSwitch)
        s.cts = opt_.switchAnswers && (sw_.out & 0x80);
    else if (opt_.ismModem)
        s.cts = lines_.rts && params_.baud > 300;
    else
        s.cts = true;
    s.dsr = opt_.modemPower;
    s.rlsd = device_->carrier(now);
    return s;
}

void Line::setTimeouts(int readTotalMs, int writePerByteMs)
{
    // Negative time-outs count as zero, and a zero read time-out returns only bytes that have
    // already arrived.
    readTotalMs_ = std::max(0, readTotalMs);
    writePerByteMs_ = std::max(0, writePerByteMs);
}

int Line::read(uint8_t* buf, int n)
{
    if (gone())
        return kPortGone;
    if (n <= 0)
        return 0;
    const int64_t now = clock_.nowUs();
    const int64_t deadline = now + int64_t(readTotalMs_) * 1000;
    runUntil(now);
    int64_t tn = kNever;
    for (;;) {
        // tn is the moment the n-th queued byte is due, never earlier than now, or kNever while
        // fewer than n bytes are queued.
        tn = rx_.size() >= std::size_t(n) ? std::max(now, rx_[std::size_t(n - 1)].atUs) : kNever;
        const int64_t td = device_->nextTimerUs();
        // Device timers due before tn or the deadline run first, because they may emit bytes that
        // change tn.
        if (td <= std::min(tn, deadline)) {
            runUntil(td);
            continue;
        }
        break;
    }
    // Example: n = 4 with a 100 ms time-out and bytes due 1 to 4 ms from now returns 4 after 4 ms;
    // with only two bytes queued, it waits the full 100 ms and returns 2.
    const int64_t until = tn <= deadline ? tn : deadline;
    int got = 0;
    while (got < n && !rx_.empty() && rx_.front().atUs <= until) {
        buf[got++] = rx_.front().value;
        rx_.pop_front();
    }
    clock_.waitUntilUs(until);
    return got;
}

int Line::write(const uint8_t* buf, int n)
{
    if (gone())
        return kPortGone;
    if (n <= 0)
        return 0;
    const int64_t now = clock_.nowUs();
    runUntil(now);
    if (faults_ && faults_->take(Fault::WriteFailure))
        return -1;
    if (params_.ctsFlow && !modemStatus().cts) {
        // Held back by flow control: nothing leaves within the write time-out.
        clock_.waitUntilUs(now + int64_t(writePerByteMs_) * n * 1000);
        return 0;
    }
    // A write starts only once the previous one has left the wire, so back-to-back writes queue up
    // rather than overlap.
    const int64_t start = std::max(now, txBusyUntil_);
    const bool toDevice = connected();
    int64_t last = start;
    for (int i = 0; i < n; ++i) {
        last = start + byteTimeUs(i + 1);
        const WireByte b{buf[i], ninthBitOf(buf[i], params_.parity), params_.baud, last};
        // Every byte is logged, even while the device is switched off the line.
        sentLog_.push_back(b);
        if (toDevice)
            tx_.push_back(b);
        if (opt_.echo) {
            const auto pos = std::upper_bound(rx_.begin(), rx_.end(), last,
                                              [](int64_t t, const RxByte& r) { return t < r.atUs; });
            rx_.insert(pos, RxByte{buf[i], last});
        }
    }
    txBusyUntil_ = last;
    // The device sees the bytes, and may reply, before the call returns; the clock then moves to
    // the end of the last byte, so a write blocks for its transmit time.
    runUntil(last);
    clock_.waitUntilUs(last);
    return n;
}

void Line::discardInput()
{
    if (gone())
        return;
    const int64_t now = clock_.nowUs();
    runUntil(now);
    // Only bytes already due are dropped; bytes still in flight stay and arrive later.
    while (!rx_.empty() && rx_.front().atUs <= now)
        rx_.pop_front();
}

} // namespace kv::sim
