// The telecontrol windows on the offscreen platform: the command editor's ranges and refusals,
// the list window's limit, the telecontrol window executing the demo folder's commands against
// the simulated controller, and the journal window with its print.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <optional>

#include "Refusal.h"
#include "SimWorkstation.h"
#include "WhenShown.h"
#include "document/ReportTable.h"
#include "lists/ui/ListWindow.h"
#include "sim/Line.h"
#include "sim/Scenario.h"
#include "sim/SimPort.h"
#include "telecontrol/ui/TelecontrolEditor.h"
#include "telecontrol/ui/TelecontrolWindow.h"
#include "text/Files.h"

using namespace kv;
using Buffer = sim::Controller::Buffer;

namespace {

// Looks a widget up by object name and type; it returns null when none matches, and callers use
// the result directly.
template <typename T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

class TestTelecontrolWindow : public QObject {
    Q_OBJECT
private:
    // The demo folder in a workspace with a simulated controller (on its own parameter table)
    // behind its line and the demo's plant behind the controller's outputs.
    struct Demo : test::SimWorkstation {
        // No window opens and the time comes from a virtual clock. Clearing spravPath gives the
        // controller its own parameter table, the demo plant is attached to its outputs, and the
        // workspace's telecontrol list is then loaded from its file.
        Demo()
            : SimWorkstation({.now = sim::VirtualClock{}.now(), .window = Window::None,
                              .station = [](sim::StationOptions& o) { o.controller.spravPath.clear(); }})
        {
            sim::Scenario::demoPlant(ctl());
            ws->telecontrol().load(ws->telecontrolFile());
        }
        sim::Controller& ctl() { return station(); }
        // The telecontrol journal file inside the workspace folder, read back by the tests to
        // check what reached the disk.
        std::string journal() const { return ws->filePath("MagTu.Txt"); }
    };
    // Each test builds its own Demo on the heap, so workspaces, files and controller state never
    // carry over between tests.
    std::unique_ptr<Demo> demo() { return std::make_unique<Demo>(); }

private Q_SLOTS:
    // The second argument to prepare sets the ranges. With 1 the control bit runs to 7 and the
    // output choice and feedback panel are hidden; with 3 it runs to 63; with 0 it runs to 127,
    // while the feedback bit stays at 63.
    void editorRangesFollowTheModelAndWrap()
    {
        TelecontrolEditor ed;
        Tu_CL c;
        c.name = "Пуск";
        c.controlBit = 7;
        ed.prepare(c, 1, QString::fromUtf8(kChangeTuCaption));
        ed.show();
        auto* bit = child<QSpinBox>(&ed, "SpinControlBit");
        QCOMPARE(bit->maximum(), 7);
        QVERIFY(!child<QComboBox>(&ed, "ComboOutput")->isVisible());
        QVERIFY(!child<QWidget>(&ed, "PanelFeedback")->isVisible());
        // The spin box wraps: starting at 7, stepping up gives 0, and stepping down from 0 gives 7
        // again.
        bit->stepUp();
        QCOMPARE(bit->value(), 0);
        bit->stepDown();
        QCOMPARE(bit->value(), 7);
        QCOMPARE(ed.windowTitle(), QString::fromUtf8(kChangeTuCaption));

        ed.prepare(c, 3, QString::fromUtf8(kAddTuCaption));
        QCOMPARE(bit->maximum(), 63);
        QCOMPARE(child<QSpinBox>(&ed, "SpinFeedbackBit")->maximum(), 63);
        QVERIFY(child<QComboBox>(&ed, "ComboOutput")->isVisible());
        QCOMPARE(child<QComboBox>(&ed, "ComboInput")->itemText(3), QStringLiteral("ККД3"));
        ed.prepare(c, 0, QString::fromUtf8(kAddTuCaption));
        QCOMPARE(bit->maximum(), 127);
        QCOMPARE(child<QSpinBox>(&ed, "SpinFeedbackBit")->maximum(), 63);
        ed.close();
    }

