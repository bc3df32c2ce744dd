// The report blank editor, the merged-column editor, the title chooser and the title editor,
// driven on the offscreen platform as the operator drives them, alone and from the list
// window's reports and titles modes. With KV_SCREENSHOT_DIR set it leaves their pictures.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

#include "Control.h"
#include "Refusal.h"
#include "Screenshot.h"
#include "ScriptedOperator.h"
#include "SourceDir.h"
#include "WhenShown.h"
#include "lists/ui/ListWindow.h"
#include "reports/ui/ReportWindows.h"
#include "text/Cp1251.h"

using namespace kv;
using test::whenShown;

namespace {

// Wraps UTF-8 literals such as the Cyrillic captions and texts the tests compare against, since
// the source is UTF-8.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }
// Converts model strings, such as blank and title names, into QString for comparison, reading
// their bytes as UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Types text key by key, as a keyboard would (QTest's key clicks take Latin-1 only).
void type(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        // With Qt::Key_unknown the receiving widget goes only by the event's text. Each character
        // therefore reaches the widget's input checks one at a time, which is how a refused first
        // "&" or a letter in the width field gets dropped.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// Shorthand for test::control, looking a control up in a window by the object name the editors
// give it.
template <class T>
T* w(QWidget* window, const char* name) { return test::control<T>(window, name); }

// A real mouse click at the button's centre. A disabled button receives no mouse events, so it
// emits nothing.
void click(QWidget* window, const char* name) { QTest::mouseClick(w<QPushButton>(window, name), Qt::LeftButton); }

// A click on row `row` (1-based) of a grid, where the operator would click it.
void clickRow(QTableWidget* grid, int row)
{
    // row is 1-based, so clickRow(grid, 3) lands on model row 2. Column 1 must hold an item in
    // that row, because the click point is taken from that item's rectangle.
    const QRect cell = grid->visualItemRect(grid->item(row - 1, 1));
    // Item views take mouse events on their viewport, in the same coordinates visualItemRect
    // returns.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// Builds a blank of `columns` columns named "Колонка 1" upward, with column i reading archive i.
// For example, blankWith(3) gives names "Колонка 1".."Колонка 3" and archives 0, 1, 2. columns
// must fit both uint8_t and the blank's columns array.
ReportBlank blankWith(int columns)
{
    ReportBlank b;
    b.name = "Суточный отчет";
    b.type = 2;
    b.columnCount = uint8_t(columns);
    for (int i = 0; i < columns; ++i) {
        b.columns[std::size_t(i)].name = "Колонка " + std::to_string(i + 1);
        b.columns[std::size_t(i)].archive = uint8_t(i);
    }
    return b;
}

// Entries in CRLF lines: "@" opens a title, "#" a signature, and the lines after it are its text.
// This gives three entries: two titles and one signature. init converts the text to CP1251 before
// parsing.
const char* kTitles = "@Котельная № 3\r\nООО Тепло\r\n#Подписи\r\nНачальник ____\r\n@Тепловой пункт\r\nЦТП-2\r\n";

} // namespace

// init gives every test slot a fresh scripted operator, title file and blank editor. The
// merged-column window and the title chooser are reached through that editor.
class TestReportEditors : public QObject {
    Q_OBJECT
private:
    // Tests queue each message or question, with its answer, before the action that raises it.
    std::unique_ptr<test::ScriptedOperator> op_;
    TitleFile titles_;
    std::unique_ptr<BlankEditor> editor_;

private Q_SLOTS:
    // The titles are parsed before the editor is built, because the editor is constructed with
    // titles_.
    void init()
    {
        op_ = std::make_unique<test::ScriptedOperator>();
        titles_ = TitleFile::fromBytes(text::toCp1251(kTitles));
        editor_ = std::make_unique<BlankEditor>(*op_, titles_);
    }
    void cleanup()
    {
        // The editor is destroyed before the problems are read, so anything it reports while
        // closing down is counted too.
        editor_.reset();
        for (const auto& p : op_->problems())
            QFAIL(p.c_str());
    }

    // The list window opens the blank editor for a new blank, and the steps queued by whenShown
    // run once the editor is shown.
    void blankIsBuiltThroughTheListWindow()
    {
        BlankList blanks;
        BlankListItems items(blanks, *editor_);
        ListWindow list(*op_);
        list.setItems(ListMode::Reports, &items);
        QVERIFY(list.prepare(ListMode::Reports, q(kBlankListCaption), 11));
        QCOMPARE(list.windowTitle(), q("Список отчетов "));

        QWidget* ed = editor_.get();
        whenShown(ed, [&] {
            QVERIFY(!w<QPushButton>(ed, "Button8")->isVisible());   // no "Сохранить как" for a new blank
            QCOMPARE(w<QTableWidget>(ed, "STG1")->horizontalHeaderItem(1)->text(),
                     q("         Наименование колонки отчета"));
            type(w<QLineEdit>(ed, "Edit1"), q("Часовой отчет"));
            // The type combo's index 1 is stored as the blank's type 1, and it sets the archive
            // spin box's range to 0..31.
            w<QComboBox>(ed, "ComboBox3")->setCurrentIndex(1);   // "Часовый": archives 0..31
            auto* archive = w<QSpinBox>(ed, "SpinEdit1");
            QCOMPARE(archive->maximum(), 31);
            archive->setValue(0);
            // Stepping down from 0 wraps to 31. That 31 is the archive the first column is saved
            // with.
            archive->stepDown();
            QCOMPARE(archive->value(), 31);   // wraps
            // The operand field shows only for the two operations with a second archive.
            w<QComboBox>(ed, "ComboBox2")->setCurrentIndex(2);
            QVERIFY(w<QSpinBox>(ed, "SpinEdit2")->isVisible());
            w<QComboBox>(ed, "ComboBox2")->setCurrentIndex(3);
            QVERIFY(!w<QSpinBox>(ed, "SpinEdit2")->isVisible());
            // Back to the first operation, so the first column is added without a second operand.
            w<QComboBox>(ed, "ComboBox2")->setCurrentIndex(0);
            // A leading "&" is not accepted in a column name; the width takes digits only.
            type(w<QLineEdit>(ed, "Edit2"), q("&Т подачи"));
            QCOMPARE(w<QLineEdit>(ed, "Edit2")->text(), q("Т подачи"));
            // Cleared first so the width holds only the typed digits. keyClicks suffices here
            // because the text is Latin-1.
            w<QLineEdit>(ed, "Edit3")->clear();
            QTest::keyClicks(w<QLineEdit>(ed, "Edit3"), QStringLiteral("8x0"));
            QCOMPARE(w<QLineEdit>(ed, "Edit3")->text(), QStringLiteral("80"));
            // Adds column 1 with archive 31 and width 80.
            click(ed, "Button2");   // "Добавить"
            w<QLineEdit>(ed, "Edit2")->setText(q("Т обратки"));
            // The second column reads archive 1.
            archive->setValue(1);
            click(ed, "Button2");
            // Model row 1 is the second column, and grid column 1 holds its name.
            QCOMPARE(w<QTableWidget>(ed, "STG1")->item(1, 1)->text(), q("Т обратки"));
            test::screenshot(ed, "blank_editor.png");
            click(ed, "Button7");   // "Сохранить"
        });
        // addItem returns after the queued steps end with "Сохранить". The blank is then in the
        // list and its name is on the list's first row.
        list.addItem();
        QCOMPARE(blanks.size(), 1);
        const ReportBlank& b = blanks.at(0);
        QCOMPARE(qs(b.name), q("Часовой отчет"));
        QCOMPARE(int(b.type), 1);
        QCOMPARE(int(b.columnCount), 2);
        QCOMPARE(int(b.columns[0].width), 80);
        QCOMPARE(int(b.columns[0].archive), 31);
        QCOMPARE(int(b.columns[1].archive), 1);
        QCOMPARE(list.findChild<QListWidget*>()->item(0)->text(), q("Часовой отчет"));

        // Cancel on a new blank leaves the list as it was.
        whenShown(ed, [&] { click(ed, "Button9"); });
        list.addItem();
        QCOMPARE(blanks.size(), 1);
    }

    void listModesStopAtAHundredItems()
    {
        BlankList blanks;
        // Exactly a hundred blanks, the limit both add and insert must refuse.
        for (int i = 0; i < 100; ++i)
            blanks.append(std::make_unique<ReportBlank>(blankWith(1)));
        BlankListItems blankItems(blanks, *editor_);
        TitleEditor titleEditor(*op_);
        std::string many;
        // A hundred titles "@T0".."@T99", each with one text line. The text is plain ASCII, so it
        // needs no CP1251 conversion.
        for (int i = 0; i < 100; ++i)
            many += "@T" + std::to_string(i) + "\r\nx\r\n";
        titles_ = TitleFile::fromBytes(many);
        // Built after titles_ is replaced, so it lists all hundred entries.
        TitleListItems titleItems(titles_, titleEditor);
        ListWindow list(*op_);
        list.setItems(ListMode::Reports, &blankItems);
        list.setItems(ListMode::Titles, &titleItems);
        QVERIFY(list.prepare(ListMode::Reports, q(kBlankListCaption), 11));
        // One message is queued per refused action: one for add, one for insert.
        op_->expectMessage("Количество отчетов не может быть бльше 100");
        list.addItem();
        op_->expectMessage("Количество отчетов не может быть бльше 100");
        list.insertItem();
        QCOMPARE(blanks.size(), 100);
        // Switching to titles mode fills the list from the titles items. Names are shown without
        // their "@", so entry 99 reads "T99".
        QVERIFY(list.prepare(ListMode::Titles, q(kTitleListCaption), 13));
        QCOMPARE(list.findChild<QListWidget*>()->item(99)->text(), QStringLiteral("T99"));
        op_->expectMessage("Количество заголовков не может быть бльше 100");
        list.addItem();
        QCOMPARE(titles_.entryCount(), 100);
    }

    void saveAsNeedsANewNameAndAddsACopy()
    {
        BlankList blanks;
        // The blank exists already, so changeItem opens it with "Сохранить как" offered.
        blanks.append(std::make_unique<ReportBlank>(blankWith(3)));
        BlankListItems items(blanks, *editor_);
        ListWindow list(*op_);
        list.setItems(ListMode::Reports, &items);
        QVERIFY(list.prepare(ListMode::Reports, q(kBlankListCaption), 11));
        QWidget* ed = editor_.get();
        whenShown(ed, [&] {
            QVERIFY(w<QPushButton>(ed, "Button8")->isVisible());
            // "Сохранить как" under the unchanged name is refused with this message, and the
            // editor stays open.
            op_->expectMessage("Для выполнения команды \"Сохранить как...\" необходимо ввести новое название");
            click(ed, "Button8");
            QVERIFY(ed->isVisible());
            w<QLineEdit>(ed, "Edit1")->setText(q("Суточный отчет 2"));
            // Row 2 clicked: its column comes into the fields; a changed name is stored with "Изменить".
            QTest::mouseClick(w<QTableWidget>(ed, "STG1")->viewport(), Qt::LeftButton, {},
                              w<QTableWidget>(ed, "STG1")->visualRect(w<QTableWidget>(ed, "STG1")->model()->index(1, 1)).center());
            // Clicking the second row loads that column's fields.
            QCOMPARE(w<QLineEdit>(ed, "Edit2")->text(), q("Колонка 2"));
            w<QLineEdit>(ed, "Edit2")->setText(q("Давление"));
            // "Изменить" writes the edited name back into the column being edited.
            click(ed, "Button1");
            click(ed, "Button8");
        });
        // The original blank keeps "Колонка 2" while the copy carries "Давление", so the row edit
        // went only into the copy that "Сохранить как" appended.
        list.changeItem();
        QCOMPARE(blanks.size(), 2);
        QCOMPARE(qs(blanks.at(0).columns[1].name), q("Колонка 2"));   // the original stays
        QCOMPARE(qs(blanks.at(1).name), q("Суточный отчет 2"));
        QCOMPARE(qs(blanks.at(1).columns[1].name), q("Давление"));
        QCOMPARE(list.findChild<QListWidget*>()->count(), 2);
    }

    void nineteenColumnsAreTheLimit()
    {
        ReportBlank b = blankWith(19);
        // Shown directly, without the list window. The column buttons work on b itself, so its
        // columnCount can be read after each click.
        editor_->prepare(b, false);
        editor_->show();
        // At nineteen columns, each of the two add buttons is refused with its own message.
        op_->expectMessage("Слишком много колонок ");
        click(editor_.get(), "Button2");
        op_->expectMessage("Слишком много колонок ");
        click(editor_.get(), "Button3");
        QCOMPARE(int(b.columnCount), 19);
        // Deleting every column: "Сохранить" is refused with the focus on the column name.
        for (int i = 0; i < 19; ++i)
            click(editor_.get(), "Button4");
        QCOMPARE(int(b.columnCount), 0);
        w<QLineEdit>(editor_.get(), "Edit2")->clear();
        // With no columns and an empty column name, "Сохранить" leaves the editor open and
        // unsaved.
        click(editor_.get(), "Button7");
        QVERIFY(editor_->isVisible());
        QVERIFY(!editor_->saved());
        editor_->close();
    }

    void mergedColumnsAreColouredAndOverlapsAsked()
    {
        ReportBlank b = blankWith(6);
        ColumnUnionWindow* u = editor_->unionWindow();
        u->prepare(b);
        u->show();
        // Waits until the window is on screen, so its grid has geometry for the screenshot.
        QVERIFY(QTest::qWaitForWindowExposed(u));
        auto* grid = w<QTableWidget>(u, "STG1");
        QCOMPARE(grid->horizontalHeaderItem(2)->text(), q("         Объединение колонок отчета"));

        // Selecting row 2 puts column 2 into the first-column field.
        u->selectRow(2);
        QCOMPARE(w<QSpinBox>(u, "SpinEdit1")->value(), 2);
        // The button the later deletion uses is disabled while column 2 belongs to no group.
        QVERIFY(!w<QPushButton>(u, "Button2")->isEnabled());
        w<QSpinBox>(u, "SpinEdit2")->setValue(4);
        type(w<QLineEdit>(u, "Edit1"), q("Подающий трубопровод"));
        QVERIFY(u->editing()->pending());
        // The group 2..4 fills grid rows 1..3: its name shows in row 2, the first cell is tinted
        // (253, 238, 223), and row 4 (column 5) stays white.
        click(u, "Button1");   // "Поместить"
        QCOMPARE(grid->item(2, 2)->text(), q("Подающий трубопровод"));
        QCOMPARE(grid->item(2, 0)->background().color(), QColor(253, 238, 223));
        QCOMPARE(grid->item(4, 0)->background().color(), QColor(Qt::white));

        // A second group over 4..5 overlaps column 4: the question, and row 4 turns red.
        u->selectRow(5);
        w<QSpinBox>(u, "SpinEdit1")->setValue(4);
        w<QSpinBox>(u, "SpinEdit2")->setValue(5);
        w<QLineEdit>(u, "Edit1")->setText(q("Обратный трубопровод"));
        // setText emits no textEdited, so the test marks the edit itself.
        u->editing()->edited();
        // Answering yes keeps the window open with the overlap shown. Row 3 is column 4, claimed
        // by both groups, and turns red; row 4 takes the second group's colour.
        op_->expectQuestion("Некоторые объединенные колонки пересекаются между собой .\nБудете исправлять ?", true);
        click(u, "Button1");
        QCOMPARE(grid->item(3, 0)->background().color(), QColor(255, 0, 0));
        QCOMPARE(grid->item(4, 0)->background().color(), QColor(230, 247, 255));
        test::screenshot(u, "merged_columns.png");
        // Corrected to 5..6 and placed again: the same group changes, the overlap is gone.
        w<QSpinBox>(u, "SpinEdit1")->setValue(5);
        w<QSpinBox>(u, "SpinEdit2")->setValue(6);
        click(u, "Button1");
        QVERIFY(!u->editing()->overlapping());
        click(u, "Button3");   // "Сохранить"
        QVERIFY(!u->isVisible());
        QCOMPARE(int(b.groupCount), 2);
        // A group holds its name, first column and last column.
        QCOMPARE(b.groups[0], (MergedGroup{"Подающий трубопровод", 2, 4}));
        QCOMPARE(b.groups[1], (MergedGroup{"Обратный трубопровод", 5, 6}));

        // Closing with changes asks to save them; No leaves the blank alone.
        u->prepare(b);
        u->show();
        u->selectRow(1);
        // Queued before the row change: selecting row 3 (column 3, inside 2..4) and clicking the
        // delete button asks to remove that group.
        op_->expectQuestion("Удалить объединение колонок с номера 2 по номер 4?", true);
        u->selectRow(3);
        click(u, "Button2");
        // Answering no to saving on close leaves both groups in b.
        op_->expectQuestion("Сохранить введеную информацию ?", false);
        u->close();
        QVERIFY(!u->isVisible());
        QCOMPARE(int(b.groupCount), 2);
    }

    // Nothing leaves the merged-column editor with an edit that no placement can end: rows can
    // be chosen and "Сохранить" closes, and input that cannot be placed says why.
    void mergedColumnEditorNeverSticks()
    {
        ColumnUnionWindow* u = editor_->unionWindow();
        auto* grid = w<QTableWidget>(u, "STG1");
        auto* first = w<QSpinBox>(u, "SpinEdit1");
        auto* last = w<QSpinBox>(u, "SpinEdit2");
        auto* name = w<QLineEdit>(u, "Edit1");
        // A blank with fewer columns than the last one: the fields fall into the smaller range,
        // which is the window's doing and no edit of the operator's. Nothing is pending: another
        // row is chosen without a question and the window closes at once, the group as it was.
        {
            // Leaves column 7 in the fields of an eight-column blank. Preparing a three-column
            // blank must then pull the fields into 1..3 without making that an edit of the
            // operator's.
            ReportBlank wide = blankWith(8);
            u->prepare(wide);
            clickRow(grid, 7);
            click(u, "Button4");   // "Отменить"
            ReportBlank b = blankWith(3);
            b.groupCount = 1;
            b.groups[0] = {"Подача", 1, 2};
            u->prepare(b);
            u->show();
            QVERIFY(!u->editing()->pending());
            QCOMPARE(first->maximum(), 3);
            // Row 3 is column 3, which lies in no group, so the name field stays empty.
            clickRow(grid, 3);
            QCOMPARE(grid->currentRow(), 2);
            QCOMPARE(first->value(), 3);
            QVERIFY(name->text().isEmpty());
            // Nothing is pending, so "Сохранить" closes without a question and the group 1..2 is
            // untouched.
            click(u, "Button3");   // "Сохранить"
            QVERIFY(!u->isVisible());
            QCOMPARE(int(b.groupCount), 1);
            QCOMPARE(b.groups[0], (MergedGroup{"Подача", 1, 2}));
        }
        // No groups and no name: "Поместить" places nothing, and the edit ends with it.
        {
            ReportBlank b = blankWith(6);
            u->prepare(b);
            u->show();
            // Changing the last column alone makes the edit pending.
            last->setValue(3);
            QVERIFY(u->editing()->pending());
            // With no name and no groups, placing adds nothing yet ends the pending edit.
            click(u, "Button1");   // "Поместить"
            QVERIFY(!u->editing()->pending());
            clickRow(grid, 2);
            QVERIFY(grid->currentRow() == 1 && first->value() == 2);
            click(u, "Button3");
            QVERIFY(!u->isVisible());
            QCOMPARE(int(b.groupCount), 0);
        }

        // Input that cannot be placed keeps the edit pending, and the field at fault says why.
        ReportBlank b = blankWith(6);
        b.groupCount = 1;
        b.groups[0] = {"Подача", 1, 2};
        u->prepare(b);
        u->show();
        // Row 4 starts a new group at column 4.
        clickRow(grid, 4);
        last->setValue(5);          // a new group 4..5, still without a name
        // Leaving the unnamed group for another row is refused on the name field, and the current
        // row stays at model row 3.
        clickRow(grid, 1);
        KV_VERIFY_REFUSED(name, q("Не введено общее название колонок"), nullptr);
        QCOMPARE(grid->currentRow(), 3);
        type(name, q("Обратка"));
        KV_VERIFY_NOT_REFUSED(name);
        // A first column equal to the last is refused on the first-column field when saving, and
        // the window stays open.
        last->setValue(4);          // 4..4 is no group
        click(u, "Button3");
        KV_VERIFY_REFUSED(first, q("Номер первой колонки должен быть меньше номера последней"), nullptr);
        test::refusalShot(u, QStringLiteral("merged_columns_refused.png"));
        QVERIFY(u->isVisible());
        last->setValue(5);
        // Saving with a pending 4..5 asks first; yes appends it as the second group.
        op_->expectQuestion("Сохранить объединение колонок с номера 4 по номер 5?", true);
        click(u, "Button3");
        QVERIFY(!u->isVisible());
        QCOMPARE(int(b.groupCount), 2);
        QCOMPARE(b.groups[1], (MergedGroup{"Обратка", 4, 5}));

        // Esc closes as the close button does: changes are offered for saving first.
        u->prepare(b);
        u->show();
        clickRow(grid, 5);
        // Row 5 (column 5) lies in 4..5, so the delete button asks about that group.
        op_->expectQuestion("Удалить объединение колонок с номера 4 по номер 5?", true);
        click(u, "Button2");
        // Escape takes the same path as closing: the save question comes first, and yes stores the
        // deletion, leaving one group.
        op_->expectQuestion("Сохранить введеную информацию ?", true);
        QTest::keyClick(u, Qt::Key_Escape);
        QVERIFY(!u->isVisible());
        QCOMPARE(int(b.groupCount), 1);
    }

    void demoDailyBlankShowsItsPipelinesAsMergedGroups()
    {
        // The demo blank and title files are read from the source tree.
        const std::string folder = kv::test::sourceDir().string() + "/data/demo/";
        BlankList blanks;
        QVERIFY(loadBlanks(blanks, folder + "Report.fil"));
        QVERIFY(loadTitles(titles_, folder + "Title.fil"));
        // Index 1 of the demo blanks is the daily report checked below.
        ReportBlank& daily = blanks.at(1);
        editor_->prepare(daily, true);
        editor_->show();
        QCOMPARE(w<QLineEdit>(editor_.get(), "Edit1")->text(), q("Суточный отчет за месяц"));
        QCOMPARE(w<QTableWidget>(editor_.get(), "STG1")->item(9, 1)->text(), q("Время наработки, ч"));
        test::screenshot(editor_.get(), "demo_daily_blank.png");
        ColumnUnionWindow* u = editor_->unionWindow();
        u->prepare(daily);
        u->show();
        auto* grid = w<QTableWidget>(u, "STG1");
        // The first group covers rows 0..2 and the second rows 3..5. They take the same two tints
        // as the groups placed by hand above, and the ungrouped row 6 stays white.
        for (int row : {0, 1, 2})
            QCOMPARE(grid->item(row, 2)->text(), q("Подающий трубопровод"));
        for (int row : {3, 4, 5})
            QCOMPARE(grid->item(row, 2)->text(), q("Обратный трубопровод"));
        QCOMPARE(grid->item(1, 0)->background().color(), QColor(253, 238, 223));
        QCOMPARE(grid->item(4, 0)->background().color(), QColor(230, 247, 255));
        QCOMPARE(grid->item(6, 0)->background().color(), QColor(Qt::white));
        test::screenshot(u, "demo_daily_groups.png");
        u->close();
        editor_->close();
    }

    void chooserListsTitlesAndSignatures()
    {
        TitleChooser* c = editor_->chooser();
        c->prepare(titles_, 4, 0);
        auto* t = w<QComboBox>(c, "ComboBox1");
        auto* s = w<QComboBox>(c, "ComboBox2");
        // The title combo holds four entries, one more than the file's two titles.
        QCOMPARE(t->count(), 4);
        QCOMPARE(t->itemText(1), q("По правилам теплоучета"));
        QCOMPARE(t->currentText(), q("Тепловой пункт"));
        QCOMPARE(s->currentText(), q("Отсутствует"));
        c->show();
        test::screenshot(c, "title_chooser.png");
        // The signature combo's index 1 comes back as signatureIndex 2, while title index 2 comes
        // back as 2.
        t->setCurrentIndex(2);
        s->setCurrentIndex(1);
        click(c, "Button1");
        QCOMPARE(c->titleIndex(), 2);
        QCOMPARE(c->signatureIndex(), 2);
    }

    void titlesAreEditedThroughTheListWindow()
    {
        TitleEditor editor(*op_);
        TitleListItems items(titles_, editor);
        ListWindow list(*op_);
        list.setItems(ListMode::Titles, &items);
        QVERIFY(list.prepare(ListMode::Titles, q(kTitleListCaption), 13));
        auto* rows = list.findChild<QListWidget*>();
        // The three entries of kTitles, shown by name without their "@" or "#".
        QCOMPARE(rows->count(), 3);
        QCOMPARE(rows->item(1)->text(), q("Подписи"));

        whenShown(&editor, [&] {
            QCOMPARE(editor.windowTitle(), q("Добавить новый заголовок или поле подписей"));
            type(w<QLineEdit>(&editor, "Edit1"), q("Подписи ЦТП"));
            // A name with no text leaves the editor open, and no message is queued for it.
            click(&editor, "Button1");   // no text yet: stays open
            QVERIFY(editor.isVisible());
            // A line that would start an entry of its own is refused.
            w<QPlainTextEdit>(&editor, "Memo1")->setPlainText(q("Мастер ____\n#Диспетчер ____"));
            op_->expectMessage(kTitleTextLineMessage);
            click(&editor, "Button1");
            QVERIFY(editor.isVisible());
            w<QPlainTextEdit>(&editor, "Memo1")->setPlainText(q("Мастер ____\nДиспетчер ____"));
            // The second radio button makes the entry a signature.
            w<QRadioButton>(&editor, "RadioButton2")->setChecked(true);
            test::screenshot(&editor, "title_editor.png");
            click(&editor, "Button1");
        });
        // The new entry is appended as the fourth row, its text kept line by line.
        list.addItem();
        QCOMPARE(rows->count(), 4);
        QCOMPARE(rows->item(3)->text(), q("Подписи ЦТП"));
        QCOMPARE(titles_.kind(3), TitleKind::Signature);
        QCOMPARE(titles_.text(3), (std::vector<std::string>{"Мастер ____", "Диспетчер ____"}));

        rows->setCurrentRow(1);
        whenShown(&editor, [&] {
            QCOMPARE(w<QLineEdit>(&editor, "Edit1")->text(), q("Подписи"));
            QVERIFY(w<QRadioButton>(&editor, "RadioButton2")->isChecked());
            QCOMPARE(w<QPlainTextEdit>(&editor, "Memo1")->toPlainText(), q("Начальник ____"));
            // Cancel leaves entry 1 unchanged. The radio buttons are reset when the editor closes,
            // so the next session starts from the first one.
            click(&editor, "Button2");   // "Отмена"
        });
        list.changeItem();
        QVERIFY(!w<QRadioButton>(&editor, "RadioButton2")->isChecked());   // reset on closing

        // Deleting the first entry moves the others up one position.
        rows->setCurrentRow(0);
        // Removes entry 0 from titles_ as well as from the list, so "Подписи" becomes entry 0.
        list.deleteItem();
        QCOMPARE(rows->count(), 3);
        QCOMPARE(qs(titles_.name(0)), q("Подписи"));
    }
};

QTEST_MAIN(TestReportEditors)
#include "TestReportEditors.moc"
