// "Отчеты по архивам" with the store: the controllers collected into it are offered, and the
// report from the store is the one the controller gave, also when the controller is off.
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QTableWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimWorkstation.h"
#include "app/CommandLine.h"
#include "reports/ReportChart.h"
#include "text/Cp1251.h"
#include "reports/ReportExport.h"
#include "reports/ui/ArchiveReportWindow.h"
#include "reports/ui/ReportPreview.h"

using namespace kv;

namespace {

// The line of a controller that is switched off: its port does not open.
class NoPort final : public PortOpener {
public:
    std::unique_ptr<SerialPort> open(const std::string&) override { return nullptr; }
};

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// The command-line tool on the workspace; its standard output, or its standard error when it
// failed.
std::pair<int, std::string> cli(Workspace& ws, std::vector<std::string> args)
{
    std::ostringstream out, err;
    CliOptions o;
    std::string e;
    if (!parseCliOptions(args, o, e))
        return {-1, e};
    const int rc = runCli(ws, o, out, err);
    return {rc, rc == kCliOk ? out.str() : err.str()};
}

// Chooses the stored controller `index` and the blank in the window.
void chooseFromStore(ArchiveReportWindow& w, int index, const QString& blank)
{
    w.refresh();
    auto* fromStore = w.findChild<QRadioButton*>(QStringLiteral("FromStore"));
    QTest::mouseClick(fromStore, Qt::LeftButton, {}, QPoint(8, fromStore->height() / 2));
    w.findChild<QComboBox*>(QStringLiteral("StoredControllers"))->setCurrentIndex(index);
    auto* blanks = w.findChild<QListWidget*>(QStringLiteral("ListBox1"));
    for (int i = 0; i < blanks->count(); ++i)
        if (blanks->item(i)->text() == blank)
            blanks->setCurrentRow(i);
}

} // namespace

class TestArchiveReportWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportFromTheStoreIsTheControllersReport()
    {
        test::SimWorkstation sw;
        Workspace& ws = *sw.ws;
        auto cli = [&](std::vector<std::string> args) {
            std::ostringstream out, err;
            CliOptions o;
            std::string e;
            if (!parseCliOptions(args, o, e))
                return std::pair<int, std::string>(-1, e);
            const int rc = runCli(ws, o, out, err);
            return std::pair<int, std::string>(rc, rc == kCliOk ? out.str() : err.str());
        };
        ArchiveReportWindow w(ws, ws.descriptors(), ws.reports());
        int previews = 0;
        // The preview of the first report, as the program shows it, and its exports.
        const QString pdf = QString::fromStdString((sw.folder / "store.pdf").string());
        const QString xlsx = QString::fromStdString((sw.folder / "store.xlsx").string());
        w.setPreview([&] {
            if (++previews > 1)
                return;
            ReportPreview p(ws, ws.reports());
            p.prepareWithoutDisplay();
            p.resize(900, 420);
            p.show();
            test::screenshot(&p, QStringLiteral("archive-report-from-store-preview.png"));
            p.exportPdf(pdf);
            p.exportXlsx(xlsx);
            p.hide();
        });
        auto* fromLine = w.findChild<QRadioButton*>(QStringLiteral("FromLine"));
        auto* fromStore = w.findChild<QRadioButton*>(QStringLiteral("FromStore"));
        auto* controllers = w.findChild<QComboBox*>(QStringLiteral("StoredControllers"));
        auto* blanks = w.findChild<QListWidget*>(QStringLiteral("ListBox1"));
        auto* view = w.findChild<QPushButton*>(QStringLiteral("Button2"));
        QVERIFY(fromLine && fromStore && controllers && blanks && view);

        // No store yet: only the controller, and looking made no store.
        w.show();
        w.refresh();
        test::screenshot(&w, QStringLiteral("archive-report-without-store.png"));
        QVERIFY(fromLine->isChecked());
        QVERIFY(!fromStore->isEnabled());
        QVERIFY(!std::filesystem::exists(ws.filePath("Archives.db")));

        QCOMPARE(cli({"descriptors", "daily"}).first, kCliOk);
        // From the day before the period: the counters' first increments need its readings.
        QCOMPARE(cli({"collect", "Котельная", "--from", "2026-11-30", "--to", "2026-12-10"}).first, kCliOk);
        QCOMPARE(cli({"collect", "ЦТП", "--identity", "7", "--from", "2026-12-09", "--to", "2026-12-10"}).first, kCliOk);
        const auto line = cli({"report", "Суточный отчет за месяц", "--from", "2026-12-01 00:00", "--to", "2026-12-10 00:00"});
        QCOMPARE(line.first, kCliOk);
        NoPort off;
        ws.setPortOpener(&off);
        sw.controller.reset();

        w.refresh();
        QVERIFY(fromStore->isEnabled());
        QCOMPARE(controllers->count(), 2);
        QCOMPARE(controllers->itemText(0), QStringLiteral("Котельная (1)"));
        QCOMPARE(controllers->itemText(1), QStringLiteral("ЦТП (7)"));
        QVERIFY(!controllers->isEnabled());
        QTest::mouseClick(fromStore, Qt::LeftButton, {}, QPoint(8, fromStore->height() / 2));
        QVERIFY(fromStore->isChecked());
        QVERIFY(controllers->isEnabled());
        for (int i = 0; i < blanks->count(); ++i)
            if (blanks->item(i)->text() == QStringLiteral("Суточный отчет за месяц"))
                blanks->setCurrentRow(i);
        ws.reportPeriod() = {text::encodeDate(2026, 12, 1), text::encodeDate(2026, 12, 10)};
        QTest::mouseClick(view, Qt::LeftButton);
        QCOMPARE(previews, 1);
        QCOMPARE(QString::fromStdString(reportCsv(ws.reportTable())), QString::fromStdString(line.second));
        QVERIFY(QFileInfo(pdf).size() > 1000);
        QVERIFY(QFileInfo(xlsx).size() > 1000);
        test::screenshot(&w, QStringLiteral("archive-report-from-store.png"));

        // The other controller: only its last two days were collected, the days before show
        // the placeholder, and the totals are of those two days, as a controller whose
        // archive began there would give them.
        controllers->setCurrentIndex(1);
        QTest::mouseClick(view, Qt::LeftButton);
        QCOMPARE(previews, 2);
        const std::string csv = reportCsv(ws.reportTable());
        QVERIFY2(csv.find("\n01.12.26;...;...;") != std::string::npos, csv.c_str());
        QVERIFY2(csv.find("\n09.12.26;...;") == std::string::npos, csv.c_str());
        QVERIFY2(csv.find("\nЗа 10 дней :;") != std::string::npos, csv.c_str());
        QVERIFY2(csv.find("\nЗа 10 дней :;...;") == std::string::npos, csv.c_str());

        // A store that went bad meanwhile: its reason, no preview.
        std::filesystem::resize_file(ws.filePath("Archives.db"), 0);
        std::filesystem::remove(ws.filePath("Archives.db-wal"));
        std::filesystem::remove(ws.filePath("Archives.db-shm"));
        std::ofstream(ws.filePath("Archives.db"), std::ios::binary) << std::string(4096, 'x');
        sw.op.expectMessageStart("Хранилище архивов " + ws.filePath("Archives.db"));
        QTest::mouseClick(view, Qt::LeftButton);
        QCOMPARE(previews, 2);
        for (const auto& p : sw.op.problems())
            QFAIL(p.c_str());
    }

    // An operator with a Russian locale reads "85,11": the report's cells, the preview, the PDF
    // and the CSV show the comma; the XLSX keeps numbers as numbers and the chart still reads
    // them. The command-line tool writes the same with --decimal ,.
    void numbersInTheOperatorsDecimalSeparator()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
        test::SimWorkstation sw;
        Workspace& ws = *sw.ws;
        QCOMPARE(cli(ws, {"descriptors", "daily"}).first, kCliOk);
        QCOMPARE(cli(ws, {"collect", "Котельная", "--from", "2026-11-30", "--to", "2026-12-04"}).first, kCliOk);
        const auto tool = cli(ws, {"report", "Суточный отчет за месяц", "--from", "2026-12-01 00:00", "--to",
                                   "2026-12-03 00:00", "--decimal", ","});
        QCOMPARE(tool.first, kCliOk);
        const auto point = cli(ws, {"report", "Суточный отчет за месяц", "--from", "2026-12-01 00:00", "--to",
                                    "2026-12-03 00:00"});
        QVERIFY(point.second != tool.second);

        const QString pdf = QString::fromStdString((sw.folder / "ru.pdf").string());
        const QString xlsx = QString::fromStdString((sw.folder / "ru.xlsx").string());
        const QString csv = QString::fromStdString((sw.folder / "ru.csv").string());
        QString shown;
        ArchiveReportWindow w(ws, ws.descriptors(), ws.reports());
        w.setPreview([&] {
            ReportPreview p(ws, ws.reports());
            p.prepareWithoutDisplay();
            shown = p.grid()->item(p.headerRows(), 1)->text();
            QVERIFY(p.exportPdf(pdf) && p.exportXlsx(xlsx) && p.exportCsv(csv));
        });
        chooseFromStore(w, 0, QStringLiteral("Суточный отчет за месяц"));
        ws.reportPeriod() = {text::encodeDate(2026, 12, 1), text::encodeDate(2026, 12, 3)};
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);

        const std::string cells = reportCsv(ws.reportTable());
        QCOMPARE(QString::fromStdString(cells), QString::fromStdString(tool.second));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+,\\d\\d$")).match(shown).hasMatch(), qPrintable(shown));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().toStdString(), text::kUtf8Bom + cells);
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("01.12.26")) && text.contains(shown), qPrintable(text));
        // The first day's row: its date, then numbers with the comma only.
        const auto row = QRegularExpression(QStringLiteral("^\\s*01\\.12\\.26\\s+(.*)$"), QRegularExpression::MultilineOption)
                             .match(text);
        QVERIFY2(row.hasMatch() && row.captured(1).contains(shown) && !row.captured(1).contains(QLatin1Char('.')),
                 qPrintable(text));

        // The XLSX holds the number itself with the column's decimals, as with a point.
        const QString script = QStringLiteral(
            "import openpyxl,sys\n"
            "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
            "rows=[r for r in ws.iter_rows()]\n"
            "row=[r for r in rows if str(r[0].value).startswith('01.12.26')][0]\n"
            "print(type(row[1].value).__name__, row[1].value, row[1].number_format)\n");
        const QString got = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, xlsx}).trimmed();
        const double value = QLocale().toDouble(shown);
        QCOMPARE(got, QStringLiteral("float %1 0.00").arg(QString::number(value, 'g', 10)));

        // The chart reads the cells it draws.
        const ReportChartData chart = reportChart(ws.reportTable());
        QVERIFY(!chart.series.empty());
        QCOMPARE(chart.series[0].values[0], value);
        for (const auto& p : sw.op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestArchiveReportWindow)
#include "TestArchiveReportWindow.moc"
