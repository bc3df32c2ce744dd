// The extended interval archive view opened from the online view's "Архив интервалов" /
// "Расширенные архивы" against the simulated controller, as an operator uses it: a read with
// no archive chosen, a print with nothing chosen, the descriptors read through their window,
// the chain of an archive read into the tree, an hour and a day printed, a record refused,
// and the read refused at midnight; a simple archive at one minute read as its ring.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>

#include "SimWorkstation.h"
#include "archives/ui/ExtendedIntervalView.h"
#include "archives/ui/IntervalView.h"
#include "online/ui/DescriptorWindow.h"
#include "online/ui/OnlineView.h"
#include "platform/QtCanvas.h"

using namespace kv;

namespace {

// Closes the descriptor window once it has read the descriptors.
void closeDescriptorWindowWhenRead(QWidget* owner, int tries = 500)
{
    // The check runs on a 10 ms single-shot timer owned by owner, so it only fires once the event
    // loop turns, which happens while the descriptor window is running. If owner is destroyed
    // first, Qt drops the pending call with it.
    QTimer::singleShot(10, owner, [owner, tries] {
        // Top-level widgets are searched first, then children of the owner's window. The first
        // visible DescriptorWindow that reports finished() is closed through its exit handler, and
        // no further check is scheduled.
        for (auto* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<DescriptorWindow*>(w); d && d->isVisible() && d->finished()) {
                d->exitClicked();
                return;
            }
        for (auto* d : owner->window()->findChildren<DescriptorWindow*>())
            if (d->isVisible() && d->finished()) {
                d->exitClicked();
                return;
            }
        // With the default 500 tries at 10 ms apart, each unsuccessful check schedules the next
        // with one try fewer. When tries reaches zero, polling stops and the window is left as it
        // is.
        if (tries > 0)
            closeDescriptorWindowWhenRead(owner, tries - 1);
    });
}

// Returns the first direct child of parent whose column-0 text equals text, or nullptr if none
// matches. Only one level below parent is searched.
QTreeWidgetItem* childText(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

} // namespace

class TestExtendedIntervalView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row runs the whole scenario on one line: protocol 1 gives the FT1.2 row and channel
    // type 11 the CAN-BUS row, both handed to SimWorkstation.
    void readAndPrintFromTheOnlineView_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("channelType");
        QTest::newRow("traditional") << 0 << 0;
        QTest::newRow("FT1.2") << 1 << 0;
        QTest::newRow("CAN-BUS") << 0 << 11;
    }
    void readAndPrintFromTheOnlineView()
    {
        QFETCH(int, protocol);
        QFETCH(int, channelType);
        test::SimWorkstation at(protocol, channelType);
        Workspace& ws = *at.ws;
        MainWindow& win = *at.win;
        test::ScriptedOperator& op = at.op;
        // The station clock is set to 10:20 on 11/12/2026. That makes 11/12/2026 the last day in
        // the tree and 10/12/2026, the day before, the one printed later.
        at.station().setDateTime(text::encodeDate(2026, 12, 11) + text::encodeTime(10, 20, 0));
        const QString shots = test::screenshotDir();
        // The data tag with its dots removed, so "FT1.2" becomes "FT12", makes the screenshot and
        // PDF names distinct per row.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char('.'));

        // The results are filled inside the nested callbacks and compared only after actWork
        // returns. A failing QVERIFY inside a lambda only returns from that lambda.
        int listBefore = -1, interval = 0, hourColumns = 0, hourRows = 0, dayRows = 0;
        QStringList names;
        QString firstDay, lastDay, hourCell, dayCell, midnight;
        std::string subtitle;
        bool seen = false;
        // The outer zero-delay timer runs once actWork has opened the online view. The inner one
        // is queued on the view and runs once actExtendedArchives, triggered below, has shown the
        // extended view.
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            QTimer::singleShot(0, view, [&, view] {
                auto* ev = view->findChild<ExtendedIntervalView*>();
                QVERIFY(ev && ev->isVisible());
                seen = true;
                interval = ev->interval();
                // Nothing described yet: the read only puts the focus on the list, and a print
                // with no day or hour chosen says what can be printed.
                listBefore = ev->archiveList()->count();
                ev->findChild<QAction*>(QStringLiteral("actRead"))->trigger();
                QCOMPARE(ev->tree()->topLevelItemCount(), 0);
                // The scripted operator is told the exact message text before the trigger, because
                // the message box appears during the trigger call itself.
                op.expectMessage("Можно распечатать данные за один день или\rза один час");
                ev->findChild<QAction*>(QStringLiteral("actPrint"))->trigger();

                // The descriptors through their window; the list is filled again.
                closeDescriptorWindowWhenRead(ev);
                ev->findChild<QAction*>(QStringLiteral("actDescriptors"))->trigger();
                // The list is read after the descriptor read. Ten names are expected, with the
                // first depending on whether the CAN-BUS row is running.
                for (int i = 0; i < ev->archiveList()->count(); ++i)
                    names << ev->archiveList()->item(i)->text();

                // Archive 1, a head with two continuation levels: a double click reads it.
                QListWidget* list = ev->archiveList();
                // These early returns leave the remaining captured values at their defaults. The
                // final comparisons then fail rather than the code indexing a missing row or day.
                if (list->count() < 2)
                    return;
                // Setting the current row and emitting itemDoubleClicked stands in for the
                // operator's double click on archive 1, with no mouse coordinates needed.
                list->setCurrentRow(1);
                Q_EMIT list->itemDoubleClicked(list->item(1));
                QTreeWidget* tree = ev->tree();
                // Days are the top-level items, oldest first: 28/10/2026 is expected first and
                // 11/12/2026, today, last.
                const int days = tree->topLevelItemCount();
                if (days == 0)
                    return;
                firstDay = tree->topLevelItem(0)->text(0);
                QTreeWidgetItem* today = tree->topLevelItem(days - 1);
                lastDay = today->text(0);
                tree->expandItem(today);
                // This looks up the hour 8 item under today. Every use of it below is guarded,
                // because it may be missing.
                QTreeWidgetItem* eight = childText(today, QStringLiteral("08 час."));
                if (eight)
                    tree->expandItem(eight);
                if (eight)
                    tree->scrollToItem(eight, QAbstractItemView::PositionAtTop);
                // The screenshot is taken with today and hour 8 expanded and scrolled to the top,
                // so the records of that hour are in view.
                test::screenshot(ev, QStringLiteral("extended-view-") + tag + QStringLiteral(".png"));

                // An hour: 15-minute records, three to a row.
                ev->setPrint([&](bool) {
                    hourColumns = ws.reports().table.columnCount;
                    hourRows = ws.reports().table.rowCount;
                    // The hour's table is expected to have 5 columns and 2 rows, with cell(2, 0)
                    // starting "00 мин.  ". The subtitle is expected to name the extended interval
                    // archive.
                    hourCell = QString::fromStdString(ws.reports().table.cell(2, 0));
                    subtitle = ws.reports().table.subtitle;
                });
                if (eight) {
                    tree->setCurrentItem(eight);
                    ev->findChild<QAction*>(QStringLiteral("actPrint"))->trigger();
                    // A record cannot be printed on its own.
                    tree->setCurrentItem(eight->child(0));
                    op.expectMessage("Можно распечатать данные за один день или\rза один час");
                    ev->findChild<QAction*>(QStringLiteral("actPrint"))->trigger();
                }
                // A whole day, printed as a PDF to look at.
                QTreeWidgetItem* yesterday = tree->topLevelItem(days - 2);
                tree->setCurrentItem(yesterday);
                ev->setPrint([&](bool) {
                    dayRows = ws.reports().table.rowCount;
                    dayCell = QString::fromStdString(ws.reports().table.cell(0, 0));
                    // The PDF is only written when a screenshot directory is set. It is built from
                    // the same report table with the view's font.
                    if (!shots.isEmpty()) {
                        const QByteArray pdf =
                            tableAsPdf(ws.reports().table, PrintTexts{}, CellPlacement::LeftIndent, ev->font(), false);
                        QFile f(shots + QStringLiteral("/extended-day-") + tag + QStringLiteral(".pdf"));
                        if (f.open(QIODevice::WriteOnly))
                            f.write(pdf);
                    }
                });
                ev->findChild<QAction*>(QStringLiteral("actPrint"))->trigger();

                // Exactly midnight: the controller's head archive is turning over.
                at.station().setDateTime(text::encodeDate(2026, 12, 12));
                ev->findChild<QAction*>(QStringLiteral("actRead"))->trigger();
                midnight = ev->findChild<QLabel*>(QStringLiteral("Label2"))->text();
                // actExit closes the extended view, so actExtendedArchives returns, view->reject()
                // closes the online view, and actWork returns.
                ev->findChild<QAction*>(QStringLiteral("actExit"))->trigger();
            });
            // This is triggered after the inner timer is queued, so that timer finds the extended
            // view already shown.
            view->action(QStringLiteral("actExtendedArchives"))->trigger();
            view->reject();
        });
        // actWork opens the online view and returns only after it is closed. Every callback above
        // therefore runs inside this call.
        win.action(QStringLiteral("actWork"))->trigger();

        QVERIFY(seen);
        QCOMPARE(listBefore, 0);
        // The interval is read from the view before any descriptors are read. With the station's
        // default settings it is expected to be 15 minutes.
        QCOMPARE(interval, 15);
        QCOMPARE(names.size(), 10);
        QCOMPARE(names.at(0), channelType == 11 ? QStringLiteral("Архив 0") : QStringLiteral("Koтeл 1"));
        QCOMPARE(firstDay, QStringLiteral("28/10/2026"));
        QCOMPARE(lastDay, QStringLiteral("11/12/2026"));
        QCOMPARE(hourColumns, 5);
        QCOMPARE(hourRows, 2);
        QVERIFY2(hourCell.startsWith(QStringLiteral("00 мин.  ")), qPrintable(hourCell));
        QCOMPARE(subtitle, std::string("Расширенный архив интервалов"));
        QCOMPARE(dayRows, 48);
        QCOMPARE(dayCell, QStringLiteral("10/12/2026"));
        QCOMPARE(midnight, QString::fromStdString(exchangeMessage(xr::PassingDay)));
        // Reading the descriptors is expected to have written the interval descriptor file in the
        // workspace.
        QVERIFY(std::filesystem::exists(ws.descriptorFile(ArchiveKind::Interval)));
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }

    // At one minute a simple archive is the ring of the last day; "Вспомогательный архив"
    // beside it opens the five-minute interval archive view.
    void oneMinuteRingAndTheAuxiliaryArchive()
    {
        test::SimWorkstation at(0, 0);
        MainWindow& win = *at.win;
        at.station().setDateTime(text::encodeDate(2026, 12, 11) + text::encodeTime(10, 20, 0));
        // Setting the controller's extended intervals to one minute before the views open makes
        // archive 0 read as the ring of the last day.
        at.station().archives().extendedIntervals().setInterval(1);
        QStringList days, firstHour;
        int records = 0;
        bool auxiliary = false;
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            QTimer::singleShot(0, view, [&, view] {
                auto* ev = view->findChild<ExtendedIntervalView*>();
                QVERIFY(ev && ev->isVisible());
                // The closer is scheduled before actDescriptors for the same reason as in the
                // first test: the trigger returns only after the descriptor window is closed.
                closeDescriptorWindowWhenRead(ev);
                ev->findChild<QAction*>(QStringLiteral("actDescriptors"))->trigger();
                ev->archiveList()->setCurrentRow(0);
                ev->findChild<QAction*>(QStringLiteral("actRead"))->trigger();
                QTreeWidget* tree = ev->tree();
                // Records are counted as the children of every hour of every day. 1439 are
                // expected, one less than the 24 × 60 = 1440 minutes of a day.
                for (int d = 0; d < tree->topLevelItemCount(); ++d) {
                    QTreeWidgetItem* day = tree->topLevelItem(d);
                    days << day->text(0);
                    for (int h = 0; h < day->childCount(); ++h)
                        records += day->child(h)->childCount();
                }
                if (tree->topLevelItemCount() > 0 && tree->topLevelItem(0)->childCount() > 0) {
                    QTreeWidgetItem* hour = tree->topLevelItem(0)->child(0);
                    firstHour << hour->text(0);
                    if (hour->childCount() > 0)
                        firstHour << hour->child(0)->text(0).left(7);
                    tree->expandItem(tree->topLevelItem(0));
                    tree->expandItem(hour);
                }
                test::screenshot(ev, QStringLiteral("extended-ring.png"));
                // accept closes the extended view, so actExtendedArchives returns and the outer
                // lambda goes on to the auxiliary archive.
                ev->accept();
            });
            view->action(QStringLiteral("actExtendedArchives"))->trigger();
            // This timer is queued before actAuxiliaryArchive is triggered. It runs while the
            // interval view is shown, records whether it is visible, and accepts it so the trigger
            // returns.
            QTimer::singleShot(0, view, [&, view] {
                auto* iv = view->findChild<IntervalView*>();
                auxiliary = iv && iv->isVisible();
                if (iv)
                    iv->accept();
            });
            view->action(QStringLiteral("actAuxiliaryArchive"))->trigger();
            // reject closes the online view, so actWork returns and the comparisons below run.
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();

        QCOMPARE(days, (QStringList{QStringLiteral("10/12/2026"), QStringLiteral("11/12/2026")}));
        QCOMPARE(records, 1439);
        QCOMPARE(firstHour, (QStringList{QStringLiteral("10 час."), QStringLiteral("21 мин.")}));
        QVERIFY(auxiliary);
        for (const auto& p : at.op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestExtendedIntervalView)
#include "TestExtendedIntervalView.moc"
