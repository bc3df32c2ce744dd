/*
 * Tests the report title file, a CP1251 text of CR LF lines. A line that starts with "@" (a title)
 * or "#" (a signature) and has at least two characters opens a named entry; the entry's text runs
 * up to the next such line. Entries are addressed by position, and inserting or removing one
 * renumbers the entries after it. A report table's heading and signature indexes pick either an
 * entry or the built-in customer heading for printing.
 */
#include <gtest/gtest.h>

#include "document/ReportTable.h"
#include "reports/TitleFile.h"
#include "text/Cp1251.h"

using namespace kv;

namespace {

// Ten lines: a preamble, a lone "@" that stays plain text, then four entries. They are title
// "Котельная 3" with two lines, signature "Подписи" with one, "Пустой" with none and "Инженер"
// with one. The last line has no CR LF.
const std::string kFile = text::toCp1251(
    "Заголовки отчетов котельной\r\n"
    "@\r\n"
    "@Котельная 3\r\n"
    "ООО Тепло\r\n"
    "Котельная № 3\r\n"
    "#Подписи\r\n"
    "Начальник ______\r\n"
    "@Пустой\r\n"
    "#Инженер\r\n"
    "Инженер ______");

} // namespace

TEST(TitleFile, EntriesStartAtMarkedLinesOfTwoOrMoreCharacters)
{
    const TitleFile t = TitleFile::fromBytes(kFile);
    ASSERT_EQ(t.lines().size(), 10u);
    // "@" alone is text, not an entry; the preamble belongs to no entry.
    EXPECT_EQ(t.index(), (std::vector<int>{2, 5, 7, 8, 10}));
    // The index holds each entry's first line and then the line count, 10, so there are four
    // entries. Entry k spans lines index[k] to index[k+1]-1.
    ASSERT_EQ(t.entryCount(), 4);
    EXPECT_EQ(t.name(0), "Котельная 3");
    EXPECT_EQ(t.kind(0), TitleKind::Title);
    EXPECT_EQ(t.text(0), (std::vector<std::string>{"ООО Тепло", "Котельная № 3"}));
    EXPECT_EQ(t.kind(1), TitleKind::Signature);
    EXPECT_TRUE(t.text(2).empty());
    EXPECT_EQ(t.text(3), (std::vector<std::string>{"Инженер ______"}));
    // Positions past the last entry, and -1 below, give empty results instead of failing.
    EXPECT_TRUE(t.text(4).empty());
    EXPECT_TRUE(t.name(-1).empty());
    // Written back with CR LF after every line, the last one included.
    EXPECT_EQ(t.toBytes(), kFile + "\r\n");
    EXPECT_EQ(TitleFile::fromBytes(t.toBytes()).lines(), t.lines());
}

TEST(TitleFile, DeletingTheFirstEntryShiftsTheOthersDown)
{
    TitleFile t = TitleFile::fromBytes(kFile);
    t.remove(0);
    EXPECT_EQ(t.entryCount(), 3);
    EXPECT_EQ(t.name(0), "Подписи");   // a blank pointing at position 0 now gets this one
    EXPECT_EQ(t.lines()[0], "Заголовки отчетов котельной");
    EXPECT_EQ(t.lines()[1], "@");
    EXPECT_EQ(t.index(), (std::vector<int>{2, 4, 5, 7}));
}

TEST(TitleFile, EntriesAreInsertedBeforeAPositionOrAtTheEndAndReplacedInPlace)
{
    TitleFile t = TitleFile::fromBytes(kFile);
    t.insert(1, TitleKind::Signature, "Новая", {"строка 1", "строка 2"});
    EXPECT_EQ(t.entryCount(), 5);
    EXPECT_EQ(t.name(1), "Новая");
    EXPECT_EQ(t.lines()[5], "#Новая");
    EXPECT_EQ(t.name(2), "Подписи");
    // Inserting at entryCount() appends after the file's last line.
    t.insert(t.entryCount(), TitleKind::Title, "Последний", {"конец"});
    EXPECT_EQ(t.lines().back(), "конец");
    EXPECT_EQ(t.name(5), "Последний");
    t.replace(0, TitleKind::Signature, "Замена", {"x"});
    EXPECT_EQ(t.kind(0), TitleKind::Signature);
    EXPECT_EQ(t.text(0), (std::vector<std::string>{"x"}));
    EXPECT_EQ(t.name(1), "Новая");

    TitleFile empty;
    empty.insert(0, TitleKind::Title, "Первый", {"a"});
    EXPECT_EQ(empty.lines(), (std::vector<std::string>{"@Первый", "a"}));
}

TEST(TitleFile, MoreThanFiftyEntriesAreAllKept)
{
    std::string bytes;
    // Each entry is two lines, so 240 lines hold 120 entries.
    for (int i = 0; i < 120; ++i)
        bytes += "@T" + std::to_string(i) + "\r\nline " + std::to_string(i) + "\r\n";
    const TitleFile t = TitleFile::fromBytes(bytes);
    EXPECT_EQ(t.entryCount(), 120);
    EXPECT_EQ(t.text(119), (std::vector<std::string>{"line 119"}));
    EXPECT_EQ(t.text(50), (std::vector<std::string>{"line 50"}));
}

TEST(TitleFile, TableIndexesResolveToHeadingAndSignatureLines)
{
    const TitleFile titles = TitleFile::fromBytes(kFile);
    ReportTable table;
    // Heading index 1 picks the built-in customer heading, aligned on its first line, instead of a
    // file entry; heading index 2 picks entry 0.
    table.headingIndex = 1;
    table.signatureIndex = 2;   // entry 1
    PrintTexts p = printTextsFor(table, titles);
    EXPECT_EQ(p.heading, customerHeadingLines());
    EXPECT_TRUE(p.headingAlignedOnFirst);
    EXPECT_EQ(p.signature, (std::vector<std::string>{"Начальник ______"}));

    table.headingIndex = 2;     // entry 0
    // Index 0 selects no signature.
    table.signatureIndex = 0;
    p = printTextsFor(table, titles);
    EXPECT_EQ(p.heading, (std::vector<std::string>{"ООО Тепло", "Котельная № 3"}));
    EXPECT_FALSE(p.headingAlignedOnFirst);
    EXPECT_TRUE(p.signature.empty());

    table.headingIndex = 40;    // points at nothing
    table.signatureIndex = 40;
    p = printTextsFor(table, titles);
    EXPECT_TRUE(p.heading.empty());
    EXPECT_TRUE(p.signature.empty());
}
