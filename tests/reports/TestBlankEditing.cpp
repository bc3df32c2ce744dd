/*
 * Tests for editing a report blank. BlankEditing works on the ReportBlank it is given and changes
 * it in place: it adds, inserts, changes and removes columns at a 1-based selected row, and on
 * save it writes the header fields into the blank. ColumnUnionEditing keeps merged column groups
 * while they are edited, asks the scripted operator about overlaps, saving and deleting, and
 * writes the groups into the blank only when a save succeeds. The title chooser and title editor
 * turn title-file positions into list items and back, and add, insert or change entries.
 */
#include <gtest/gtest.h>

#include "ScriptedOperator.h"
#include "reports/BlankEditing.h"
#include "text/Cp1251.h"

using namespace kv;

namespace {

// The width is text that columnOf parses; "0" stands for an empty width.
ColumnFields fields(const std::string& name, int archive = 0)
{
    ColumnFields f;
    f.name = name;
    f.archive = archive;
    f.width = "0";
    return f;
}

// Column names run К1 to Кn so moves can be checked through names().
ReportBlank blankWith(int columns)
{
    ReportBlank b;
    b.name = "Суточный";
    b.columnCount = uint8_t(columns);
    for (int i = 0; i < columns; ++i)
        b.columns[std::size_t(i)].name = "К" + std::to_string(i + 1);
    return b;
}

std::vector<std::string> names(const ReportBlank& b)
{
    std::vector<std::string> out;
    for (int i = 0; i < b.columnCount; ++i)
        out.push_back(b.columns[std::size_t(i)].name);
    return out;
}

// The overlap question, asked on placing and again on saving while groups overlap.
const std::string kOverlap = "Некоторые объединенные колонки пересекаются между собой .\nБудете исправлять ?";

} // namespace

// Nineteen columns is the limit: both calls return the message, and neither the columns nor the
// changed flag is touched.
TEST(BlankEditing, NineteenColumnsRefuseAddAndInsert)
{
    ReportBlank b = blankWith(19);
    BlankEditing e(b);
    EXPECT_EQ(e.add(fields("Лишняя")), "Слишком много колонок ");
    e.select(3);
    EXPECT_EQ(e.insert(fields("Лишняя")), "Слишком много колонок ");
    EXPECT_EQ(b.columnCount, 19);
    EXPECT_EQ(b.columns[2].name, "К3");
    EXPECT_FALSE(e.columnsChanged());
}

TEST(BlankEditing, ColumnsAreAddedInsertedChangedAndDeletedInPlace)
{
    ReportBlank b = blankWith(5);
    BlankEditing e(b);
    // Rows are 1-based: selecting row 3 and inserting puts the new column at index 2, in front of
    // К3.
    e.select(3);
    EXPECT_EQ(e.insert(fields("Новая", 7)), "");
    EXPECT_EQ(names(b), (std::vector<std::string>{"К1", "К2", "Новая", "К3", "К4", "К5"}));
    EXPECT_EQ(b.columns[2].archive, 7);
    EXPECT_TRUE(e.columnsChanged());

    e.add(fields("Последняя"));
    // Adding appends and moves the selection to the new column's row, 7.
    EXPECT_EQ(e.currentRow(), 7);
    e.select(1);
    e.change(fields("Первая"));
    EXPECT_EQ(b.columns[0].name, "Первая");

    e.select(2);
    // The returned fields are those of the column that now sits in the selected row, so the form
    // can show it.
    const ColumnFields after = e.remove();
    EXPECT_EQ(after.name, "Новая");   // the row now shows the column that moved up
    EXPECT_EQ(names(b), (std::vector<std::string>{"Первая", "Новая", "К3", "К4", "К5", "Последняя"}));
    EXPECT_TRUE(b.columns[6].name.empty());   // the freed row is cleared

    // A row below the last column: Insert puts the column right after it, Delete does nothing.
    e.select(12);
    e.insert(fields("Хвост"));
    EXPECT_EQ(b.columnCount, 7);
    EXPECT_EQ(b.columns[6].name, "Хвост");
    e.select(15);
    e.remove();
    EXPECT_EQ(b.columnCount, 7);
}

TEST(BlankEditing, ColumnFieldsKeepToWhatTheFileCanHold)
{
    ColumnFields f = fields("&Колонка");
    f.width = "300";
    f.decimals = 9;
    const BlankColumn c = columnOf(f);
    EXPECT_EQ(c.name, "Колонка");   // a leading "&" would turn it into a group in the file
    // A width of 300 is clamped to 255 and decimals to 4; an empty width becomes 0 and a name is
    // cut to 56 characters.
    EXPECT_EQ(c.width, 255);
    EXPECT_EQ(c.decimals, 4);
    f.width = "";
    EXPECT_EQ(columnOf(f).width, 0);
    f.name = std::string(60, 'x');
    EXPECT_EQ(columnOf(f).name.size(), 56u);
}

