#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "document/PagePrinter.h"
#include "document/ReportTable.h"

// Report titles and signature fields: the text file "Title" + suffix + ".fil" (cp1251, CR LF),
// kept as its lines. An entry starts with a line of at least two characters whose first is
// "@" (a report title) or "#" (a signature field); the rest of that line is the entry's name,
// the lines up to the next entry line are its text. Lines before the first entry belong to no
// entry and are kept. Blanks refer to entries by position among all entries, from 0.
//
// The index has no fixed capacity: the list window keeps the count at 100, and a file made
// elsewhere with more entries keeps them all (none is lost or merged into another).

namespace kv {

enum class TitleKind { Title, Signature };

class TitleFile {
public:
    const std::vector<std::string>& lines() const { return lines_; }
    // Line numbers of the entry lines in file order, then the line count as end marker.
    const std::vector<int>& index() const { return index_; }

    int entryCount() const { return int(index_.empty() ? 0 : index_.size() - 1); }
    TitleKind kind(int pos) const;
    std::string name(int pos) const;               // the entry line without its mark
    std::vector<std::string> text(int pos) const;  // the lines after the entry line
    // Removes the entry's lines (entry line and text); later entries move up one position.
    void remove(int pos);
    // Inserts an entry before entry pos (at the end for pos == count).
    void insert(int pos, TitleKind kind, const std::string& name, const std::vector<std::string>& text);
    // Replaces the entry at pos.
    void replace(int pos, TitleKind kind, const std::string& name, const std::vector<std::string>& text);

    void setLines(std::vector<std::string> lines);
    void clear();

    // cp1251 bytes with lines ended by CR LF (a lone CR or LF also ends a line).
    static TitleFile fromBytes(std::string_view bytes);
    std::string toBytes() const;

private:
    void rebuildIndex();
    std::vector<std::string> lines_;
    std::vector<int> index_;
};

std::string titleFileName(const std::string& suffix);  // "Title" + suffix + ".fil"
// A missing file leaves the titles empty (false).
bool loadTitles(TitleFile& titles, const std::string& path);
bool saveTitles(const TitleFile& titles, const std::string& path, std::string* error = nullptr);

// Whether a line starts an entry.
bool isEntryLine(std::string_view line);

// The texts that a table's heading and signature indexes stand for: heading 1 is the customer
// block, heading k >= 2 title entry k - 2, signature k >= 1 entry k - 1; an index pointing at
// nothing gives no lines.
PrintTexts printTextsFor(const ReportTable& table, const TitleFile& titles);

} // namespace kv
