// The list window on the offscreen platform: the group mode with the real group editor on the
// demo reference, and the window's own rules with a list of another mode plugged in.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <memory>

#include "Control.h"
#include "Screenshot.h"
#include "ScriptedOperator.h"
#include "SourceDir.h"
#include "WhenShown.h"
#include "config/ParamCatalog.h"
#include "lists/GroupEditing.h"
#include "lists/GroupList.h"
#include "lists/ui/GroupEditor.h"
#include "lists/ui/GroupListItems.h"
#include "lists/ui/ListWindow.h"

using namespace kv;

namespace {

// Builds a QString from the UTF-8 Cyrillic literals used for captions and expected rows.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

using test::whenShown;

// A list of another mode: plain texts with a limit, as the later list kinds will plug in.
class TextItems final : public ListItems {
public:
    // These are the rows the window shows, in order; rowText returns them unchanged.
    QStringList items;
    // Once three rows are present the window refuses another add and shows limitMessage.
    int max = 3;
    // Counts calls to change, so the test can tell that an edit really reached the list.
    int edits = 0;
    int count() const override { return int(items.size()); }
    QString rowText(int pos) const override { return items.at(pos); }
    int limit() const override { return max; }
    // The operator's expected message compares this text verbatim, so it must stay exactly as
    // written.
    std::string limitMessage() const override { return "Количество отчетов не может быть бльше 100"; }
    // This never refuses. With insert set the row goes at pos, otherwise at the end. The window
    // enforces the limit before calling this.
    bool add(int pos, bool insert) override
    {
        items.insert(insert ? pos : items.size(), QStringLiteral("new"));
        return true;
    }
    // Appends a star, so the changed row can be seen in the list text.
    bool change(int pos) override
    {
        ++edits;
        items[pos] += QStringLiteral("*");
        return true;
    }
    void remove(int pos) override { items.removeAt(pos); }
};

} // namespace

// The catalog is built once for the whole run. The operator, editor, group list, adapter and
// window are rebuilt before each test, so no test sees another test's groups.
class TestListWindow : public QObject {
    Q_OBJECT
private:
    ParamCatalog catalog_;
    std::unique_ptr<test::ScriptedOperator> op_;
    std::unique_ptr<GroupEditor> editor_;
    std::unique_ptr<GroupList> groups_;
    std::unique_ptr<GroupListItems> items_;
    // The window is given items_ as a raw pointer, and items_ is built on groups_ and editor_.
    // That is why the window is reset first in cleanup.
    std::unique_ptr<ListWindow> win_;

    template <class T>
    static T* w(QWidget* in, const char* name) { return test::control<T>(in, name); }
    QListWidget* lbo() const { return w<QListWidget>(win_.get(), "LBO"); }
    void click(const char* button) { QTest::mouseClick(w<QPushButton>(win_.get(), button), Qt::LeftButton); }
    void clickEditor(const char* button) { QTest::mouseClick(w<QPushButton>(editor_.get(), button), Qt::LeftButton); }
    QStringList rows() const
    {
        QStringList r;
        for (int i = 0; i < lbo()->count(); ++i)
            r << lbo()->item(i)->text();
        return r;
    }
    // Each entry is named after its group plus its index, so addGroup("Котельная", 3) gives
    // Котельная 0, 1 and 2, in a group whose period is 30.
    void addGroup(const char* name, int entries)
    {
        auto g = std::make_unique<ParamGroup>();
        g->setGroup(name, 30);
        for (int i = 0; i < entries; ++i)
            g->addParam({0x80, 0x01, uint8_t(i), 8}, -1, std::string(name) + " " + std::to_string(i));
        groups_->append(std::move(g));
    }
    void open()
    {
        // The caption is kept as given, trailing space included, and 9 becomes the window's
        // helpContext property.
        QVERIFY(win_->prepare(ListMode::Groups, q("Список параметров обмена "), 9));
        win_->show();
    }
    // In the editor: a name, one period step, the first reference parameter, "Ввод".
    void defineGroupWhenShown(const char* name)
    {
        // This is armed before the click, so the script runs once the editor shows, while the
        // click is still waiting on it.
        whenShown(editor_.get(), [this, name] {
            auto* edit2 = w<QLineEdit>(editor_.get(), "Edit2");
            edit2->setText(q(name));
            // One step up from a new group's starting value gives the period of 15 that the add
            // test expects.
            QTest::keyClick(w<QSpinBox>(editor_.get(), "SpinEdit2"), Qt::Key_Up);
            auto* lbs = w<QListWidget>(editor_.get(), "LBS");
            lbs->setCurrentRow(0);
            // Return on the reference list adds the current parameter, which leaves the new group
            // with exactly one entry.
            QTest::keyClick(lbs, Qt::Key_Return);
            clickEditor("Button5");
        });
    }

private Q_SLOTS:
    // The demo reference is copied under the upper-case name SPRAV.TXT before it is loaded. The
    // temporary folder is removed when this function returns, but the built catalog stays.
    void initTestCase()
    {
        // The demo work folder's reference, copied as a user's folder would hold it.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        namespace fs = std::filesystem;
        fs::copy_file(kv::test::sourceDir() / "data" / "demo" / "Sprav.txt", fs::path(dir.path().toStdString()) / "SPRAV.TXT");
        ReferenceFile f;
        QCOMPARE(int(f.load(dir.path().toStdString())), int(ReferenceLoad::Loaded));
        catalog_.build(f, 0);
        QVERIFY(!catalog_.referenceGroups().empty());
    }
    void init()
    {
        op_ = std::make_unique<test::ScriptedOperator>();
        editor_ = std::make_unique<GroupEditor>(catalog_, *op_);
        groups_ = std::make_unique<GroupList>();
        items_ = std::make_unique<GroupListItems>(*groups_, *editor_);
        win_ = std::make_unique<ListWindow>(*op_);
        win_->setItems(ListMode::Groups, items_.get());
    }
    // The window is reset before the editor it opens. Any operator problem left over from a test
    // fails that test here.
    void cleanup()
    {
        win_.reset();
        editor_.reset();
        for (const auto& p : op_->problems())
            QFAIL(p.c_str());
    }

