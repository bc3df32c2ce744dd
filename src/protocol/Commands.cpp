/*
 * Builds the controller's request bodies and runs parameter reads and writes, bit operations, and
 * status, version and archive reads through the engine's `transact` or, for reads on CAN-BUS
 * channels, through `CanLink`. Before a parameter is read or written, its format is looked up and
 * checked against the requested value kind, and that format fixes the byte count. Every write is
 * two transacts: a write-enable body carrying the complemented parameter code, then the write body
 * itself. Results are `ExchangeResult` codes: 14 for an unknown parameter, 15 for a wrong kind or
 * size, 16 to 18 for bad descriptor fields or group numbers.
 */
#include "protocol/Commands.h"

#include <algorithm>

namespace kv {

// Indexed by the state bits of the status byte in `readStatus`; a state of 3 or more leaves
// `stateName_` as it was.
const std::array<std::string, 3> kStateNames{"РАБОТА", "ОСТАНОВ", "ПЕРЕЗАПУСК"};

namespace {

// Value length in bytes for each format number 0..10; for format 10 (a string) `writeParam` finds
// the real length from the end mark.
constexpr std::array<int, 11> kFormatLengths{2, 2, 4, 2, 128, 2, 8, 4, 4, 4, 128};
constexpr uint8_t kStringFormat = 10;
// A string ends at its first 0xFF byte, and that byte is sent with it.
constexpr uint8_t kStringEnd = 0xFF;

constexpr uint16_t kVersionAddress = 0x401E;
constexpr uint16_t kModelAddress = 0x411E;
constexpr uint16_t kCanModuleAddress = 0xF000;
// Control value sent as a frame before the CAN module number is read.
constexpr uint8_t kCanModelControl = 3;

// Reads and writes of a group descriptor use different codes: the read goes to address (0x40 +
// number) << 8 | 0x51, the write goes through a parameter code with 0x50.
constexpr uint8_t kGroupDescriptorRead = 0x51;
constexpr uint8_t kGroupDescriptorWrite = 0x50;
constexpr int kMaxGroupNumber = 7;

// Decoded values go to the trace the way the engine's own lines do, so the user interface
// gets its turn after each.
class EngineTrace final : public TraceLog {
public:
    // Adapts the engine to `TraceLog` so the real decoders can write their lines through
    // `engine_.debugLog`.
    explicit EngineTrace(Exchange& engine) : engine_(engine) {}
    void debugLog(const std::string& line) override { engine_.debugLog(line); }

private:
    Exchange& engine_;
};

} // namespace

// Gives 0 for a format outside the table, and `kindFits` treats that as unfit.
int formatLength(uint8_t format) {
    return format < kFormatLengths.size() ? kFormatLengths[format] : 0;
}

// Format 2 fits only Format2, format 8 only Real, and format 9 both Real and Plain/String; Plain
// and String accept every other known format. For example, Plain with format 9 is true.
bool kindFits(ValueKind kind, uint8_t format) {
    if (formatLength(format) == 0)
        return false;
    switch (kind) {
    case ValueKind::Plain:
    case ValueKind::String:
        return format != 2 && format != 8;
    case ValueKind::Format2:
        return format == 2;
    case ValueKind::Real:
        return format == 8 || format == 9;
    }
    return false;
}

// Read request 01 hi lo, e.g. address 0x401E gives 01 40 1E.
std::array<uint8_t, 3> readBody(uint16_t address) {
    return {0x01, uint8_t(address >> 8), uint8_t(address & 0xFF)};
}

// Complements of the code, e.g. class|index 0x41 and number 0x1E give 05 40 07 BE E1.
std::array<uint8_t, 5> writeEnableBody(const ParamCode& code) {
    return {0x05, 0x40, 0x07, uint8_t(~(code.classIndex | code.index)), uint8_t(~code.number)};
}

std::vector<uint8_t> writeBody(uint16_t address, std::span<const uint8_t> value) {
    std::vector<uint8_t> body{0x05, uint8_t(address >> 8), uint8_t(address & 0xFF)};
    body.insert(body.end(), value.begin(), value.end());
    return body;
}

Commands::Commands(Exchange& engine, CanLink& can, FormatLookup lookup)
    : engine_(engine), can_(can), lookup_(std::move(lookup)) {}

// 14 when there is no lookup or it finds no format, 15 when the kind does not fit; `format` is set
// only on 0.
ExchangeResult Commands::checkParam(const ParamCode& code, ValueKind kind, uint8_t& format) const {
    const std::optional<uint8_t> found = lookup_ ? lookup_(code) : std::nullopt;
    if (!found)
        return 14;
    if (!kindFits(kind, *found))
        return 15;
    format = *found;
    return 0;
}

// On failure `value` keeps its old bytes on both paths: `CanLink` copies only after a whole read.
ExchangeResult Commands::readAddress(SerialPort& port, int channelType, uint16_t address,
                                     std::span<uint8_t> value) {
    if (isCanChannel(channelType))
        return can_.read(port, channelType, address, value);
    // The engine may leave part of a failed reply behind; the caller sees only whole values.
    std::vector<uint8_t> reply(value.size());
    const auto body = readBody(address);
    const ExchangeResult r = engine_.transact(port, body, reply, channelType, int(reply.size()));
    if (r == 0)
        std::copy(reply.begin(), reply.end(), value.begin());
    return r;
}

// String kind is refused with 15. `value` must hold at least the format's length; only its first n
// bytes are filled, and `length` is set only on success.
ExchangeResult Commands::readParam(SerialPort& port, int channelType, const ParamCode& code,
                                   ValueKind kind, std::span<uint8_t> value, int* length) {
    if (kind == ValueKind::String)
        return 15;
    uint8_t format = 0;
    if (const ExchangeResult r = checkParam(code, kind, format); r != 0)
        return r;
    const int n = formatLength(format);
    if (value.size() < std::size_t(n))
        return 15;
    const ExchangeResult r = readAddress(port, channelType, code.address(), value.first(std::size_t(n)));
    if (r == 0 && length)
        *length = n;
    return r;
}

ExchangeResult Commands::readReal(SerialPort& port, int channelType, const ParamCode& code, double& value) {
    ValueBytes bytes{};
    const ExchangeResult r = readParam(port, channelType, code, ValueKind::Real, bytes);
    if (r == 0)
        {
        EngineTrace trace(engine_);
        // The decoding depends on the channel type, and its trace lines go to the engine.
        value = decodeChannelReal(bytes, channelType, &trace);
    }
    return r;
}

// For format 10 the length is the bytes up to and including the first 0xFF within the first
// `kMaxWriteLength`, or `kMaxWriteLength` when there is no end mark: data 41 42 FF gives n = 3.
ExchangeResult Commands::writeParam(SerialPort& port, int channelType, const ParamCode& code,
                                    std::span<const uint8_t> data, ValueKind kind) {
    uint8_t format = 0;
    if (const ExchangeResult r = checkParam(code, kind, format); r != 0)
        return r;
    std::size_t n = std::size_t(formatLength(format));
    if (format == kStringFormat) {
        const auto window = data.first(std::min<std::size_t>(data.size(), kMaxWriteLength));
        const auto end = std::find(window.begin(), window.end(), kStringEnd);
        n = end != window.end() ? std::size_t(end - window.begin()) + 1 : kMaxWriteLength;
    }
    // Bytes the caller did not give cannot be sent: refuse rather than send what lies beyond.
    if (data.size() < n)
        return 15;

    // The write body is sent only after the write-enable transact returns 0, so a refused enable
    // writes nothing.
    if (const ExchangeResult r = engine_.transact(port, writeEnableBody(code), {}, channelType, 0); r != 0)
        return r;
    const auto body = writeBody(code.address(), data.first(n));
    return engine_.transact(port, body, {}, channelType, 0);
}

ExchangeResult Commands::writeReal(SerialPort& port, int channelType, const ParamCode& code, double value) {
    // Checked as Real, so the parameter's format must be 8 or 9.
    const ValueBytes bytes = encodeControllerReal(value);
    return writeParam(port, channelType, code, bytes, ValueKind::Real);
}

// The descriptor is 0x40, class letter, mode, bit, operation. `accepted` is cleared first and
// becomes true only once a mode 1..3 command has gone through, even if the status read after it
// then fails.
ExchangeResult Commands::bitOperation(SerialPort& port, int channelType, const BitDescriptor& d,
                                      uint8_t& resultByte, bool* accepted) {
    if (accepted)
        *accepted = false;
    static constexpr std::array<uint8_t, 4> kOpsG{0x24, 0x28, 0x2C, 0x30};
    static constexpr std::array<uint8_t, 4> kOpsI{0x26, 0x2A, 0x2E, 0x32};
    static constexpr std::array<uint8_t, 4> kOpsJ{0x27, 0x27, 0x27, 0x90};

    const uint8_t cls = d[1], mode = d[2], bit = d[3], op = d[4];
    if (d[0] != 0x40 || (cls != 'G' && cls != 'I' && cls != 'J'))
        return 15;
    const bool high = cls == 'J';
    if (high ? (bit < 64 || bit > 127) : bit > 63)
        return 17;
    if (cls == 'G' ? mode != 0 : mode > 3)
        return 16;
    // The selector picks one of four codes; any other value names no operation.
    if (op > 3)
        return 16;
    const auto& ops = cls == 'G' ? kOpsG : cls == 'I' ? kOpsI : kOpsJ;
    // The operation code carries the mode in bits 7..6: class I, mode 2, operation 1 gives 0x2A |
    // 0x80 = 0xAA.
    const std::array<uint8_t, 3> body{0x0C, bit, uint8_t(ops[op] | (mode << 6))};

    // Mode 0 answers with one byte directly. The other modes get a receipt only, so after 100 ms
    // the status word is read and its second byte becomes `resultByte`.
    if (mode == 0) {
        std::array<uint8_t, 1> reply{};
        const ExchangeResult r = engine_.transact(port, body, reply, channelType, 1);
        if (r == 0)
            resultByte = reply[0];
        return r;
    }
    if (const ExchangeResult r = engine_.transact(port, body, {}, channelType, 0); r != 0)
        return r;
    if (accepted)
        *accepted = true;
    engine_.clock().sleepMs(100);
    std::array<uint8_t, 2> status{};
    const ExchangeResult r = engine_.transact(port, readBody(kStatusAddress), status, channelType, 2);
    if (r == 0)
        resultByte = status[1];
    return r;
}

ExchangeResult Commands::readGroupDescriptor(SerialPort& port, int channelType, int number,
                                             std::span<uint8_t> descriptor) {
    if (number < 0 || number > kMaxGroupNumber)
        return 18;
    // E.g. group 3 is read at 0x4351.
    const uint16_t address = uint16_t(((0x40 + number) << 8) | kGroupDescriptorRead);
    return readAddress(port, channelType, address, descriptor);
}

ExchangeResult Commands::writeGroupDescriptor(SerialPort& port, int channelType, int number,
                                              std::span<const uint8_t> descriptor) {
    if (number < 0 || number > kMaxGroupNumber)
        return 18;
    const ParamCode code{0x40, kGroupDescriptorWrite, uint8_t(number)};
    return writeParam(port, channelType, code, descriptor, ValueKind::Plain);
}

ExchangeResult Commands::readVersion(SerialPort& port, int channelType, VersionInfo& info) {
    if (isCanChannel(channelType)) {
        // The module and version reads go as frames on both CAN-BUS channel types.
        if (const ExchangeResult r = can_.controlFrame(port, kCanModelControl); r != 0)
            return r;
        std::array<uint8_t, 2> module{};
        if (const ExchangeResult r = can_.readFrames(port, kCanModuleAddress, module); r != 0)
            return r;
        // Little-endian module number. A value below 100 is taken as the high byte alone: bytes 17
        // 00 give 23, which becomes 0x1700. Anything outside 0x1700..0x17FF gives 50.
        int number = module[1] * 256 + module[0];
        if (number < 100)
            number *= 256;
        if (number < 0x1700 || number > 0x17FF)
            return 50;
        std::array<uint8_t, 2> version{};
        if (const ExchangeResult r = can_.readFrames(port, kVersionAddress, version); r != 0)
            return r;
        info.model = 3;
        info.version = version;
        return 0;
    }

    std::array<uint8_t, 2> version{}, model{};
    if (const ExchangeResult r = readAddress(port, channelType, kVersionAddress, version); r != 0)
        return r;
    if (const ExchangeResult r = readAddress(port, channelType, kModelAddress, model); r != 0)
        return r;
    int m = 3;
    // Equal words give model 0; a model word {i, 255 - i} for i 1..3 gives i, e.g. {2, 253} gives
    // 2; anything else counts as 3.
    if (version == model) {
        m = 0;
    } else {
        for (int i = 1; i <= 3; ++i) {
            if (model[0] == i && model[1] == 255 - i) {
                m = i;
                break;
            }
        }
    }
    info.model = m;
    info.version = version;
    return 0;
}

ExchangeResult Commands::readStatus(SerialPort& port, int channelType, uint8_t mask, uint8_t expected,
                                    uint8_t* statusByte) {
    std::array<uint8_t, 2> word{};
    if (const ExchangeResult r = readAddress(port, channelType, kStatusAddress, word); r != 0)
        return r;
    // CAN channels return the status byte first in the word, the others second. `statusByte` is
    // filled even when the result is `kStatusDiffers`.
    const uint8_t status = isCanChannel(channelType) ? word[0] : word[1];
    const int state = (status & kStateMask) >> 3;
    if (state < int(kStateNames.size()))
        stateName_ = kStateNames[std::size_t(state)];
    if (statusByte)
        *statusByte = status;
    return (status & mask) == expected ? 0 : kStatusDiffers;
}

ExchangeResult Commands::readTimedValues(SerialPort& port, int channelType, uint8_t selector,
                                         std::array<TimedValue, 16>& values) {
    // 16 records of 6 bytes: 4 value bytes, then hour and minute.
    std::array<uint8_t, 16 * 6> raw{};
    // Bits 7..4 of the selector number the block (0..15): they are the index byte of the
    // parameter, not an address high byte (0xC0 and above would be an hourly archive).
    const uint16_t address = uint16_t(((selector >> 4) << 8) | 0x28);
    if (const ExchangeResult r = readAddress(port, channelType, address, raw); r != 0)
        return r;
    EngineTrace trace(engine_);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const uint8_t* rec = raw.data() + i * 6;
        const uint8_t hour = rec[4], minute = rec[5];
        TimedValue tv;
        // A record with an impossible time stays a default `TimedValue`. Otherwise time is a
        // fraction of a day (6:30 gives 390 / 1440 ≈ 0.271), and an invalid value is stored as 0
        // with the flag set.
        if (hour <= 23 && minute <= 59) {
            const double v = decodeChannelReal(std::span<const uint8_t, 4>(rec, 4), channelType, &trace);
            tv.time = (hour * 60 + minute) / 1440.0;
            tv.value = v == kInvalidValue ? 0.0 : v;
            tv.invalid = v == kInvalidValue;
        }
        values[i] = tv;
    }
    return 0;
}

