// The group editor on the offscreen platform, driven through its controls as an operator
// would: reference groups, index field, default names, limits, selection modes, closing.
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QtTest>

#include <memory>

#include "Control.h"
#include "Refusal.h"
#include "Screenshot.h"
#include "ScriptedOperator.h"
#include "config/ParamCatalog.h"
#include "lists/GroupEditing.h"
#include "lists/ParamGroup.h"
#include "lists/ui/GroupEditor.h"
#include "text/Cp1251.h"

using namespace kv;

namespace {

const char* const kReference =
    "Датчики\r\n"
    "Ток датчика;00;01;1F;08\r\n"
    "Частота;00;02;1F;08\r\n"
    "Счетчик импульсов;00;03;1F;02\r\n"
    "Индексный параметр;00;30;1F;08\r\n"
    "Трубопроводы\r\n"
    "Температура подачи;80;01;0F;08\r\n"
    "Расход;80;05;0F;08\r\n"
    "Контроллер\r\n"
    "Групповой описатель;40;50;06;0A\r\n"
    "Групповые значения;40;51;06;04\r\n"
    "Время работы;40;3D;03;08\r\n"
    "Пароль;40;08;00;03\r\n"
    "Время;40;15;00;01\r\n"
    "Дата;40;16;00;00\r\n"
    "Конец\r\n";

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

class TestGroupEditor : public QObject {
    Q_OBJECT
private:
    ParamCatalog catalog_;
    std::unique_ptr<test::ScriptedOperator> op_;
    std::unique_ptr<GroupEditor> editor_;
    std::unique_ptr<ParamGroup> group_;

    template <class T>
    T* w(const char* name) const { return test::control<T>(editor_.get(), name); }
    QListWidget* lbs() const { return w<QListWidget>("LBS"); }
    QListWidget* lbp() const { return w<QListWidget>("LBP"); }
    QSpinBox* index() const { return w<QSpinBox>("SpinEdit1"); }
    QLineEdit* name() const { return w<QLineEdit>("Edit1"); }

