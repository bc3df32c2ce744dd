/*
 * Reads each parameter of a group once and turns each value into the text of the one-off table; it
 * also builds the fixed-length data log from that table's rows. readOneOff prepares the line
 * before its loop: it selects the switch channel on type 7 and sends CAN control frame 2 on CAN
 * channels. It then reads entry by entry, hands each row's text to the callback and asks the stop
 * callback after every entry.
 */
#include "online/OneOffReading.h"

#include <array>

#include "protocol/Commands.h"
#include "protocol/ControllerReal.h"
#include "protocol/ExchangeResult.h"
#include "protocol/LineControl.h"
#include "text/Cp1251.h"
#include "text/NumberFormat.h"

namespace kv {

std::string oneOffValueText(const std::string& text)
{
    // A text longer than 15 characters is returned unpadded.
    return text::charCount(text) <= 15 ? text::padLeft(text, 13) : text;
}

void readOneOff(ParamGroup& group, OneOffLine& line, const std::function<void(int, const std::string&)>& shown,
                const std::function<bool()>& stopped)
{
    if (line.channelType == 7)
        selectSwitchChannel(line.port, line.clock, line.switchChannel);
    if (isCanChannel(line.channelType))
        line.can.controlFrame(line.port, 2);
    const bool legacy = line.channelType <= 10;
    for (int k = 0; k < group.count(); ++k) {
        const ParamCode3 code = group.getCode(k);
        // The length is held to 0..130, so the span never reaches past the 130-byte buffer.
        const int n = std::clamp(group.paramLen(k), 0, 130);
        // The high address byte is code[0] plus code[2], wrapping modulo 256 in the cast.
        const uint8_t high = uint8_t(code[0] + code[2]);
        std::array<uint8_t, 130> buf{};
        ExchangeResult r = 0;
        if (isCanChannel(line.channelType)) {
            r = line.can.readFrames(line.port, uint16_t(high << 8 | code[1]), std::span<uint8_t>(buf.data(), std::size_t(n)));
        } else {
            const std::array<uint8_t, 3> body{0x01, high, code[1]};
            r = line.exchange.transact(line.port, body, std::span<uint8_t>(buf.data(), buf.size()), line.channelType, n);
        }
        // A failed exchange puts its message in the row in place of a value, and the loop still
        // goes on to the next entry.
        const std::string text = r == 0 ? oneOffValueText(group.valueText(k, buf, legacy, 0)) : exchangeMessage(r);
        if (shown)
            shown(k, text);
        if (stopped && stopped())
            break;
    }
}

std::vector<std::pair<std::string, std::string>> oneOffLogLines(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::vector<std::pair<std::string, std::string>> out;
    // With the leading pair the log has 65 lines in all: rows past the 64th are dropped, and
    // absent rows become empty pairs.
    out.emplace_back(" ", "");
    for (std::size_t i = 0; i < 64; ++i)
        out.push_back(i < rows.size() ? rows[i] : std::pair<std::string, std::string>{});
    return out;
}

} // namespace kv