    void editorRefusesMissingTextsAndCancelKeepsTheCommand()
    {
        TelecontrolEditor ed;
        Tu_CL c;
        ed.prepare(c, 3, QString::fromUtf8(kAddTuCaption));
        ed.show();
        auto* name = child<QLineEdit>(&ed, "EditName");
        auto* save = child<QPushButton>(&ed, "ButtonSave");
        // Saving with an empty name keeps the editor open and marks the name field. refusalFault
        // returns an empty string when the expected refusal is found there.
        save->click();
        QVERIFY(ed.isVisible());
        QCOMPARE(test::refusalFault(name, QStringLiteral("Не указано наименование команды")), QString());
        QTest::keyClicks(name, QString(45, QLatin1Char('x')));
        QCOMPARE(name->text().size(), 40);   // typing stops at 40

        // Checking feedback shows its panel, whose texts are refused one at a time. With "cannot"
        // empty it is named first; once "cannot" and "success" are filled, the failure text is
        // refused next.
        child<QCheckBox>(&ed, "CheckFeedback")->setChecked(true);
        QVERIFY(child<QWidget>(&ed, "PanelFeedback")->isVisible());
        save->click();
        QVERIFY(ed.isVisible());
        QCOMPARE(test::refusalFault(child<QLineEdit>(&ed, "EditCannot"),
                                    QStringLiteral("Не указано сообщение о невозможности выполнения команды")),
                 QString());
        test::refusalShot(&ed, QStringLiteral("telecontrol_editor_refusal.png"));
        child<QLineEdit>(&ed, "EditCannot")->setText(QStringLiteral("Уже"));
        child<QLineEdit>(&ed, "EditSuccess")->setText(QStringLiteral("Да"));
        save->click();
        QCOMPARE(test::refusalFault(child<QLineEdit>(&ed, "EditFailure"),
                                    QStringLiteral("Не указано сообщение о неудачном исполнении")),
                 QString());
        QVERIFY(c.name.empty());   // nothing written yet
        // Cancel leaves the command untouched and reports nothing saved; the editor writes into
        // `c` only on a successful save.
        child<QPushButton>(&ed, "ButtonCancel")->click();
        QVERIFY(!ed.saved());
        QVERIFY(c.name.empty());

        // The same command prepared again with valid fields is written on save, which copies the
        // output index 2 and control bit 12 into it.
        ed.prepare(c, 3, QString::fromUtf8(kAddTuCaption));
        ed.show();
        name->setText(QStringLiteral("Насос"));
        child<QComboBox>(&ed, "ComboOutput")->setCurrentIndex(2);
        child<QSpinBox>(&ed, "SpinControlBit")->setValue(12);
        save->click();
        QVERIFY(ed.saved());
        QCOMPARE(c.name, std::string("Насос"));
        QCOMPARE(int(c.outputModule), 2);
        QCOMPARE(int(c.controlBit), 12);
    }

    // Fifty commands are the limit. With the list full, both add and insert must produce the limit
    // message and leave the size at 50. Any message the scripted operator did not expect is
    // recorded as a problem and fails the test at the end.
    void listWindowRefusesTheFiftyFirstCommand()
    {
        test::ScriptedOperator op;
        ListWindow lw(op);
        TelecontrolEditor ed;
        TelecontrolList list(50, Tu_CL{});
        for (int i = 0; i < 50; ++i)
            list[std::size_t(i)].name = "Команда " + std::to_string(i + 1);
        TelecontrolListItems items(list, ed, [] { return 3; });
        lw.setItems(ListMode::Telecontrol, &items);
        QVERIFY(lw.prepare(ListMode::Telecontrol, QString::fromUtf8(kTelecontrolListCaption), 16));
        QCOMPARE(lw.findChild<QListWidget*>()->count(), 50);
        op.expectMessage(kTelecontrolLimitMessage);
        lw.addItem();
        op.expectMessage(kTelecontrolLimitMessage);
        lw.insertItem();
        QCOMPARE(list.size(), 50u);
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }

