/*
 * Converts between kvarnik.ini and the held settings. Each key is read through a table of display
 * texts or a number helper, narrowed to its field and range-checked, with a fixed default when it
 * is missing or out of range. loadSettings reads everything from one IniFile image in a set order:
 * the configuration list, then "Parametr", "Printer", "Ports" and "CAN-BUS". Every save goes
 * through rewrite, which reloads the file from disk, changes only its own keys, saves, and hands
 * the result back to the caller's IniFile. The channel type names and baud rates are copied from
 * the line code during static initialization.
 */
#include "config/Settings.h"

#include "protocol/LineControl.h"

#include <algorithm>
#include <cstdio>

#include "text/Cp1251.h"
#include "text/Files.h"
#include "text/NumberFormat.h"

namespace kv {

// One table of names for the whole program: the line code owns it.
const std::array<std::string_view, kChannelTypeCount> kChannelTypeNames = [] {
    std::array<std::string_view, kChannelTypeCount> names{};
    for (int t = 0; t < kChannelTypeCount; ++t)
        names[std::size_t(t)] = channelTypeName(t);
    return names;
}();

// Position i is the speed index that ChannelSettings::baud reads, so this table holds all eleven
// rates, 9 and 10 included, although kSpeedTexts has only nine entries.
const std::array<int, 11> kSpeedBaud = [] {
    std::array<int, 11> baud{};
    for (int i = 0; i < 11; ++i)
        baud[std::size_t(i)] = baudRate(i);
    return baud;
}();

const std::array<std::string_view, 9> kSpeedTexts = {
    "   300 бод", "   600 бод", "  1200 бод", "  2400 бод", "  4800 бод",
    "  9600 бод", " 19200 бод", " 57600 бод", "115200 бод",
};

const std::array<std::string_view, 3> kProtocolCaptions = {"Традиционный", "FT1.2", "FT1.1"};

const std::array<std::string_view, 3> kCrcCaptions = {
    "CRC не расчитывается",
    "CRC расчитывается и передается дополнительно в данных",
    "CRC передается вместо КС и конца кадра",
};

const std::array<std::string_view, 4> kModelNames = {
    "ЗЕНТАР 10 базовый",
    "ЗЕНТАР 10 минимальный",
    "ЗЕНТАР 10 базовый расширяемый",
    "ЗЕНТАР - 10 / 17",
};

// A value such as "30" is found inside both "300" and "  30", which is why canSpeedFromText
// searches from the end and returns 10.
const std::array<std::string_view, 15> kCanSpeedTexts = {
    "300", "200", "150", "120", "100", "  75", "  60", "  50",
    "  40", "  37,5", "  30", "  25", "  20", "  15", "  10",
};

const std::array<std::string_view, 8> kPortNames = {"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"};

const std::array<std::string_view, 2> kChannelCaptions = {"Основной канал", "Интерфейсный модуль"};

namespace {

constexpr const char* kConfigName = "kvarnik.ini";

std::string removeBlanks(std::string_view s)
{
    std::string out;
    for (char ch : s)
        if (ch != ' ')
            out += ch;
    return out;
}

std::string keepOnly(std::string_view s, std::string_view allowedExtra)
{
    std::string out;
    for (char ch : s)
        if ((ch >= '0' && ch <= '9') || allowedExtra.find(ch) != std::string_view::npos)
            out += ch;
    return out;
}

// Substring search that, like the Pascal one, never finds an empty text.
bool contains(std::string_view hay, std::string_view needle)
{
    return !needle.empty() && hay.find(needle) != std::string_view::npos;
}

// The value is upper-cased before the comparison, so "yes" and "Yes" count; anything else, "Y" or
// a missing key included, gives false.
bool flag(const IniFile& ini, const std::string& sec, const char* key, const char* yes = "YES")
{
    return text::asciiUpper(ini.readString(sec, key)) == yes;
}

// A number key: decimal (or hexadecimal with `hex`); `def` when it does not convert.
long number(const IniFile& ini, const std::string& sec, const char* key, long def, bool hex = false)
{
    if (!ini.hasKey(sec, key))
        return def;
    const std::string text = ini.readString(sec, key);
    long v = 0;
    // With hex set the text gets a "$" prefix, so "1A" converts to 26; a text that does not
    // convert gives def, just as a missing key does.
    if (!text::parseInteger(hex ? "$" + text : text, v))
        return def;
    return v;
}

// Keeps the low byte, so 300 becomes 44 and -1 becomes 255; callers range-check the narrowed
// value, not the number in the file.
uint8_t narrow(long v) { return uint8_t(static_cast<unsigned long>(v) & 0xFFu); }

std::string cut(const std::string& s, std::size_t chars) { return text::leftChars(s, chars); }

const char* yesNo(bool b) { return b ? "Yes" : "No"; }

} // namespace

// ---- PortPaths, ChannelSettings ----

std::array<std::string, 8> PortPaths::defaults()
{
    std::array<std::string, 8> d;
    for (int i = 0; i < 8; ++i) {
#ifdef _WIN32
        d[std::size_t(i)] = "COM" + std::to_string(i + 1);
#else
        d[std::size_t(i)] = "/dev/ttyS" + std::to_string(i);
#endif
    }
    return d;
}

bool PortPaths::isSimulated(int port) const
{
    return port >= 0 && port < 8 && text::asciiUpper(device[std::size_t(port)]) == "SIM";
}

std::string ChannelSettings::portName() const
{
    return std::string(kPortNames[port < 8 ? port : 0]);
}

std::string ChannelSettings::portDevice() const
{
    return ports.device[port < 8 ? port : 0];
}

// ---- Single keys ----

int channelTypeFromText(std::string_view text)
{
    // Only ' ' is removed and only ASCII letters change case, so blanks anywhere (the trailing one
    // of type 6 included) do not matter, while a tab or a difference in Cyrillic case does.
    const std::string want = text::asciiUpper(removeBlanks(text));
    for (int i = 0; i < kChannelTypeCount; ++i)
        if (text::asciiUpper(removeBlanks(kChannelTypeNames[std::size_t(i)])) == want)
            return i;
    return 0;
}

std::string channelTypeText(int channelType)
{
    if (channelType < 0 || channelType >= kChannelTypeCount)
        channelType = 0;
    return std::string(kChannelTypeNames[std::size_t(channelType)]);
}

int speedIndexFromText(std::string_view text, int channelType)
{
    // Only the digits count: "9600 бод" looks for "9600" and finds entry 5. A partial text matches
    // the first entry that holds it, so "200" gives 2. A text without digits matches nothing,
    // because contains never finds an empty text, and gives 5.
    const std::string digits = keepOnly(text, "");
    int w = -1;
    for (std::size_t i = 0; i < kSpeedTexts.size(); ++i) {
        if (contains(kSpeedTexts[i], digits)) {
            w = int(i);
            break;
        }
    }
    if (w < 0)
        return 5;
    // Types 4 and 5 go no higher than index 2, the "  1200 бод" entry, so "9600" gives 2 there.
    if (channelType == 4 || channelType == 5)
        return w > 2 ? 2 : w;
    // Type 11 accepts only the two fastest texts, as indexes 9 and 10; any other speed, "9600" for
    // example, becomes 10.
    if (channelType == 11)
        return w == 7 || w == 8 ? w + 2 : 10;
    return w < 7 ? w : 5;
}

std::string speedText(int speedIndex)
{
    if (speedIndex >= 0 && speedIndex <= 6)
        return std::string(kSpeedTexts[std::size_t(speedIndex)]);
    if (speedIndex == 9)
        return std::string(kSpeedTexts[7]);
    if (speedIndex == 10)
        return std::string(kSpeedTexts[8]);
    return std::string(kSpeedTexts[5]);
}

int canSpeedFromText(std::string_view text)
{
    const std::string value = keepOnly(text, ",.");
    // Searching from the end, "30" gives 10 and "20" gives 12, not the 0 and 1 of "300" and "200".
    for (std::size_t i = kCanSpeedTexts.size(); i-- > 0;)
        if (contains(kCanSpeedTexts[i], value))
            return int(i);
    return 0;
}

std::string canSpeedText(int index)
{
    if (index < 0 || index >= int(kCanSpeedTexts.size()))
        index = 0;
    return std::string(kCanSpeedTexts[std::size_t(index)]);
}

int protocolFromText(std::string_view text)
{
    const std::string want = text::asciiUpper(text);
    for (std::size_t i = 0; i < kProtocolCaptions.size(); ++i)
        if (text::asciiUpper(kProtocolCaptions[i]) == want)
            return int(i);
    return 0;
}

// ---- Sections ----

ConfigSections listConfigSections(const IniFile& ini)
{
    ConfigSections out;
    for (const auto& name : ini.sections()) {
        // Sections whose names lack "PARAMETR" are passed over, so the default name counts only
        // configuration sections: the second one found is "Контроллер_2" wherever it stands in the
        // file.
        if (text::asciiUpper(name).find("PARAMETR") == std::string::npos)
            continue;
        const std::string def = "Контроллер_" + std::to_string(out.entries.size() + 1);
        std::string display = ini.readString(name, "Name", def);
        if (display.empty())
            display = name;
        out.entries.push_back({name, display});
    }
    if (out.entries.empty())
        out.entries.push_back({kParametrSection, "Контроллер_1"});
    const std::string& first = out.entries.front().section;
    const std::size_t us = first.find('_');
    // The suffix comes from the first entry only: "Parametr_2" gives "_2", while "Parametr" or the
    // fallback entry give an empty suffix.
    out.suffix = us == std::string::npos ? std::string() : first.substr(us);
    return out;
}

void readParametr(const IniFile& ini, ChannelSettings& s, const std::string& sec)
{
    const std::string port = ini.readString(sec, "Port");
    // A missing or unmatched port gives 1 (Com2); the comparison is exact, so "COM1" is unmatched
    // as well.
    s.port = 1;
    for (std::size_t i = 0; i < kPortNames.size(); ++i)
        if (port == kPortNames[i])
            s.port = uint8_t(i);

    s.channelType = uint8_t(channelTypeFromText(ini.readString(sec, "ChannelType")));
    s.speed = uint8_t(speedIndexFromText(ini.readString(sec, "Speed"), s.channelType));

    // Example: a SetNumber of 200 has bit 7 set and becomes 0, while 300 narrows to 44 and is
    // kept.
    s.setNumber = narrow(number(ini, sec, "SetNumber", 0));
    if (s.setNumber & 0x80)
        s.setNumber = 0;
    s.channel = narrow(number(ini, sec, "Channel", 0));
    if (s.channel >= 254)
        s.channel = 0;

    s.modem = flag(ini, sec, "Modem");
    s.simbol = flag(ini, sec, "Simbol");
    s.pulse = flag(ini, sec, "Pulse");
    s.phone = cut(ini.readString(sec, "Phone"), 50);
    s.inimod = cut(ini.readString(sec, "Inimod", "AT V0 E0 S7=60"), 255);

    s.prot = uint8_t(protocolFromText(ini.readString(sec, "Prot")));
    s.crc = narrow(number(ini, sec, "Crc", 0));
    if (s.crc >= 253)
        s.crc = 0;
    s.multNumb = narrow(number(ini, sec, "MultNumb", 0));
    s.timTc = narrow(number(ini, sec, "TimTc", 0));
    s.timotk = narrow(number(ini, sec, "Timotk", 0));
    for (std::size_t i = 0; i < s.voice.size(); ++i)
        s.voice[i] = cut(ini.readString(sec, "Voice" + std::to_string(i + 1)), 255);
    s.avarYes = flag(ini, sec, "avarYes");
    s.report = flag(ini, sec, "Report");

    s.blok1 = narrow(number(ini, sec, "Blok1", 1));
    if (s.blok1 >= 4)
        s.blok1 = 1;
    s.nameArhInt = cut(ini.readString(sec, "NameArhInt"), 50);
    s.avto = flag(ini, sec, "Avto");
    s.codePC = narrow(number(ini, sec, "CodePC", 0, true));
    s.speedPC = uint8_t(canSpeedFromText(ini.readString(sec, "SpeedPC")));
    const long minutes = number(ini, sec, "ModemMin", 0);
    s.modemMin = int32_t(minutes < 0 ? 0 : minutes);
    s.printOld = flag(ini, sec, "Print", "OLD");
}

void writeParametr(IniFile& ini, const ChannelSettings& s, const std::string& sec)
{
    // The section is rebuilt from scratch, but its display name belongs to the operator.
    const bool hadName = ini.hasKey(sec, "Name");
    const std::string name = ini.readString(sec, "Name");
    ini.clearSection(sec);
    if (hadName)
        ini.writeString(sec, "Name", name);

    char hex[8];
    // Two upper-case hex digits, so 26 is written as "1A", which the hex read of CodePC turns back
    // into 26.
    std::snprintf(hex, sizeof hex, "%02X", unsigned(s.codePC));
    const std::string protocol(kProtocolCaptions[s.prot <= 2 ? s.prot : 0]);

    ini.writeString(sec, "Port", s.portName());
    ini.writeString(sec, "ChannelType", channelTypeText(s.channelType));
    ini.writeString(sec, "Speed", speedText(s.speed));
    ini.writeInt(sec, "SetNumber", s.setNumber);
    ini.writeInt(sec, "Channel", s.channel);
    ini.writeString(sec, "Modem", yesNo(s.modem));
    ini.writeString(sec, "Simbol", yesNo(s.simbol));
    ini.writeString(sec, "Pulse", yesNo(s.pulse));
    ini.writeString(sec, "Phone", s.phone);
    ini.writeString(sec, "Inimod", s.inimod);
    ini.writeString(sec, "Prot", protocol);
    ini.writeInt(sec, "Crc", s.crc);
    ini.writeInt(sec, "MultNumb", s.multNumb);
    ini.writeInt(sec, "TimTc", s.timTc);
    ini.writeInt(sec, "Timotk", s.timotk);
    for (std::size_t i = 0; i < s.voice.size(); ++i)
        ini.writeString(sec, "Voice" + std::to_string(i + 1), s.voice[i]);
    ini.writeString(sec, "avarYes", yesNo(s.avarYes));
    ini.writeString(sec, "Report", yesNo(s.report));
    ini.writeString(sec, "Name1", "Ведущий");
    ini.writeString(sec, "Name2", "Ведомый");
    ini.writeInt(sec, "Blok1", s.blok1);
    ini.writeString(sec, "NameArhInt", s.nameArhInt);
    ini.writeString(sec, "Avto", yesNo(s.avto));
    ini.writeString(sec, "CodePC", hex);
    ini.writeString(sec, "SpeedPC", canSpeedText(s.speedPC));
    ini.writeInt(sec, "ModemMin", s.modemMin);
    ini.writeString(sec, "Print", s.printOld ? "OLD" : "New");
}

PrinterSettings readPrinter(const IniFile& ini)
{
    PrinterSettings p;
    // A value outside its range falls back to the default of a missing key: Zg 5 gives 1, and
    // Otstup 150 gives 1.
    p.zg = int(number(ini, kPrinterSection, "Zg", 1));
    if (p.zg < 0 || p.zg > 2)
        p.zg = 1;
    p.pp = int(number(ini, kPrinterSection, "PP", 0));
    if (p.pp < 0 || p.pp > 2)
        p.pp = 0;
    p.otstup = int(number(ini, kPrinterSection, "Otstup", 1));
    if (p.otstup < 0 || p.otstup > 100)
        p.otstup = 1;
    return p;
}

void writePrinter(IniFile& ini, const PrinterSettings& p)
{
    ini.writeInt(kPrinterSection, "Zg", p.zg);
    ini.writeInt(kPrinterSection, "PP", p.pp);
    ini.writeInt(kPrinterSection, "Otstup", p.otstup);
}

PortPaths readPorts(const IniFile& ini)
{
    PortPaths p;
    p.sectionRead = ini.hasSection(kPortsSection);
    for (std::size_t i = 0; i < p.device.size(); ++i) {
        const std::string v = ini.readString(kPortsSection, std::string(kPortNames[i]));
        if (!v.empty())
            p.device[i] = v;
    }
    return p;
}

CanBusKeys readCanBusKeys(const IniFile& ini)
{
    return {ini.readString(kCanBusSection, "Acceptance Filter"),
            ini.readString(kCanBusSection, "Acceptance Mask"),
            ini.readString(kCanBusSection, "CNF 321")};
}

// ---- Operations ----

std::string configFilePath(const std::string& workFolder)
{
    return text::resolveInFolder(workFolder, kConfigName);
}

bool loadSettings(IniFile& ini, ChannelSettings& s, ConfigSections& sections)
{
    // The load result is only passed back; everything below still runs, so a missing file leaves
    // every value at the default of its missing key.
    const bool found = ini.load();
    sections = listConfigSections(ini);
    readParametr(ini, s);
    s.printer = readPrinter(ini);
    s.ports = readPorts(ini);
    s.canBus = readCanBusKeys(ini);
    return found;
}

namespace {

// Read-modify-write of the file on disk, as the profile functions do it.
template <class Change>
bool rewrite(IniFile& ini, Change change)
{
    // fresh reads the file at ini's path rather than copying ini's image, so keys that other code
    // wrote to the file since the last load are kept.
    IniFile fresh(ini.path());
    // A file that exists but cannot be read is not replaced by a copy that lost its other
    // sections: the image read last stands in for it.
    if (!fresh.load() && text::fileExists(ini.path()))
        fresh = ini;
    change(fresh);
    const bool ok = fresh.save();
    // ini takes the changed image whether or not the save succeeded, so the caller sees the values
    // it asked for either way.
    ini = fresh;
    return ok;
}

} // namespace

// The "Ports" entries the operator chose: a port keeps its key when the file has one, and gets
// one when it is mapped to something other than its platform default; no other key is added.
void writePorts(IniFile& ini, const PortPaths& p)
{
    const auto defaults = PortPaths::defaults();
    for (std::size_t i = 0; i < p.device.size(); ++i) {
        const std::string key(kPortNames[i]);
        // Example on Linux: Com1 set to "/dev/ttyUSB0" differs from "/dev/ttyS0" and is written;
        // Com2 left at "/dev/ttyS1" is written only when the file already has a non-empty Com2
        // key.
        if (p.device[i] != defaults[i] || !ini.readString(kPortsSection, key).empty())
            ini.writeString(kPortsSection, key, p.device[i]);
    }
}

bool saveSettings(IniFile& ini, const ChannelSettings& s)
{
    return rewrite(ini, [&s](IniFile& f) {
        writeParametr(f, s);
        writePorts(f, s.ports);
    });
}

bool saveAlarmFlag(IniFile& ini, const ChannelSettings& s)
{
    // Only avarYes is changed, and the rest of the section stays as it is in the file, even where
    // other fields of s differ from it.
    return rewrite(ini, [&s](IniFile& f) { f.writeString(kParametrSection, "avarYes", yesNo(s.avarYes)); });
}

bool savePrintSettings(IniFile& ini, const PrinterSettings& p)
{
    return rewrite(ini, [&p](IniFile& f) { writePrinter(f, p); });
}

} // namespace kv