TEST(BlankEditing, SaveNeedsANameAndAColumn)
{
    ReportBlank b = blankWith(1);
    BlankEditing e(b);
    e.select(1);
    // Deleting the only column leaves none: saving is refused with the focus on the column.
    e.remove();
    // With no columns the save is refused and the focus goes to the column name.
    BlankSaveResult r = e.save(fields(""), {"Отчет", 2, 1, 0});
    EXPECT_FALSE(r.closed);
    EXPECT_EQ(r.focus, BlankFocus::ColumnName);
    // An empty report name is reported before the missing column.
    r = e.save(fields(""), {"", 2, 1, 0});
    EXPECT_EQ(r.focus, BlankFocus::ReportName);

    e.add(fields("T1"));
    b.side = 1;
    // Saving writes the current row's fields into that column ("T1" becomes "T1 подача"), copies
    // name, type, title and signature into the blank, and resets side to 0.
    r = e.save(fields("T1 подача"), {"Отчет", 3, 4, 2});
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(b.name, "Отчет");
    EXPECT_EQ(b.type, 3);
    EXPECT_EQ(b.titleIndex, 4);
    EXPECT_EQ(b.signatureIndex, 2);
    EXPECT_EQ(b.side, 0);
    EXPECT_EQ(b.columns[0].name, "T1 подача");
}

TEST(BlankEditing, SaveAsWantsANewNameAndFixesMergedGroupsAfterColumnChanges)
{
    ReportBlank b = blankWith(4);
    b.groupCount = 1;
    b.groups[0] = {"Подача", 2, 3};
    BlankEditing e(b);
    int unions = 0;
    // Save as keeps the window open while the name equals the blank's current one.
    BlankSaveResult r = e.saveAs(fields("К1"), {"Суточный", 2, 0, 0}, [&] { ++unions; });
    EXPECT_FALSE(r.closed);
    EXPECT_EQ(r.message, "Для выполнения команды \"Сохранить как...\" необходимо ввести новое название");
    EXPECT_EQ(r.focus, BlankFocus::ReportName);

    r = e.saveAs(fields("К1"), {"Копия", 2, 0, 0}, [&] { ++unions; });
    EXPECT_TRUE(r.closed);
    // The group fix-up runs only after the columns changed, as the add on e2 below shows.
    EXPECT_EQ(unions, 0);   // columns unchanged

    ReportBlank c = blankWith(4);
    c.groupCount = 1;
    c.groups[0] = {"Подача", 2, 3};
    BlankEditing e2(c);
    e2.add(fields("К5"));
    r = e2.saveAs(fields("К5"), {"Другой", 2, 0, 0}, [&] { ++unions; });
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(unions, 1);
}

TEST(ColumnUnionEditing, PlacingChecksNameAndColumnsAndWritesGroupsInColumnOrder)
{
    ReportBlank b = blankWith(8);
    test::ScriptedOperator op;
    ColumnUnionEditing u(b, op);
    u.select(5);
    // Row 2 to row 2 is refused with code 2.
    EXPECT_EQ(u.place({2, 2, "Обратка"}, false), 2);   // first must be below last
    // No groups, no name: nothing placed, and the edit is over (left pending, it kept every
    // row from being chosen and the window from closing).
    u.edited();
    EXPECT_EQ(u.place({5, 6, ""}, false), 0);
    EXPECT_TRUE(u.groups().empty());
    EXPECT_FALSE(u.pending());
    EXPECT_TRUE(u.save({5, 6, ""}));

    const std::string name56 = std::string(50, 'x') + "Подача";
    u.edited();
    // Placing returns 0 on success. The 56-character name is kept whole while editing.
    EXPECT_EQ(u.place({5, 6, name56}, false), 0);
    u.select(2);
    u.edited();
    // Once a group exists, an empty name is refused with code 1 and the group is not placed.
    EXPECT_EQ(u.place({2, 3, ""}, false), 1);
    u.place({2, 3, "Обратка"}, false);
    EXPECT_FALSE(u.pending());
    EXPECT_TRUE(u.modified());
    // Colours follow placement order: the 5..6 group placed first has 0, the 2..3 group has 1, and
    // an uncovered row has -1.
    EXPECT_EQ(u.colourOfRow(5), 0);
    EXPECT_EQ(u.colourOfRow(3), 1);
    EXPECT_EQ(u.colourOfRow(4), -1);

    EXPECT_TRUE(u.save({2, 3, "Обратка"}));
    ASSERT_EQ(b.groupCount, 2);
    // Groups are written sorted by first column, not by placement order.
    EXPECT_EQ(b.groups[0], (MergedGroup{"Обратка", 2, 3}));
    EXPECT_EQ(b.groups[1], (MergedGroup{name56, 5, 6}));
    EXPECT_TRUE(op.problems().empty());
}

