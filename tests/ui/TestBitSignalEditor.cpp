// The bit-signal description editor on the offscreen platform, alone and inside the list
// window's bit-signal mode.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "Control.h"
#include "Refusal.h"
#include "Screenshot.h"
#include "ScriptedOperator.h"
#include "WhenShown.h"
#include "lists/ui/ListWindow.h"
#include "telecontrol/ui/BitSignalEditor.h"

using namespace kv;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

using test::whenShown;

// Types Cyrillic text key by key, as a keyboard would (QTest's key clicks take Latin-1 only).
void type(QWidget* target, const QString& text)
{
    // Each character goes as a press and a release carrying it only as event text, with
    // Key_unknown as the key. sendEvent delivers straight to the target, so it need not be shown
    // or focused. The editor's own input limits then decide what is kept, as they would for a real
    // keyboard.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// Builds a table entry with the given name, kind and bit and fixed normal and alarm texts; every
// other field keeps BitSignal's default.
BitSignal described(const std::string& name, uint8_t kind, uint8_t bit)
{
    BitSignal s;
    s.name = name;
    s.kind = kind;
    s.bit = bit;
    s.normalText = "норма";
    s.alarmText = "авария";
    return s;
}

// Rows in columns line up when every character they are made of advances the same in the
// list's font (characters the font lacks are measured as drawn, from a fallback font).
void verifyColumnsLineUp(const QListWidget* rows)
{
    // Measures in the list widget's own font, the one its rows are drawn in, so fallback glyphs
    // are measured as drawn.
    const QFontMetricsF fm(rows->font());
    QVERIFY(rows->count() > 1);
    // The space is the yardstick because the columns are padded with spaces. Every character of
    // every row must advance the same, within 0.01 pixels, and the failure message names the
    // character and the font family actually used.
    const qreal advance = fm.horizontalAdvance(QLatin1Char(' '));
    for (int r = 0; r < rows->count(); ++r)
        for (const QChar c : rows->item(r)->text())
            QVERIFY2(qAbs(fm.horizontalAdvance(c) - advance) < 0.01,
                     qPrintable(QStringLiteral("\"%1\" in %2").arg(c).arg(QFontInfo(rows->font()).family())));
    // With all advances equal, an equal "[" index means an equal x position; the first row's index
    // is the reference for the others.
    const int bracket = int(rows->item(0)->text().indexOf(QLatin1Char('[')));
    for (int r = 1; r < rows->count(); ++r)
        QCOMPARE(rows->item(r)->text().indexOf(QLatin1Char('[')), bracket);
}

} // namespace

// init gives each test function a fresh scripted operator, editor and empty table. cleanup fails
// the test on any problem the operator recorded.
class TestBitSignalEditor : public QObject {
    Q_OBJECT
private:
    // The editor takes the operator by reference, so op_ is declared before ed_ and cleanup resets
    // ed_ first; the operator therefore outlives the editor.
    std::unique_ptr<test::ScriptedOperator> op_;
    std::unique_ptr<BitSignalEditor> ed_;
    // Passed to prepare by every test and cleared in init, so rows never leak from one test into
    // the next.
    BitSignalTable table_;

    template <class T>
    T* w(const char* name) { return test::control<T>(ed_.get(), name); }
    // setCurrentIndex alone does not emit activated, the signal an operator's own choice emits.
    // Emitting it by hand runs the editor's response to a choice, such as the new bounds of the
    // position spin box checked in the first test.
    void chooseKind(int item)
    {
        w<QComboBox>("ComboBox1")->setCurrentIndex(item);
        Q_EMIT w<QComboBox>("ComboBox1")->activated(item);
    }
    // Collects the kind combo box's texts in order, so the offered kinds can be compared as one
    // list.
    QStringList kindItems()
    {
        QStringList l;
        for (int i = 0; i < w<QComboBox>("ComboBox1")->count(); ++i)
            l << w<QComboBox>("ComboBox1")->itemText(i);
        return l;
    }

private Q_SLOTS:
    void init()
    {
        op_ = std::make_unique<test::ScriptedOperator>();
        ed_ = std::make_unique<BitSignalEditor>(*op_);
        table_.clear();
    }
    // The editor is destroyed before the problems are read, so anything it reports while closing
    // is also counted.
    void cleanup()
    {
        ed_.reset();
        for (const auto& p : op_->problems())
            QFAIL(p.c_str());
    }

