/*
 * Keeps the lines of a title file and treats them as entries. Each entry starts at a line
 * beginning with '@' (a title) or '#' (a signature) and owns the lines up to the next such line.
 * index_ holds every entry line's position plus a final one equal to the line count, so entry i
 * spans index_[i] to index_[i + 1]. Every edit rebuilds that index. Lines before the first entry
 * line belong to no entry and stay where they are. Files are CP1251 with CRLF line ends.
 */
#include "reports/TitleFile.h"

#include <algorithm>

#include "text/Cp1251.h"
#include "text/Lines.h"
#include "text/Files.h"

namespace kv {

bool isEntryLine(std::string_view line)
{
    // A lone "@" or "#" is ordinary text, not an entry with an empty name.
    return line.size() >= 2 && (line[0] == '@' || line[0] == '#');
}

void TitleFile::rebuildIndex()
{
    index_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (isEntryLine(lines_[i]))
            index_.push_back(int(i));
    // This closing position lets the last entry end at the file's end and lets insert at
    // entryCount() append.
    index_.push_back(int(lines_.size()));
}

void TitleFile::setLines(std::vector<std::string> lines)
{
    lines_ = std::move(lines);
    rebuildIndex();
}

void TitleFile::clear()
{
    lines_.clear();
    index_.clear();
}

TitleKind TitleFile::kind(int pos) const
{
    if (pos < 0 || pos >= entryCount())
        return TitleKind::Title;
    return lines_[std::size_t(index_[std::size_t(pos)])][0] == '#' ? TitleKind::Signature : TitleKind::Title;
}

std::string TitleFile::name(int pos) const
{
    if (pos < 0 || pos >= entryCount())
        return {};
    return lines_[std::size_t(index_[std::size_t(pos)])].substr(1);
}

std::vector<std::string> TitleFile::text(int pos) const
{
    if (pos < 0 || pos >= entryCount())
        return {};
    return {lines_.begin() + index_[std::size_t(pos)] + 1, lines_.begin() + index_[std::size_t(pos) + 1]};
}

void TitleFile::remove(int pos)
{
    if (pos < 0 || pos >= entryCount())
        return;
    lines_.erase(lines_.begin() + index_[std::size_t(pos)], lines_.begin() + index_[std::size_t(pos) + 1]);
    rebuildIndex();
}

void TitleFile::insert(int pos, TitleKind kind, const std::string& name, const std::vector<std::string>& text)
{
    // After clear() the index has no closing position, so it is rebuilt before indexing.
    if (index_.empty())
        rebuildIndex();
    pos = std::clamp(pos, 0, entryCount());
    const int at = index_[std::size_t(pos)];
    std::vector<std::string> entry;
    entry.push_back((kind == TitleKind::Signature ? "#" : "@") + name);
    entry.insert(entry.end(), text.begin(), text.end());
    lines_.insert(lines_.begin() + at, entry.begin(), entry.end());
    rebuildIndex();
}

void TitleFile::replace(int pos, TitleKind kind, const std::string& name, const std::vector<std::string>& text)
{
    if (pos < 0 || pos >= entryCount())
        return;
    remove(pos);
    insert(pos, kind, name, text);
}

TitleFile TitleFile::fromBytes(std::string_view bytes)
{
    std::vector<std::string> lines = text::cp1251Lines(bytes);
    TitleFile t;
    t.setLines(std::move(lines));
    return t;
}

std::string TitleFile::toBytes() const
{
    std::string out;
    for (const std::string& l : lines_) {
        out += text::toCp1251(l);
        out += "\r\n";
    }
    return out;
}

std::string titleFileName(const std::string& suffix) { return "Title" + suffix + ".fil"; }

bool loadTitles(TitleFile& titles, const std::string& path)
{
    // Cleared first, so a file that cannot be read leaves no titles from before.
    titles.clear();
    std::string bytes;
    if (!text::readFileBytes(path, bytes))
        return false;
    titles = TitleFile::fromBytes(bytes);
    return true;
}

bool saveTitles(const TitleFile& titles, const std::string& path, std::string* error)
{
    return text::writeFileAtomic(path, titles.toBytes(), error);
}

PrintTexts printTextsFor(const ReportTable& table, const TitleFile& titles)
{
    PrintTexts texts;
    // Heading index 1 is the customer heading; 2 and up name title entries from 0. Signature index
    // 1 and up name entries from 0; 0 gives none.
    if (table.headingIndex == 1) {
        texts.heading = customerHeadingLines();
        texts.headingAlignedOnFirst = true;
    } else if (table.headingIndex >= 2) {
        texts.heading = titles.text(table.headingIndex - 2);
    }
    if (table.signatureIndex >= 1)
        texts.signature = titles.text(table.signatureIndex - 1);
    return texts;
}

} // namespace kv
