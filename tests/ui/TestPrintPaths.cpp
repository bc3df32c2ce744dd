// Every print of the program, one row each, opened the operator's way on the whole program and
// printed to PDF files: "Печать документа" before any printer was chosen (the system has no
// printer), a job that fails on a printer Qt left active, a PDF in a folder that is not there,
// the same window's next print to a good file, and "Печать документа" again on the printer
// chosen. Each print either lands in its file, with the texts the page must show, or tells the
// operator why not; a failed print never keeps the next one from printing. The printers come
// from the test, not from the machine it runs on.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

#include "SimWorkstation.h"
#include "archives/ui/ExtendedIntervalView.h"
#include "archives/ui/ExtremesView.h"
#include "archives/ui/IntervalView.h"
#include "document/ui/TableView.h"
#include "online/ui/DescriptorWindow.h"
#include "online/ui/FailureReportWindow.h"
#include "online/ui/OnlineView.h"
#include "platform/Printing.h"
#include "reports/ui/ReportChartWindow.h"
#include "sim/Scenario.h"
#include "telecontrol/Telecontrol.h"
#include "telecontrol/TelecontrolRun.h"
#include "telecontrol/ui/TelecontrolWindow.h"
#include "text/DateTime.h"
#include "text/Files.h"

using namespace kv;

namespace {

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Waits (events delivered) until `ready` holds, at most a few seconds.
void waitUntil(const std::function<bool()>& ready)
{
    if (!QTest::qWaitFor(ready, 5000))
        qWarning("a window did not get ready");
}

// What Qt gives for the default printer on a machine without printers: a PDF file without a name.
std::unique_ptr<QPrinter> noPrinter(QPrinter::PrinterMode mode)
{
    auto p = std::make_unique<QPrinter>(mode);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString());
    return p;
}

// A printer that a job could not start on and that Qt left "active", as some of its versions do:
// it refuses every later setting and job. A painter of its own keeps it so until it goes.
class StuckPrinter : public QPrinter {
public:
    StuckPrinter(PrinterMode mode, const QString& file) : QPrinter(mode)
    {
        setOutputFormat(QPrinter::PdfFormat);
        setOutputFileName(file);
        held_.begin(this);
    }
    ~StuckPrinter() override { held_.end(); }

private:
    QPainter held_;
};

// A print of one window: how its print dialog is answered, how the operator prints.
struct Path {
    std::function<void(std::function<bool(QPrinter&)>)> setDialog;
    std::function<void(bool choosePrinter)> print;
    bool documentCommand = true;   // "Печать документа": a print without the dialog
};

} // namespace

