// The extremes view opened from the online view's "Экстремумы" against the simulated
// controller: the 64 descriptor rows, the values of all extremes, the refusal of "Начало
// отсчета" with nothing checked, the print as "ЭКСТРЕМУМЫ", and the descriptor entry.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "Refusal.h"
#include "SimWorkstation.h"
#include "WhenShown.h"
#include "base/ui/MenuAccelerators.h"
#include "archives/ui/ExtremesView.h"
#include "online/ui/OnlineView.h"

using namespace kv;

class TestExtremesView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readAndPrintFromTheOnlineView()
    {
        test::SimWorkstation at;
        Workspace& ws = *at.ws;
        MainWindow& win = *at.win;
        test::ScriptedOperator& op = at.op;
        // seedDemo fills the simulated controller's extremes before the workstation opens the
        // views, so the read has values to show.
        at.station().extremes().seedDemo();
        int checks = 0, rows = 0, printedRows = 0;
        QString row5, firstValue;
        std::string title;
        bool seen = false;
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            // As used here, whenReady calls back with the ExtremesView once it appears under view.
            // It is set up before actExtremes is triggered.
            test::whenReady<ExtremesView>(view, [&](ExtremesView* ev) {
                seen = true;
                checks = ev->checkList()->count();
                if (checks > 5)
                    row5 = ev->checkList()->item(5)->text();
                // The message is expected because Button1 is clicked while no extreme is checked.
                op.expectMessage("Для установки режима НАЧАЛО ОТСЧЕТА отметьте требуемые экстремумы ");
                QTest::mouseClick(ev->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
                ev->findChild<QAction*>(QStringLiteral("actRead"))->trigger();
                // Sixty-four rows are expected after the read. Column 1 of the first row should
                // hold a value with a decimal point.
                rows = ev->list()->topLevelItemCount();
                if (rows > 0)
                    firstValue = ev->list()->topLevelItem(0)->text(1);
                test::screenshot(ev, QStringLiteral("extremes-view.png"));
                // The print lambda only copies the report table's row count and title. Sixty-four
                // rows and the title "ЭКСТРЕМУМЫ" are expected.
                ev->setPrint([&](bool) {
                    printedRows = ws.reports().table.rowCount;
                    title = ws.reports().table.title;
                });
                ev->findChild<QAction*>(QStringLiteral("actPrint"))->trigger();
                // accept closes the extremes view, so actExtremes returns and the online view is
                // rejected.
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

    // The descriptor item: on the legacy lines the entry window, refusing an entry without a
    // group or a parameter, writing the descriptor and the view reading them again; on CAN-BUS
    // the item reads the descriptors again.
    void descriptorEntry_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("channelType");
        QTest::newRow("traditional") << 0 << 0;
        QTest::newRow("FT1.2") << 1 << 0;
        QTest::newRow("CAN-BUS") << 0 << 11;
    }
    void descriptorEntry()
    {
        QFETCH(int, protocol);
        QFETCH(int, channelType);
        test::SimWorkstation at(protocol, channelType);
        MainWindow& win = *at.win;
        test::ScriptedOperator& op = at.op;
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char('.'));

        QString itemText, row7Before, row7After, label, hint, result, faultGroup, faultParam;
        int wrapped = -1, numberMax = -1;
        bool entryOpened = false, seen = false;
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            test::whenReady<ExtremesView>(view, [&](ExtremesView* ev) {
                seen = true;
                // Row 7 is taken before the descriptor item is used. After the entry it is
                // expected to describe the new descriptor, and on CAN-BUS to stay the same.
                row7Before = ev->checkList()->item(7)->text();
                QAction* item = ev->findChild<QAction*>(QStringLiteral("actDescriptors"));
                // The item's text as shown differs by line: "Прочитать описатели" is expected on
                // CAN-BUS and "Установить описатели" on the other two rows.
                itemText = shownText(item);
                // The callback is registered before the item is triggered so it runs once the
                // entry window is shown. On CAN-BUS the window is not expected to open, so
                // entryOpened stays false.
                test::whenShown(ev->entryWindow(), [&, ev] {
                    entryOpened = true;
                    ExtremeEntryWindow* e = ev->entryWindow();
                    auto* groups = e->findChild<QComboBox*>(QStringLiteral("CBG"));
                    auto* params = e->findChild<QListWidget*>(QStringLiteral("ListBox1"));
                    auto* number = e->findChild<QSpinBox*>(QStringLiteral("SpinEdit1"));
                    auto* extreme = e->findChild<QSpinBox*>(QStringLiteral("SpinEdit2"));
                    auto* enter = e->findChild<QPushButton*>(QStringLiteral("Button1"));
                    // Nothing chosen: the group is asked for, then the parameter.
                    QTest::mouseClick(enter, Qt::LeftButton);
                    // refusalFault is given the widget and the expected refusal text, and its
                    // result is later required to be empty. A non-empty result is printed as the
                    // failure message.
                    faultGroup = test::refusalFault(groups, QStringLiteral("Не выбрана группа параметров"));
                    test::refusalShot(e, QStringLiteral("extreme-entry-refused-") + tag + QStringLiteral(".png"));
                    // Choosing group 1 satisfies the first refusal, so the next Enter is expected
                    // to complain only about the missing parameter.
                    groups->setCurrentIndex(1);
                    QTest::mouseClick(enter, Qt::LeftButton);
                    faultParam = test::refusalFault(params, QStringLiteral("Не выбран параметр"));
                    // The parameter is picked by its text. If no row matches, none is selected and
                    // the later checks on the result fail.
                    for (int i = 0; i < params->count(); ++i)
                        if (params->item(i)->text() == QStringLiteral("Расход за предыдущие 5 минут"))
                            params->setCurrentRow(i);
                    label = e->findChild<QLabel*>(QStringLiteral("Label1"))->text();
                    hint = number->toolTip();
                    // The pipeline number is expected to run up to 15.
                    numberMax = number->maximum();
                    number->setValue(3);
                    // The extreme's number wraps: one below 0 is 63, then 7 is typed.
                    extreme->stepDown();
                    wrapped = extreme->value();
                    extreme->setValue(7);
                    // With group 1, the chosen parameter, pipeline 3 and extreme 7 set, Enter is
                    // expected to show "ВЫПОЛНЕНО" in Label3.
                    QTest::mouseClick(enter, Qt::LeftButton);
                    result = e->findChild<QLabel*>(QStringLiteral("Label3"))->text();
                    test::screenshot(e, QStringLiteral("extreme-entry-") + tag + QStringLiteral(".png"));
                    // Button2 closes the entry window, so the item's trigger returns and row 7 can
                    // be read again.
                    QTest::mouseClick(e->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
                });
                item->trigger();
                // On the CAN-BUS row the entry window is closed directly after the trigger
                // returns.
                if (channelType == 11)
                    ev->entryWindow()->close();
                row7After = ev->checkList()->item(7)->text();
                ev->accept();
            });
            view->action(QStringLiteral("actExtremes"))->trigger();
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();

        QVERIFY(seen);
        if (channelType == 11) {
            QCOMPARE(itemText, QStringLiteral("Прочитать описатели"));
            QVERIFY(!entryOpened);
            QCOMPARE(row7After, row7Before);
        } else {
            QCOMPARE(itemText, QStringLiteral("Установить описатели"));
            QVERIFY(entryOpened);
            QVERIFY2(faultGroup.isEmpty(), qPrintable(faultGroup));
            QVERIFY2(faultParam.isEmpty(), qPrintable(faultParam));
            QCOMPARE(label, QStringLiteral("Номер трубопровода"));
            QCOMPARE(hint, QStringLiteral("Ввод номера трубопровода"));
            QCOMPARE(numberMax, 15);
            QCOMPARE(wrapped, 63);
            QCOMPARE(result, QStringLiteral("ВЫПОЛНЕНО"));
            QVERIFY2(row7After.startsWith(QStringLiteral("83/16  Тр 3  Расход за предыдущие 5 минут")),
                     qPrintable(row7After));
        }
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestExtremesView)
#include "TestExtremesView.moc"