    void executesTheDemoCommandsAndJournalsEachAtOnce()
    {
        auto d = demo();
        Workspace& ws = *d->ws;
        // The demo's telecontrol file holds five commands.
        QCOMPARE(ws.telecontrol().list.size(), 5u);
        QVERIFY(ws.openPort());
        QVERIFY(ws.connect());
        TelecontrolWindow win(ws, ws.telecontrol(), ws.reportTable());
        win.prepare();
        win.show();
        QVERIFY(win.dispatcherPanel()->isVisible());
        QVERIFY(!win.progress()->isVisible());
        win.enterDispatcher();   // no name: nothing happens
        QCOMPARE(win.rowCount(), 0);
        child<QLineEdit>(&win, "EditDispatcher")->setText(QStringLiteral("Сидоров С.С."));
        child<QPushButton>(&win, "ButtonEnter")->click();
        QVERIFY(!win.dispatcherPanel()->isVisible());
        QCOMPARE(win.rowCount(), 5);
        // Rows are 25 pixels apart, so row 3 sits at y = 75. The box starts at x = 307, three
        // pixels right of the button's end at 2 + 302. The result line is inset by 5 both ways
        // (312 − 307 and 80 − 75). The rows area keeps room for 13 rows (325) although only five
        // are filled.
        QCOMPARE(win.commandButton(3)->geometry(), QRect(2, 75, 302, 25));
        QCOMPARE(win.commandBox(3)->geometry(), QRect(307, 75, 261, 25));
        QCOMPARE(win.resultLine(3)->pos(), QPoint(312, 80));
        QCOMPARE(win.rowsArea()->height(), 25 * 13);

        // Hovering a button frames its row's box alone.
        QEvent enter(QEvent::Enter);
        // Entering button 1 frames box 1 alone, and entering the rows area removes the frame
        // again.
        QApplication::sendEvent(win.commandButton(1), &enter);
        QCOMPARE(win.commandBox(1)->frameShape(), QFrame::Box);
        QCOMPARE(win.commandBox(0)->frameShape(), QFrame::NoFrame);
        QApplication::sendEvent(win.rowsArea(), &enter);
        QCOMPARE(win.commandBox(1)->frameShape(), QFrame::NoFrame);

        // Each click completes within the call: the result line is set and the progress bar hidden
        // before the next line runs. Repeating row 0 gets the "already running" reply, so
        // controller state carries from one command to the next.
        struct Step { int row; const char* result; };
        const Step steps[] = {{0, "Насос запущен"}, {0, "Насос уже работает"}, {2, "Нет сигнала открытия"},
                              {3, "Резервный насос уже работает"}, {4, "Команда управления выполнена"},
                              {1, "Насос остановлен"}};
        int done = 0;
        for (const Step& s : steps) {
            win.commandButton(s.row)->click();
            QCOMPARE(win.resultLine(s.row)->text(), QString::fromUtf8(s.result));
            QVERIFY(!win.progress()->isVisible());
            ++done;
            // On the disk before the next command can start.
            TelecontrolJournal disk;
            disk.load(d->journal());
            QCOMPARE(disk.rowCount(), done);
            QCOMPARE(QString::fromStdString(disk.row(done - 1)[3]), QString::fromUtf8(s.result));
            QCOMPARE(disk.row(done - 1)[0], std::string("Сидоров С.С."));
        }
        QVERIFY(!d->ctl().bit(Buffer::Output, 1, 5));   // the alarm reset switched back
        QVERIFY(d->ctl().bit(Buffer::Output, 1, 1));    // the valve stays commanded open
        test::screenshot(&win, "telecontrol_window.png");

        // The journal window shows the rows; clearing empties the file when the window closes.
        TelecontrolJournalWindow* jw = win.journalWindow();
        // The journal window rebuilds its list from the six commands just run; item 2 is the third
        // step's result.
        jw->refill();
        QCOMPARE(jw->list()->topLevelItemCount(), 6);
        QCOMPARE(jw->list()->topLevelItem(2)->text(3), QStringLiteral("Нет сигнала открытия"));
        QVERIFY(jw->list()->columnWidth(1) >= 105);
        jw->show();
        test::screenshot(jw, "telecontrol_journal.png");
        // fillTable puts the journal into the workspace's report table: its title, four columns
        // and one row per journal entry.
        jw->fillTable();
        const ReportTable& t = ws.reports().table;
        QCOMPARE(t.title, std::string("Журнал ТЕЛЕУПРАВЛЕНИЕ"));
        QCOMPARE(t.columnCount, 4);
        QCOMPARE(t.rowCount, 6);
        QCOMPARE(t.cell(2, 5), std::string("Насос подпитки 1 - стоп"));
        QCOMPARE(t.headingIndex + t.signatureIndex, 0);
        const QString pdf = d->dir.filePath(QStringLiteral("journal.pdf"));
        jw->printer().setOutputFormat(QPrinter::PdfFormat);
        jw->printer().setOutputFileName(pdf);
        bool asked = false;
        // The stub records that it was asked and returns true, so choosePrinter goes on to print;
        // the file must then start with the PDF signature.
        jw->setPrintDialog([&](QPrinter&) { return asked = true; });
        jw->choosePrinter();
        QVERIFY(asked);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(4) == "%PDF");
        test::keepCopy(pdf, QStringLiteral("telecontrol_journal.pdf"));
        // Clearing empties the list at once, while the file is emptied only when the window
        // closes; closing the telecontrol window also removes its command rows.
        jw->clearJournal();
        QCOMPARE(jw->list()->topLevelItemCount(), 0);
        jw->close();
        win.close();
        QCOMPARE(win.rowCount(), 0);
        std::string bytes;
        QVERIFY(text::readFileBytes(d->journal(), bytes));
        QVERIFY(bytes.empty());
        for (const auto& p : d->op.problems())
            QFAIL(p.c_str());
    }

