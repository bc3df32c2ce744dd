// The report table's view and its printed pages: what the operator sees, what a printer gets
// (checked on real PDF files with poppler's tools), and leaving while a print runs.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ScriptedOperator.h"
#include "Screenshot.h"
#include "document/PagePrinter.h"
#include "document/ui/TableView.h"
#include "platform/Printing.h"
#include "platform/QtCanvas.h"

using namespace kv;

namespace {

// Builds a table of `rows` rows with six columns and one merged heading given by 2 and 4. Cells
// follow the row index: column 1 is the hour r % 24 padded to two digits (r = 27 gives "03:00"),
// column 2 is 70 + r / 8 with three decimals (r = 59 gives 77.375), and column 4 is 12.5 + r with
// two decimals (r = 3 gives 15.50).
ReportTable sample(int rows)
{
    ReportTable t;
    t.title = "Часовой отчет";
    t.subtitle = "за 12.12.2026";
    t.setShape({"Дата ", "Время ", "Температура подачи ", "Давление ", "Расход ", "Время исправной работы "}, rows);
    t.merged = {{"Подающий трубопровод", 2, 4}};
    for (int r = 0; r < rows; ++r) {
        t.setCell(0, r, "12.12.26");
        t.setCell(1, r, QStringLiteral("%1:00").arg(r % 24, 2, 10, QLatin1Char('0')).toStdString());
        t.setCell(2, r, QString::number(70.0 + r * 0.125, 'f', 3).toStdString());
        t.setCell(3, r, "0.612");
        t.setCell(4, r, QString::number(12.5 + r, 'f', 2).toStdString());
        t.setCell(5, r, "1.00");
    }
    return t;
}

// Waits up to 60 s and returns the program's stdout. On a timeout or a nonzero exit it returns
// "<failed: …>" with stderr instead, so callers' text checks fail and the QVERIFY2 messages show
// the tool's error.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the count from pdfinfo's "Pages:" line; mid(6) skips those six characters. It returns -1
// when no such line exists, including after a failed run, so any comparison with an expected count
// fails.
int pageCount(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Setting -f and -l to the same number extracts exactly one page; "-" sends the text to stdout,
// where run collects it.
QString pageText(const QString& pdf, int page)
{
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                QString::number(page), pdf, QStringLiteral("-")});
}

} // namespace