ExchangeResult Commands::read32Values(SerialPort& port, int channelType, uint8_t high, uint8_t element,
                                      std::array<double, 32>& values) {
    std::array<uint8_t, 32 * 4> raw{};
    // E.g. high 0x41 and element 2 give 0x4132; the low byte wraps past 0xFF.
    const uint16_t address = uint16_t((high << 8) | uint8_t(0x30 + element));
    if (const ExchangeResult r = readAddress(port, channelType, address, raw); r != 0)
        return r;
    EngineTrace trace(engine_);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = decodeChannelReal(std::span<const uint8_t, 4>(raw.data() + i * 4, 4),
                                           channelType, &trace);
        // Invalid values become 0, with no flag kept.
        values[i] = v == kInvalidValue ? 0.0 : v;
    }
    return 0;
}

// A body whose success is the receipt alone; no reply bytes are asked for.
ExchangeResult Commands::simple(SerialPort& port, int channelType, std::span<const uint8_t> body) {
    return engine_.transact(port, body, {}, channelType, 0);
}

ExchangeResult Commands::resetFailures(SerialPort& port, int channelType) {
    return simple(port, channelType, kResetFailuresBody);
}

ExchangeResult Commands::setRunMode(SerialPort& port, int channelType) {
    return simple(port, channelType, kRunModeBody);
}

ExchangeResult Commands::release(SerialPort& port, int channelType) {
    return simple(port, channelType, kReleaseBody);
}

} // namespace kv