    // A journal of nine CRLF lines yields two rows in the session and in the journal window.
    // Closing without changes leaves the file identical byte for byte, the ninth line included.
    void nineLineJournalShowsTwoRowsAndKeepsTheNinth()
    {
        auto d = demo();
        std::string nine;
        for (int i = 1; i <= 9; ++i)
            nine += "line" + std::to_string(i) + "\r\n";
        QVERIFY(text::writeFileAtomic(d->journal(), nine));
        TelecontrolWindow win(*d->ws, d->ws->telecontrol(), d->ws->reportTable());
        win.prepare();
        QCOMPARE(win.session().journal.rowCount(), 2);
        win.journalWindow()->refill();
        QCOMPARE(win.journalWindow()->list()->topLevelItemCount(), 2);
        win.close();
        std::string back;
        QVERIFY(text::readFileBytes(d->journal(), back));
        QCOMPARE(back, nine);
    }

    void aDeadLineFailsTheCommand()
    {
        auto d = demo();
        QVERIFY(d->ws->openPort());
        QVERIFY(d->ws->connect());
        // With every request unanswered, the command shows kCommandNotDoneText. busyDepth back at
        // 0 shows that the busy state was fully unwound on the failure path.
        d->controller->station().faults().always(sim::Fault::NoAnswer);
        TelecontrolWindow win(*d->ws, d->ws->telecontrol(), d->ws->reportTable());
        win.prepare();
        child<QLineEdit>(&win, "EditDispatcher")->setText(QStringLiteral("Иванов"));
        win.enterDispatcher();
        win.executeCommand(0);
        QCOMPARE(win.resultLine(0)->text(), QString::fromUtf8(kCommandNotDoneText));
        QCOMPARE(d->op.busyDepth, 0);
        win.close();
    }

