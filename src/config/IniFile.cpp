/*
 * Keeps a cp1251 configuration file as raw lines: a preamble, then sections that each hold their
 * header line as written and the lines after it, so serialize() gives back every untouched line.
 * Lookups compare upper-cased trimmed names through matchKey, findMatch and findKey, and all of
 * them take the first occurrence. Writes change only the matched line, or append a new one. Names
 * that come from callers in UTF-8 are converted to cp1251 before matching, and values read are
 * converted back.
 */
#include "config/IniFile.h"

#include <algorithm>

#include "text/Cp1251.h"
#include "text/Files.h"
#include "text/NumberFormat.h"

namespace kv {
namespace {

using text::trimBlanks;

// Only space, tab and CR count as blanks, so an empty line is blank too.
bool isBlank(std::string_view line)
{
    for (char ch : line)
        if (ch != ' ' && ch != '\t' && ch != '\r')
            return false;
    return true;
}

// The name of a section header line, or false when the line is no header.
bool headerName(std::string_view line, std::string_view& name)
{
    std::string_view t = trimBlanks(line);
    if (t.empty() || t.front() != '[')
        return false;
    t.remove_prefix(1);
    const std::size_t close = t.find(']');
    // A header with no closing ']' still opens a section named by the rest of the line, so
    // "[Parametr" gives "Parametr"; any text after ']' is ignored.
    name = trimBlanks(close == std::string_view::npos ? t : t.substr(0, close));
    return true;
}

// Key and raw value of a key line; false for blank lines, comments and lines without "=".
bool keyLine(std::string_view line, std::string_view& key, std::string_view& value)
{
    const std::string_view t = trimBlanks(line);
    if (t.empty() || t.front() == ';')
        return false;
    // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c". The comment test
    // uses the trimmed line, so blanks before ';' still make a comment.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = trimBlanks(line.substr(0, eq));
    // The value stays raw here; cleanValue trims it only on reading.
    value = line.substr(eq + 1);
    return !key.empty();
}

std::string_view cleanValue(std::string_view raw)
{
    std::string_view v = trimBlanks(raw);
    // Only a matching pair of quotes is removed: "\"x\"" becomes x, while "'x" keeps its quote.
    // Blanks inside the quotes are kept.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v.remove_prefix(1);
        v.remove_suffix(1);
    }
    return v;
}

std::string matchKey(std::string_view cp1251Name)
{
    return text::upperCp1251(trimBlanks(cp1251Name));
}

std::string matchKeyUtf8(const std::string& utf8Name)
{
    return matchKey(text::toCp1251(utf8Name));
}

// Line breaks (and optionally other characters) replaced by blanks.
std::string sanitize(std::string s, const char* alsoBad = "")
{
    for (char& ch : s)
        if (ch == '\r' || ch == '\n' || (ch != '\0' && std::string_view(alsoBad).find(ch) != std::string_view::npos))
            ch = ' ';
    return s;
}

// Index of the first line of `lines` that is the key `match`, or -1.
long findKey(const std::vector<std::string>& lines, const std::string& match)
{
    // Returns the first match, so a duplicate key further down is never read or rewritten.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view k, v;
        if (keyLine(lines[i], k, v) && text::upperCp1251(k) == match)
            return long(i);
    }
    return -1;
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

bool IniFile::load()
{
    std::string bytes;
    if (!text::readFileBytes(path_, bytes)) {
        // Parsing nothing clears the preamble and sections, so a failed load leaves an empty
        // configuration rather than the previous one.
        parse({});
        return false;
    }
    parse(bytes);
    return true;
}

bool IniFile::save()
{
    // Cleared first so that lastError() describes only this save.
    error_.clear();
    if (!text::writeFileAtomic(path_, serialize(), &error_))
        return false;
    return true;
}

void IniFile::parse(const std::string& bytes)
{
    preamble_.clear();
    sections_.clear();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // The loop ends once pos reaches the end, so a final "\n" adds no empty line. Because
        // serialize() puts CR LF after every line, "a\r\nb\r\n" round-trips unchanged, while a
        // file without a final line break gains one.
        std::size_t end = bytes.find('\n', pos);
        const bool last = end == std::string::npos;
        if (last)
            end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        pos = last ? bytes.size() : end + 1;

        std::string_view name;
        if (headerName(line, name)) {
            sections_.push_back({line, matchKey(name), {}});
        } else if (sections_.empty()) {
            preamble_.push_back(std::move(line));
        } else {
            sections_.back().lines.push_back(std::move(line));
        }
    }
}

std::string IniFile::serialize() const
{
    std::string out;
    auto put = [&out](const std::string& line) {
        out += line;
        out += "\r\n";
    };
    for (const auto& line : preamble_)
        put(line);
    for (const auto& s : sections_) {
        put(s.header);
        for (const auto& line : s.lines)
            put(line);
    }
    return out;
}

IniFile::Section* IniFile::find(const std::string& name)
{
    return findMatch(matchKeyUtf8(name));
}