    void minimalControllerOffersItsFewBitsAndWraps()
    {
        ed_->prepare(table_, 1, BitSignalEdit::Add, 0, q(kAddBitSignalCaption));
        QCOMPARE(ed_->windowTitle(), q(kAddBitSignalCaption));
        QCOMPARE(kindItems(), (QStringList{q("Вход"), q("Выход")}));
        QCOMPARE(w<QComboBox>("ComboBox1")->currentIndex(), 0);
        // The position spin box wraps at both ends: one step up from 7 gives 0, and one step down
        // from 0 gives 7 again.
        auto* pos = w<QSpinBox>("SpinEdit1");
        QCOMPARE(pos->maximum(), 7);
        pos->setValue(7);
        pos->stepUp();
        QCOMPARE(pos->value(), 0);
        pos->stepDown();
        QCOMPARE(pos->value(), 7);

        // The second kind narrows the position range to 0..1 and resets the value to 0.
        chooseKind(1);
        QCOMPARE(pos->minimum(), 0);
        QCOMPARE(pos->maximum(), 1);
        QCOMPARE(pos->value(), 0);

        // The normal-state spin box wraps the same way between 0 and 1: one step down from 0 gives
        // 1.
        auto* normal = w<QSpinBox>("SpinEdit2");
        QCOMPARE(normal->value(), 0);
        normal->stepDown();
        QCOMPARE(normal->value(), 1);
        normal->stepUp();
        QCOMPARE(normal->value(), 0);
    }

    void matrixPositionsAreStoredAsModuleAndBit()
    {
        ed_->prepare(table_, 2, BitSignalEdit::Add, 0, q(kAddBitSignalCaption));
        // With 2 as the second argument of prepare, eight kinds are offered. The third kind's
        // positions start at 128.
        QCOMPARE(kindItems().size(), 8);
        chooseKind(2);
        QCOMPARE(w<QComboBox>("ComboBox1")->currentText(), q("Вход ККД2"));
        QCOMPARE(w<QSpinBox>("SpinEdit1")->value(), 128);
        w<QSpinBox>("SpinEdit1")->setValue(130);
        w<QLineEdit>("Edit1")->setText(q("Клапан подачи"));
        w<QSpinBox>("SpinEdit2")->setValue(1);
        w<QLineEdit>("Edit2")->setText(q("закрыт"));
        w<QLineEdit>("Edit3")->setText(q("открыт"));
        // Position 130 of that kind must be saved as bit 130 − 128 = 2 and kind 0x02, together
        // with the normal state and both texts.
        QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
        QCOMPARE(ed_->savedMode(), 2);
        QCOMPARE(ed_->result(), int(QDialog::Accepted));
        QCOMPARE(table_.count(), 1);
        QCOMPARE(int(table_.at(0).bit), 2);
        QCOMPARE(int(table_.at(0).kind), 0x02);
        QCOMPARE(int(table_.at(0).normal), 1);
        QCOMPARE(table_.at(0).alarmText, std::string("открыт"));

        // Change mode shows it again as it was entered.
        ed_->prepare(table_, 2, BitSignalEdit::Change, 0, q(kChangeBitSignalCaption));
        QCOMPARE(w<QComboBox>("ComboBox1")->currentIndex(), 2);
        QCOMPARE(w<QSpinBox>("SpinEdit1")->value(), 130);
        QCOMPARE(w<QLineEdit>("Edit1")->text(), q("Клапан подачи"));
        QCOMPARE(w<QSpinBox>("SpinEdit2")->value(), 1);
    }

