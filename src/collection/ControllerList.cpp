/*
 * Reads the controller list from an INI file into ListedController entries and parses each
 * section's archive choices with parseArchiveChoice. The whole list is refused on the first bad
 * key, empty section name or duplicate. applyListedSettings later lays a section's keys over the
 * channel settings, and controllerFolderName turns a section name into a folder for that
 * controller's files.
 */
#include "collection/ControllerList.h"

#include <algorithm>
#include <cstdlib>

#include "text/Cp1251.h"
#include "text/Files.h"

namespace kv {

namespace {

constexpr const char* kKindKeys[4] = {"Hourly", "Daily", "Monthly", "Interval"};

// A whole number 0..63 with nothing else around it but blanks.
bool archiveNumber(std::string_view s, int& out)
{
    // At most two digits are allowed, so atoi cannot overflow; 64..99 pass the digit check and are
    // refused by the range test.
    s = text::trimBlanks(s);
    if (s.empty() || s.size() > 2 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = std::atoi(std::string(s).c_str());
    return out < 64;
}

} // namespace

bool ArchiveChoice::wants(int archive) const
{
    return all || std::find(numbers.begin(), numbers.end(), archive) != numbers.end();
}

// The default-constructed choice already means all, so "all" returns it unchanged. "0,2,5-9"
// yields 0, 2, 5, 6, 7, 8, 9, and a number already present is not added twice. An empty item (as
// from a trailing comma) or a reversed range like "7-5" fails, and out then keeps the numbers
// parsed so far.
bool parseArchiveChoice(const std::string& text, ArchiveChoice& out)
{
    const std::string t = text::asciiUpper(text::trimBlanks(text));
    out = {};
    if (t == "ALL")
        return true;
    out.all = false;
    if (t == "NONE")
        return true;
    std::size_t pos = 0;
    while (pos <= t.size()) {
        const std::size_t comma = std::min(t.find(',', pos), t.size());
        const std::string_view item = std::string_view(t).substr(pos, comma - pos);
        const std::size_t dash = item.find('-');
        int first = 0, last = 0;
        if (dash == std::string_view::npos) {
            if (!archiveNumber(item, first))
                return false;
            last = first;
        } else if (!archiveNumber(item.substr(0, dash), first) || !archiveNumber(item.substr(dash + 1), last)
                   || last < first) {
            return false;
        }
        for (int a = first; a <= last; ++a)
            if (!out.wants(a))
                out.numbers.push_back(a);
        pos = comma + 1;
    }
    return true;
}

bool loadControllerList(const std::string& path, ControllerList& out, std::string& error)
{
    out = {};
    out.ini = IniFile(path);
    if (!out.ini.load()) {
        error = path + ": " + (text::fileExists(path) ? "the file cannot be read" : "no such file");
        return false;
    }
    for (const std::string& section : out.ini.sections()) {
        ListedController c;
        c.section = section;
        if (text::trimBlanks(section).empty()) {
            error = path + ": a section without a name";
            return false;
        }
        // Presence is kept apart from the value, so an Identity key given empty still counts as
        // given.
        c.hasIdentity = out.ini.hasKey(section, "Identity");
        c.identity = out.ini.readString(section, "Identity");
        c.hasPorts = out.ini.hasKey(section, "Ports");
        c.ports = out.ini.readString(section, "Ports");
        for (int k = 0; k < 4; ++k) {
            if (!out.ini.hasKey(section, kKindKeys[k]))
                continue;
            const std::string v = out.ini.readString(section, kKindKeys[k]);
            if (!parseArchiveChoice(v, c.archives[std::size_t(k)])) {
                error = path + ": [" + section + "] " + kKindKeys[k] + "=" + v
                      + ": archive numbers 0..63 (\"0,2,5-9\"), \"all\" or \"none\"";
                return false;
            }
        }
        // Names are compared after upper-casing, so sections that differ only in case count as the
        // same controller.
        for (const ListedController& other : out.controllers)
            if (text::upper(other.section) == text::upper(section)) {
                error = path + ": the controller " + section + " is listed twice";
                return false;
            }
        out.controllers.push_back(std::move(c));
    }
    if (out.controllers.empty()) {
        error = path + ": no controller listed";
        return false;
    }
    return true;
}

void applyListedSettings(const ControllerList& list, const ListedController& c, ChannelSettings& s)
{
    readParametr(list.ini, s, c.section);
    // The port index is bounds-checked; an out-of-range port leaves the device list untouched.
    if (c.hasPorts && s.port < s.ports.device.size())
        s.ports.device[s.port] = c.ports;
}

std::string controllerFolderName(const std::string& name)
{
    std::string out;
    for (unsigned char c : name)
        out += (c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(char(c)) != std::string_view::npos)
                   ? '_'
                   : char(c);
    if (out.empty() || out == "." || out == "..")
        out = "_" + out;
    return out;
}

} // namespace kv
