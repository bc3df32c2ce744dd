// The interval archive view opened from the online view's "Архив интервалов" against the
// simulated controller: the descriptor text, the 256 rows read, the descriptor entry window,
// and the print of 100 selected rows as four column groups of the report table.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "SimWorkstation.h"
#include "WhenShown.h"
#include "archives/ui/IntervalView.h"
#include "online/ui/OnlineView.h"

using namespace kv;

// Each zero-delay timer is queued before the action that opens the next window, so its callback
// runs from that window's event loop. The results go into locals, which are compared only after
// the outermost action returns.
class TestIntervalView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readEnterAndPrintFromTheOnlineView_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("channelType");
        // The print is dated by the controller's clock, in the clock caption's own words (over
        // CAN-BUS the caption is the date and time alone).
        QTest::addColumn<QString>("subtitle");
        // Both serial rows share this caption. It is compared exactly, so its doubled spaces and
        // trailing spaces are part of what is expected.
        const QString serial = QStringLiteral("Дата составления отчета :11  декабря  2026  года   время :00:42  ");
        QTest::newRow("traditional") << 0 << 0 << serial;
        QTest::newRow("FT1.2") << 1 << 0 << serial;
        QTest::newRow("CAN-BUS") << 0 << 11 << QStringLiteral("11.12.2026 00:42");
    }
    void readEnterAndPrintFromTheOnlineView()
    {
        QFETCH(int, protocol);
        QFETCH(int, channelType);
        QFETCH(QString, subtitle);
        // The plain interval archive is the older models' item.
        test::SimWorkstation at({.protocol = protocol, .channelType = channelType,
                                 .settings = [](ChannelSettings& s) { s.blok1 = 0; }});
        // Without a valid temporary folder the workstation has nowhere to keep its files, so
        // nothing after this check would mean anything.
        QVERIFY(at.dir.isValid());
        Workspace& ws = *at.ws;
        MainWindow& win = *at.win;
        test::ScriptedOperator& op = at.op;
        ws.modelIndex = 0;
        // Every expected date comes from this clock. The last row is 00:40 on 11/12, and 256 rows
        // five minutes apart reach back 255 × 5 = 1275 minutes, to 03:25 on 10/12.
        at.station().setDateTime(text::encodeDate(2026, 12, 11) + text::encodeTime(0, 42, 0));

        QString descriptorBefore, descriptorAfter, entryResult, first, last;
        int rows = 0, printedColumns = 0, printedRows = 0;
        std::string printedTitle, printedSubtitle, lastCell;
        bool seen = false;
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            // This is queued on the online view before actIntervalArchive fires, so it runs while
            // the interval view is up rather than after it closes.
            QTimer::singleShot(0, view, [&, view] {
                auto* iv = view->findChild<IntervalView*>();
                QVERIFY(iv && iv->isVisible());
                seen = true;
                descriptorBefore = iv->findChild<QLabel*>(QStringLiteral("Label2"))->text();
                // The read fills the list before trigger returns, so the row count can be taken
                // straight after.
                iv->findChild<QAction*>(QStringLiteral("actRead"))->trigger();
                QTreeWidget* list = iv->list();
                rows = list->topLevelItemCount();
                // The guard keeps topLevelItem(255) from being dereferenced after a short read. A
                // wrong count is reported by the check on rows instead.
                if (rows == 256) {
                    first = list->topLevelItem(0)->text(0) + QLatin1Char(' ') + list->topLevelItem(0)->text(1);
                    last = list->topLevelItem(255)->text(0) + QLatin1Char(' ') + list->topLevelItem(255)->text(1);
                }
                test::screenshot(iv, QStringLiteral("interval-view.png"));
                // 100 rows selected: four groups of 32 rows.
                for (int i = 10; i < 110 && i < rows; ++i)
                    list->topLevelItem(i)->setSelected(true);
                // The callback stands in for the printer and snapshots the report table. Rows 10
                // to 109 are 100 rows, which at 32 per group makes four groups. Four groups over
                // 12 columns gives three columns each, so column 3 opens the second group.
                iv->setPrint([&](bool) {
                    printedColumns = ws.reports().table.columnCount;
                    printedRows = ws.reports().table.rowCount;
                    printedTitle = ws.reports().table.title;
                    printedSubtitle = ws.reports().table.subtitle;
                    lastCell = ws.reports().table.cell(9, 3);
                });
                iv->findChild<QAction*>(QStringLiteral("actPrint"))->trigger();

                // The descriptor entry: pipeline 5's five-minute flow.
                test::whenShown(iv->entryWindow(), [&, iv] {
                    IntervalEntryWindow* e = iv->entryWindow();
                    e->findChild<QListWidget*>(QStringLiteral("ListBox1"))->setCurrentRow(2);
                    auto* field = e->findChild<QLineEdit*>(QStringLiteral("Edit1"));
                    QTest::keyClicks(field, QStringLiteral("x5"));   // the letter is refused
                    QCOMPARE(field->text(), QStringLiteral("5"));
                    // Button1 sends the entry. Label2 then holds the outcome: ВЫПОЛНЕНО on serial
                    // lines, and a reason on CAN-BUS.
                    QTest::mouseClick(e->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
                    entryResult = e->findChild<QLabel*>(QStringLiteral("Label2"))->text();
                    test::screenshot(e, QStringLiteral("interval-entry.png"));
                    e->accept();
                });
                // whenShown was armed first, so the entry script runs as soon as this trigger
                // opens the window.
                iv->findChild<QAction*>(QStringLiteral("actDescriptor"))->trigger();
                // This is read after the entry window has closed, so it shows whichever descriptor
                // the entry left in force.
                descriptorAfter = iv->findChild<QLabel*>(QStringLiteral("Label2"))->text();
                // Accepting ends the interval view, which hands control back to the outer callback
                // after its actIntervalArchive trigger.
                iv->accept();
            });
            view->action(QStringLiteral("actIntervalArchive"))->trigger();
            // Rejecting the online view ends the actWork trigger, so the test body resumes.
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();

        // A QVERIFY inside a lambda returns only from that lambda, so seen is what proves the
        // inner checks ran at all.
        QVERIFY(seen);
        QCOMPARE(descriptorBefore, QStringLiteral("Трубопровод 0:Расход за предыдущие 5 минут"));
        QCOMPARE(rows, 256);
        QCOMPARE(first, QStringLiteral("10/12/2026 03:25"));
        QCOMPARE(last, QStringLiteral("11/12/2026 00:40"));
        QCOMPARE(printedColumns, 12);
        QCOMPARE(printedRows, 32);
        // The print title comes from the settings' nameArhInt rather than from a fixed string.
        QCOMPARE(printedTitle, ws.settings().nameArhInt);
        QCOMPARE(QString::fromStdString(printedSubtitle), subtitle);
        QVERIFY(!lastCell.empty());
        if (channelType == 11) {
            // The CAN-BUS adapter takes no parameter writes: the window says why.
            QVERIFY(!entryResult.isEmpty() && entryResult != QStringLiteral("ВЫПОЛНЕНО"));
        } else {
            QCOMPARE(entryResult, QStringLiteral("ВЫПОЛНЕНО"));
            QCOMPARE(descriptorAfter, QStringLiteral("Трубопровод 5:Расход за предыдущие 5 минут"));
        }
        // Any problem the scripted operator recorded during the run fails the test, including
        // problems raised inside the windows.
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestIntervalView)
#include "TestIntervalView.moc"
