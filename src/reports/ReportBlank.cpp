/*
 * Converts report blanks between the file of 64-byte records and a BlankList, which owns the
 * blanks and tracks a current one. blanksFromBytes walks header records, each followed by as many
 * records as its count byte says, and sorts those by a leading "&" into merged groups or columns.
 * blanksToBytes writes each blank as header, columns, then groups, with the count byte matching
 * what it writes. loadBlanks and saveBlanks wrap the two around a file read and an atomic write.
 */
#include "reports/ReportBlank.h"

#include "text/Cp1251.h"
#include "text/Files.h"
#include "text/ShortString.h"

namespace kv {

ReportBlank* BlankList::insert(int pos, std::unique_ptr<ReportBlank> blank)
{
    // The pointer is taken before the move, because the unique_ptr is empty once moved into the
    // vector.
    ReportBlank* raw = blank.get();
    if (pos < 0 || pos > size())
        pos = size();
    blanks_.insert(blanks_.begin() + pos, std::move(blank));
    return raw;
}

void BlankList::remove(int pos)
{
    if (pos < 0 || pos >= size())
        return;
    // The current pointer is cleared first because erasing destroys the blank it points at, which
    // would leave it dangling.
    if (current_ == blanks_[std::size_t(pos)].get())
        current_ = nullptr;
    blanks_.erase(blanks_.begin() + pos);
}

// Compares pointer identity, not contents, so an equal blank that is not in the list gives -1.
int BlankList::indexOf(const ReportBlank* b) const
{
    for (int i = 0; i < size(); ++i)
        if (blanks_[std::size_t(i)].get() == b)
            return i;
    return -1;
}

namespace {

using Record = std::array<uint8_t, kBlankRecordSize>;

// The name field spans bytes 0..56: a length byte plus up to 56 characters.
std::span<const uint8_t> nameField(std::span<const uint8_t, kBlankRecordSize> r) { return r.first(57); }

} // namespace

BlankList blanksFromBytes(std::span<const uint8_t> bytes)
{
    BlankList list;
    // Integer division drops a record cut short at the end of the file.
    const std::size_t records = bytes.size() / kBlankRecordSize;
    std::size_t i = 0;
    while (i < records) {
        const std::span<const uint8_t, kBlankRecordSize> h(bytes.data() + i * kBlankRecordSize, kBlankRecordSize);
        ++i;
        auto blank = std::make_unique<ReportBlank>();
        blank->name = text::readShortString(nameField(h), kBlankNameChars);
        // Little-endian: bytes 0x2C and 0x01 give 300.
        blank->firstColumnWidth = uint16_t(h[57] | (h[58] << 8));
        blank->type = h[60];
        // Byte 61 is not read, so the side always starts at 0.
        blank->side = 0;   // whatever was stored
        blank->titleIndex = h[62];
        blank->signatureIndex = h[63];
        // The inner loop also stops at the end of the file, so a count larger than the remaining
        // records just ends this blank there.
        const std::size_t following = h[59];
        for (std::size_t k = 0; k < following && i < records; ++k, ++i) {
            const uint8_t* r = bytes.data() + i * kBlankRecordSize;
            const std::string name = text::readShortString({r, 57}, kBlankNameChars);
            // Records past 18 groups or 19 columns are skipped, but i still advances past them, so
            // the next blank's header is found correctly.
            if (!name.empty() && name[0] == '&') {
                if (blank->groupCount < kMaxMergedGroups) {
                    MergedGroup& g = blank->groups[blank->groupCount++];
                    g.name = name.substr(1);
                    g.first = r[62];
                    g.last = r[63];
                }
                continue;
            }
            if (blank->columnCount < kMaxBlankColumns) {
                BlankColumn& c = blank->columns[blank->columnCount++];
                c.name = name;
                c.width = r[57];
                c.decimals = r[59];
                c.operation = r[60];
                c.totalKind = r[61];
                c.archive = r[62];
                c.operand = r[63];
            }
        }
        list.append(std::move(blank));
    }
    return list;
}

std::string blanksToBytes(const BlankList& list)
{
    std::string out;
    auto put = [&out](const Record& r) { out.append(reinterpret_cast<const char*>(r.data()), r.size()); };
    for (int b = 0; b < list.size(); ++b) {
        const ReportBlank& blank = list.at(b);
        // Clamping keeps the count byte equal to the records written; at most 19 + 18 = 37 fits in
        // one byte.
        const int columns = std::min<int>(blank.columnCount, kMaxBlankColumns);
        const int groups = std::min<int>(blank.groupCount, kMaxMergedGroups);
        Record h{};
        text::writeShortString(std::span<uint8_t>(h).first(57), kBlankNameChars, blank.name);
        h[57] = uint8_t(blank.firstColumnWidth & 0xFF);
        h[58] = uint8_t(blank.firstColumnWidth >> 8);
        h[59] = uint8_t(columns + groups);
        h[60] = blank.type;
        h[61] = 0;
        h[62] = blank.titleIndex;
        h[63] = blank.signatureIndex;
        put(h);
        for (int c = 0; c < columns; ++c) {
            const BlankColumn& col = blank.columns[std::size_t(c)];
            Record r{};
            text::writeShortString(std::span<uint8_t>(r).first(57), kBlankNameChars, col.name);
            r[57] = col.width;
            r[59] = col.decimals;
            r[60] = col.operation;
            r[61] = col.totalKind;
            r[62] = col.archive;
            r[63] = col.operand;
            put(r);
        }
        for (int g = 0; g < groups; ++g) {
            const MergedGroup& grp = blank.groups[std::size_t(g)];
            Record r{};
            // The "&" prefix is what marks this record as a group when the file is read back.
            text::writeShortString(std::span<uint8_t>(r).first(57), kBlankNameChars, "&" + grp.name);
            r[62] = grp.first;
            r[63] = grp.last;
            put(r);
        }
    }
    return out;
}

std::string blankFileName(const std::string& suffix) { return "Report" + suffix + ".fil"; }

bool loadBlanks(BlankList& list, const std::string& path)
{
    list.clear();
    std::string bytes;
    if (!text::readFileBytes(path, bytes))
        return false;
    // The new list replaces the cleared one, so no blank is current after loading.
    list = blanksFromBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    return true;
}

bool saveBlanks(BlankList& list, const std::string& path, bool forced, std::string* error)
{
    // A forced save skips the scan for modified blanks.
    bool any = forced;
    for (int i = 0; i < list.size() && !any; ++i)
        any = list.at(i).modified != 0;
    if (!any)
        return true;
    // The marks are cleared on every blank before the write is attempted.
    for (int i = 0; i < list.size(); ++i)
        list.at(i).modified = 0;
    return text::writeFileAtomic(path, blanksToBytes(list), error);
}

} // namespace kv
