// The failure window opened from the online view as the operator opens it: a double click on
// the sensor-failure lamp (page mode with the sensor page chosen) and "История отказов" (stack
// mode with the level arrows), against the simulated controller on a traditional, an FT1.2 and
// a CAN-BUS line.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <functional>

#include "SimWorkstation.h"
#include "WhenShown.h"
#include "app/Workspace.h"
#include "app/ui/MainWindow.h"
#include "online/OnlineSession.h"
#include "online/ui/FailureWindow.h"
#include "online/ui/OnlineView.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

using namespace kv;

namespace {

// Collects the texts of all rows of a list in order. An empty list gives an empty QStringList.
QStringList items(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class TestFailureWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lampAndHistoryOpenTheWindowOnEveryLine_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("channelType");
        QTest::newRow("traditional") << 0 << 0;
        QTest::newRow("FT1.2") << 1 << 0;
        QTest::newRow("CAN-BUS") << 0 << 11;
    }
    void lampAndHistoryOpenTheWindowOnEveryLine()
    {
        QFETCH(int, protocol);
        QFETCH(int, channelType);
        test::SimWorkstation st(protocol, channelType);
        auto& ws = *st.ws;
        auto& win = *st.win;
        auto& clock = st.clock;
        auto& op = st.op;
        auto& controller = *st.controller;
        auto& ctl = st.station();
        // Besides the seeded history, one bit of byte 0 is set as a failure. The page checks below
        // only look at the sensor texts of byte 20.
        ctl.seedFailureHistory();
        ctl.setFailure(20, 0x09, true);   // bits 0 and 3 of sensor byte 20
        ctl.setFailure(0, 0x02, true);
        // The text for byte 20 is looked up from the workspace's failure texts. An empty result
        // stops the test here, because every sensor name check below is built from it.
        const std::string sensorText = findFailureText(ws.failureTexts(), failureKey(2, ws.modelIndex, 20, 0));
        QVERIFY(!sensorText.empty());

        QStringList pageAcc, pageCur, pageCombo, stackCur, stackBlock;
        QString caption, pageText, levelAfterUp, levelAfterDown, failedText;
        bool levelHiddenInPage = false, levelShownInStack = false;
        bool viewSeen = false;
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            viewSeen = true;
            // Each pass moves the virtual clock on by 1000 ms and ticks the view once. The watch
            // is driven by the simulated clock, not by real time.
            for (int i = 0; i < 3; ++i) {   // the failure watch reads the record and lights the lamp
                clock.advanceMs(1000);
                view->tickNow();
            }
            // This first callback serves the window opened by the lamp double click in page mode.
            // ExitButton closes it so that mouseDClick returns.
            test::whenReady<FailureWindow>(view, [&](FailureWindow* w) {
                caption = w->windowTitle();
                pageText = w->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
                pageCombo << w->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->currentText()
                          << w->findChild<QComboBox*>(QStringLiteral("ComboBox2"))->currentText();
                pageAcc = items(w->findChild<QListWidget*>(QStringLiteral("ListBox1")));
                pageCur = items(w->findChild<QListWidget*>(QStringLiteral("ListBox2")));
                // Panel1, which holds the level arrows, is expected to be hidden in page mode and
                // shown in stack mode.
                levelHiddenInPage = !w->findChild<QWidget*>(QStringLiteral("Panel1"))->isVisible();
                test::screenshot(w, QStringLiteral("failure-page.png"));
                QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ExitButton")), Qt::LeftButton);
            });
            QTest::mouseDClick(view->lampWidget(Lamp::SensorFailures), Qt::LeftButton);

            // This second callback serves the window opened by "История отказов" in stack mode.
            test::whenReady<FailureWindow>(view, [&](FailureWindow* w) {
                levelShownInStack = w->findChild<QWidget*>(QStringLiteral("Panel1"))->isVisible();
                auto* combo = w->findChild<QComboBox*>(QStringLiteral("ComboBox2"));
                // activated is emitted by hand because setCurrentIndex on its own does not emit
                // it, and the window reacts to activated.
                combo->setCurrentIndex(0);
                Q_EMIT combo->activated(0);
                // Up from the starting level is expected to give level 7, and Down then returns to
                // level 0, so the arrows wrap.
                QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("UpButton")), Qt::LeftButton);
                levelAfterUp = w->findChild<QLabel*>(QStringLiteral("Label3"))->text();
                stackCur = items(w->findChild<QListWidget*>(QStringLiteral("ListBox2")));
                QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("DownButton")), Qt::LeftButton);
                levelAfterDown = w->findChild<QLabel*>(QStringLiteral("Label3"))->text();
                stackBlock = items(w->findChild<QListWidget*>(QStringLiteral("ListBox2")));
                test::screenshot(w, QStringLiteral("failure-history.png"));
                // The expected text names the data log file for the current virtual time. The same
                // file is required to exist once the test ends.
                op.expectMessage("Записано в файл " + ws.dataLog().fileNameFor(clock.now()));
                QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("SaveButton")), Qt::LeftButton);
                // A silent controller: the message, the lists stay empty, choices change nothing.
                controller.station().faults().always(sim::Fault::NoAnswer);
                // With the station silent, readNow is expected to leave a message in Edit1 that
                // does not start with the date text. On CAN-BUS it is expected to stay empty.
                w->readNow();
                failedText = w->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
                auto* combo1 = w->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
                // A new choice in ComboBox1 is emitted while the station is silent, and ListBox1
                // must stay empty afterwards.
                combo1->setCurrentIndex(2);
                Q_EMIT combo1->activated(2);
                QVERIFY(items(w->findChild<QListWidget*>(QStringLiteral("ListBox1"))).isEmpty());
                controller.station().faults().clearAll();
            });
            view->action(QStringLiteral("actFailureHistory"))->trigger();
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();

        QVERIFY(viewSeen);
        QCOMPARE(caption, QStringLiteral("Чтение страницы отказов ЗЕНТАР"));
        QVERIFY2(pageText.startsWith(QStringLiteral(" Дата последнего отказа ")), qPrintable(pageText));
        QCOMPARE(pageCombo, (QStringList{QStringLiteral("Отказы датчиков"), QStringLiteral("Отказы датчиков")}));
        // The demo's line for byte 20 counts its sensors from 32: bits 0 and 3 are sensors 32 and 35.
        QVERIFY2(sensorText.find(",32") != std::string::npos, sensorText.c_str());
        // base is the sensor text up to its first comma. Bits 0 and 3 of byte 20 are then expected
        // to list as base + "32" and base + "35" in both lists.
        const QString base = QString::fromStdString(sensorText.substr(0, sensorText.find(',')));
        QCOMPARE(pageCur, (QStringList{base + QStringLiteral("32"), base + QStringLiteral("35")}));
        QCOMPARE(pageAcc, pageCur);
        QVERIFY(levelHiddenInPage);
        QVERIFY(levelShownInStack);
        QCOMPARE(levelAfterUp, QStringLiteral("Уровень записи 7"));
        QCOMPARE(levelAfterDown, QStringLiteral("Уровень записи 0"));
        QVERIFY(!stackCur.isEmpty());
        QVERIFY(!stackBlock.isEmpty());
        if (channelType == 11)
            QCOMPARE(failedText, QString());   // the adapter refused its read mode: nothing is said
        else
            QVERIFY2(!failedText.isEmpty() && !failedText.startsWith(QStringLiteral(" Дата")), qPrintable(failedText));
        QVERIFY(std::filesystem::exists(ws.dataLog().fileNameFor(clock.now())));
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestFailureWindow)
#include "TestFailureWindow.moc"