    // A click that came while another exchange held the line (a teleindication or online poll
    // letting messages through) used to start the command inside that exchange. It now waits
    // for it, saying so, and goes out once the line is free.
    void aCommandWaitsForTheRunningExchange()
    {
        auto d = demo();
        Workspace& ws = *d->ws;
        QVERIFY(ws.openPort());
        QVERIFY(ws.connect());
        auto* line = dynamic_cast<sim::Line*>(ws.port());
        QVERIFY(line);
        TelecontrolWindow win(ws, ws.telecontrol(), ws.reportTable());
        win.prepare();
        win.show();
        child<QLineEdit>(&win, "EditDispatcher")->setText(QStringLiteral("Сидоров С.С."));
        win.enterDispatcher();
        // While this lease is held, the line counts as busy. Clearing the sent log means any later
        // traffic comes from the waiting command alone.
        std::optional<PortHolder::Lease> poll(ws.holdLine());   // a poll is letting messages through
        line->clearSent();
        // The click is held as the waiting command and its row says so, with nothing sent yet.
        QTest::mouseClick(win.commandButton(4), Qt::LeftButton);
        QCOMPARE(win.waitingCommand(), 4);
        QCOMPARE(win.resultLine(4)->text(), QStringLiteral("Ожидание конца обмена"));
        win.executeCommand(2);   // one command at a time: another click is not queued behind it
        QCOMPARE(win.waitingCommand(), 4);
        test::screenshot(&win, "telecontrol_waiting.png");
        win.runWaiting();        // the poll still runs
        QVERIFY(line->sent().empty());
        QVERIFY(win.isVisible());
        // Releasing the lease lets runWaiting send command 4. It shows the done text, writes one
        // journal row and clears the waiting slot to -1. Command 2, refused earlier, leaves its
        // line empty.
        poll.reset();
        win.runWaiting();
        QCOMPARE(win.waitingCommand(), -1);
        QCOMPARE(win.resultLine(4)->text(), QString::fromUtf8(kCommandDoneText));
        QVERIFY(!line->sent().empty());
        QCOMPARE(win.session().journal.rowCount(), 1);
        QCOMPARE(win.resultLine(2)->text(), QString());

        // Asked for inside an exchange, the window waits to open until the line is free.
        win.close();
        // Asked to run while the line is held, the window only marks itself as opening and stays
        // hidden until runWaiting finds the line free. whenShown then checks the dispatcher panel
        // and closes it.
        poll.emplace(ws.holdLine());
        win.run();
        QVERIFY(win.opening());
        QVERIFY(!win.isVisible());
        win.runWaiting();
        QVERIFY(!win.isVisible());
        poll.reset();
        test::whenShown(&win, [&] {
            QVERIFY(win.dispatcherPanel()->isVisible());
            win.close();
        });
        win.runWaiting();
        QVERIFY(!win.opening());
        for (const auto& p : d->op.problems())
            QFAIL(p.c_str());
    }

    // A damaged command record shows in the editor as it is executed.
    void aDamagedRecordShowsAsItIsSent()
    {
        auto d = demo();
        std::string bytes;
        // The two bytes of the first command are overwritten in its file and the list is reloaded,
        // so the editor receives the record as read from disk.
        QVERIFY(text::readFileBytes(d->ws->telecontrolFile(), bytes));
        bytes[45] = 5;   // output module of the first command
        bytes[47] = 2;   // its feedback value
        QVERIFY(text::writeFileAtomic(d->ws->telecontrolFile(), bytes));
        d->ws->telecontrol().load(d->ws->telecontrolFile());
        TelecontrolEditor ed;
        Tu_CL& c = d->ws->telecontrol().list[0];
        ed.prepare(c, 3, QString::fromUtf8(kChangeTuCaption));
        // The output choice shows the loaded module index as it stands, here as "ККД3". The
        // feedback value reads back as 1, and the spin box shows that same value.
        QCOMPARE(child<QComboBox>(&ed, "ComboOutput")->currentIndex(), int(c.outputModule));
        QCOMPARE(child<QComboBox>(&ed, "ComboOutput")->currentText(), QStringLiteral("ККД3"));
        QCOMPARE(child<QSpinBox>(&ed, "SpinFeedbackValue")->value(), int(c.feedbackValue));
        QCOMPARE(int(c.feedbackValue), 1);
    }
};

QTEST_MAIN(TestTelecontrolWindow)
#include "TestTelecontrolWindow.moc"