class TestPrintPaths : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SimWorkstation> st_;
    QStringList faults_;
    int sequences_ = 0;
    QString stuckFile_;   // when set, the next printer made is stuck, printing to this file

    Workspace& ws() { return *st_->ws; }
    MainWindow& win() { return *st_->win; }

    // Runs `steps` on the modal window named `name` once it is up and no exchange runs; closes
    // it afterwards when the steps left it open.
    void whenOpen(const QString& name, std::function<void(QWidget*)> steps, int tries = 500)
    {
        QTimer::singleShot(10, &win(), [this, name, steps, tries] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w->objectName() == name && w->isVisible() && !ws().lineBusy()) {
                steps(w);
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->reject();
                else if (w->isVisible())
                    w->close();
            } else if (tries > 0) {
                whenOpen(name, steps, tries - 1);
            } else {
                faults_ << name + QStringLiteral(" did not open");
            }
        });
    }

    // The prints of one path, checked as they go.
    void printSequence(const Path& path, const QString& stem, const QStringList& texts)
    {
        ++sequences_;
        test::ScriptedOperator& op = st_->op;
        const QString folder = st_->dir.filePath(QStringLiteral("печать"));
        QDir().mkpath(folder);
        const QString missing = folder + QStringLiteral("/нет такой папки/") + stem + QStringLiteral(".pdf");
        const QString pdf = folder + QLatin1Char('/') + stem + QStringLiteral(".pdf");
        const auto toFile = [](const QString& file) {
            return [file](QPrinter& p) {
                p.setOutputFormat(QPrinter::PdfFormat);
                p.setOutputFileName(file);
                return true;
            };
        };

        if (path.documentCommand) {
            // No printer chosen and none in the system: the operator is told so.
            op.expectMessageStart(std::string(kPrintFailedStart) + "принтер не выбран");
            path.print(false);
            // The printer chosen is stuck: its job fails, the operator is told, and the window
            // goes on with a fresh printer, so the prints below can print.
            stuckFile_ = folder + QLatin1Char('/') + stem + QStringLiteral("-занят.pdf");
            path.setDialog([](QPrinter&) { return true; });
            op.expectMessageStart(std::string(kPrintFailedStart) + "не удалось записать файл");
            path.print(true);
            if (!stuckFile_.isEmpty())
                faults_ << stem + QStringLiteral(": \"Выбор принтера\" made no printer");
        }
        // A PDF in a folder that is not there: told, and nothing written.
        path.setDialog(toFile(missing));
        op.expectMessageStart(std::string(kPrintFailedStart) + "нет папки");
        path.print(true);
        if (QFile::exists(missing))
            faults_ << stem + QStringLiteral(": a file in a missing folder");
        // The same window's next print prints.
        path.setDialog(toFile(pdf));
        path.print(true);
        if (!QFile::exists(pdf)) {
            faults_ << stem + QStringLiteral(": nothing printed after a failed print");
            return;
        }
        // The page's text with its runs of blanks as one (pdftotext's layout is not ours).
        const QString text = pdfText(pdf).simplified();
        for (const QString& t : texts)
            if (!text.contains(t.simplified()))
                faults_ << stem + QStringLiteral(": the page lacks \"") + t + QStringLiteral("\":\n") + text;
        // The first page as a picture to look at.
        test::pagePictures(pdf, QStringLiteral("print-") + stem, 60,
                           {QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1")});
        // "Печать документа" on the printer chosen.
        if (path.documentCommand) {
            QFile::remove(pdf);
            path.print(false);
            if (!QFile::exists(pdf))
                faults_ << stem + QStringLiteral(": \"Печать документа\" printed nothing on the chosen printer");
        }
    }

    // The table view's printer, which the online view's prints and the archive windows use.
    Path tablePath(std::function<void(bool)> print)
    {
        TableView* table = win().findChild<TableView*>();
        return {[table](std::function<bool(QPrinter&)> d) { table->setPrintDialog(std::move(d)); }, std::move(print)};
    }

    // An archive window's "Печать" menu: "Выбор принтера" and "Печать документа".
    Path archiveWindowPath(QWidget* w)
    {
        return tablePath([w](bool choose) {
            w->findChild<QAction*>(choose ? QStringLiteral("actPrinter") : QStringLiteral("actPrint"))->trigger();
        });
    }

    // Online work on the demo controller; `inView` runs in the online view.
    void online(const std::function<void(OnlineView*)>& inView)
    {
        bool seen = false;
        QTimer::singleShot(0, &win(), [&] {
            auto* view = win().findChild<OnlineView*>();
            if (!view)
                return;
            seen = true;
            for (int i = 0; i < 3; ++i) {
                st_->clock.advanceMs(1000);
                view->tickNow();
            }
            inView(view);
            view->reject();
        });
        win().action(QStringLiteral("actWork"))->trigger();
        QVERIFY(seen);
    }

    // The daily report of five days in the preview; `inPreview` runs there.
    void dailyReport(OnlineView* view, const std::function<void(QWidget*)>& inPreview)
    {
        ws().reportPeriod() = {text::encodeDate(2026, 12, 5), text::encodeDate(2026, 12, 9)};
        whenOpen(QStringLiteral("TPN9"), [](QWidget* d) {
            waitUntil([d] { return static_cast<DescriptorWindow*>(d)->finished(); });
        });
        view->action(QStringLiteral("actDescrDaily"))->trigger();
        whenOpen(QStringLiteral("TPn11"), [this, inPreview](QWidget* r) {
            auto* list = r->findChild<QListWidget*>(QStringLiteral("ListBox1"));
            const auto items = list->findItems(QStringLiteral("Суточный отчет за месяц"), Qt::MatchExactly);
            if (items.isEmpty())
                return;
            list->setCurrentItem(items.first());
            whenOpen(QStringLiteral("TANewPrint"), inPreview);
            r->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        });
        view->action(QStringLiteral("actArchives"))->trigger();
    }

private Q_SLOTS:
    void init()
    {
        st_ = std::make_unique<test::SimWorkstation>();
        faults_.clear();
        sequences_ = 0;
        stuckFile_.clear();
        setPrinterMaker([this](QPrinter::PrinterMode mode) -> std::unique_ptr<QPrinter> {
            if (stuckFile_.isEmpty())
                return noPrinter(mode);
            return std::make_unique<StuckPrinter>(mode, std::exchange(stuckFile_, QString()));
        });
    }
    void cleanup()
    {
        st_.reset();
        setPrinterMaker({});
    }

    void everyPrintPrintsOrSaysWhyNot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("group") << QStringLiteral("group");
        QTest::newRow("failure statement") << QStringLiteral("failures");
        QTest::newRow("interval archive") << QStringLiteral("interval");
        QTest::newRow("extended interval archive") << QStringLiteral("extended");
        QTest::newRow("extremes") << QStringLiteral("extremes");
        QTest::newRow("telecontrol journal") << QStringLiteral("journal");
        QTest::newRow("report document") << QStringLiteral("document");
        QTest::newRow("report chart") << QStringLiteral("chart");
        QTest::newRow("table view") << QStringLiteral("table");
    }

    void everyPrintPrintsOrSaysWhyNot()
    {
        QFETCH(QString, path);
        auto scenario = sim::Scenario::demo(st_->station());
        st_->station().extremes().seedDemo();

        if (path == QStringLiteral("group")) {
            online([&](OnlineView* view) {
                printSequence(tablePath([view](bool choose) {
                                  view->action(choose ? QStringLiteral("actPrinter") : QStringLiteral("actPrint"))->trigger();
                              }),
                              QStringLiteral("group"),
                              {QStringLiteral("Параметр"), QStringLiteral("Значение"), QStringLiteral("Страница 1"),
                               QStringLiteral("декабря")});
            });
        } else if (path == QStringLiteral("failures")) {
            online([&](OnlineView* view) {
                printSequence(tablePath([this, view](bool choose) {
                                  whenOpen(QStringLiteral("TPn24"), [](QWidget* w) {
                                      waitUntil([w] { return static_cast<FailureReportWindow*>(w)->isReady(); });
                                      // The newest month's failures.
                                      auto* history = w->findChild<QListWidget*>(QStringLiteral("RCL1"));
                                      if (history->count() > 0)
                                          history->item(history->count() - 1)->setCheckState(Qt::Checked);
                                      w->findChild<QPushButton*>(QStringLiteral("PrintButton"))->click();
                                  });
                                  view->action(choose ? QStringLiteral("actFailurePrinter")
                                                      : QStringLiteral("actFailurePrint"))->trigger();
                              }),
                              QStringLiteral("failures"),
                              {QStringLiteral("Ведомость отказов ЗЕНТАР"), QStringLiteral("Дата составления отчета"),
                               QStringLiteral("ОТКАЗЫ ЗЕНТАР за"), QStringLiteral("Датчики")});
            });
        } else if (path == QStringLiteral("interval")) {
            online([&](OnlineView* view) {
                whenOpen(QStringLiteral("TPn27"), [&](QWidget* w) {
                    w->findChild<QAction*>(QStringLiteral("actRead"))->trigger();
                    printSequence(archiveWindowPath(w), QStringLiteral("interval"),
                                  {QStringLiteral("Дата составления отчета :11  декабря  2026  года   время :10:3"),
                                   QStringLiteral("Значение"), QStringLiteral("Страница 1")});
                });
                view->action(QStringLiteral("actAuxiliaryArchive"))->trigger();
            });
        } else if (path == QStringLiteral("extended")) {
            online([&](OnlineView* view) {
                whenOpen(QStringLiteral("TAinterval"), [&](QWidget* w) {
                    auto* ev = static_cast<ExtendedIntervalView*>(w);
                    whenOpen(QStringLiteral("TPN9"), [](QWidget* d) {
                        waitUntil([d] { return static_cast<DescriptorWindow*>(d)->finished(); });
                    });
                    ev->findChild<QAction*>(QStringLiteral("actDescriptors"))->trigger();
                    if (ev->archiveList()->count() == 0) {
                        faults_ << QStringLiteral("no extended archives");
                        return;
                    }
                    ev->archiveList()->setCurrentRow(0);
                    ev->findChild<QAction*>(QStringLiteral("actRead"))->trigger();
                    QTreeWidget* tree = ev->tree();
                    if (tree->topLevelItemCount() == 0) {
                        faults_ << QStringLiteral("nothing read from the extended archive");
                        return;
                    }
                    tree->setCurrentItem(tree->topLevelItem(0));
                    printSequence(archiveWindowPath(w), QStringLiteral("extended"),
                                  {QStringLiteral("Расширенный архив интервалов")});
                });
                view->action(QStringLiteral("actExtendedArchives"))->trigger();
            });
        } else if (path == QStringLiteral("extremes")) {
            online([&](OnlineView* view) {
                whenOpen(QStringLiteral("TPn21"), [&](QWidget* w) {
                    w->findChild<QAction*>(QStringLiteral("actRead"))->trigger();
                    printSequence(archiveWindowPath(w), QStringLiteral("extremes"),
                                  {QStringLiteral("ЭКСТРЕМУМЫ"), QStringLiteral("Дата составления отчета")});
                });
                view->action(QStringLiteral("actExtremes"))->trigger();
            });
        } else if (path == QStringLiteral("journal")) {
            QVERIFY(text::writeFileAtomic(ws().filePath(kJournalFileName),
                                          TelecontrolJournal::encode({"Петров П.П.", "11.12.2026 10:20:05",
                                                                      "Насос 2 включить", "Выполнена"})));
            online([&](OnlineView* view) {
                whenOpen(QStringLiteral("TeleindicationWindow"), [&](QWidget* tele) {
                    whenOpen(QStringLiteral("TelecontrolWindow"), [&](QWidget* tu) {
                        auto* journal = static_cast<TelecontrolWindow*>(tu)->journalWindow();
                        whenOpen(QStringLiteral("TelecontrolJournalWindow"), [&](QWidget*) {
                            printSequence({[journal](std::function<bool(QPrinter&)> d) { journal->setPrintDialog(std::move(d)); },
                                           [journal](bool choose) {
                                               journal->findChild<QAction*>(choose ? QStringLiteral("actChoosePrinter")
                                                                                   : QStringLiteral("actPrint"))->trigger();
                                           }},
                                          QStringLiteral("journal"),
                                          {QStringLiteral("Журнал ТЕЛЕУПРАВЛЕНИЕ"), QStringLiteral("Диспетчер"),
                                           QStringLiteral("выполнения"), QStringLiteral("Петров П.П.")});
                        });
                        tu->findChild<QAction*>(QStringLiteral("actJournal"))->trigger();
                    });
                    tele->findChild<QAction*>(QStringLiteral("actTelecontrol"))->trigger();
                });
                view->action(QStringLiteral("actTeleindication"))->trigger();
            });
        } else if (path == QStringLiteral("document")) {
            online([&](OnlineView* view) {
                dailyReport(view, [&](QWidget* preview) {
                    // The document's own preview window prints: its printer gets the file the
                    // operator chooses there, then its pages are printed.
                    auto answer = std::make_shared<std::function<bool(QPrinter&)>>();
                    Path p;
                    p.documentCommand = false;
                    p.setDialog = [answer](std::function<bool(QPrinter&)> d) { *answer = std::move(d); };
                    p.print = [this, preview, answer](bool) {
                        whenOpen(QStringLiteral("DocumentPreview"), [answer](QWidget* w) {
                            auto* dlg = static_cast<QPrintPreviewDialog*>(w);
                            if ((*answer)(*dlg->printer()))
                                dlg->findChild<QPrintPreviewWidget*>()->print();
                            dlg->accept();
                        });
                        preview->findChild<QAction*>(QStringLiteral("actDocument"))->trigger();
                    };
                    printSequence(p, QStringLiteral("document"),
                                  {QStringLiteral("Суточный отчет за месяц"), QStringLiteral("За 5 дней")});
                });
            });
        } else if (path == QStringLiteral("chart")) {
            online([&](OnlineView* view) {
                dailyReport(view, [&](QWidget* preview) {
                    whenOpen(QStringLiteral("ReportChartWindow"), [&](QWidget* w) {
                        auto* chart = static_cast<ReportChartWindow*>(w);
                        Path p;
                        p.documentCommand = false;
                        p.setDialog = [chart](std::function<bool(QPrinter&)> d) { chart->setPrintDialog(std::move(d)); };
                        p.print = [chart](bool) { chart->findChild<QPushButton*>(QStringLiteral("printButton"))->click(); };
                        printSequence(p, QStringLiteral("chart"), {QStringLiteral("Суточный отчет за месяц")});
                    });
                    preview->findChild<QAction*>(QStringLiteral("actChart"))->trigger();
                });
            });
        } else if (path == QStringLiteral("table")) {
            ReportTable& t = ws().reports().table;
            t.clear();
            t.title = "Таблица отчета";
            t.setShape({"Дата", "Время", "Значение"}, 1);
            for (int c = 0; c < 3; ++c)
                t.setCell(c, 0, "ячейка " + std::to_string(c));
            TableView view(t, st_->op);
            view.resize(1000, 700);
            view.show();
            printSequence({[&view](std::function<bool(QPrinter&)> d) { view.setPrintDialog(std::move(d)); },
                           [&view](bool choose) {
                               view.findChild<QAction*>(choose ? QStringLiteral("actChoosePrinter")
                                                               : QStringLiteral("actPrintDocument"))->trigger();
                           }},
                          QStringLiteral("table"), {QStringLiteral("Таблица отчета"), QStringLiteral("ячейка 2")});
        }

        QCOMPARE(sequences_, 1);
        QVERIFY2(faults_.isEmpty(), qPrintable(faults_.join(QLatin1Char('\n'))));
        for (const auto& p : st_->op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestPrintPaths)
#include "TestPrintPaths.moc"
