// The whole program on the demo folder: the main window's "Работа с ЗЕНТАР" against the
// simulated controller, the online view showing its values, a value leaving its bounds.
#include <QAction>
#include <QApplication>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "SimWorkstation.h"
#include "WhenShown.h"
#include "lists/GroupList.h"
#include "lists/ParamGroup.h"
#include "online/OnlineSession.h"
#include "online/ui/DescriptorWindow.h"
#include "online/ui/EventDescriptorWindow.h"
#include "online/ui/OnlineView.h"
#include "reports/ui/ArchiveReportWindow.h"
#include "reports/ui/ReportPreview.h"
#include "platform/DocumentOutput.h"
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include "sim/Scenario.h"
#include "telecontrol/ui/TeleindicationWindow.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"
#include "reports/ui/PeriodDialog.h"
#include "usb/ui/UsbImportWindow.h"
#include <QLineEdit>
#include <QToolButton>

using namespace kv;

// Each run drives MainWindow on a SimWorkstation by queuing timer callbacks before it triggers an
// action. The checks that follow each trigger rely on the trigger returning only after the window
// it opened was closed, and they read variables that the callbacks filled in.
class TestWholeProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Ties the group saved to the workspace files to what the online view shows. It covers a value
    // after the first tick, the parameters lamp before and after the supply value leaves its band,
    // the list behind that lamp, the teleindication window, and a second session on the same line.
    void onlineWorkShowsTheControllersValuesAndTheirAlarm()
    {
        test::SimWorkstation st;
        QVERIFY(st.dir.isValid());
        sim::VirtualClock& clock = st.clock;
        test::ScriptedOperator& op = st.op;
        Workspace& ws = *st.ws;
        MainWindow& win = *st.win;

        // The operator's group: the supply temperature with its tolerance band, and the return.
        GroupList list;
        auto g = std::make_unique<ParamGroup>();
        g->setGroup("Тепловой пункт", 1);
        g->addParam(ParamCode4{0x80, 0x01, 0x00, 8}, 0, "Температура подачи, °С");
        // Only the supply temperature gets bounds, index 0 taking kDemoLow and index 1 kDemoHigh.
        // The return temperature has none, which is why the violation list must not name it.
        g->setBound(0, 0, sim::Scenario::kDemoLow);
        g->setBound(0, 1, sim::Scenario::kDemoHigh);
        g->addParam(ParamCode4{0x80, 0x02, 0x00, 8}, 1, "Температура обратной воды, °С");
        list.append(std::move(g));
        // The list is never handed to the window, so the online view can only see it through
        // ws.groupFile() and ws.toleranceFile(). If the save fails, the run stops here.
        QVERIFY(saveGroups(list, ws.groupFile(), ws.toleranceFile()));

        // The controller on Com1, its supply temperature rising through the band's top.
        sim::Scenario scenario(st.station());
        // The course runs from 80.0 at point 0 to 120.0 at point 40. The ticks below are counted
        // to follow it to its top.
        scenario.course(sim::Scenario::kDemoAddress, {{0, 80.0}, {40, 120.0}});
        scenario.install();

        // Filled only inside the callbacks and checked after the trigger returns. A callback that
        // stops early leaves these empty or false, so the final checks fail.
        QString firstValue, lampBefore, lampAfter;
        QStringList violationRows;
        bool teleShown = false;
        bool viewSeen = false;
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            // On failure QVERIFY returns from this lambda, not from the test function. viewSeen
            // then stays false, and the check after the trigger reports it.
            QVERIFY(view && view->isVisible());
            viewSeen = true;
            // Time moves by hand on the virtual clock, and tickNow() runs the view's tick at once.
            // What the view shows therefore depends on these steps and not on real time.
            clock.advanceMs(1000);
            view->tickNow();
            firstValue = view->paramTable()->item(0, 1)->text().trimmed();
            lampBefore = QString::fromStdString(lampText(Lamp::Parameters, view->session().lamp(Lamp::Parameters)));
            // Counting the first tick, there are 41 ticks of 1000 ms in all. This gives the supply
            // value time to follow the course to 120, above the band, before the lamp is read a
            // second time.
            for (int i = 0; i < 40; ++i) {
                clock.advanceMs(1000);
                view->tickNow();
            }
            lampAfter = QString::fromStdString(lampText(Lamp::Parameters, view->session().lamp(Lamp::Parameters)));
            // A double click on the red lamp lists the entry outside its band.
            QTimer::singleShot(0, view, [&] {
                auto* list = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(list && list->objectName() == QStringLiteral("AViewDop"));
                auto* grid = list->findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
                QVERIFY(grid);
                for (int r = 0; r < grid->rowCount(); ++r)
                    for (int c = 0; c < grid->columnCount(); ++c)
                        if (grid->item(r, c))
                            violationRows << grid->item(r, c)->text();
                list->reject();
            });
            QTest::mouseDClick(view->lampWidget(Lamp::Parameters), Qt::LeftButton);
            // A double click on the telesignal lamp shows the view's teleindication beside it.
            QTest::mouseDClick(view->lampWidget(Lamp::Signals), Qt::LeftButton);
            auto* tele = view->findChild<TeleindicationWindow*>();
            // Read straight after the double click, so the window must have been shown without a
            // modal loop of its own; isModal() being false confirms it.
            teleShown = tele && tele->isVisible() && !tele->isModal();
            test::screenshot(view, QStringLiteral("whole-program-online.png"));
            // Rejecting the view ends the online work and lets the actWork trigger return.
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();

        QVERIFY(viewSeen);
        // An empty cell or "..." means no value arrived. The failure text adds the operator's last
        // status and message count to show how far the exchange got.
        QVERIFY2(!firstValue.isEmpty() && firstValue != QStringLiteral("..."), qPrintable(firstValue + QStringLiteral(" / ") + QString::fromStdString(op.statuses.empty() ? std::string() : op.statuses.back()) + QStringLiteral(" / ") + QString::number(op.messages.size())));
        QCOMPARE(lampBefore, QString::fromUtf8(kInToleranceText));
        QCOMPARE(lampAfter, QString::fromUtf8(kOutOfToleranceText));
        QVERIFY2(violationRows.join(QLatin1Char('|')).contains(QStringLiteral("Температура подачи")),
                 qPrintable(violationRows.join(QLatin1Char('|'))));
        QVERIFY(!violationRows.join(QLatin1Char('|')).contains(QStringLiteral("обратной")));
        // A second online work on the same line shows fresh values again.
        QString secondValue;
        // The second session opens the simulated line again after the first one closed its port.
        // One tick of a second must be enough for the first row to show a value again.
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            clock.advanceMs(1000);
            view->tickNow();
            secondValue = view->paramTable()->item(0, 1)->text().trimmed();
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();
        QVERIFY2(!secondValue.isEmpty() && secondValue != QStringLiteral("..."), qPrintable(secondValue));

        QVERIFY(teleShown);
        // After its reject the view is still a child of the main window, so findChild reaches it
        // and its teleindication window, which must have been hidden along with it.
        QVERIFY(!win.findChild<OnlineView*>()->findChild<TeleindicationWindow*>()->isVisible());
        QCOMPARE(ws.port(), nullptr);   // the online work closed the port
        // Any problem the scripted operator collected fails the run with its own text.
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }

    // The operator's way to a printed report: "Работа с ЗЕНТАР", "Чтение описателей архивов"
    // / "Суточные", "Архивы", the daily blank, "Просмотр", the preview, the document, its PDF.
    void archiveReportFromTheOnlineView()
    {
        test::SimWorkstation st;
        QVERIFY(st.dir.isValid());
        test::ScriptedOperator& op = st.op;
        Workspace& ws = *st.ws;
        MainWindow& win = *st.win;
        // Runs `steps` once `ready` holds (checked every 20 ms).
        const auto when = [&win](std::function<bool()> ready, std::function<void()> steps, int tries) {
            test::whenHolds(&win, ready, steps, tries);
        };

        // -1 and 0 are the values left behind when the matching window never became ready.
        int described = -1;
        int events = -1;
        QStringList blankNames;
        int reportRows = 0, documentRecords = 0;
        QString pdfInfo;
        const QString pdf = st.dir.filePath(QStringLiteral("daily.pdf"));
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            // The daily descriptors: the window fills itself and is left with "Выход".
            when([&] {
                auto* d = win.findChild<DescriptorWindow*>();
                // Label2 is read as the descriptor count, so the window must report finished()
                // first. toInt() gives 0 for anything that is not a number, which fails the later
                // check for a positive count.
                return d && d->isVisible() && d->finished();
            }, [&] {
                auto* d = win.findChild<DescriptorWindow*>();
                described = d->findChild<QLabel*>(QStringLiteral("Label2"))->text().toInt();
                test::screenshot(d, "whole-program-descriptors.png");
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
            }, 500);
            view->action(QStringLiteral("actDescrDaily"))->trigger();

            // The event descriptors, from the same submenu, read and left with "Выход".
            when([&] {
                auto* e = win.findChild<EventDescriptorWindow*>();
                // The event window counts as ready once Label2 has any text. That text, read as a
                // number, must be positive.
                return e && e->isVisible() && !e->findChild<QLabel*>(QStringLiteral("Label2"))->text().isEmpty();
            }, [&] {
                auto* e = win.findChild<EventDescriptorWindow*>();
                events = e->findChild<QLabel*>(QStringLiteral("Label2"))->text().toInt();
                test::screenshot(e, "whole-program-events.png");
                QTest::mouseClick(e->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
            }, 500);
            view->action(QStringLiteral("actDescrEvents"))->trigger();

            // "Архивы": the daily blank over five days, "Просмотр", the preview.
            ws.reportPeriod() = {text::encodeDate(2026, 12, 5), text::encodeDate(2026, 12, 9)};
            when([&] {
                auto* r = win.findChild<ArchiveReportWindow*>();
                return r && r->isVisible();
            }, [&] {
                auto* r = win.findChild<ArchiveReportWindow*>();
                auto* list = r->findChild<QListWidget*>(QStringLiteral("ListBox1"));
                for (int i = 0; i < list->count(); ++i)
                    blankNames << list->item(i)->text();
                // In Qt 6 indexOf returns qsizetype, hence the cast. It gives -1 when the blank is
                // absent, which clears the selection; the check on blankNames then reports the
                // missing blank.
                list->setCurrentRow(int(blankNames.indexOf(QStringLiteral("Суточный отчет за месяц"))));
                test::screenshot(r, "whole-program-report-window.png");
                // Nested because the preview appears only after the Button2 click below, and that
                // click runs inside the report window's loop. This poll therefore has to be queued
                // before the click.
                when([&] {
                    auto* p = win.findChild<ReportPreview*>();
                    return p && p->isVisible();
                }, [&] {
                    auto* p = win.findChild<ReportPreview*>();
                    reportRows = ws.reportTable().rowCount;
                    test::screenshot(p, "whole-program-preview.png");
                    // The viewer is replaced so that actDocument hands its ReportDocument to this
                    // callback. The callback keeps the record count and writes the PDF that is
                    // checked later.
                    p->setDocumentViewer([&](const ReportDocument& doc) {
                        documentRecords = doc.records;
                        p->exportPdf(pdf);
                    });
                    p->findChild<QAction*>(QStringLiteral("actDocument"))->trigger();
                    // Closing the preview and accepting the report window let first the Button2
                    // click and then the actArchives trigger return; after that the view is
                    // rejected.
                    p->close();
                    r->accept();
                }, 500);
                QTest::mouseClick(r->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
            }, 500);
            view->action(QStringLiteral("actArchives"))->trigger();
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();

        QVERIFY2(described > 0, qPrintable(QString::number(described)));
        QVERIFY2(events > 0, qPrintable(QString::number(events)));
        QVERIFY(blankNames.contains(QStringLiteral("Суточный отчет за месяц")));
        QCOMPARE(reportRows, 6);        // five days and the total row
        QCOMPARE(documentRecords, 6);
        QProcess info;
        // With "-" pdftotext writes the PDF's text to standard output. If the tool is missing or
        // the PDF was never written, the output is empty and the check below fails, printing what
        // was read.
        info.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        info.waitForFinished(30000);
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("Суточный отчет за месяц")) && text.contains(QStringLiteral("За 5 дней")),
                 qPrintable(text));
        test::pagePictures(pdf, QStringLiteral("whole-program-printed"));
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }

    // No controller at all: "Чтение данных с USB-flash", the demo's sample drive by its folder,
    // the daily blank over five days of March 2026, "Просмотр", the preview.
    void reportFromTheSampleFlashDrive()
    {
        // Line::Unplugged leaves the workstation without a controller, so the report has to come
        // from the folder's files.
        test::SimWorkstation st({.line = test::SimWorkstation::Line::Unplugged});
        QVERIFY(st.dir.isValid());
        Workspace& ws = *st.ws;
        MainWindow& win = *st.win;
        test::ScriptedOperator& op = st.op;
        // Shown first so the run can check that the import window hides the main window and that
        // closing the import brings it back.
        win.show();
        // Runs `steps` once `ready` holds (checked every 20 ms).
        const auto when = [&win](std::function<bool()> ready, std::function<void()> steps, int tries) {
            test::whenHolds(&win, ready, steps, tries);
        };

        bool mainHidden = false;
        int reportRows = 0;
        QString total, firstCell;
        when([&] {
            auto* u = win.findChild<UsbImportWindow*>();
            return u && u->isVisible();
        }, [&] {
            auto* u = win.findChild<UsbImportWindow*>();
            mainHidden = !win.isVisible();
            u->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("1A2B"));
            u->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();   // the folder field
            auto* list = u->findChild<QListWidget*>(QStringLiteral("ListBox1"));
            list->setCurrentItem(list->findItems(QStringLiteral("Суточный отчет за месяц"), Qt::MatchExactly).front());
            // Set before Button1 below opens the period dialog. whenShown clicks that dialog's own
            // Button1 once it is visible, looking every 10 ms up to 300 times.
            ws.reportPeriod() = {text::encodeDate(2026, 3, 1), text::encodeDate(2026, 3, 5)};
            auto* period = u->periodDialog();
            test::whenShown(period, [period] {
                QTest::mouseClick(period->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
            });
            QTest::mouseClick(u->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
            test::screenshot(u, "whole-program-usb-window.png");
            when([&] {
                auto* p = win.findChild<ReportPreview*>();
                return p && p->isVisible();
            }, [&] {
                auto* p = win.findChild<ReportPreview*>();
                reportRows = ws.reportTable().rowCount;
                // cell takes the column first: cell(0, reportRows - 1) is the first column of the
                // last row, the total label. cell(1, 0) must hold a read value rather than a
                // placeholder.
                firstCell = QString::fromStdString(ws.reportTable().cell(1, 0)).trimmed();
                total = QString::fromStdString(ws.reportTable().cell(0, reportRows - 1));
                test::screenshot(p, "whole-program-usb-preview.png");
                p->close();
                // Button3 closes the import window, which lets the Button2 click and then the
                // actUsbFlash trigger return.
                QTest::mouseClick(u->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
            }, 500);
            QTest::mouseClick(u->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
        }, 500);
        win.action(QStringLiteral("actUsbFlash"))->trigger();

        QVERIFY(mainHidden);
        QVERIFY(win.isVisible());
        QCOMPARE(reportRows, 6);
        QCOMPARE(total, QStringLiteral("За 5 дней :"));
        QVERIFY2(!firstCell.isEmpty() && !firstCell.contains(QStringLiteral("...")), qPrintable(firstCell));
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestWholeProgram)
#include "TestWholeProgram.moc"
