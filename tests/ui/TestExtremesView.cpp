// The extremes view opened from the online view's "Экстремумы" against the simulated
// controller: the 64 descriptor rows, the values of all extremes, the refusal of "Начало
// отсчета" with nothing checked, and the print as "ЭКСТРЕМУМЫ".
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>

#include "DemoFolder.h"
#include "LineKinds.h"
#include "ScriptedOperator.h"
#include "WhenShown.h"
#include "app/Workspace.h"
#include "app/ui/MainWindow.h"
#include "archives/ui/ExtremesView.h"
#include "sim/Scenario.h"
#include "online/ui/OnlineView.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

using namespace kv;

class TestExtremesView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readAndPrintFromTheOnlineView()
    {
        namespace fs = std::filesystem;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const fs::path folder = fs::path(dir.path().toStdString()) / "work";
        test::copyDemoFolder(folder);
        sim::VirtualClock clock(text::encodeDate(2026, 12, 11) + 10.5 / 24);
        NullEventPump pump;
        test::ScriptedOperator op;
        Workspace ws(folder.string(), clock, pump, op);
        MainWindow win(ws, op);
        win.activateWorkspace();
        const auto& s = ws.settings();
        sim::SimPortOpener controller(sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel,
                                                                      s.channelType, s.multNumb,
                                                                      (folder / "Sprav.txt").string()),
                                      &clock);
        controller.station().controller().extremes().seedDemo();
        ws.setPortOpener(&controller);

        int checks = 0, rows = 0, printedRows = 0;
        QString row5, firstValue;
        std::string title;
        bool seen = false;
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            QTimer::singleShot(0, view, [&, view] {
                auto* ev = view->findChild<ExtremesView*>();
                QVERIFY(ev && ev->isVisible());
                seen = true;
                checks = ev->checkList()->count();
                if (checks > 5)
                    row5 = ev->checkList()->item(5)->text();
                op.expectMessage("Для установки режима НАЧАЛО ОТСЧЕТА отметьте требуемые экстремумы ");
                QTest::mouseClick(ev->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
                ev->findChild<QAction*>(QStringLiteral("actRead"))->trigger();
                rows = ev->list()->topLevelItemCount();
                if (rows > 0)
                    firstValue = ev->list()->topLevelItem(0)->text(1);
                const QByteArray shots = qgetenv("KV_SCREENSHOT_DIR");
                if (!shots.isEmpty())
                    ev->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/extremes-view.png"));
                ev->setPrint([&](bool) {
                    printedRows = ws.reports().table.rowCount;
                    title = ws.reports().table.title;
                });
                ev->findChild<QAction*>(QStringLiteral("actPrint"))->trigger();
                ev->accept();
            });
            view->action(QStringLiteral("actExtremes"))->trigger();
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();

        QVERIFY(seen);
        QCOMPARE(checks, 64);
        QVERIFY2(row5.startsWith(QStringLiteral("83/16  Тр 3  ")), qPrintable(row5));
        QCOMPARE(rows, 64);
        QVERIFY2(firstValue.contains(QLatin1Char('.')), qPrintable(firstValue));
        QCOMPARE(printedRows, 64);
        QCOMPARE(title, std::string("ЭКСТРЕМУМЫ"));
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestExtremesView)
#include "TestExtremesView.moc"
