// The failure report window opened from the online view's "Печать отказов" as the operator
// opens it, against the simulated demo controller on a traditional, an FT1.2 and a CAN-BUS
// line: the print dialog cancelled, the lists read, a few ticks, "Печать" to a PDF, and a
// controller that falls silent.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <functional>

#include "SimWorkstation.h"
#include "WhenShown.h"
#include "app/Workspace.h"
#include "app/ui/MainWindow.h"
#include "document/ui/TableView.h"
#include "online/ui/FailureReportWindow.h"
#include "online/ui/OnlineView.h"
#include "sim/Scenario.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

using namespace kv;

namespace {

// Checks the given row of a checkable list as the operator's tick would.
void tick(QListWidget* list, int row) { list->item(row)->setCheckState(Qt::Checked); }

} // namespace

class TestFailureReportWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportReadTickedAndPrintedOnEveryLine_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("channelType");
        QTest::newRow("traditional") << 0 << 0;
        QTest::newRow("FT1.2") << 1 << 0;
        QTest::newRow("CAN-BUS") << 0 << 11;
    }
    void reportReadTickedAndPrintedOnEveryLine()
    {
        QFETCH(int, protocol);
        QFETCH(int, channelType);
        // 10.5 / 24 of a day is added to the date, so the controller's clock starts at 10:30 on
        // 14/3/2024.
        test::SimWorkstation st(protocol, channelType, text::encodeDate(2024, 3, 14) + 10.5 / 24);
        auto& ws = *st.ws;
        auto& win = *st.win;
        auto& controller = *st.controller;
        auto scenario = sim::Scenario::demo(st.station());

        const QString pdf = st.dir.filePath(QStringLiteral("statement.pdf"));
        bool viewSeen = false, opensAfterCancel = false, powerShown = false, pipelineBoxHidden = false;
        QStringList history, keys, items;
        QString runLabel, powerLabel, caption, lostStatus;
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            viewSeen = true;
            auto* table = win.findChild<TableView*>();
            QVERIFY(table);
            // "Выбор принтера" cancelled: the window does not open.
            table->setPrintDialog([](QPrinter&) { return false; });
            view->action(QStringLiteral("actFailurePrinter"))->trigger();
            opensAfterCancel = view->findChild<FailureReportWindow*>() != nullptr;

            // The second dialog sends output to statement.pdf in the workstation's directory and
            // accepts. At the end, the file's first five bytes must be "%PDF-".
            table->setPrintDialog([&](QPrinter& p) {
                p.setOutputFormat(QPrinter::PdfFormat);
                p.setOutputFileName(pdf);
                return true;
            });
            // This is set up before the second trigger, so the callback runs with the window open.
            test::whenReady<FailureReportWindow>(view, [&](FailureReportWindow* w) {
                caption = w->windowTitle();
                auto* h = w->findChild<QListWidget*>(QStringLiteral("RCL1"));
                auto* k = w->findChild<QListWidget*>(QStringLiteral("RCL2"));
                auto* it = w->findChild<QListWidget*>(QStringLiteral("RLC3"));
                for (int i = 0; i < h->count(); ++i)
                    history << h->item(i)->text();
                for (int i = 0; i < k->count(); ++i)
                    keys << k->item(i)->text();
                for (int i = 0; i < it->count(); ++i)
                    items << it->item(i)->text();
                runLabel = w->findChild<QLabel*>(QStringLiteral("Label1"))->text();
                // GroupBox1 is expected to be visible only when the workspace's model index is
                // below 3. Label5 is read either way, but only checked when the box is shown.
                powerShown = w->findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->isVisible();
                powerLabel = w->findChild<QLabel*>(QStringLiteral("Label5"))->text();
                // The operator ticks: two months, the controller's hours, a pipeline's, the
                // power-off total and seven key changes.
                tick(h, 6);
                tick(h, 7);
                w->findChild<QCheckBox*>(QStringLiteral("Cb10"))->setChecked(true);
                w->findChild<QCheckBox*>(QStringLiteral("Cb12"))->setChecked(true);
                // With item row 3 current, Cb11 is ticked for it. Row 4 is expected to read
                // "Трубопровод 3  отключен", and choosing it is expected to hide GroupBox2.
                it->setCurrentRow(3);
                w->findChild<QCheckBox*>(QStringLiteral("Cb11"))->setChecked(true);
                it->setCurrentRow(4);
                pipelineBoxHidden = !w->findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->isVisible();
                it->setCurrentRow(1);
                // CB1 is only ticked when the power group is shown, since the two depend on the
                // same model index.
                if (powerShown)
                    w->findChild<QCheckBox*>(QStringLiteral("CB1"))->setChecked(true);
                // The key list holds 32 entries, so rows 25 to 31 are its last seven.
                for (int i = 25; i < 32; ++i)
                    tick(k, i);
                test::screenshot(w, QStringLiteral("failure-report-%1.png").arg(channelType == 11 ? "can" : QString::number(protocol)));
                // PrintButton goes through the PDF print dialog set above.
                QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("PrintButton")), Qt::LeftButton);

                // The controller falls silent: the read ends with the message, the lists are empty.
                controller.station().faults().always(sim::Fault::NoAnswer);
                w->readNow();
                lostStatus = w->findChild<QLabel*>(QStringLiteral("Label7"))->text();
                QCOMPARE(h->count(), 0);
                QCOMPARE(k->count(), 0);
                test::screenshot(w, QStringLiteral("failure-report-lost-%1.png").arg(channelType));
                controller.station().faults().clearAll();
            });
            view->action(QStringLiteral("actFailurePrinter"))->trigger();
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();

        QVERIFY(viewSeen);
        QVERIFY(!opensAfterCancel);
        QCOMPARE(caption, QStringLiteral("Формирование отчетов по отказам"));
        QCOMPARE(history.size(), 8);
        QVERIFY2(history[0].startsWith(QStringLiteral("Отказ за ")), qPrintable(history[0]));
        QCOMPARE(keys.size(), 32);
        QVERIFY2(keys.last().contains(QStringLiteral(" изменения по адресу ")), qPrintable(keys.last()));
        QCOMPARE(items[0], QStringLiteral("КОНТРОЛЛЕР"));
        QCOMPARE(items[4], QStringLiteral("Трубопровод 3  отключен"));
        QVERIFY2(runLabel.endsWith(QStringLiteral("  час")), qPrintable(runLabel));
        QVERIFY(pipelineBoxHidden);
        QCOMPARE(powerShown, ws.modelIndex < 3);
        if (powerShown)
            QVERIFY2(powerLabel.endsWith(QStringLiteral(" час")), qPrintable(powerLabel));
        QVERIFY(!lostStatus.isEmpty());
        QFile out(pdf);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // Only the five-byte PDF header is checked, not the content.
        QVERIFY(out.read(5) == "%PDF-");
        // keepCopy keeps the PDF under a name per line, "can" for CAN-BUS or the protocol number
        // otherwise.
        test::keepCopy(pdf, QStringLiteral("statement-%1.pdf").arg(channelType == 11 ? QStringLiteral("can") : QString::number(protocol)));
    }
};

QTEST_MAIN(TestFailureReportWindow)
#include "TestFailureReportWindow.moc"
