/*
 * Turns the stored failure records into texts. A page read is cut into an entry holding two
 * 48-byte failure areas and a four-byte stamp; decodeFailures walks the area bytes of a group,
 * builds a key for each set bit, looks that key up among "key=text" lines and, for sensors,
 * appends a number computed from the text and the bit. Each missing text produces one operator
 * message.
 */
#include "online/FailureTexts.h"

#include <algorithm>
#include <cstdio>

#include "base/Operator.h"

namespace kv {

namespace {

constexpr char kCr = '\r';

// Names of the area bytes 0..7 in the missing-text message; the sensor bytes get a name of
// their own.
const std::array<const char*, 8> kByteSections{
    "отказы блока",          "отказы блока",          "отказы часов и модулей", "отказы модулей",
    "дополнительные отказы", "дополнительные отказы", "отказы трубопроводов",   "отказы трубопроводов"};
constexpr const char* kSensorByteSection = "отказы датчиков";

// Area bytes of each group in the order they are examined: pipeline byte 7 holds pipelines
// 0..7 and comes before byte 6.
std::vector<int> groupBytes(int group)
{
    if (group == kFailureGroupBlock)
        return {0, 1, 2, 3, 4, 5};
    if (group == kFailureGroupPipeline)
        return {7, 6};
    std::vector<int> b;
    // The sensor group examines bytes 16 to 47, 32 bytes.
    for (int i = 16; i < 48; ++i)
        b.push_back(i);
    return b;
}

std::string hex2(uint8_t b)
{
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return buf;
}

} // namespace

void FailureStore::store(int k, std::span<const uint8_t> record)
{
    // A wrong index or a record shorter than 104 bytes is ignored without notice, leaving the
    // entry as it was.
    if (k < 0 || k >= kFailureStoreEntries || record.size() < 104)
        return;
    FailureEntry& e = entries_[std::size_t(k)];
    std::copy(record.begin(), record.begin() + 48, e.begin());
    // Record bytes 56..103 follow bytes 0..47 directly; bytes 48..51 become the stamp and bytes
    // 52..55 are not kept.
    std::copy(record.begin() + 56, record.begin() + 104, e.begin() + 48);
    std::copy(record.begin() + 48, record.begin() + 52, e.begin() + kFailureStampOffset);
}

std::string failurePeriodText(const FailureEntry& e)
{
    const uint8_t* s = e.data() + kFailureStampOffset;
    // Stamp bytes print as hex digits, so a BCD byte 0x23 shows as "23".
    return hex2(s[0]) + ":" + hex2(s[1]) + "  " + hex2(s[2]) + "." + hex2(s[3]);
}

std::string failureHexBytes(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 3);
    for (uint8_t b : bytes)
        out += hex2(b) + " ";
    return out;
}

std::string failureKey(int group, int model, int areaByte, int bit)
{
    char buf[16];
    // Sensor keys are model, byte number in two places and 0: model 1, byte 16 gives "1160"; other
    // keys are model, 0, byte and bit: model 0, byte 7, bit 3 gives "0073".
    if (group == kFailureGroupSensor)
        std::snprintf(buf, sizeof buf, "%d%2d0", model, areaByte);
    else
        std::snprintf(buf, sizeof buf, "%d0%d%d", model, areaByte, bit);
    return buf;
}

std::string findFailureText(const std::vector<std::string>& lines, const std::string& key)
{
    for (const std::string& line : lines) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The key must equal the whole text before '=', so "0073" does not match a line
        // "00731=..."; the first matching line wins.
        if (line.compare(0, eq, key) == 0 && eq == key.size())
            return line.substr(eq + 1);
    }
    return {};
}

std::string sensorFailureText(const std::string& text, int bit)
{
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        return text;
    // Digits are read in order and anything else after the comma skipped; the value is
    // bounded so a long run of digits cannot overflow.
    long long start = 0;
    for (std::size_t i = comma + 1; i < text.size(); ++i)
        if (text[i] >= '0' && text[i] <= '9')
            start = std::min<long long>(start * 10 + (text[i] - '0'), 1000000000LL);
    // The text before the comma gets the number plus the bit: "Датчик ,10" with bit 3 gives
    // "Датчик 13".
    return text.substr(0, comma) + std::to_string(start + bit);
}

std::string failureFileSection(int model)
{
    static const std::array<const char*, 4> kSections{"Z10BAZ", "Z10MIN", "Z10RAS", "Z10_17"};
    // Models outside 0..3 give an empty section name in the message.
    return model >= 0 && model < 4 ? kSections[std::size_t(model)] : "";
}

std::string missingFailureTextMessage(int model, int areaByte, int bit)
{
    const std::string section = areaByte >= 0 && areaByte < 8 ? kByteSections[std::size_t(areaByte)]
                                                              : kSensorByteSection;
    std::string m = "В файле Error.Txt отсутствует описание отказа";
    m += kCr;
    m += "из секции " + failureFileSection(model) + " раздел \"" + section + "\" (байт " +
         std::to_string(areaByte) + " разряд " + std::to_string(bit) + ")";
    m += kCr;
    m += "Добавьте описание данного отказа в Error.txt";
    m += kCr;
    m += "(см. \"Help\" на программу КВАРНИК)";
    return m;
}

std::vector<std::string> decodeFailures(const FailureEntry& e, int area, int group, int model, bool placeholder,
                                        const std::vector<std::string>& texts, Operator& op)
{
    std::vector<std::string> out;
    if (area < 0 || area > 1 || group < 0 || group > 2)
        return out;
    for (int byteNo : groupBytes(group)) {
        const uint8_t b = e[std::size_t(area) * kFailureAreaSize + std::size_t(byteNo)];
        for (int bit = 0; bit < 8; ++bit) {
            // Bits are examined lowest first, so lines keep byte order and then bit order.
            if (!(b >> bit & 1))
                continue;
            const std::string key = failureKey(group, model, byteNo, bit);
            std::string text = findFailureText(texts, key);
            if (text.empty()) {
                // An empty text counts as missing too; the message comes once per set bit, so a
                // record with many unknown bits shows many messages.
                op.message(MessageKind::Information, missingFailureTextMessage(model, byteNo, bit));
                // Either way one line is added per set bit, so the line count always equals the
                // number of set bits.
                out.push_back(placeholder ? "отказ <" + key + ">" : std::string());
                continue;
            }
            out.push_back(group == kFailureGroupSensor ? sensorFailureText(text, bit) : text);
        }
    }
    return out;
}

} // namespace kv