    void typingStopsAtTheFieldLimits()
    {
        // The 27-character name is longer than anything that can be typed into the field.
        table_.append(described("Очень длинное имя сигнала 2", 0, 1));
        ed_->prepare(table_, 0, BitSignalEdit::Change, 0, q(kChangeBitSignalCaption));
        // A longer name from the file is shown whole, but nothing more can be typed.
        QCOMPARE(w<QLineEdit>("Edit1")->text().size(), 27);
        type(w<QLineEdit>("Edit1"), QStringLiteral("x"));
        QCOMPARE(w<QLineEdit>("Edit1")->text().size(), 27);

        // Typing is cut off at 21 characters, so "Сигнал номер двадцать" stays and the rest is
        // dropped. After a Backspace leaves 20 characters, "ь" fits as the 21st and "!" is
        // refused. The state texts stop at 14 characters.
        ed_->prepare(table_, 0, BitSignalEdit::Add, 1, q(kAddBitSignalCaption));
        type(w<QLineEdit>("Edit1"), q("Сигнал номер двадцать пять"));
        QCOMPARE(w<QLineEdit>("Edit1")->text(), q("Сигнал номер двадцать"));
        QTest::keyClick(w<QLineEdit>("Edit1"), Qt::Key_Backspace);
        type(w<QLineEdit>("Edit1"), q("ь!"));
        QCOMPARE(w<QLineEdit>("Edit1")->text(), q("Сигнал номер двадцать"));
        type(w<QLineEdit>("Edit2"), q("нормальное сост"));
        QCOMPARE(w<QLineEdit>("Edit2")->text(), q("нормальное сос"));
        type(w<QLineEdit>("Edit3"), q("авария насоса 2"));
        QCOMPARE(w<QLineEdit>("Edit3")->text(), q("авария насоса "));
    }

    void savingRefusesAndFocusesTheFieldAtFault()
    {
        // Row 0 already holds kind 0x00 at bit 3, so a new entry at position 3 of the first kind
        // collides with it.
        table_.append(described("A", 0x00, 3));
        ed_->show();
        // Focus checks need an active window, so the editor is shown and waited for before
        // anything else.
        QVERIFY(QTest::qWaitForWindowActive(ed_.get()));

        ed_->prepare(table_, 3, BitSignalEdit::Add, 1, q(kAddBitSignalCaption));
        // Focus starts elsewhere, so the check after the click proves that the refusal moved focus
        // to the empty name.
        w<QSpinBox>("SpinEdit1")->setFocus();
        QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(w<QLineEdit>("Edit1")->hasFocus());
        QVERIFY(ed_->isVisible());
        KV_VERIFY_REFUSED(w<QLineEdit>("Edit1"), q("Не указано название сигнала"), nullptr);

        w<QLineEdit>("Edit1")->setText(q("B"));
        KV_VERIFY_NOT_REFUSED(w<QLineEdit>("Edit1"));
        w<QSpinBox>("SpinEdit1")->setValue(3);
        w<QLineEdit>("Edit1")->setFocus();
        // The duplicate message is expected before the click that shows it. The refusal then moves
        // focus to the position field, and nothing is saved.
        op_->expectMessage("Вход 3 уже определен ");
        QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(w<QSpinBox>("SpinEdit1")->hasFocus());
        KV_VERIFY_REFUSED(w<QSpinBox>("SpinEdit1"), q("Вход 3 уже определен "), nullptr);
        QVERIFY(ed_->isVisible());
        QCOMPARE(ed_->savedMode(), 0);
        QCOMPARE(table_.count(), 1);

        // Button2 closes the editor without saving: the mode stays 0 and the table keeps its
        // single row.
        QTest::mouseClick(w<QPushButton>("Button2"), Qt::LeftButton);
        QVERIFY(!ed_->isVisible());
        QCOMPARE(ed_->savedMode(), 0);
        QCOMPARE(table_.count(), 1);
    }

