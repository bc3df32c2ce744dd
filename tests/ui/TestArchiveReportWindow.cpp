// "Отчеты по архивам" with the store: the controllers collected into it are offered, and the
// report from the store is the one the controller gave, also when the controller is off.
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimWorkstation.h"
#include "app/CommandLine.h"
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
        ArchiveReportWindow w(ws);
        int previews = 0;
        // The preview of the first report, as the program shows it, and its exports.
        const QString pdf = QString::fromStdString((sw.folder / "store.pdf").string());
        const QString xlsx = QString::fromStdString((sw.folder / "store.xlsx").string());
        w.setPreview([&] {
            if (++previews > 1)
                return;
            ReportPreview p(ws);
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
        QCOMPARE(cli({"collect", "Котельная", "--from", "2026-12-01", "--to", "2026-12-10"}).first, kCliOk);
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
};

QTEST_MAIN(TestArchiveReportWindow)
#include "TestArchiveReportWindow.moc"