    // Types a text key by key (any letters, not only Latin-1).
    static void typeText(QWidget* into, const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(into, &press);
            QApplication::sendEvent(into, &release);
        }
    }
    void click(const char* button) { QTest::mouseClick(w<QPushButton>(button), Qt::LeftButton); }
    static void clickRow(QListWidget* list, int row, Qt::KeyboardModifiers mods = {})
    {
        // The row is scrolled into view first, because visualItemRect of a row outside the
        // viewport lies off the visible area and the click would miss it; the tests click row 9
        // and fill groups of 64 entries.
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(list->item(row)).center());
    }
    static void doubleClickRow(QListWidget* list, int row)
    {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        // A single click comes before the double click so the row is current when the double-click
        // handler adds it, in the same order a real mouse produces.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    QRadioButton* radio(const char* text) const
    {
        // Radio buttons are found by their visible label; qFatal ends the whole run and does not
        // return, so there is no fallback return after the loop.
        for (QRadioButton* r : editor_->findChildren<QRadioButton*>())
            if (r->text() == q(text))
                return r;
        qFatal("no radio button %s", text);
    }
    // setCurrentIndex emits the combo's change signal as an operator's choice would, so the editor
    // relabels the new group's first row (checked in sensorsKeepTheirNumberFromRowToRow).
    void chooseGroup(int i) { w<QComboBox>("CBG")->setCurrentIndex(i); }
    QStringList rows(QListWidget* list) const
    {
        QStringList r;
        for (int i = 0; i < list->count(); ++i)
            r << list->item(i)->text();
        return r;
    }
    // The mode is set before begin so the controls are laid out for it when the group loads;
    // QVERIFY here returns only from this helper, and the failure is still recorded for the
    // calling test.
    void open(GroupEditor::Mode mode = GroupEditor::Mode::Definition)
    {
        editor_->setMode(mode);
        editor_->begin(*group_);
        editor_->show();
        editor_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor_.get()));
    }
    // `n` entries of the 2-byte time parameter, made in the core.
    void fillWithTimes(int n)
    {
        // Entries are added straight to the group, so these calls skip the editor's count and byte
        // limits and a test can start at or near them.
        for (int i = 0; i < n; ++i)
            group_->addParam({0x40, 0x15, 0, 1}, -1, "Время");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The reference is parsed from its Cp1251 form, and the catalogue is built once for all
        // tests; each editor holds it by reference.
        ReferenceFile f;
        f.parse(text::toCp1251(kReference));
        catalog_.build(f, 0);
    }
    void init()
    {
        // The operator is made before the editor, which takes it by reference; every test slot
        // starts with a fresh operator, editor and empty group.
        op_ = std::make_unique<test::ScriptedOperator>();
        editor_ = std::make_unique<GroupEditor>(catalog_, *op_);
        group_ = std::make_unique<ParamGroup>();
    }
    void cleanup()
    {
        // The editor is destroyed before the operator's problems are read, so a message raised
        // while it closes is still counted; QFAIL stops at the first problem.
        editor_.reset();
        for (const auto& p : op_->problems())
            QFAIL(p.c_str());
    }

    void anEmptyGroupOpensOnTheFirstReferenceGroup()
    {
        open();
        QCOMPARE(editor_->windowTitle(), q("Определение параметров обмена"));
        auto* cbg = w<QComboBox>("CBG");
        // The reference text has three group title lines before "Конец", so the combo offers three
        // groups.
        QCOMPARE(cbg->count(), 3);
        QCOMPARE(cbg->currentText(), q("Датчики"));
        QCOMPARE(rows(lbs()), (QStringList{q("Ток датчика"), q("Частота"), q("Счетчик импульсов"), q("Индексный параметр")}));
        QCOMPARE(lbs()->currentRow(), 0);
        QCOMPARE(w<QLabel>("LB4")->text(), q("Номер датчика"));
        QCOMPARE(index()->statusTip(), q("Ввод номера датчика"));
        QCOMPARE(index()->maximum(), 31);
        QVERIFY(w<QLineEdit>("Edit2")->text().isEmpty());
        QCOMPARE(w<QSpinBox>("SpinEdit2")->value(), 0);
        // The period changes in steps of 15; one Up from 0 gives the 15 checked in
        // enterNeedsEntriesANameAndAPeriod.
        QCOMPARE(w<QSpinBox>("SpinEdit2")->singleStep(), 15);
        // Lop shows the number of entries and Ldl their total size in bytes; both are 0 for an
        // empty group.
        QCOMPARE(w<QLabel>("Lop")->text(), q("0"));
        QCOMPARE(w<QLabel>("Ldl")->text(), q("0"));

        // The group descriptor entries are never offered.
        chooseGroup(2);
        QCOMPARE(rows(lbs()), (QStringList{q("Время работы"), q("Пароль"), q("Время"), q("Дата")}));

        // The status bar shows the hint of the control the mouse is over.
        QStatusTipEvent tip(w<QPushButton>("Button1")->statusTip());
        QApplication::sendEvent(w<QPushButton>("Button1"), &tip);
        QCOMPARE(w<QStatusBar>("StatusBar1")->currentMessage(), q("Добавить параметр в список"));

        // Runs only when screenshots are wanted, and builds a filled-in look: row 0 at index 0,
        // then row 1 at index 1, since the sensor number stays from row to row after the add.
        if (!test::screenshotDir().isEmpty()) {
            chooseGroup(0);
            fillWithTimes(0);
            click("Button1");
            clickRow(lbs(), 1);
            QTest::keyClick(index(), Qt::Key_Up);
            click("Button1");
            w<QLineEdit>("Edit2")->setText(q("Котельная №1"));
            w<QSpinBox>("SpinEdit2")->setValue(60);
            test::screenshot(editor_.get(), QStringLiteral("GroupEditor.png"));
        }
    }

    void oneOffReadingHidesTheGroupFields()
    {
        // In one-off reading the group name, period, entry name and count fields are hidden, and
        // only the reference list stays shown.
        open(GroupEditor::Mode::OneOffReading);
        QVERIFY(!w<QLineEdit>("Edit2")->isVisible());
        QVERIFY(!w<QSpinBox>("SpinEdit2")->isVisible());
        QVERIFY(!name()->isVisible());
        QVERIFY(!w<QLabel>("Lop")->isVisible());
        QVERIFY(lbs()->isVisible());
        test::screenshot(editor_.get(), QStringLiteral("GroupEditorOneOff.png"));

        // "Ввод" hands the group to the one-off reader and the editor stays open.
        int reads = 0;
        // The reader must get the editor's own group object, not a copy.
        editor_->setOneOffReader([&](ParamGroup& g) {
            QCOMPARE(&g, group_.get());
            ++reads;
        });
        // The double click adds an entry, so "Ввод" does not ask the empty-group question, which
        // the operator has not been told to expect.
        doubleClickRow(lbs(), 0);
        click("Button5");
        QCOMPARE(reads, 1);
        QVERIFY(editor_->isVisible());
        QVERIFY(editor_->accepted());
    }

    void entriesTakeTheIndexAndADefaultOrTypedName()
    {
        open();
        clickRow(lbs(), 0);
        // Two Up presses take the sensor number from 0 to 2; it goes into the third byte of the
        // code and into the default name "Ток датчика (2)".
        QTest::keyClick(index(), Qt::Key_Up);
        QTest::keyClick(index(), Qt::Key_Up);
        click("Button1");
        QCOMPARE(rows(lbp()), (QStringList{q("Ток датчика (2)")}));
        QCOMPARE(group_->getCode(0), (ParamCode3{0x00, 0x01, 2}));
        // The format is taken from the last field of the reference row, here 08.
        QCOMPARE(group_->entry(0)->format, uint8_t(8));
        // A default name is used only for the added entry and is not written back into the name
        // field.
        QVERIFY(name()->text().isEmpty());

        // A typed name replaces the default name, and the index of 2 is kept for the next add.
        typeText(name(), q("Ток котла"));
        click("Button1");
        QCOMPARE(group_->getName(1), std::string("Ток котла"));
        QCOMPARE(group_->getCode(1)[2], uint8_t(2));

        // A double click adds the row and leaves its name in the field; Enter does the same.
        // The sensor number stays from row to row.
        doubleClickRow(lbs(), 1);
        QCOMPARE(group_->getName(2), std::string("Частота (2)"));
        QCOMPARE(name()->text(), q("Частота (2)"));
        // Enter adds the current row again under the name left in the field, giving a duplicate
        // entry.
        QTest::keyClick(lbs(), Qt::Key_Return);
        QCOMPARE(group_->getName(3), std::string("Частота (2)"));
        QCOMPARE(w<QLabel>("Lop")->text(), q("4"));
        // Four entries take 16 bytes, that is 4 bytes each for this format; the same size gives
        // 47×4+2=190 in theValuesMayNotExceed192Bytes.
        QCOMPARE(w<QLabel>("Ldl")->text(), q("16"));

        // The date parameters get their own format codes.
        chooseGroup(2);
        // "Дата" has no index, so the index frame is hidden and its name gets no "(n)" suffix.
        clickRow(lbs(), 3);
        QVERIFY(!w<QFrame>("IndexFrame")->isVisible());
        click("Button1");
        QCOMPARE(group_->getName(4), std::string("Дата"));
        QCOMPARE(group_->entry(4)->format, kFormatDate);
    }

    void theIndexWrapsAroundAndAClickRelabelsSmallRanges()
    {
        open();
        chooseGroup(2);
        clickRow(lbs(), 0);   // "Время работы", largest index 3
        QCOMPARE(w<QLabel>("LB4")->text(), q("Индекс"));
        QVERIFY(w<QFrame>("IndexFrame")->isVisible());
        QList<int> seen;
        // Up five times from 0 reads 0,1,2,3, then wraps from the largest index 3 back to 0.
        for (int i = 0; i < 5; ++i) {
            seen << index()->value();
            QTest::keyClick(index(), Qt::Key_Up);
        }
        QCOMPARE(seen, (QList<int>{0, 1, 2, 3, 0}));
        index()->setValue(0);
        // Down from 0 wraps to 3; the next Down gives 2, the index used in the added name.
        QTest::keyClick(index(), Qt::Key_Down);
        QCOMPARE(index()->value(), 3);
        QTest::keyClick(index(), Qt::Key_Down);
        click("Button1");
        QCOMPARE(group_->getName(0), std::string("Время работы (2)"));

        // Changing the index clears a typed name.
        typeText(name(), q("abc"));
        // Any change of the index empties the name field, so a typed name cannot be used for
        // another index by mistake.
        QTest::keyClick(index(), Qt::Key_Up);
        QVERIFY(name()->text().isEmpty());

        // A range of 4 values: clicking another row labels it afresh.
        clickRow(lbs(), 1);
        // "Пароль" has no index, so the frame is hidden, the label is empty, the third code byte
        // is 0 and the name has no suffix.
        QVERIFY(!w<QFrame>("IndexFrame")->isVisible());
        QCOMPARE(w<QLabel>("LB4")->text(), QString());
        click("Button1");
        QCOMPARE(group_->getCode(1), (ParamCode3{0x40, 0x08, 0}));
        QCOMPARE(group_->getName(1), std::string("Пароль"));
    }

    void sensorsKeepTheirNumberFromRowToRow()
    {
        open();
        index()->setValue(5);
        typeText(name(), q("typed"));
        // Moving to another sensor row keeps the number 5 but clears the typed name.
        clickRow(lbs(), 2);
        QCOMPARE(index()->value(), 5);
        QVERIFY(name()->text().isEmpty());
        click("Button1");
        QCOMPARE(group_->getCode(0), (ParamCode3{0x00, 0x03, 5}));
        QCOMPARE(group_->getName(0), std::string("Счетчик импульсов (5)"));

        // An index of another kind is labelled afresh.
        clickRow(lbs(), 3);
        QCOMPARE(w<QLabel>("LB4")->text(), q("Индекс"));
        QCOMPARE(index()->value(), 0);

        // Choosing a reference group always labels its first row.
        chooseGroup(1);
        QCOMPARE(w<QLabel>("LB4")->text(), q("Номер трубопровода"));
        // The pipeline group allows pipeline numbers 0 to 15.
        QCOMPARE(index()->maximum(), 15);
        QCOMPARE(index()->value(), 0);
    }

    void theValuesMayNotExceed192Bytes()
    {
        // 47 four-byte entries plus one 2-byte time entry make the 190 bytes shown on opening.
        for (int i = 0; i < 47; ++i)
            group_->addParam({0x00, 0x01, 0, 8}, -1, "r");
        fillWithTimes(1);
        open();
        QCOMPARE(w<QLabel>("Ldl")->text(), q("190"));

        // The expectation must be queued before the click: "Ток датчика" would bring the total to
        // 194 bytes, so it is refused and the count stays at 48.
        op_->expectMessage(kTooLongMessage);
        chooseGroup(0);
        click("Button1");
        QCOMPARE(group_->count(), 48);

        chooseGroup(2);
        clickRow(lbs(), 2);   // "Время", 2 bytes
        // The 2-byte "Время" brings the total to exactly 192, so the limit counts as reached only
        // when it is exceeded.
        click("Button1");
        QCOMPARE(group_->count(), 49);
        QCOMPARE(w<QLabel>("Ldl")->text(), q("192"));
        QCOMPARE(w<QLabel>("Lop")->text(), q("49"));
    }

    void aGroupHoldsAtMost64Entries()
    {
        fillWithTimes(64);
        open();
        chooseGroup(2);
        clickRow(lbs(), 2);
        // Add and insert are each refused with their own message, so one expectation is queued
        // before each click.
        op_->expectMessage(kTooManyEntriesMessage);
        click("Button1");
        op_->expectMessage(kTooManyEntriesMessage);
        click("Button2");
        QCOMPARE(group_->count(), 64);
        QCOMPARE(lbp()->count(), 64);
    }

    void multipleSelectionAddsInsertsAndDeletesInOrder()
    {
        group_->addParam({0x40, 0x15, 0, 1}, -1, "X");
        open();
        radio("Множественный")->click();
        // Change acts on a single entry, so it is disabled in multiple selection.
        QVERIFY(!w<QPushButton>("Button6")->isEnabled());
        // Clicking X switches the reference view to the controller group, so the sensor group has
        // to be chosen again.
        clickRow(lbp(), 0);   // shows the reference of X: the controller group
        chooseGroup(0);
        clickRow(lbs(), 0);
        clickRow(lbs(), 1, Qt::ControlModifier);
        clickRow(lbs(), 2, Qt::ControlModifier);
        QCOMPARE(lbs()->selectedItems().size(), 3);
        // Insert puts the three selected rows before the selected entry 0, keeping their reference
        // order, so X moves to row 3.
        click("Button2");
        QCOMPARE(rows(lbp()), (QStringList{q("Ток датчика (0)"), q("Частота (0)"), q("Счетчик импульсов (0)"), q("X")}));

        // Without a selected entry they go to the end, still in reference order.
        lbp()->clearSelection();
        click("Button2");
        QCOMPARE(rows(lbp()).mid(4), (QStringList{q("Ток датчика (0)"), q("Частота (0)"), q("Счетчик импульсов (0)")}));

        // Add appends the same three rows again: 4 + 3 + 3 = 10 entries.
        click("Button1");
        QCOMPARE(group_->count(), 10);
        QCOMPARE(group_->getName(9), std::string("Счетчик импульсов (0)"));

        clickRow(lbp(), 1);
        clickRow(lbp(), 3, Qt::ControlModifier);
        clickRow(lbp(), 9, Qt::ControlModifier);
        // Rows 1, 3 and 9 are "Частота (0)", X and the last "Счетчик импульсов (0)"; after
        // deleting them, row 1 becomes the first "Счетчик импульсов (0)".
        click("Button3");
        QCOMPARE(group_->count(), 7);
        QCOMPARE(group_->getName(1), std::string("Счетчик импульсов (0)"));
        QCOMPARE(rows(lbp()).size(), 7);
        QCOMPARE(w<QLabel>("Lop")->text(), q("7"));

        // A limit stops the run at the first refusal.
        for (int i = group_->count(); i < 63; ++i)
            group_->addParam({0x40, 0x15, 0, 1}, -1, "t");
        // begin is called again so the editor reloads the group, which was grown to 63 entries
        // outside the editor.
        editor_->begin(*group_);
        chooseGroup(2);
        clickRow(lbs(), 2);
        clickRow(lbs(), 3, Qt::ControlModifier);
        op_->expectMessage(kTooManyEntriesMessage);
        // The first selected row becomes the 64th entry; the second is refused with one message,
        // and no later row is tried.
        click("Button1");
        QCOMPARE(group_->count(), 64);
        QCOMPARE(group_->getName(63), std::string("Время"));
    }

    // The name field still holds the name of the entry clicked before: several parameters
    // added or inserted at once each take their own reference name, never that one.
    void severalAddedAtOnceTakeTheirOwnReferenceNames_data()
    {
        // Each row gives the object name of the button to press.
        QTest::addColumn<QString>("button");
        QTest::newRow("add") << QStringLiteral("Button1");
        QTest::newRow("insert") << QStringLiteral("Button2");
    }
    void severalAddedAtOnceTakeTheirOwnReferenceNames()
    {
        QFETCH(QString, button);
        // The entry has its own name and pipeline number 3, both of which the editor shows when
        // the entry is clicked.
        group_->addParam({0x80, 0x05, 3, 8}, -1, "Мой расход");
        open();
        radio("Множественный")->click();
        clickRow(lbp(), 0);   // shows "Расход", its index and the entry's own name
        QCOMPARE(name()->text(), q("Мой расход"));
        // Ctrl+A takes the whole reference group and leaves the current row, and so the
        // name field, as they were.
        lbs()->setFocus();
        QTest::keyClick(lbs(), Qt::Key_A, Qt::ControlModifier);
        // The pipeline group has two rows, and both are selected.
        QCOMPARE(lbs()->selectedItems().size(), 2);
        QCOMPARE(name()->text(), q("Мой расход"));
        lbp()->clearSelection();
        QTest::mouseClick(w<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
        // Both new entries take their reference names with the shown index 3, never "Мой расход";
        // with no entry selected, insert also appends.
        QCOMPARE(group_->count(), 3);
        QCOMPARE(group_->getName(1), std::string("Температура подачи (3)"));
        QCOMPARE(group_->getName(2), std::string("Расход (3)"));
        QCOMPARE(group_->getName(0), std::string("Мой расход"));
    }

    void clickingAnEntryShowsItsReferenceParameter()
    {
        group_->addParam({0x00, 0x02, 7, 8}, -1, "Частота котла");
        group_->addParam({0x80, 0x05, 3, 8}, -1, "Мой расход");
        open();
        // Opening shows the reference of entry 0.
        QCOMPARE(lbp()->currentRow(), 0);
        QCOMPARE(w<QComboBox>("CBG")->currentIndex(), 0);
        QCOMPARE(lbs()->currentRow(), 1);
        QCOMPARE(index()->value(), 7);
        QCOMPARE(name()->text(), q("Частота котла"));
        // The group name field is empty because the group has no name set.
        QCOMPARE(w<QLineEdit>("Edit2")->text(), QString());

        clickRow(lbp(), 1);
        QCOMPARE(w<QComboBox>("CBG")->currentText(), q("Трубопроводы"));
        QCOMPARE(lbs()->currentItem()->text(), q("Расход"));
        QCOMPARE(w<QLabel>("LB4")->text(), q("Номер трубопровода"));
        QCOMPARE(index()->value(), 3);
        QCOMPARE(name()->text(), q("Мой расход"));

        // Change replaces the selected entry from the selected reference row; bounds stay.
        group_->setBound(1, 0, 1.0);
        group_->setBound(1, 1, 2.0);
        clickRow(lbs(), 0);
        // Clicking row 0 keeps the pipeline number 3; Up then makes it 4 for the replacement.
        QCOMPARE(index()->value(), 3);   // the pipeline number stays
        QTest::keyClick(index(), Qt::Key_Up);
        click("Button6");
        QCOMPARE(group_->getCode(1), (ParamCode3{0x80, 0x01, 4}));
        QCOMPARE(group_->getName(1), std::string("Температура подачи (4)"));
        QCOMPARE(lbp()->item(1)->text(), q("Температура подачи (4)"));
        QCOMPARE(group_->getBound(1, 1), 2.0);
        QCOMPARE(group_->count(), 2);
    }

    void namesAreLimitedTo39Characters()
    {
        open();
        // 45 characters are typed, but each field keeps only the first 39.
        typeText(name(), QString(45, QChar(u'ж')));
        QCOMPARE(name()->text().size(), 39);
        QTest::keyClick(name(), Qt::Key_Backspace);
        QCOMPARE(name()->text().size(), 38);
        typeText(w<QLineEdit>("Edit2"), QString(45, QChar(u'ж')));
        QCOMPARE(w<QLineEdit>("Edit2")->text().size(), 39);
    }

    void enterNeedsEntriesANameAndAPeriod()
    {
        open();
        // Answered true, the empty-group question keeps the editor open for more editing.
        op_->expectQuestion(kNoEntriesQuestion, true);
        click("Button5");
        QVERIFY(editor_->isVisible());

        doubleClickRow(lbs(), 0);
        // With entries but no group name, Enter is refused: focus moves to the name field and the
        // reason appears in the status bar.
        click("Button5");
        QVERIFY(editor_->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w<QLineEdit>("Edit2")));
        auto* status = w<QStatusBar>("StatusBar1");
        KV_VERIFY_REFUSED(w<QLineEdit>("Edit2"), q(kNoGroupNameReason), status);

        typeText(w<QLineEdit>("Edit2"), q("Котельная"));
        KV_VERIFY_NOT_REFUSED(w<QLineEdit>("Edit2"));
        QCOMPARE(w<QLineEdit>("Edit2")->toolTip(), q("Ввод названия группы параметров"));
        // With a name set, a period of 0 is refused next, and focus moves to the period field.
        click("Button5");
        QVERIFY(editor_->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w<QSpinBox>("SpinEdit2")));
        KV_VERIFY_REFUSED(w<QSpinBox>("SpinEdit2"), q(kNoGroupPeriodReason), status);
        test::refusalShot(editor_.get(), QStringLiteral("refused-group-period.png"));

        // One Up makes the period 15; Enter then closes the editor as accepted and stores the name
        // and period in the group.
        QTest::keyClick(w<QSpinBox>("SpinEdit2"), Qt::Key_Up);
        KV_VERIFY_NOT_REFUSED(w<QSpinBox>("SpinEdit2"));
        click("Button5");
        QVERIFY(!editor_->isVisible());
        QVERIFY(editor_->accepted());
        QCOMPARE(group_->name(), std::string("Котельная"));
        QCOMPARE(group_->period(), 15);
    }

    void anEmptyGroupAnsweredNoClosesWithoutAcceptance()
    {
        open();
        // Answered false, the empty group closes the editor without acceptance.
        op_->expectQuestion(kNoEntriesQuestion, false);
        click("Button5");
        QVERIFY(!editor_->isVisible());
        QVERIFY(!editor_->accepted());

        open();
        doubleClickRow(lbs(), 0);
        // Cancel closes without acceptance even when the group has an entry.
        click("Button4");
        QVERIFY(!editor_->isVisible());
        QVERIFY(!editor_->accepted());
    }
};

// QTEST_MAIN creates the application object and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestGroupEditor)
#include "TestGroupEditor.moc"