TEST(ColumnUnionEditing, OverlapsAskAndRowsCoveredTwiceTurnRed)
{
    ReportBlank b = blankWith(8);
    b.groupCount = 1;
    b.groups[0] = {"Подача", 2, 4};
    test::ScriptedOperator op;
    ColumnUnionEditing u(b, op);
    bool canDelete = false;
    // Outside any group, selecting proposes the row to the last column with no name and nothing to
    // delete; inside a group it returns that group.
    UnionFields f = u.select(6, &canDelete);
    EXPECT_FALSE(canDelete);
    EXPECT_EQ(f, (UnionFields{6, 8, ""}));
    f = u.select(3, &canDelete);
    EXPECT_TRUE(canDelete);
    EXPECT_EQ(f, (UnionFields{2, 4, "Подача"}));

    // A new group over 4..5 overlaps row 4: the operator wants to correct it.
    u.select(5);
    u.edited();
    op.expectQuestion(kOverlap, true);
    u.place({4, 5, "Обратка"}, false);
    EXPECT_TRUE(u.pending());
    // A row covered by two groups gets the colour -2.
    EXPECT_EQ(u.colourOfRow(4), -2);
    EXPECT_TRUE(u.overlapping());
    EXPECT_EQ(u.groupNameOfRow(4), "Обратка");   // the latest group covering the row

    // Saving now asks again; Yes keeps the window open and writes nothing.
    op.expectQuestion("Сохранить объединение колонок с номера 4 по номер 5?", true);
    op.expectQuestion(kOverlap, true);
    // Saving asks the save question first and then the overlap question; a Yes to correcting keeps
    // the window open and writes no group.
    EXPECT_FALSE(u.save({4, 5, "Обратка"}));
    EXPECT_EQ(b.groupCount, 1);

    // Deleting the selected group after a Yes.
    u.select(5);
    op.expectQuestion("Удалить объединение колонок с номера 4 по номер 5?", true);
    // The delete question names the selected group's columns; after the Yes the overlap is gone
    // and the save succeeds.
    u.removeSelected(5);
    EXPECT_FALSE(u.overlapping());
    EXPECT_TRUE(u.save({5, 8, ""}));
    EXPECT_EQ(b.groupCount, 1);
    EXPECT_TRUE(op.problems().empty()) << op.problems().front();
}

TEST(ColumnUnionEditing, ClosingAsksToSaveAndCancelLeavesTheBlank)
{
    ReportBlank b = blankWith(6);
    test::ScriptedOperator op;
    {
        ColumnUnionEditing u(b, op);
        u.select(1);
        u.edited();
        u.place({1, 2, "А"}, false);
        // Closing with changes asks to save; No closes and leaves the blank without groups.
        op.expectQuestion("Сохранить введеную информацию ?", false);
        EXPECT_TRUE(u.closeRequested({1, 2, "А"}));
        EXPECT_EQ(b.groupCount, 0);
    }
    {
        ColumnUnionEditing u(b, op);
        u.select(1);
        u.edited();
        u.place({1, 2, "А"}, false);
        // Cancel drops the placed group, so closing has nothing to ask.
        u.cancel();
        EXPECT_TRUE(u.closeRequested({1, 2, "А"}));   // nothing modified any more: no question
        EXPECT_EQ(b.groupCount, 0);
    }
    EXPECT_TRUE(op.problems().empty());
}

