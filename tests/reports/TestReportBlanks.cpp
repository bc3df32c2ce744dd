/*
 * Tests for the blank file: each blank is a 64-byte header record followed by one 64-byte record
 * per column and then one per merged group. Names are cp1251 with a length byte in front, and a
 * group record's name starts with "&". The tests build records by hand and check an exact round
 * trip, the handling of the side byte, the cut of long group names, damaged input, and when saving
 * rewrites the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "reports/ReportBlank.h"
#include "text/Files.h"

using namespace kv;

namespace {

using Bytes = std::vector<uint8_t>;

// A 64-byte zero record with each byte list copied in at its offset.
Bytes record(std::initializer_list<std::pair<int, std::vector<uint8_t>>> parts)
{
    Bytes r(64, 0);
    for (const auto& [offset, bytes] : parts)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            r[std::size_t(offset) + i] = bytes[i];
    return r;
}

Bytes join(std::initializer_list<Bytes> records)
{
    Bytes out;
    for (const Bytes& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }
std::span<const uint8_t> span(const Bytes& b) { return {b.data(), b.size()}; }

ReportBlank sampleBlank()
{
    ReportBlank b;
    b.name = "Тест";
    b.firstColumnWidth = 0x0123;
    b.type = 2;
    b.titleIndex = 3;
    b.signatureIndex = 1;
    b.columnCount = 2;
    b.columns[0] = {"T1", 80, 3, 1, 1, 5, 6};
    b.columns[1] = {"Q", 0, 2, 0, 0, 7, 0};
    b.groupCount = 1;
    b.groups[0] = {"Под", 1, 2};
    return b;
}

// The sample blank laid out by hand: "Тест" is D2 E5 F1 F2 in cp1251, "Под" CF EE E4.
Bytes sampleBytes(uint8_t side = 0)
{
    // Header bytes from 57: width 0x0123 low byte first, then 3 records (two columns and one
    // group), type 2, side, title 3 and signature 1.
    return join({
        record({{0, {4, 0xD2, 0xE5, 0xF1, 0xF2}}, {57, {0x23, 0x01, 3, 2, side, 3, 1}}}),
        record({{0, {2, 'T', '1'}}, {57, {80, 0, 3, 1, 1, 5, 6}}}),
        record({{0, {1, 'Q'}}, {57, {0, 0, 2, 0, 0, 7, 0}}}),
        record({{0, {4, '&', 0xCF, 0xEE, 0xE4}}, {62, {1, 2}}}),
    });
}

} // namespace

TEST(BlankFile, RecordsMatchTheLayoutByteForByte)
{
    BlankList list;
    list.append(std::make_unique<ReportBlank>(sampleBlank()));
    EXPECT_EQ(blanksToBytes(list), str(sampleBytes()));

    const BlankList back = blanksFromBytes(span(sampleBytes()));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.at(0), sampleBlank());
    // An empty list writes no bytes at all.
    EXPECT_EQ(blanksToBytes(BlankList{}), "");
}

TEST(BlankFile, SideByteOneIsReadAndWrittenAsZero)
{
    const BlankList back = blanksFromBytes(span(sampleBytes(1)));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.at(0).side, 0);
    EXPECT_EQ(blanksToBytes(back), str(sampleBytes(0)));
}

TEST(BlankFile, GroupNameOf56CharactersComesBackWith55)
{
    ReportBlank b = sampleBlank();
    b.groups[0].name = std::string(50, 'x') + "Подача";   // 56 characters
    BlankList list;
    list.append(std::make_unique<ReportBlank>(b));
    const std::string bytes = blanksToBytes(list);
    // The group record starts after the header and two columns, at 3 * 64. Its length byte 56
    // counts the leading "&", so only 55 name characters are stored.
    EXPECT_EQ(uint8_t(bytes[3 * 64]), 56);
    const BlankList back = blanksFromBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_EQ(back.at(0).groups[0].name, std::string(50, 'x') + "Подач");
}

TEST(BlankFile, DamagedFilesNeverOverflowTheBlank)
{
    // A header announcing 25 records, all columns: 19 are kept, the other 6 still belong to
    // the blank, and the next header is found where the writer put it.
    Bytes many = record({{0, {1, 'A'}}, {59, {25}}});
    for (int i = 0; i < 25; ++i) {
        const Bytes c = record({{0, {2, 'c', uint8_t('a' + i)}}, {62, {uint8_t(i)}}});
        many.insert(many.end(), c.begin(), c.end());
    }
    // Then 20 group records in a blank of 21: 18 kept.
    const Bytes next = record({{0, {1, 'B'}}, {59, {21}}});
    many.insert(many.end(), next.begin(), next.end());
    const Bytes col = record({{0, {1, 'k'}}});
    many.insert(many.end(), col.begin(), col.end());
    for (int i = 0; i < 20; ++i) {
        const Bytes g = record({{0, {2, '&', 'g'}}, {62, {1, 2}}});
        many.insert(many.end(), g.begin(), g.end());
    }
    // A record cut short at the end is not read.
    many.insert(many.end(), 40, 7);

    const BlankList list = blanksFromBytes(span(many));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).columnCount, 19);
    EXPECT_EQ(list.at(0).columns[18].name, "cs");
    EXPECT_EQ(list.at(1).name, "B");
    EXPECT_EQ(list.at(1).columnCount, 1);
    // 21 records are one column and 20 groups, of which 18 are kept.
    EXPECT_EQ(list.at(1).groupCount, 18);

    // A header whose records run past the end keeps what is there.
    const Bytes cut = join({record({{0, {1, 'C'}}, {59, {5}}}), record({{0, {1, 'x'}}})});
    // Five records are announced but only one follows; that column is kept and the blank is still
    // returned.
    const BlankList short_ = blanksFromBytes(span(cut));
    ASSERT_EQ(short_.size(), 1);
    EXPECT_EQ(short_.at(0).columnCount, 1);
}

TEST(BlankFile, SavingRewritesOnlyWhenForcedOrModified)
{
    const kv::test::TempFolder dir("kv_blanks");
    const std::string path = (dir / blankFileName("_1")).string();
    EXPECT_EQ(blankFileName("_1"), "Report_1.fil");

    BlankList list;
    // A missing file fails to load and leaves the list empty.
    EXPECT_FALSE(loadBlanks(list, path));   // missing: no blanks
    EXPECT_TRUE(list.empty());

    list.append(std::make_unique<ReportBlank>(sampleBlank()));
    EXPECT_TRUE(saveBlanks(list, path, false));
    // A save with nothing modified and not forced reports success but writes no file.
    EXPECT_FALSE(text::fileExists(path));   // nothing modified, not forced
    list.at(0).modified = 1;
    EXPECT_TRUE(saveBlanks(list, path, false));
    // Saving clears each blank's modified flag.
    EXPECT_EQ(list.at(0).modified, 0);
    std::string bytes;
    ASSERT_TRUE(text::readFileBytes(path, bytes));
    EXPECT_EQ(bytes, str(sampleBytes()));

    list.at(0).name = "Другой";
    // Changing the name without setting modified leaves the file as it was until a forced save.
    EXPECT_TRUE(saveBlanks(list, path, false));   // unchanged file
    ASSERT_TRUE(text::readFileBytes(path, bytes));
    EXPECT_EQ(bytes, str(sampleBytes()));
    EXPECT_TRUE(saveBlanks(list, path, true));
    BlankList back;
    ASSERT_TRUE(loadBlanks(back, path));
    EXPECT_EQ(back.at(0).name, "Другой");

    list.clear();
    // A forced save of an empty list writes an empty file.
    EXPECT_TRUE(saveBlanks(list, path, true));   // no blanks: an empty file
    ASSERT_TRUE(text::readFileBytes(path, bytes));
    EXPECT_TRUE(bytes.empty());
}
