// "Подбор скорости обмена" from the main window: the search window finds the simulated
// controller's speed and number, shows them, and the main window releases the controller.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include "Refusal.h"
#include "SimWorkstation.h"
#include "channels/ui/LineSearchWindow.h"
#include "protocol/LineControl.h"

using namespace kv;

// The search is driven through a zero-delay timer queued before actSpeedDetection. The callback
// therefore finds the search window as the active modal widget and scripts it from inside its
// loop.
class TestLineSearchWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsTheControllerAndTheMainWindowReleasesIt()
    {
        // Controller 7 at 2400 baud on an RS-485 line.
        test::SimWorkstation at({.now = text::encodeDate(2026, 12, 11) + 0.5,
                                 .settings = [](ChannelSettings& s) { s.channelType = channel::Rs485; },
                                 .station =
                                     [](sim::StationOptions& o) {
                                         // These two values are what the window must report. The
                                         // settings keep 2400 baud as speed code 3, which the
                                         // checks expect.
                                         o.controller.networkNumber = 7;
                                         o.controller.baud = 2400;
                                     }});
        QVERIFY(at.dir.isValid());
        Workspace& ws = *at.ws;
        MainWindow& win = *at.win;
        test::ScriptedOperator& op = at.op;
        auto& s = ws.settings();
        std::string trace;
        // This collects every debug-log line. The trace is cleared just before the window closes,
        // so only the closing traffic is searched for the release request.
        ws.debugLog().setEcho([&](const std::string& l) { trace += l + "\n"; });
        // The window searches with one attempt, which is checked while it is open. Closing it must
        // restore the count saved here.
        const int attempts = ws.exchange().state().attemptCount;

        QString numberText, speedText, outcome, model, refusal, fieldAfterRefusal, bigNumberFault;
        bool bigNumberMarkStays = true;
        bool seen = false;
        QTimer::singleShot(0, &win, [&] {
            auto* w = qobject_cast<LineSearchWindow*>(QApplication::activeModalWidget());
            QVERIFY(w);
            seen = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("Подбор параметров обмена"));
            QCOMPARE(ws.exchange().state().attemptCount, 1);
            auto* field = w->findChild<QLineEdit*>(QStringLiteral("Edit1"));
            QVERIFY(w->findChild<QRadioButton*>(QStringLiteral("RadioDec"))->isChecked());
            // In decimal mode a letter is refused: the status bar names it and the field stays
            // empty.
            QTest::keyClick(field, Qt::Key_A, Qt::NoModifier);
            refusal = w->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->currentMessage();
            fieldAfterRefusal = field->text();
            // A number above 127: no search, and the field says why until it is typed into.
            QTest::keyClicks(field, QStringLiteral("999999"));
            // With 999999 in the field the search must not start. refusalFault returns an empty
            // string when the field and status bar show the expected refusal, and otherwise
            // describes what differed.
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
            bigNumberFault = test::refusalFault(field, QStringLiteral("Сетевой номер больше допустимого"),
                                                w->findChild<QStatusBar*>(QStringLiteral("StatusBar1")));
            field->clear();
            // Clearing counts as typing into the field, so the refusal frame must be gone
            // afterwards.
            bigNumberMarkStays = test::refusalFrame(field) != nullptr;
            // The cleared field is not refused. The search runs, and its labels are read as it
            // leaves them.
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
            numberText = w->findChild<QLabel*>(QStringLiteral("LabelNumber"))->text();
            speedText = w->findChild<QLabel*>(QStringLiteral("LabelSpeed"))->text();
            outcome = w->findChild<QLabel*>(QStringLiteral("LabelOutcome"))->text();
            model = w->findChild<QLabel*>(QStringLiteral("LabelModel"))->text();
            test::screenshot(w, QStringLiteral("line-search.png"));
            trace.clear();
            // Button2 closes the window, which ends the actSpeedDetection trigger. Its traffic is
            // all that the trace holds afterwards.
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
        });
        win.action(QStringLiteral("actSpeedDetection"))->trigger();

        QVERIFY(seen);
        // On failure the fault text is printed, to show which part of the refusal was missing.
        QVERIFY2(bigNumberFault.isEmpty(), qPrintable(bigNumberFault));
        QVERIFY(!bigNumberMarkStays);
        QCOMPARE(refusal, QStringLiteral("Недопустимый символ  a"));
        QCOMPARE(fieldAfterRefusal, QString());
        QCOMPARE(numberText, QStringLiteral("Сетевой номер  7"));
        QCOMPARE(speedText, QStringLiteral("Скорость обмена   2400 бод"));
        QCOMPARE(outcome, QStringLiteral("OK"));
        QVERIFY2(model.startsWith(QStringLiteral("расширяемый комплект ЗЕНТАР 10  версия ")), qPrintable(model));
        QCOMPARE(int(s.setNumber), 7);
        QCOMPARE(int(s.speed), 3);
        // The search released the controller it found; closing leaves every number to be
        // tried, so the main window sends the release once more (unanswered by now).
        QVERIFY2(trace.find(">>5") != std::string::npos, trace.c_str());
        QCOMPARE(ws.exchange().state().attemptCount, attempts);
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestLineSearchWindow)
#include "TestLineSearchWindow.moc"