TEST(ColumnUnionEditing, ANineteenthGroupIsRefused)
{
    ReportBlank b = blankWith(19);
    test::ScriptedOperator op;
    ColumnUnionEditing u(b, op);
    // 18 groups of two columns each overlap, so answer No to every overlap question.
    for (int i = 0; i < 18; ++i) {
        // Every group lies in rows 1 to 18, so row 19 is always free to select.
        u.select(19);   // row 19 is covered by none of them
        u.edited();
        if (i > 0)
            op.expectQuestion(kOverlap, false);
        u.place({1 + (i % 9) * 2, 2 + (i % 9) * 2, "Г" + std::to_string(i)}, false);
    }
    ASSERT_EQ(u.groups().size(), 18u);
    op.problems();
    u.select(19);
    u.edited();
    op.expectMessage(kTooManyMergedGroupsMessage);
    // The nineteenth group only brings up the message; the count stays 18 and no edit is left
    // pending.
    u.place({18, 19, "Лишняя"}, false);
    EXPECT_EQ(u.groups().size(), 18u);
    EXPECT_FALSE(u.pending());
}

TEST(TitleChooser, ListsShowTitlesAndSignaturesAndSaveGivesPositions)
{
    const TitleFile file = TitleFile::fromBytes(
        text::toCp1251("@Котельная\r\nООО Тепло\r\n#Подписи\r\nНачальник\r\n@Школа\r\nМОУ\r\n#Подписи 2\r\nx\r\n"));
    TitleChoice c = titleChoiceOnEntry(file, 6, 4);   // positions 4 and 3 do not exist / wrong kind
    // Each list starts with "Отсутствует", and the title list has "По правилам теплоучета" second.
    // So a title index of 2 or more points at entry index - 2, and a signature index of 1 or more
    // at entry index - 1.
    EXPECT_EQ(c.titles, (std::vector<std::string>{"Отсутствует", "По правилам теплоучета", "Котельная", "Школа"}));
    EXPECT_EQ(c.signatures, (std::vector<std::string>{"Отсутствует", "Подписи", "Подписи 2"}));
    EXPECT_EQ(c.titleItem, -1);
    EXPECT_EQ(c.signatureItem, 2);   // position 3 is "Подписи 2"

    c = titleChoiceOnEntry(file, 4, 0);   // position 2: "Школа"
    EXPECT_EQ(c.titleItem, 3);
    EXPECT_EQ(c.signatureItem, 0);
    c = titleChoiceOnEntry(file, 1, 2);
    EXPECT_EQ(c.titleItem, 1);
    EXPECT_EQ(c.signatureItem, 1);

    int title = 9, signature = 9;
    // Title item 3 is Школа at entry 2, giving 2 + 2 = 4; signature item 1 is Подписи at entry 1,
    // giving 1 + 1 = 2.
    titleChoiceSave(file, c, 3, 1, title, signature);
    EXPECT_EQ(title, 4);
    EXPECT_EQ(signature, 2);
    titleChoiceSave(file, c, 1, 0, title, signature);
    EXPECT_EQ(title, 1);
    EXPECT_EQ(signature, 0);
    title = signature = 7;
    titleChoiceSave(file, c, -1, -1, title, signature);   // nothing selected: kept
    EXPECT_EQ(title, 7);
    EXPECT_EQ(signature, 7);
}

TEST(TitleEditor, SaveNeedsNameAndTextAndPutsTheEntryAtItsPosition)
{
    TitleFile file = TitleFile::fromBytes(text::toCp1251("@А\r\nа\r\n#Б\r\nб\r\n"));
    // The checks run in order: a name, then text, then no text line starting a new entry with "@".
    EXPECT_EQ(titleEditSave(file, TitleEditMode::Add, 2, TitleKind::Title, "", {"x"}), TitleEditFocus::Name);
    EXPECT_EQ(titleEditSave(file, TitleEditMode::Add, 2, TitleKind::Title, "В", {""}), TitleEditFocus::Text);
    EXPECT_EQ(titleEditSave(file, TitleEditMode::Add, 2, TitleKind::Title, "В", {"в", "@вв"}),
              TitleEditFocus::TextStartsAnEntry);
    // The refused saves leave the file's two entries as they were.
    EXPECT_EQ(file.entryCount(), 2);
    EXPECT_EQ(titleEditSave(file, TitleEditMode::Add, 2, TitleKind::Title, "В", {"в"}), TitleEditFocus::None);
    EXPECT_EQ(titleEditSave(file, TitleEditMode::Insert, 0, TitleKind::Signature, "Г", {"г1", "г2"}),
              TitleEditFocus::None);
    // After the insert at 0, entry 2 is #Б; the change renames it and, given the Title kind,
    // writes it back with "@".
    EXPECT_EQ(titleEditSave(file, TitleEditMode::Change, 2, TitleKind::Title, "Б2", {"бб"}), TitleEditFocus::None);
    EXPECT_EQ(file.lines(),
              (std::vector<std::string>{"#Г", "г1", "г2", "@А", "а", "@Б2", "бб", "@В", "в"}));
}
