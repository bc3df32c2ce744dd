// The main window and the line it shares with the windows it opens: an exchange that lets
// messages through keeps its port whatever the operator does meanwhile, and the main window's
// teleindication keeps an addressed controller selected while it polls.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include "SimWorkstation.h"
#include "online/ui/OnlineView.h"
#include "protocol/Exchange.h"
#include "sim/Responders.h"
#include "telecontrol/ui/TeleindicationWindow.h"

using namespace kv;

namespace {

// The program on the demo folder, its main window shown; `protocol` (when given) is saved into
// its configuration. The test acts as the operator through `hand`, at the first moment an
// exchange lets messages through.
struct Program : test::SimWorkstation {
    explicit Program(int protocol = -1)
        : SimWorkstation({.now = sim::VirtualClock{}.now(), .settings = [protocol](ChannelSettings& s) {
                              if (protocol >= 0)
                                  s.prot = uint8_t(protocol);
                          }})
    {
        if (protocol >= 0)
            ws->saveSettings();
        win->show();
    }
    TeleindicationWindow* tele() const
    {
        for (auto* t : win->findChildren<TeleindicationWindow*>())
            if (t->parent() == win.get())
                return t;
        return nullptr;
    }
    bool selected() { return dynamic_cast<sim::SerialResponder&>(controller->station().device()).selected(); }
};

} // namespace

class TestMainWindowLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The operator turns to the main window, starts online work and closes the program while
    // the teleindication's poll waits for the controller: the poll ends on its own port with
    // a result, the close waits for it, and only then is the port closed.
    void anExchangeKeepsItsPortWhileTheOperatorClosesTheProgram()
    {
        Program p;
        QVERIFY(p.ws->bitSignalCount() > 0);
        p.win->action(QStringLiteral("actTeleindication"))->trigger();
        TeleindicationWindow* tele = p.tele();
        QVERIFY(tele && tele->isVisible());
        SerialPort* const line = p.ws->port();
        QVERIFY(line);

        bool played = false, portKept = false, stillOpen = false;
        p.hand.next([&] {
            played = true;
            p.win->activateWorkspace();                                  // focus comes back
            p.win->action(QStringLiteral("actWork"))->trigger();         // "Работа с ЗЕНТАР"
            p.win->close();                                              // "Выход"
            portKept = p.ws->port() == line;
            stillOpen = p.win->isVisible();
        });
        tele->tick();
        QVERIFY(played);
        QVERIFY(portKept);
        QVERIFY(stillOpen);
        QVERIFY(tele->watch()->signalsRead());   // the poll read its signals to the end

        // Once the poll has returned the close goes ahead: no online work, the port closed.
        QCoreApplication::processEvents();
        QVERIFY(!p.win->isVisible());
        QCOMPARE(p.ws->port(), nullptr);
        QVERIFY(!p.win->findChild<OnlineView*>());
        for (const auto& problem : p.op.problems())
            QFAIL(problem.c_str());
    }

    // Without the close, the activation and the online work wait for the poll and then run.
    void commandsThatNeedTheLineRunAfterTheExchange()
    {
        Program p;
        p.win->action(QStringLiteral("actTeleindication"))->trigger();
        TeleindicationWindow* tele = p.tele();
        QVERIFY(tele);
        SerialPort* const line = p.ws->port();
        bool portKept = false, viewDuringPoll = true;
        p.hand.next([&] {
            p.win->activateWorkspace();
            p.win->action(QStringLiteral("actWork"))->trigger();
            portKept = p.ws->port() == line;
            viewDuringPoll = p.win->findChild<OnlineView*>() != nullptr;
        });
        tele->tick();
        QVERIFY(portKept);
        QVERIFY(!viewDuringPoll);

        bool viewShown = false;
        QTimer::singleShot(0, p.win.get(), [&] {
            auto* view = p.win->findChild<OnlineView*>();
            viewShown = view && view->isVisible();
            if (view)
                view->reject();
        });
        QCoreApplication::processEvents();
        QVERIFY(viewShown);
        QVERIFY(!tele->isVisible());   // online work closed the teleindication first
        QCOMPARE(p.ws->port(), nullptr);
        for (const auto& problem : p.op.problems())
            QFAIL(problem.c_str());
    }

    // On an addressed line the controller stays selected while the window polls and is
    // released when the window closes.
    void teleindicationPollsAnAddressedController_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::newRow("traditional") << 0;
        QTest::newRow("FT1.2") << 1;
    }
    void teleindicationPollsAnAddressedController()
    {
        QFETCH(int, protocol);
        Program p(protocol);
        QVERIFY(p.ws->settings().setNumber != 0);
        QCOMPARE(p.ws->settings().channelType, 0);
        // Besides the demo's signal, four of the inputs, one of them out of its normal state.
        const char* names[] = {"Насос подпитки", "Давление подачи", "Затопление приямка", "Питание 220 В"};
        for (int i = 0; i < 4; ++i) {
            BitSignal s;
            s.name = names[i];
            s.kind = 0x00;
            s.bit = uint8_t(8 + i);
            s.normalText = "норма";
            s.alarmText = "авария";
            p.ws->bitSignals().append(s);
        }
        p.controller->station().controller().setBit(sim::Controller::Buffer::Input, 0, 10, true);
        p.win->action(QStringLiteral("actTeleindication"))->trigger();
        TeleindicationWindow* tele = p.tele();
        QVERIFY(tele && tele->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(tele));
        auto* status = tele->findChild<QLabel*>(QStringLiteral("StatusText"));
        // A minute of polls, each on the live controller.
        const int period = std::max(1, int(p.ws->settings().timTc));
        for (int second = 0; second < 60; ++second) {
            p.clock.advanceMs(1000);
            tele->tick();
            QVERIFY2(status->text().isEmpty(), qPrintable(status->text()));
        }
        QVERIFY(tele->watch()->signalsRead());
        QVERIFY(60 / period >= 1);
        QCOMPARE(tele->watch()->states()[2], uint8_t(kSignalNormal));
        QCOMPARE(tele->watch()->states()[3], uint8_t(kSignalAlarm));
        if (protocol == 1)
            test::screenshot(tele, QStringLiteral("teleindication-addressed-ft12.png"));
        if (protocol == 0)
            QVERIFY(p.selected());
        tele->close();
        if (protocol == 0)
            QVERIFY(!p.selected());   // released: the shared line is free for the others
        for (const auto& problem : p.op.problems())
            QFAIL(problem.c_str());
    }
};

QTEST_MAIN(TestMainWindowLine)
#include "TestMainWindowLine.moc"