    // The list window's bit-signal mode with the real editor.
    void listWindowAddsInsertsAndRefusesThe65th()
    {
        ListWindow list(*op_);
        // Adapts the table and the real editor for the list window's bit-signal mode.
        BitSignalListItems items(table_, *ed_, [] { return 1; });
        list.setItems(ListMode::BitSignals, &items);
        // The rows are appended after setItems but before prepare, so prepare lists both of them.
        table_.append(described("Дверь", 0x00, 1));
        table_.append(described("Насос", 0x10, 0));
        QVERIFY(list.prepare(ListMode::BitSignals, q(kBitSignalListCaption), 14));
        auto* rows = list.findChild<QListWidget*>(QStringLiteral("LBO"));
        QCOMPARE(rows->count(), 2);
        // The name is padded to a fixed width, followed by the kind and the position inside the
        // brackets.
        QCOMPARE(rows->item(1)->text(), q("Насос                          [Выход             0]"));
        // The columns line up: every character of the rows advances the same in the list's
        // font (whether the font calls itself fixed-pitch does not matter), so both rows' "["
        // stand at one place.
        verifyColumnsLineUp(rows);

        // Insert before row 1: the editor opens with its caption; the new row lands at 1.
        rows->setCurrentRow(1);
        // The script is registered before insertItem, because insertItem returns only once the
        // editor has closed; the checks after it see the finished insert.
        whenShown(ed_.get(), [this] {
            QCOMPARE(ed_->windowTitle(), q(kInsertBitSignalCaption));
            w<QLineEdit>("Edit1")->setText(q("Свет"));
            w<QSpinBox>("SpinEdit1")->setValue(7);
            QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
        });
        list.insertItem();
        QCOMPARE(rows->count(), 3);
        QCOMPARE(rows->item(1)->text(), q("Свет                           [Вход              7]"));
        QCOMPARE(list.selectedRow(), 1);
        // The former row 1 moved down to index 2 in the table.
        QCOMPARE(table_.at(2).name, std::string("Насос"));

        // Cancelled: nothing changes.
        whenShown(ed_.get(), [this] { QTest::mouseClick(w<QPushButton>("Button2"), Qt::LeftButton); });
        list.addItem();
        QCOMPARE(rows->count(), 3);

        // Change.
        whenShown(ed_.get(), [this] {
            QCOMPARE(ed_->windowTitle(), q(kChangeBitSignalCaption));
            w<QLineEdit>("Edit1")->setText(q("Свет в зале"));
            QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
        });
        list.changeItem();
        QCOMPARE(rows->item(1)->text(), q("Свет в зале                    [Вход              7]"));
        verifyColumnsLineUp(rows);

        // Deletes the selected row 1. "Насос" moves back to index 1, and slot 2 is left unused
        // rather than removed.
        list.deleteItem();
        QCOMPARE(rows->count(), 2);
        QCOMPARE(table_.at(1).name, std::string("Насос"));
        QVERIFY(!table_.at(2).used());

        // Fills every slot with entries of kind 0x00 at bit = current count. Adding one more shows
        // the limit message and leaves the count at 64.
        while (table_.count() < kBitSignalSlots)
            table_.append(described("f", 0x00, uint8_t(table_.count())));
        op_->expectMessage(kBitSignalLimitMessage);
        list.addItem();
        QCOMPARE(table_.count(), 64);
    }

    void picture()
    {
        // Skipped unless a screenshot directory is set, so normal runs write no files.
        if (test::screenshotDir().isEmpty())
            QSKIP("set KV_SCREENSHOT_DIR to save a picture of the editor");
        table_.append(described("Насос подпитки", 0x11, 6));
        // at(0) gives a mutable reference, so the texts are changed in place after the append.
        table_.at(0).normalText = "отключен";
        table_.at(0).alarmText = "включен";
        ed_->prepare(table_, 2, BitSignalEdit::Change, 0, q(kChangeBitSignalCaption));
        ed_->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed_.get()));
        QVERIFY(test::screenshot(ed_.get(), QStringLiteral("bit_signal_editor.png")));
    }
};

QTEST_MAIN(TestBitSignalEditor)
#include "TestBitSignalEditor.moc"