IniFile::Section* IniFile::findMatch(const std::string& m)
{
    for (auto& s : sections_)
        if (s.match == m)
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(const std::string& name) const
{
    // The const overload reuses the non-const lookup, which only searches and changes nothing.
    return const_cast<IniFile*>(this)->find(name);
}

std::vector<std::string> IniFile::sections() const
{
    std::vector<std::string> out;
    std::vector<std::string> seen;
    for (const auto& s : sections_) {
        // A duplicated section is listed once, named as the header of its first occurrence spells
        // it.
        if (std::find(seen.begin(), seen.end(), s.match) != seen.end())
            continue;
        seen.push_back(s.match);
        std::string_view name;
        headerName(s.header, name);
        out.push_back(text::fromCp1251(name));
    }
    return out;
}

bool IniFile::hasSection(const std::string& section) const
{
    return find(section) != nullptr;
}

std::vector<std::string> IniFile::sectionLines(const std::string& section) const
{
    std::vector<std::string> out;
    if (const Section* s = find(section)) {
        for (const auto& line : s->lines) {
            const std::string_view t = trimBlanks(line);
            // Blank lines and comments are skipped; lines without '=' are kept.
            if (isBlank(line) || t.front() == ';')
                continue;
            out.push_back(text::fromCp1251(line));
        }
    }
    return out;
}

std::vector<std::string> IniFile::keys(const std::string& section) const
{
    std::vector<std::string> out;
    std::vector<std::string> seen;
    if (const Section* s = find(section)) {
        for (const auto& line : s->lines) {
            std::string_view k, v;
            if (!keyLine(line, k, v))
                continue;
            // Keys are deduplicated by their upper-cased form, and each keeps the spelling of its
            // first occurrence.
            std::string m = text::upperCp1251(k);
            if (std::find(seen.begin(), seen.end(), m) != seen.end())
                continue;
            seen.push_back(std::move(m));
            out.push_back(text::fromCp1251(k));
        }
    }
    return out;
}

bool IniFile::hasKey(const std::string& section, const std::string& key) const
{
    const Section* s = find(section);
    return s && findKey(s->lines, matchKeyUtf8(key)) >= 0;
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& def) const
{
    const Section* s = find(section);
    if (!s)
        return def;
    const long i = findKey(s->lines, matchKeyUtf8(key));
    if (i < 0)
        return def;
    std::string_view k, v;
    keyLine(s->lines[std::size_t(i)], k, v);
    return text::fromCp1251(cleanValue(v));
}

long IniFile::readInt(const std::string& section, const std::string& key, long def) const
{
    if (!hasKey(section, key))
        return def;
    long v = 0;
    return text::parseInteger(readString(section, key), v) ? v : def;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string secName = sanitize(text::toCp1251(section), "]");
    const std::string keyName = std::string(trimBlanks(sanitize(text::toCp1251(key), "=")));
    const std::string val = sanitize(text::toCp1251(value));
    // A key name that is empty after sanitizing and trimming writes nothing.
    if (keyName.empty())
        return;

    Section* s = findMatch(matchKey(secName));
    if (!s) {
        // A missing section is appended at the end of the file, with its header built from the
        // trimmed name.
        sections_.push_back({"[" + std::string(trimBlanks(secName)) + "]", matchKey(secName), {}});
        s = &sections_.back();
    }
    const long i = findKey(s->lines, matchKey(keyName));
    if (i >= 0) {
        std::string_view k, v;
        std::string& line = s->lines[std::size_t(i)];
        keyLine(line, k, v);
        // The line is rebuilt as the key spelled as in the file plus "=" and the new value, so any
        // spacing around '=' is lost: "Port = 1" set to 2 becomes "Port=2".
        line = std::string(k) + "=" + val;
        return;
    }
    // Inserting before the trailing blank lines keeps the blank separator between this section and
    // the next.
    std::size_t at = s->lines.size();
    while (at > 0 && isBlank(s->lines[at - 1]))
        --at;
    s->lines.insert(s->lines.begin() + long(at), keyName + "=" + val);
}

void IniFile::writeInt(const std::string& section, const std::string& key, long value)
{
    writeString(section, key, std::to_string(value));
}

void IniFile::eraseSection(const std::string& section)
{
    const std::string m = matchKeyUtf8(section);
    std::erase_if(sections_, [&m](const Section& s) { return s.match == m; });
}

void IniFile::clearSection(const std::string& section)
{
    const std::string m = matchKeyUtf8(section);
    std::size_t first = sections_.size();
    // Walking backwards, each earlier match erases the later one noted before it, so only the
    // earliest occurrence survives. With matches at 1 and 4: i=4 notes first=4; at i=1, index 4 is
    // erased and first becomes 1. Erasing a later index never shifts i.
    for (std::size_t i = sections_.size(); i-- > 0;) {
        if (sections_[i].match != m)
            continue;
        if (first < sections_.size())
            sections_.erase(sections_.begin() + long(first));   // a later duplicate
        first = i;
    }
    if (first == sections_.size())
        return;
    // Keep the blank lines that separate it from the next section.
    auto& lines = sections_[first].lines;
    std::size_t tail = lines.size();
    while (tail > 0 && isBlank(lines[tail - 1]))
        --tail;
    // Everything before the trailing blank run is dropped.
    lines.erase(lines.begin(), lines.begin() + long(tail));
}

void IniFile::deleteKey(const std::string& section, const std::string& key)
{
    // Only the first section of that name is searched; every key line of that name inside it is
    // removed.
    Section* s = find(section);
    if (!s)
        return;
    const std::string m = matchKeyUtf8(key);
    std::erase_if(s->lines, [&m](const std::string& line) {
        std::string_view k, v;
        return keyLine(line, k, v) && text::upperCp1251(k) == m;
    });
}

} // namespace kv