    void opensWithTheMenuCaptionAndTheFirstRowSelected()
    {
        // Before prepare the title has no trailing space; afterwards it is exactly the caption
        // passed in.
        QCOMPARE(win_->windowTitle(), q("Список параметров обмена"));
        addGroup("Котельная", 3);
        addGroup("ЦТП", 1);
        open();
        QCOMPARE(win_->windowTitle(), q("Список параметров обмена "));
        QCOMPARE(win_->property("helpContext").toInt(), 9);
        QCOMPARE(rows(), (QStringList{q("Котельная"), q("ЦТП")}));
        QCOMPARE(win_->selectedRow(), 0);
        QStringList captions;
        for (const char* b : {"Button1", "Button2", "Button3", "Button4", "Button5"})
            captions << w<QPushButton>(win_.get(), b)->text();
        QCOMPARE(captions, (QStringList{q("Изменить"), q("Добавить"), q("Вставить"), q("Удалить"), q("Выход")}));
        test::screenshot(win_.get(), QStringLiteral("ListWindow.png"));

        // "Выход" closes; the changes are already in the list.
        click("Button5");
        QVERIFY(!win_->isVisible());

        // A mode without a list shows nothing.
        QVERIFY(!win_->run(ListMode::Reports, q("Список отчетов "), 11));
        // run for Reports, which has no list in this test, returned false without showing the
        // window.
        QVERIFY(!win_->isVisible());

        // With no groups nothing is selected. Change and Delete must then do nothing, and any
        // problem the operator recorded would fail in cleanup.
        groups_->clear();
        open();
        QCOMPARE(win_->selectedRow(), -1);
        click("Button1");   // nothing to change
        click("Button4");   // nothing to delete
        QCOMPARE(groups_->size(), 0);
    }

    void addDefinesANewGroupAtTheEndAndCancelLeavesNoTrace()
    {
        addGroup("Котельная", 3);
        open();
        defineGroupWhenShown("Новая");
        click("Button2");
        QCOMPARE(groups_->size(), 2);
        QCOMPARE(rows(), (QStringList{q("Котельная"), q("Новая")}));
        // The new group is appended and selected, so the selection moves to the last row.
        QCOMPARE(win_->selectedRow(), 1);
        const ParamGroup& g = groups_->at(1);
        QCOMPARE(g.period(), 15);
        QCOMPARE(g.count(), 1);
        QCOMPARE(g.getCode(0), (ParamCode3{0x00, 0x00, 0}));   // the first parameter of the demo reference

        bool opened = false;
        // This is a second add, which the operator cancels. The parameter added inside the editor
        // must leave no group behind.
        whenShown(editor_.get(), [&] {
            opened = true;
            auto* lbs = w<QListWidget>(editor_.get(), "LBS");
            QTest::keyClick(lbs, Qt::Key_Return);
            clickEditor("Button4");
        });
        click("Button2");
        QVERIFY(opened);
        QCOMPARE(groups_->size(), 2);
        QCOMPARE(rows(), (QStringList{q("Котельная"), q("Новая")}));
    }

    void insertPutsTheNewGroupBeforeTheSelectedRow()
    {
        addGroup("A", 1);
        addGroup("C", 1);
        open();
        // Insert works from the selected row: the new group takes index 1 and pushes C down.
        lbo()->setCurrentRow(1);
        defineGroupWhenShown("B");
        click("Button3");
        QCOMPARE(rows(), (QStringList{q("A"), q("B"), q("C")}));
        QCOMPARE(groups_->at(1).name(), std::string("B"));
        QCOMPARE(win_->selectedRow(), 1);
    }

