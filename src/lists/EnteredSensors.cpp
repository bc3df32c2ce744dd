/*
 * Keeps the operator's list of sensors with entered values and reaches those sensors on the
 * controller. The list file is read as cp1251 bytes, split into lines and parsed into NamedSensor
 * records; the name-entry grid's rows are checked with checkSensorRows before saveSensorList
 * writes them back. SensorAccess sends descriptor, value and entry requests through Commands over
 * one port and channel type. Its change() chains a read, a write and up to fifteen timed reads,
 * and turns the outcome into the window's text.
 */
#include "lists/EnteredSensors.h"

#include <algorithm>

#include "protocol/ExchangeResult.h"
#include "text/Cp1251.h"
#include "text/Files.h"
#include "text/NumberFormat.h"

namespace kv {

namespace {

std::string trimmed(std::string_view s) { return std::string(text::trimBlanks(s)); }

std::string leadingTrimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return std::string(s);
}

} // namespace

std::vector<NamedSensor> parseSensorLines(const std::vector<std::string>& lines)
{
    std::vector<NamedSensor> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const auto eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        out.push_back({trimmed(std::string_view(l).substr(0, eq)), trimmed(std::string_view(l).substr(eq + 1)),
                       int(i + 1)});
    }
    return out;
}

std::optional<int> sensorNumber(std::string_view key)
{
    if (key.empty())
        return std::nullopt;
    int n = 0;
    // The range test runs after each digit, so a long digit string stops early and never
    // overflows. "065" goes 0, 6, 65 and is refused at 65; "007" gives 7.
    for (const char c : key) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > kMaxSensorNumber)
            return std::nullopt;
    }
    return n;
}

std::string sensorLineRefusal(const NamedSensor& s)
{
    return "Строка " + std::to_string(s.line) + " списка датчиков (\"" + s.key + " = " + s.name
           + "\") пропущена: номер датчика должен быть от 0 до 63";
}

std::vector<NamedSensor> loadSensorList(const std::string& path)
{
    std::string bytes;
    // An unreadable file gives the same empty list as an empty file.
    if (!text::readFileBytes(path, bytes))
        return {};
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        // A CR is dropped wherever it stands, so both CR LF and bare LF line ends work.
        if (c == '\r')
            continue;
        if (c == '\n') {
            // Empty lines are kept here but drop out in parseSensorLines, since they have no "=".
            lines.push_back(text::fromCp1251(line));
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    // A last line without a line end still counts.
    if (!line.empty())
        lines.push_back(text::fromCp1251(line));
    return parseSensorLines(lines);
}

bool saveSensorList(const std::string& path, const std::vector<NamedSensor>& list, std::string* error)
{
    std::string bytes;
    for (const NamedSensor& s : list)
        bytes += text::toCp1251(s.key + " = " + s.name) + "\r\n";
    return text::writeFileAtomic(path, bytes, error);
}

SensorRowsCheck checkSensorRows(const std::vector<std::pair<std::string, std::string>>& rows)
{
    SensorRowsCheck r;
    std::vector<std::pair<int, std::string>> seen;   // number, name of the row that has it
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // `first` is the name and `second` the number. The name loses only its leading blanks, the
        // number blanks on both sides.
        const std::string name = leadingTrimmed(rows[i].first);
        const std::string number = trimmed(rows[i].second);
        const std::string rowText = std::to_string(i + 1);
        // On any failure the list gathered so far is emptied, so a caller never sees a partial
        // list next to ok == false.
        auto fail = [&](int column, std::string message) {
            r.ok = false;
            r.row = int(i);
            r.column = column;
            r.message = std::move(message);
            r.list.clear();
            return r;
        };
        // Blank rows are passed over but still count in the row numbers the messages show.
        if (name.empty() && number.empty())
            continue;
        if (number.empty())
            return fail(1, "Не введен номер датчика  в строке " + rowText);
        if (name.empty())
            return fail(0, "Не введено название датчика  в строке " + rowText);
        const std::optional<int> n = sensorNumber(number);
        if (!n)
            return fail(1, kSensorRangeMessage);
        for (const auto& [earlier, earlierName] : seen)
            if (earlier == *n)
                return fail(1, "Датчик " + std::to_string(*n) + " введен , как " + earlierName);
        seen.emplace_back(*n, name);
        // The key is the number text as typed, e.g. "07", and line stays 0 since the row comes
        // from no file.
        r.list.push_back({number, name});
    }
    r.ok = true;
    return r;
}

