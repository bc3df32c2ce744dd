/*
 * Builds the parameter list of a simulated controller and gives each parameter a value that varies
 * with time. The list comes from one model's section of a cp1251 reference text, parsed into
 * class, code, highest index and format, with unknown formats dropped; otherwise it comes from a
 * fixed table. plausibleQuantity lowers the name, tests word stems in a fixed order and returns a
 * function of the controller date-time in days, together with its Waves where the value is a sum
 * of them. The converters handle only ASCII and the Cyrillic letters, Ё, ё, № and the degree sign;
 * anything else becomes '?'.
 */
#include "sim/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <fstream>
#include <iterator>
#include <numbers>

#include "sim/HeatPoint.h"
#include "sim/Values.h"
#include "text/Files.h"

namespace kv::sim {

int formatLength(uint8_t format)
{
    // Formats 0..10 index this table, and 41 and 51 take two bytes; any other format gives 0, so
    // the parser drops that line.
    static const int len[11] = {2, 2, 4, 2, 128, 2, 8, 4, 4, 4, 128};
    if (format <= 10)
        return len[format];
    if (format == 41 || format == 51)
        return 2;
    return 0;
}

std::string utf8FromCp1251(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        unsigned cp;
        // cp1251 bytes 0xC0..0xFF are the 64 Cyrillic letters in U+0410..U+044F order; any byte in
        // 0x80..0xBF other than the four listed becomes '?'.
        if (c < 0x80)
            cp = c;
        else if (c >= 0xC0)
            cp = 0x410 + (c - 0xC0);
        else if (c == 0xA8)
            cp = 0x401;
        else if (c == 0xB8)
            cp = 0x451;
        else if (c == 0xB9)
            cp = 0x2116;
        else if (c == 0xB0)
            cp = 0xB0;
        else
            cp = '?';
        // Example: 0xC0 is U+0410 and is written as 0xD0 0x90; 0xB9 is U+2116, which needs three
        // bytes: 0xE2 0x84 0x96.
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string cp1251FromUtf8(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        unsigned cp = '?';
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = (c & 0x1F) << 6 | (s[i + 1] & 0x3F);
            n = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            cp = (c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            n = 3;
        }
        i += n;
        if (cp < 0x80)
            out += char(cp);
        else if (cp >= 0x410 && cp <= 0x44F)
            out += char(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            out += char(0xA8);
        else if (cp == 0x451)
            out += char(0xB8);
        else if (cp == 0x2116)
            out += char(0xB9);
        else if (cp == 0xB0)
            out += char(0xB0);
        else
            out += '?';
    }
    return out;
}

namespace {

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    // A text ending in a newline gives no empty last line; empty lines inside the text are kept,
    // so indexes match the file's lines.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<ParamDef> parseSpravSection(std::string_view fileBytes, int model)
{
    // A reference file is a few kilobytes; anything far bigger is not one.
    constexpr std::size_t kMaxBytes = 4u << 20;
    constexpr std::size_t kMaxParams = 1024;
    if (fileBytes.size() > kMaxBytes)
        fileBytes = fileBytes.substr(0, kMaxBytes);
    const auto lines = splitLines(fileBytes);

    // Section k starts after the first line holding "k=" (searched in order 0..3, each after
    // the previous); a file without "0=" is one section.
    std::vector<std::size_t> starts;
    std::size_t from = 0;
    // Example: with "0=" at index 2 and "1=" at index 9, section 0 covers indexes 3 to 9,
    // including the marker line, which is skipped as long as it has no semicolon; section 1 starts
    // at 10. If one marker is missing, the search for later markers stops.
    for (int k = 0; k < 4; ++k) {
        const std::string marker = std::to_string(k) + "=";
        std::size_t found = lines.size();
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(marker) != std::string_view::npos) {
                found = i;
                break;
            }
        if (found == lines.size())
            break;
        starts.push_back(found + 1);
        from = found + 1;
    }
    std::size_t begin = 0, end = lines.size();
    if (!starts.empty()) {
        // A negative model, or one beyond the sections found, falls back to section 0.
        const std::size_t s = std::size_t(model) < starts.size() && model >= 0 ? std::size_t(model) : 0;
        begin = starts[s];
        end = s + 1 < starts.size() ? starts[s + 1] : lines.size();
    }

    std::vector<ParamDef> out;
    for (std::size_t i = begin; i < end && out.size() < kMaxParams; ++i) {
        const std::string_view line = lines[i];
        const std::size_t semi = line.find(';');
        if (semi == std::string_view::npos)
            continue;   // a group header
        ParamDef d;
        d.name = utf8FromCp1251(line.substr(0, std::min<std::size_t>(semi, 35)));
        uint8_t fields[4] = {0, 0, 0, 0};
        int field = 0;
        for (std::size_t j = semi + 1; j < line.size() && field < 4; ++j) {
            if (line[j] == ';') {
                ++field;
                continue;
            }
            const int h = hexDigit(line[j]);
            // Non-hex characters are ignored, and each hex digit shifts into an 8-bit field, so
            // only the last two digits count: "1A3" gives 0xA3. An empty field stays 0, and fields
            // after the fourth are ignored. So "Name;80;20;3;8" gives class 0x80, code 0x20,
            // highest index 3 and format 8.
            if (h >= 0)
                fields[field] = uint8_t(fields[field] << 4 | h);
        }
        d.cls = fields[0];
        d.code = fields[1];
        d.maxIndex = fields[2];
        d.format = fields[3];
        if (formatLength(d.format) == 0)
            continue;
        out.push_back(std::move(d));
    }
    return out;
}

std::optional<std::vector<ParamDef>> loadSprav(const std::string& path, int model)
{
    std::ifstream f(text::fsPath(path), std::ios::binary);
    if (!f)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto defs = parseSpravSection(bytes, model);
    if (defs.empty())
        return std::nullopt;
    return defs;
}

// Each entry is name, class, code, highest index and format: sensors take indexes 0..7, pipelines
// 0..3 and the controller's own parameters only index 0.
std::vector<ParamDef> builtinParams()
{
    // A two-pipe heat-metering point: sensors 0..7 (supply and return alternate), pipelines
    // 0..3, and the controller's common parameters.
    return {
        {"Температура", 0x00, 0x10, 7, 8},
        {"Давление", 0x00, 0x11, 7, 8},
        {"Расход по датчику", 0x00, 0x12, 7, 8},
        {"Тепловая мощность", 0x80, 0x20, 3, 8},
        {"Тепловая энергия", 0x80, 0x21, 3, 8},
        {"Масса теплоносителя", 0x80, 0x22, 3, 8},
        {"Массовый расход", 0x80, 0x23, 3, 8},
        {"Объемный расход", 0x80, 0x24, 3, 8},
        {"Время наработки", 0x80, 0x25, 3, 7},
        {"Разность температур", 0x80, 0x26, 3, 8},
        // The controller's own class: high bytes from 0xC0 on are its archive memory.
        {"Температура наружного воздуха", 0x40, 0x60, 0, 8},
        {"Время работы контроллера", 0x40, 0x61, 0, 7},
        {"Число пусков", 0x40, 0x62, 0, 1},
        {"Наименование объекта", 0x40, 0x20, 0, 10},
    };
}

namespace {

std::string lower(std::string_view utf8)
{
    // Lowering goes through cp1251: ASCII A–Z and the capitals 0xC0..0xDF move up by 32, and 0xA8
    // becomes 0xB8; any character outside cp1251 comes back as '?'.
    return utf8FromCp1251([&] {
        std::string s = cp1251FromUtf8(utf8);
        for (char& ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 'A' && c <= 'Z')
                ch = char(c + 32);
            else if (c >= 0xC0 && c <= 0xDF)
                ch = char(c + 32);
            else if (c == 0xA8)
                ch = char(0xB8);
        }
        return s;
    }());
}

bool has(const std::string& s, std::string_view word) { return s.find(word) != std::string::npos; }

constexpr double kFiveMinutes = 5.0 / 1440.0;

// The start of the five minutes `t` lies in, and the first day of the month of `t`.
double fiveMinutesOf(double t) { return std::floor(t / kFiveMinutes) * kFiveMinutes; }
double monthStartOf(double t, int monthsBack = 0)
{
    CivilTime c = civilFromDateTime(t);
    int m = c.month - monthsBack;
    int y = c.year;
    // Example: a date-time in January with monthsBack 1 wraps to month 12 of the previous year;
    // the result is the day count of that month's first day.
    while (m < 1) {
        m += 12;
        --y;
    }
    return double(daysFromCivil(y, m, 1));
}

} // namespace

std::function<double(double)> plausibleValue(const ParamDef& def, int index)
{
    return plausibleQuantity(def, index).at;
}

PlausibleValue plausibleQuantity(const ParamDef& def, int index)
{
    const std::string n = lower(def.name);
    // The phase offsets the waves by code and index, so parameters of the same kind do not share
    // one phase.
    const double phase = (def.code * 0.37 + index * 1.1);
    // Supply and return are told by the name where it says so, else by the index (sensors
    // of a two-pipe point alternate).
    const bool supply = has(n, "подач") || has(n, "подающ") ? true
                        : has(n, "обрат")                   ? false
                                                            : index % 2 == 0;
    const Waves load = heatingLoad();
    auto follow = [](Waves w) { return PlausibleValue{[w](double t) { return w.at(t); }, w}; };
    // wave takes its period in hours and passes it on in days, then adds loadShare times
    // heatingLoad.
    auto wave = [phase, load, follow](double base, double amp, double periodHours, double loadShare = 0.0) {
        return follow(Waves(base).wave(amp, periodHours / 24.0, phase) + load * loadShare);
    };
    auto only = [](std::function<double(double)> f) { return PlausibleValue{std::move(f), std::nullopt}; };
    auto constant = [follow](double c) { return follow(Waves(c)); };
    // Counts up from base by perHour for each hour since kCountersStart and holds at base before
    // that: base 101000 at 3600 per hour gives 108200 two hours in.
    auto growing = [only](double base, double perHour) {
        return only([=](double t) { return base + perHour * std::max(0.0, (t - kCountersStart) * 24.0); });
    };
    // Stems are tested in this order and the first one found decides, so a name holding several
    // stems gets the earliest.
    if (has(n, "ток"))
        return wave(12.0 + index % 4, 3.0, 4.0);
    if (has(n, "частот"))
        return wave(500.0 + 20.0 * index, 40.0, 4.0);
    if (has(n, "нижн"))
        return constant(0.0);
    if (has(n, "верхн"))
        return constant(100.0);
    if (has(n, "холодн"))
        return wave(8.0, 1.5, 24.0, -1.0);
    if (has(n, "импульс"))
        return growing(100000.0 + 1000.0 * index, 3600.0);
    if (has(n, "наружн"))
        return wave(-4.0, 5.0, 24.0, -8.0);
    if (has(n, "пуск"))
        return constant(3.0);
    if (has(n, "отказ"))
        return constant(2.5 + 0.5 * index);

    // The heat point's own quantities, from one model of it (sensors of a two-pipe point
    // alternate between supply and return of one heat point).
    const auto point = std::make_shared<const HeatPoint>(def.cls == 0x00 ? index / 2 : index);
    const HeatPoint& p = *point;
    if (has(n, "разност"))
        return follow(p.temperatureDifference());
    if (has(n, "плотност"))
        return constant(1000.0 * HeatPoint::kSupplyDensity);
    if (has(n, "подпитк"))
        return follow(p.makeUp());
    if (has(n, "тепло за")) {
        if (has(n, "5 минут"))
            return only([point](double t) { return point->heatBetween(fiveMinutesOf(t) - kFiveMinutes, fiveMinutesOf(t)); });
        if (has(n, "текущие сутки"))
            return only([point](double t) { return point->heatBetween(std::floor(t), t); });
        if (has(n, "предыдущие сутки"))
            return only([point](double t) { return point->heatBetween(std::floor(t) - 1, std::floor(t)); });
        if (has(n, "текущий месяц"))
            return only([point](double t) { return point->heatBetween(monthStartOf(t), t); });
        // With no period stem matched, the value is the previous whole month, from its first day
        // to the first day of this one.
        return only([point](double t) { return point->heatBetween(monthStartOf(t, 1), monthStartOf(t)); });
    }
    if (has(n, "мощн")) {
        if (has(n, "5 мин"))
            return only([point](double t) {
                // Twelve five-minute spans make an hour, so heat of 0.05 in the last five minutes
                // reads as 0.6 per hour.
                return 12.0 * point->heatBetween(fiveMinutesOf(t) - kFiveMinutes, fiveMinutesOf(t));
            });
        return follow(p.power());
    }
    if (has(n, "энерг"))
        return only([point](double t) { return point->heatEnergy(t); });
    if (has(n, "расход")) {
        if (has(n, "5 минут")) {
            const double share = has(n, "средн") ? 12.0 : 1.0;   // t/h, or t in the five minutes
            return only([point, share](double t) {
                return share * point->massBetween(fiveMinutesOf(t) - kFiveMinutes, fiveMinutesOf(t));
            });
        }
        const Waves mass = supply ? p.supplyFlow() : p.returnFlow();
        if (has(n, "объемн"))
            return follow(mass * (1.0 / (supply ? HeatPoint::kSupplyDensity : HeatPoint::kReturnDensity)));
        return follow(mass);
    }
    if (has(n, "масс"))
        return only([point](double t) { return point->mass(t); });
    if (has(n, "объем"))
        return only([point](double t) { return point->volume(t); });
    if (has(n, "темп"))
        return follow(supply ? p.supplyTemperature() : p.returnTemperature());
    if (has(n, "давл"))
        return follow(supply ? p.supplyPressure() : p.returnPressure());
    if (has(n, "наработ"))
        return only([point](double t) { return point->runHours(t); });
    if (has(n, "врем"))
        return growing(8760.0 + 10.0 * index, 1.0);
    // Fallback for a name that matches no stem: code 0x20 at index 2 gives 1 + 8 + 2 = 11.
    return constant(1.0 + def.code * 0.25 + index);
}

} // namespace kv::sim