class TestTableView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The view clears the table's stop flag when it opens, and the exit action sets it again and
    // hides the window.
    void viewShowsTheCellsBelowTheDrawnHeader()
    {
        ReportTable t = sample(30);
        t.stop = true;
        test::ScriptedOperator op;
        TableView view(t, op);
        view.resize(1200, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.windowTitle(), QStringLiteral("Часовой отчет за 12.12.2026"));
        QVERIFY(!t.stop);   // cleared when the view opens

        QTableWidget* grid = view.grid();
        QCOMPARE(grid->rowCount(), 30);
        QCOMPARE(grid->columnCount(), 6);
        // Row 3, column 4 holds 12.5 + 3 = 15.50, which the grid shows with two leading spaces.
        QCOMPARE(grid->item(3, 4)->text(), QStringLiteral("  15.50"));
        // Each grid column is one pixel narrower than its table column.
        for (int c = 0; c < 6; ++c)
            QCOMPARE(grid->columnWidth(c), t.columns[c].width - 1);
        // The table is centred, with left = (view width − total width) / 2, clamped to 0 when the
        // table is wider than the view.
        QCOMPARE(view.tableLeft(), std::max(0, (view.width() - t.totalWidth) / 2));
        // The long header wraps in the view's own font.
        QVERIFY(t.headerLinesOf(5).size() >= 2);
        QCOMPARE(view.headerImage()->pixmap().height(), 200);
        // 30 rows do not fit in the grid's height: room for the scroll bar.
        QCOMPARE(grid->width(), t.totalWidth + (30 * 16 > grid->height() ? 20 : 5));

        // Although column 3 is asked for, the current column comes back as 0: the view keeps the
        // current cell in the first column and lets only the row move.
        grid->setCurrentCell(5, 3);
        QCOMPARE(grid->currentRow(), 5);
        QCOMPARE(grid->currentColumn(), 0);

        test::screenshot(&view, QStringLiteral("table_view.png"));

        // Triggering the exit action by its object name follows the same path as the operator's
        // "Выход".
        view.findChild<QAction*>("actExit")->trigger();
        QVERIFY(t.stop);
        QVERIFY(!view.isVisible());
    }

    void printedPdfRepeatsTheHeaderNumbersPagesAndSignsTheLast()
    {
        QTemporaryDir dir;
        // Sixty rows take exactly two pages, so the header repeats once and the signatures land on
        // the second page.
        ReportTable t = sample(60);
        const PrintTexts texts{customerHeadingLines(), true, {"Начальник котельной ____________", "Инженер ____________"}};
        QFont base(QStringLiteral("DejaVu Sans"));
        base.setPointSize(9);
        PrintResult result;
        const QByteArray pdf = tableAsPdf(t, texts, CellPlacement::Centred, base, false, &result);
        // The bytes go to a real file because pdfinfo and pdftotext read only from disk.
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        f.close();
        test::pagePictures(path, QStringLiteral("report_page"));

        // The printer's own page count and poppler's count of the written file must agree.
        QCOMPARE(result.pages, 2);
        QCOMPARE(pageCount(path), 2);
        const QString one = pageText(path, 1);
        const QString two = pageText(path, 2);
        QVERIFY2(one.contains(QStringLiteral("Часовой отчет")), qPrintable(one));
        QVERIFY(one.contains(QStringLiteral("Наименование потребителя")));
        QVERIFY(one.contains(QStringLiteral("за 12.12.2026")));
        QVERIFY(one.contains(QStringLiteral("Страница 1")));
        QVERIFY2(two.contains(QStringLiteral("Страница 2")), qPrintable(two));
        // The column headings, including the merged one, repeat on every page.
        for (const QString& page : {one, two}) {
            QVERIFY(page.contains(QStringLiteral("Подающий трубопровод")));
            QVERIFY(page.contains(QStringLiteral("Давление")));
            QVERIFY(page.contains(QStringLiteral("исправной")));
        }
        // The title is printed only on the first page, and the signatures only on the last.
        QVERIFY(!two.contains(QStringLiteral("Часовой отчет")));
        QVERIFY(!one.contains(QStringLiteral("Начальник котельной")));
        QVERIFY(two.contains(QStringLiteral("Начальник котельной")));
        QVERIFY(two.contains(QStringLiteral("Инженер")));
        QVERIFY(two.contains(QStringLiteral("77.375")));   // the last row, 70 + 59 / 8
    }

    void printDocumentGoesToTheCurrentPrinterAndStopsWhenTheOperatorLeaves()
    {
        QTemporaryDir dir;
        // Four hundred rows make a job of many pages, so stopping after the first one is visible
        // in the page count.
        ReportTable t = sample(400);
        test::ScriptedOperator op;
        TableView view(t, op);
        view.resize(1200, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.printer().setOutputFormat(QPrinter::PdfFormat);
        const QString path = dir.filePath(QStringLiteral("view.pdf"));
        view.printer().setOutputFileName(path);

        // The operator presses "Выход" while the first page is being printed.
        QTimer::singleShot(0, &view, [&view] { view.findChild<QAction*>("actExit")->trigger(); });
        const PrintResult r = view.printDocument();
        QVERIFY(r.stopped);
        QCOMPARE(r.pages, 1);
        QCOMPARE(pageCount(path), 1);
        QVERIFY(!view.isVisible());
    }

    // The dialog is replaced by a lambda that points the printer at a PDF file and returns
    // `answer`. With false no file is written; with true, three rows fit on one page.
    void choosingAPrinterPrintsOnlyOnOk()
    {
        QTemporaryDir dir;
        ReportTable t = sample(3);
        test::ScriptedOperator op;
        TableView view(t, op);
        view.resize(1200, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString path = dir.filePath(QStringLiteral("chosen.pdf"));
        bool answer = false;
        // `answer` is captured by reference, so changing it between the two triggers changes what
        // the dialog returns.
        view.setPrintDialog([&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(path);
            return answer;
        });
        view.findChild<QAction*>("actChoosePrinter")->trigger();
        QVERIFY(!QFile::exists(path));
        answer = true;
        view.findChild<QAction*>("actChoosePrinter")->trigger();
        QCOMPARE(pageCount(path), 1);
        QVERIFY(pageText(path, 1).contains(QStringLiteral("Страница 1")));
    }

    // A job that failed on the printer after all (the printer refused it) leaves a Qt printer
    // "active" for good; the choice goes on with a fresh printer set up like it.
    void aPrinterThatFailedAJobIsReplacedByAFreshOne()
    {
        QTemporaryDir dir;
        PrinterChoice choice;
        choice.printer().setOutputFormat(QPrinter::PdfFormat);
        choice.printer().setPageOrientation(QPageLayout::Landscape);
        const QString path = dir.filePath(QStringLiteral("after.pdf"));
        choice.printer().setOutputFileName(path);
        // Clearing the output file name makes painter.begin fail, so the job fails as it would on
        // a printer that went away.
        const std::string message = choice.print([](QPrinter& p) {
            p.setOutputFileName(QString());   // what a printer that went away amounts to
            QPainter painter;
            return painter.begin(&p);
        });
        // rfind from position 0 can match only at the start, so this checks that the message
        // starts with kPrintFailedStart.
        QVERIFY2(message.rfind(kPrintFailedStart, 0) == 0, message.c_str());
        // Idle state and the kept Landscape orientation show that the choice now holds a new
        // printer with the old one's layout. The output file name is set again, since the test
        // does not rely on it being kept.
        QCOMPARE(choice.printer().printerState(), QPrinter::Idle);
        QCOMPARE(choice.printer().pageLayout().orientation(), QPageLayout::Landscape);
        choice.printer().setOutputFileName(path);
        QCOMPARE(choice.printer().outputFileName(), path);
        // A second job on the replaced printer succeeds, returns an empty message and writes one
        // page.
        const std::string second = choice.print([](QPrinter& p) {
            QPainter painter;
            if (!painter.begin(&p))
                return false;
            painter.drawText(100, 100, QStringLiteral("Страница 1"));
            return true;
        });
        QVERIFY2(second.empty(), second.c_str());
        QCOMPARE(pageCount(path), 1);
    }
};

QTEST_MAIN(TestTableView)
#include "TestTableView.moc"