bool isEnteredValueSensor(std::span<const uint8_t> d)
{
    // A descriptor shorter than two bytes is never an entered-value sensor.
    return d.size() >= 2 && (d[0] & 0x80) && (d[1] & 0x80);
}

std::string sensorValueText(double v) { return text::formatReal("%10.3f", v); }

namespace {
bool isSensor(int sensor) { return sensor >= 0 && sensor <= kMaxSensorNumber; }
} // namespace

ExchangeResult SensorAccess::readDescriptor(int sensor, std::vector<uint8_t>& descriptor)
{
    if (!isSensor(sensor))
        return xr::NotInCatalog;
    // The descriptor is read with the length the reference gives it; without a reference
    // entry its three bytes are read by address.
    std::array<uint8_t, 130> buf{};
    int length = 0;
    const ParamCode code{0x00, kSensorDescriptorCode, uint8_t(sensor)};
    ExchangeResult r = commands_.readRaw(port_, type_, code, buf, &length);
    if (r == 14) {
        length = 3;
        r = commands_.readAddress(port_, type_, code.address(), std::span<uint8_t>(buf.data(), 3));
    }
    // On failure `descriptor` keeps what it held; a negative length gives an empty descriptor.
    if (r == 0)
        descriptor.assign(buf.begin(), buf.begin() + std::max(length, 0));
    return r;
}

ExchangeResult SensorAccess::readValue(int sensor, double& value)
{
    if (!isSensor(sensor))
        return xr::NotInCatalog;
    return commands_.readReal(port_, type_, ParamCode{0x00, kSensorValueCode, uint8_t(sensor)}, value);
}

ExchangeResult SensorAccess::writeValue(int sensor, double value)
{
    if (!isSensor(sensor))
        return xr::NotInCatalog;
    return commands_.writeReal(port_, type_, ParamCode{0x00, kSensorEntryCode, uint8_t(sensor)}, value);
}

SensorAccess::Change SensorAccess::change(int sensor, double newValue, const std::function<void(int)>& step)
{
    Change c;
    if (!isSensor(sensor)) {
        c.message = kSensorRangeMessage;
        return c;
    }
    double old = 0;
    if (const ExchangeResult r = readValue(sensor, old); r != 0) {
        c.message = exchangeMessage(r) + " при считывании значения датчика";
        return c;
    }
    // An equal value is not written; the message shows the value just read.
    if (newValue == old) {
        c.message = "Значение  датчика " + sensorValueText(old) + " ";
        c.shown = old;
        return c;
    }
    if (const ExchangeResult r = writeValue(sensor, newValue); r != 0) {
        c.message = exchangeMessage(r) + " при записи значения датчика";
        return c;
    }
    bool lastOk = false;
    double now = old;
    // Each pass tells `step` 1..15, waits a second and reads. A changed value ends the wait early;
    // a failed read only records its message and the wait goes on.
    for (int i = 0; i < 15; ++i) {
        if (step)
            step(i + 1);
        clock_.sleepMs(1000);
        double v = 0;
        if (const ExchangeResult r = readValue(sensor, v); r != 0) {
            lastOk = false;
            c.message = exchangeMessage(r) + " при считывании значения датчика";
            continue;
        }
        lastOk = true;
        now = v;
        if (v != old)
            break;
    }
    // When the last read failed, the result is that failure's message with no shown value, even if
    // earlier reads succeeded. With old 5.0, a new value of 7.0 read back in the second pass gives
    // "изменено на"; fifteen reads of 5.0 give "не изменилось" with 5.0 shown.
    if (!lastOk)
        return c;
    c.shown = now;
    c.message = now != old ? "Значение  " + sensorValueText(old) + "  изменено на " + sensorValueText(now) + " "
                           : "Значение  " + sensorValueText(old) + "  не изменилось ";
    return c;
}

} // namespace kv