    void theEighthGroupIsRefusedWithoutOpeningTheEditor()
    {
        // Seven groups is the ceiling. Add and Insert both refuse the eighth before the editor
        // could open.
        for (int i = 0; i < 7; ++i)
            addGroup("G", 1);
        open();
        bool opened = false;
        whenShown(editor_.get(), [&] {
            opened = true;
            clickEditor("Button4");
        });
        // Each refusal shows the message once, so one expectation is set before each click.
        op_->expectMessage(kTooManyGroupsMessage);
        click("Button2");
        op_->expectMessage(kTooManyGroupsMessage);
        click("Button3");
        QVERIFY(!opened);
        QCOMPARE(groups_->size(), 7);
    }

    void changeEditsAWorkingCopy()
    {
        addGroup("Котельная", 3);
        // Entry 2 gets the bounds 1.5 and 9.5. After the editor deletes entry 0 it becomes entry
        // 1, which is why getBound(1, 1) is 9.5 later on.
        groups_->at(0).setBound(2, 0, 1.5);
        groups_->at(0).setBound(2, 1, 9.5);
        open();

        // Cancel: whatever the editor did stays in the copy.
        whenShown(editor_.get(), [this] {
            w<QLineEdit>(editor_.get(), "Edit2")->setText(q("Другое"));
            w<QListWidget>(editor_.get(), "LBP")->setCurrentRow(0);
            // Button3 deletes the selected LBP entry and Button4 cancels, so the original keeps
            // all three entries.
            clickEditor("Button3");
            clickEditor("Button4");
        });
        click("Button1");
        QCOMPARE(groups_->at(0).name(), std::string("Котельная"));
        QCOMPARE(groups_->at(0).count(), 3);

        // Accepted (opened by a double click): name, entries with their bounds and period come back.
        whenShown(editor_.get(), [this] {
            QCOMPARE(w<QLineEdit>(editor_.get(), "Edit2")->text(), q("Котельная"));
            QCOMPARE(w<QSpinBox>(editor_.get(), "SpinEdit2")->value(), 30);
            test::screenshot(editor_.get(), QStringLiteral("GroupEditorDemo.png"));
            w<QLineEdit>(editor_.get(), "Edit2")->setText(q("Котельная 2"));
            w<QListWidget>(editor_.get(), "LBP")->setCurrentRow(0);
            clickEditor("Button3");
            clickEditor("Button5");
        });
        const QPoint at = lbo()->visualItemRect(lbo()->item(0)).center();
        // The single click selects row 0 first, so the double click opens the editor on that row.
        QTest::mouseClick(lbo()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(lbo()->viewport(), Qt::LeftButton, {}, at);
        const ParamGroup& g = groups_->at(0);
        QCOMPARE(g.name(), std::string("Котельная 2"));
        QCOMPARE(rows(), (QStringList{q("Котельная 2")}));
        // Three entries less the one deleted in the editor leaves two; the survivors are Котельная
        // 1 and Котельная 2.
        QCOMPARE(g.count(), 2);
        QCOMPARE(g.getName(0), std::string("Котельная 1"));
        QCOMPARE(g.getBound(1, 1), 9.5);
        QCOMPARE(g.period(), 30);
    }

    void deleteRemovesAtOnceAndKeepsTheRowNumber()
    {
        addGroup("A", 1);
        addGroup("B", 1);
        addGroup("C", 1);
        open();
        lbo()->setCurrentRow(1);
        click("Button4");
        QCOMPARE(rows(), (QStringList{q("A"), q("C")}));
        // Deleting the middle row keeps the selection at index 1, which is now C.
        QCOMPARE(win_->selectedRow(), 1);
        click("Button4");   // the last row: the one before it is selected
        QCOMPARE(rows(), (QStringList{q("A")}));
        QCOMPARE(win_->selectedRow(), 0);
        QCOMPARE(groups_->size(), 1);
        QCOMPARE(groups_->at(0).name(), std::string("A"));
    }

    void otherModesPlugInThroughTheirList()
    {
        TextItems texts;
        texts.items = {QStringLiteral("first"), QStringLiteral("second")};
        // Plugging in another mode takes only a list object; the window reads its rows through it.
        win_->setItems(ListMode::Reports, &texts);
        QVERIFY(win_->prepare(ListMode::Reports, q("Список отчетов "), 11));
        win_->show();
        QCOMPARE(win_->mode(), ListMode::Reports);
        QCOMPARE(rows(), texts.items);

        lbo()->setCurrentRow(1);
        // Inserting at row 1 makes three rows, which reaches max, so the add that follows is
        // refused.
        click("Button3");
        QCOMPARE(rows(), (QStringList{QStringLiteral("first"), QStringLiteral("new"), QStringLiteral("second")}));
        QCOMPARE(win_->selectedRow(), 1);
        op_->expectMessage("Количество отчетов не может быть бльше 100");
        click("Button2");
        QCOMPARE(texts.items.size(), 3);

        QTest::keyClick(lbo(), Qt::Key_Return);   // Enter changes the selected row
        QCOMPARE(texts.edits, 1);
        QCOMPARE(rows().at(1), QStringLiteral("new*"));
        // texts lives in this function's frame, so the window is given nullptr before texts goes
        // out of scope.
        win_->setItems(ListMode::Reports, nullptr);
    }
};

QTEST_MAIN(TestListWindow)
#include "TestListWindow.moc"
