// The report preview with its print options and document, and the exports read back: the PDF
// with poppler's tools, the XLSX with openpyxl, the CSV as text; the report chart's SVG parsed,
// its printout and the document's chart page read back the same way.
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QHeaderView>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <filesystem>
#include <memory>

#include "SimWorkstation.h"
#include "app/ui/HelpWindow.h"
#include "document/ui/ChartView.h"
#include "WhenShown.h"
#include "reports/ArchiveReport.h"
#include "reports/ui/PrintOptionsDialog.h"
#include "reports/ui/ReportPreview.h"
#include "reports/ui/ReportChartPicture.h"
#include "reports/ui/ReportChartWindow.h"
#include "sim/VirtualClock.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"

using namespace kv;

namespace {
double at(int y, int m, int d) { return text::encodeDate(y, m, d); }
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}
QString pdfPageText(const QString& pdf, int page)
{
    const QString n = QString::number(page);
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, pdf, QStringLiteral("-")});
}
// The page count pdfinfo tells (its whole answer when it tells none).
QString pdfPages(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1) : info;
}
// A page's size in points, as pdfinfo tells it: "842x595" is A4 across.
QString pdfPageSize(const QString& pdf, int page)
{
    const QString n = QString::number(page);
    const QString info = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, pdf});
    const auto m = QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+([\\d.]+) x ([\\d.]+)").arg(n)).match(info);
    return m.hasMatch() ? QStringLiteral("%1x%2").arg(qRound(m.captured(1).toDouble())).arg(qRound(m.captured(2).toDouble()))
                        : info;
}
// What an SVG says: its texts, the line segments and the dots drawn in each colour.
struct SvgContent {
    QStringList texts;
    QMap<QString, int> segments, dots;
    QString error;
};
SvgContent readSvg(const QByteArray& bytes)
{
    SvgContent c;
    QXmlStreamReader xml(bytes);
    QStringList stroke{QStringLiteral("none")};
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString own = xml.attributes().value(QStringLiteral("stroke")).toString();
            stroke << (own.isEmpty() ? stroke.last() : own);
            if (xml.name() == QStringLiteral("text")) {
                // Reading the text consumes its end too.
                c.texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                stroke.removeLast();
            } else if (xml.name() == QStringLiteral("polyline")) {
                c.segments[stroke.last()] += 1;
            } else if (xml.name() == QStringLiteral("circle")) {
                c.dots[stroke.last()] += 1;
            }
            break;
        }
        case QXmlStreamReader::EndElement: stroke.removeLast(); break;
        default: break;
        }
    }
    if (xml.hasError())
        c.error = xml.errorString();
    return c;
}
} // namespace

class TestReportPreview : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::SimWorkstation> st_;
    Workspace* ws_ = nullptr;
    std::unique_ptr<ReportPreview> win_;

    ReportBlank& blank() { return *ws_->blanks().current(); }
    // The sample table of a blank with four columns, columns 2 and 3 under one merged header.
    void fill(int days, bool merged)
    {
        auto b = std::make_unique<ReportBlank>();
        b->name = "Ведомость узла учета";
        b->type = uint8_t(ReportType::Daily);
        b->titleIndex = 1;
        b->columnCount = 4;
        const char* names[4] = {"Температура подачи", "Тепло", "Масса", "Время наработки"};
        for (int i = 0; i < 4; ++i)
            b->columns[std::size_t(i)].name = names[i];
        if (merged) {
            b->groupCount = 1;
            b->groups[0] = {"Подающий трубопровод", 2, 3};
        }
        ws_->blanks().clear();
        ws_->blanks().setCurrent(ws_->blanks().append(std::move(b)));
        ArchiveReportBlank view = reportBlankView(blank());
        ArchiveReportContext ctx;   // no source: the sample table
        buildArchiveReport(view, {at(2024, 3, 1), at(2024, 3, 1) + days - 1}, ctx, ws_->reportTable());
    }
    // Runs `steps` in the open preview, then closes it.
    void open(std::function<void()> steps)
    {
        test::whenShown(win_.get(), [this, steps] {
            steps();
            win_->close();
        });
        win_->run();
    }
    QAction* action(const char* name) { return win_->findChild<QAction*>(QString::fromLatin1(name)); }

private Q_SLOTS:
    void init()
    {
        st_ = std::make_unique<test::SimWorkstation>(test::SimWorkstation::Options{
            .window = test::SimWorkstation::Window::None, .events = test::SimWorkstation::Events::Delivered});
        QVERIFY(st_->dir.isValid());
        ws_ = st_->ws.get();
        win_ = std::make_unique<ReportPreview>(*ws_, ws_->reports());
    }
    void cleanup()
    {
        win_.reset();
        for (const auto& p : st_->shutDown())
            QFAIL(p.c_str());
    }

    void mergedHeadersMakeTwoHeaderRows()
    {
        fill(3, true);
        open([this] {
            QTableWidget* g = win_->grid();
            QCOMPARE(win_->headerRows(), 2);
            QCOMPARE(g->rowCount(), 2 + 4);
            QCOMPARE(g->columnSpan(0, 2), 2);
            QCOMPARE(g->item(0, 2)->text(), QStringLiteral("Подающий трубопровод"));
            QVERIFY(g->item(1, 2)->text().startsWith(QStringLiteral("Тепло")));
            QCOMPARE(g->rowSpan(0, 0), 2);
            QCOMPARE(g->rowSpan(0, 4), 2);
            QCOMPARE(g->item(2, 0)->text(), QStringLiteral("01.03.2024"));   // trimmed
            QVERIFY(!action("actStoreWidths")->isEnabled());
            test::screenshot(win_.get(), "preview_two_header_rows.png");
            // The document's header band has the same areas.
            ReportDocument doc;
            QVERIFY(win_->buildDocument(doc));
            QCOMPARE(doc.headerRows, 2);
            QCOMPARE(doc.records, 4);
            QCOMPARE(int(doc.header.size()), 3 /* spanning 0, 1, 4 */ + 1 /* merged */ + 2 /* row 1 of 2, 3 */);
        });
        fill(3, false);
        open([this] {
            QCOMPARE(win_->headerRows(), 1);
            QCOMPARE(win_->grid()->rowCount(), 1 + 4);
        });
    }

    void storedWidthsComeBackAsOneByte()
    {
        fill(2, false);
        open([this] {
            win_->grid()->horizontalHeader()->resizeSection(2, 300);
            QVERIFY(action("actStoreWidths")->isEnabled());
            action("actStoreWidths")->trigger();
            QVERIFY(!action("actStoreWidths")->isEnabled());
        });
        QCOMPARE(int(blank().columns[1].width), 44);
        QCOMPARE(int(blank().modified), 1);
        QVERIFY(blank().firstColumnWidth > 0);
        // The next preview of the blank takes the stored widths.
        open([this] { QCOMPARE(win_->grid()->columnWidth(2), 44); });
    }

    void closingAfterAWidthChangeAsks()
    {
        fill(2, false);
        st_->op.expectQuestion("Изменены размеры колонок отчета\rСохранить новые размеры для дальнейшего использования ?",
                            false);
        ws_->settings().printer = PrinterSettings{2, 1, 7};
        open([this] { win_->grid()->horizontalHeader()->resizeSection(1, 150); });
        QCOMPARE(int(blank().modified), 0);
        QCOMPARE(int(blank().columns[0].width), 0);
        // Closing writes the print preferences back whatever the answer was.
        IniFile ini(ws_->ini().path());
        QVERIFY(ini.load());
        QCOMPARE(ini.readInt("Printer", "Zg", 0), 2L);
        QCOMPARE(ini.readInt("Printer", "PP", 0), 1L);
        QCOMPARE(ini.readInt("Printer", "Otstup", 0), 7L);
    }

    void optionsRoundTripThroughMillimetres()
    {
        fill(2, false);
        PrintOptionsDialog* d = win_->optionsDialog();
        auto spin = [d](const char* n) { return d->findChild<QSpinBox*>(QString::fromLatin1(n)); };
        open([&] {
            test::whenShown(d, [&] {
                QCOMPARE(spin("SpinEdit1")->value(), 15);
                spin("SpinEdit1")->setValue(10);   // left
                spin("SpinEdit3")->setValue(15);   // top
                spin("SpinEdit2")->setValue(20);   // right
                spin("SpinEdit4")->setValue(25);   // bottom
                d->findChild<QRadioButton*>(QStringLiteral("RadioButton2"))->setChecked(true);
                d->findChild<QCheckBox*>(QStringLiteral("chartPage"))->setChecked(true);
                test::screenshot(d, "print_options.png");
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
            });
            action("actOptions")->trigger();
            const PrintOptions& o = win_->options();
            QCOMPARE(o.left, 36);
            QCOMPARE(o.top, 55);
            QCOMPARE(o.right, 73);
            QCOMPARE(o.bottom, 91);
            QVERIFY(o.centre);
            ReportDocument doc;
            QVERIFY(win_->buildDocument(doc));
            QCOMPARE(doc.marginMm[0], 9.9);
            QCOMPARE(doc.marginMm[1], 15.125);
            QCOMPARE(doc.marginMm[2], 20.075);
            QCOMPARE(doc.marginMm[3], 25.025);
            test::whenShown(d, [&] {
                QCOMPARE(spin("SpinEdit1")->value(), 10);
                QCOMPARE(spin("SpinEdit3")->value(), 15);
                QCOMPARE(spin("SpinEdit2")->value(), 20);
                QCOMPARE(spin("SpinEdit4")->value(), 25);
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
            });
            action("actOptions")->trigger();
        });
        IniFile ini(ws_->ini().path());
        QVERIFY(ini.load());
        QCOMPARE(ini.readInt("Prew", "left", 0), 10L);
        QCOMPARE(ini.readInt("Prew", "Bottom", 0), 25L);
        QCOMPARE(ini.readInt("Prew", "Center", 0), 1L);
        QCOMPARE(ini.readInt("Prew", "Color", 0), 536870911L);
        // The chart page's tick is kept beside the preview's keys, not among them.
        QVERIFY(win_->options().chartPage);
        QCOMPARE(ini.readInt("Chart", "Page", 0), 1L);
        QCOMPARE(ini.readInt("Prew", "Page", -1), -1L);
        QVERIFY(loadPrintOptions(ini).chartPage);
        // The help says what the program does with the tick.
        const QString help = helpPageText(QStringLiteral("print-options.html"));
        QVERIFY2(help.contains(QStringLiteral("раздел [Chart], ключ Page")) && !help.contains(QStringLiteral("не записывается")),
                 qPrintable(help));
    }

    void orientationAndCentringFollowTheOptions()
    {
        fill(2, false);
        open([this] {
            ReportDocument doc;
            win_->options().landscape = false;
            win_->options().centre = false;
            QVERIFY(win_->buildDocument(doc));
            QVERIFY(!doc.landscape);
            QCOMPARE(doc.data[0].x, 0);
            // The title block is as wide as the grid on screen: a window wider than the page
            // turns the page even for a narrow table.
            win_->resize(1000, 500);
            win_->options().landscape = true;
            QVERIFY(win_->buildDocument(doc));
            QVERIFY(doc.landscape);
            win_->resize(600, 500);
            win_->options().centre = true;
            QVERIFY(win_->buildDocument(doc));
            QVERIFY(!doc.landscape);
            const int wd = win_->tableGrid().width();
            const int w = std::max(wd, win_->titleGrid().width());
            QCOMPARE(doc.data[0].x, (w - wd) / 2 + (doc.usableWidth() - w) / 2);
        });
    }

    void exportsReadBack()
    {
        fill(62, true);   // two pages
        const QString pdf = st_->dir.filePath(QStringLiteral("report.pdf"));
        const QString xlsx = st_->dir.filePath(QStringLiteral("report.xlsx"));
        const QString csv = st_->dir.filePath(QStringLiteral("report.csv"));
        open([&] {
            win_->exportPdf(pdf);
            win_->exportXlsx(xlsx);
            win_->exportCsv(csv);
        });
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2"))), qPrintable(info));
        const QString page2 = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("2"),
                                                                QStringLiteral("-l"), QStringLiteral("2"), pdf,
                                                                QStringLiteral("-")});
        QVERIFY2(page2.contains(QStringLiteral("Подающий трубопровод")), qPrintable(page2));   // header again
        QVERIFY(page2.contains(QStringLiteral("01.05.2024")));
        test::pagePictures(pdf, QStringLiteral("report_page"), 50);

        const QString script = QStringLiteral(
            "import openpyxl,sys\n"
            "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
            "print(sorted(str(r) for r in ws.merged_cells.ranges))\n"
            "rows=[r for r in ws.iter_rows(values_only=True)]\n"
            "body=[r for r in rows if r[0] and str(r[0]).startswith('01.03.2024')][0]\n"
            "print(type(body[1]).__name__, body[1], ws.cell(row=rows.index(body)+1,column=2).number_format)\n"
            "print(round(ws.column_dimensions['A'].width))\n"
            "print(rows[0][0])\n");
        // The distribution's own interpreter: python3-openpyxl is installed for it.
        const QString out = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, xlsx});
        const QStringList lines = out.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 4, qPrintable(out));
        QVERIFY2(lines[0].contains(QStringLiteral("C")) && lines[0].contains(QStringLiteral(":D")), qPrintable(out));
        // A number (not text) with the column's two decimals.
        QVERIFY2(QRegularExpression(QStringLiteral("^(int|float) 101(\\.0)? 0\\.00$")).match(lines[1]).hasMatch(),
                 qPrintable(out));
        QVERIFY(lines[2].toInt() > 5);
        QCOMPARE(lines[3], QStringLiteral("Ведомость узла учета"));

        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // UTF-8 with its byte-order mark: a spreadsheet on Windows reads the Cyrillic as it is.
        const QByteArray csvBytes = f.readAll();
        QVERIFY(csvBytes.startsWith("\xEF\xBB\xBF"));
        const QStringList csvLines = QString::fromUtf8(csvBytes.mid(3)).split(QLatin1Char('\n'));
        QCOMPARE(csvLines[0], QStringLiteral("Дата;Температура подачи;Тепло;Масса;Время наработки"));
        QCOMPARE(csvLines[1], QStringLiteral("01.03.2024;101.00;102.00;103.00;104.00"));
    }

    // Figures from the store carry the time they were read: their PDF and workbook say they were
    // made then, so the same figures give the same files, whenever they are written.
    void documentsOfTheSameFiguresAreTheSameFiles()
    {
        fill(5, true);
        text::DateTimeValue madeAt = 0;
        QVERIFY(text::encodeDateTime({2024, 3, 6, 1, 2, 3, 0}, madeAt));
        ws_->reportTable().madeAt = madeAt;
        const QString utc = QDateTime::fromSecsSinceEpoch(text::secondsSinceEpochOfLocal(madeAt), Qt::UTC)
                                .toString(QStringLiteral("yyyyMMddHHmmss"));
        QStringList files;
        for (const char* name : {"a", "b"})
            files << st_->dir.filePath(QString::fromLatin1(name));
        open([&] {
            for (const QString& f : files) {
                win_->exportPdf(f + QStringLiteral(".pdf"));
                win_->exportXlsx(f + QStringLiteral(".xlsx"));
            }
        });
        const auto bytes = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        for (const char* ext : {".pdf", ".xlsx"}) {
            const QByteArray a = bytes(files[0] + QLatin1String(ext));
            QVERIFY(!a.isEmpty());
            QVERIFY2(a == bytes(files[1] + QLatin1String(ext)), ext);
        }
        const QByteArray pdf = bytes(files[0] + QStringLiteral(".pdf"));
        QVERIFY2(pdf.contains("/CreationDate (D:" + utc.toLatin1() + "Z)"), pdf.left(300).constData());
        QVERIFY(run(QStringLiteral("pdfinfo"), {files[0] + QStringLiteral(".pdf")}).contains(QStringLiteral("Pages:")));
        const QString created = run(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral("-c"),
                                     QStringLiteral("import openpyxl,sys\n"
                                                    "print(openpyxl.load_workbook(sys.argv[1]).properties.created"
                                                    ".strftime('%Y%m%d%H%M%S'))"),
                                     files[0] + QStringLiteral(".xlsx")});
        QCOMPARE(created.trimmed(), utc);
    }

    void aChartOfTheChosenColumnsWithoutTheTotal()
    {
        fill(10, false);
        ReportTable& t = ws_->reportTable();
        t.setCell(2, 3, "    ...");   // a day the controller did not keep
        bool seen = false;
        open([&] {
            QAction* chart = action("actChart");
            QVERIFY(chart);
            std::function<void(int)> look = [&](int tries) {
                QTimer::singleShot(10, win_.get(), [&, tries] {
                    auto* w = win_->findChild<ReportChartWindow*>();
                    if (!w || !w->isVisible()) {
                        if (tries > 0)
                            look(tries - 1);
                        return;
                    }
                    seen = true;
                    // The chart closes whatever the checks find.
                    const std::unique_ptr<QObject, std::function<void(QObject*)>> closer(w, [w](QObject*) { w->reject(); });
                    QCOMPARE(w->columnList()->count(), 4);
                    QCOMPARE(w->data().rows.size(), std::size_t(10));   // the total row left out
                    QCOMPARE(w->data().series.size(), std::size_t(4));
                    QVERIFY(std::isnan(w->data().series[1].values[3]));
                    QCOMPARE(w->data().series[0].values[0], 101.0);
                    // Only "Тепло" and "Масса" ticked.
                    w->columnList()->item(0)->setCheckState(Qt::Unchecked);
                    w->columnList()->item(3)->setCheckState(Qt::Unchecked);
                    QCOMPARE(w->data().series.size(), std::size_t(2));
                    QCOMPARE(w->data().series[0].name, std::string("Тепло"));
                    // The list names the columns in their colours; the chart beside it keeps
                    // its room for the plot (the saved picture has the legend).
                    QVERIFY(!w->columnList()->item(1)->icon().isNull());
                    QCOMPARE(w->chartView()->chart().legend, ChartLegend::None);
                    const QString png = st_->dir.filePath(QStringLiteral("chart.png"));
                    QString chosen;
                    w->setFileChooser([&](const QString&, const QString&) { return chosen; });
                    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("savePngButton")), Qt::LeftButton);
                    QVERIFY(!QFile::exists(png));   // cancelled
                    chosen = png;
                    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("savePngButton")), Qt::LeftButton);
                    QVERIFY(!QImage(png).isNull());
                    test::screenshot(w, "report-chart.png");
                });
            };
            look(300);
            chart->trigger();
        });
        QVERIFY(seen);
    }

    // The picture saved as SVG holds the name, the period and the ticked columns' legend, each
    // column's line broken where its rows have no number; printed, it is one page across.
    void chartAsSvgAndPrinted()
    {
        fill(10, false);
        ReportTable& t = ws_->reportTable();
        t.setCell(2, 3, "    ...");   // "Тепло" has no value on the fourth day
        t.setCell(2, 6, "    ***");   // nor on the seventh
        ReportChartWindow w(t, st_->op);
        w.columnList()->item(3)->setCheckState(Qt::Unchecked);   // "Время наработки"
        const QString svg = st_->dir.filePath(QStringLiteral("chart.svg"));
        w.setFileChooser([&](const QString&, const QString& filter) {
            return filter.contains(QStringLiteral("*.svg")) ? svg : QString();
        });
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("savePngButton")), Qt::LeftButton);
        test::keepCopy(svg, QStringLiteral("report-chart.svg"));
        QFile f(svg);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const SvgContent c = readSvg(f.readAll());
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        for (const char* text : {"Ведомость узла учета", "Температура подачи", "Тепло", "Масса", "01.03.2024"})
            QVERIFY2(c.texts.contains(QString::fromUtf8(text)), text);
        QVERIFY(c.texts.contains(QString::fromStdString(t.subtitle)));
        QVERIFY(!c.texts.contains(QStringLiteral("Время наработки")));
        QVERIFY(!c.texts.contains(QString::fromStdString(std::string(text::trimBlanks(t.cell(0, 10))))));   // the total
        // Ten days: a dot on each value, the lines between neighbours only; each column in its
        // own colour.
        QCOMPARE(c.dots.value(reportChartColour(1).name()), 10);
        QCOMPARE(c.segments.value(reportChartColour(1).name()), 9);
        QCOMPARE(c.dots.value(reportChartColour(2).name()), 8);
        QCOMPARE(c.segments.value(reportChartColour(2).name()), 5);
        QCOMPARE(c.segments.value(reportChartColour(3).name()), 9);
        QCOMPARE(c.dots.value(reportChartColour(4).name()), 0);
        // A renderer of SVG draws it as it is meant: the picture's size, white, the ticked
        // columns' colours in it (their squares in the legend at least), the unticked one not.
        const QString rendered = st_->dir.filePath(QStringLiteral("chart-svg.png"));
        run(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), rendered, svg});
        test::keepCopy(rendered, QStringLiteral("report-chart-svg.png"));
        const QImage drawn(rendered);
        QCOMPARE(drawn.size(), QSize(1080, 720));
        QCOMPARE(drawn.pixelColor(0, 0), QColor(Qt::white));
        QSet<QRgb> colours;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                colours.insert(drawn.pixel(x, y) | 0xFF000000u);
        for (int column = 1; column <= 4; ++column)
            QCOMPARE(colours.contains(reportChartColour(column).rgb()), column < 4);

        const QString png = st_->dir.filePath(QStringLiteral("chart.png"));
        QVERIFY(w.savePicture(png));
        QCOMPARE(QImage(png).size(), QSize(1080, 720));
        st_->op.expectMessageStart("Не удалось записать файл ");
        QVERIFY(!w.savePicture(st_->dir.filePath(QStringLiteral("no/such/folder/chart.svg"))));

        const QString pdf = st_->dir.filePath(QStringLiteral("chart.pdf"));
        w.setPrintDialog([](QPrinter&) { return false; });
        QVERIFY(!w.print());
        QVERIFY(!QFile::exists(pdf));
        QPageLayout::Orientation offered = QPageLayout::Portrait;
        w.setPrintDialog([&](QPrinter& p) {
            offered = p.pageLayout().orientation();
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);
        QCOMPARE(offered, QPageLayout::Landscape);
        QCOMPARE(pdfPages(pdf), QStringLiteral("1"));
        QCOMPARE(pdfPageSize(pdf, 1), QStringLiteral("842x595"));
        const QString text = pdfPageText(pdf, 1);
        for (const char* s : {"Ведомость узла учета", "Тепло", "Масса", "за период"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), qPrintable(text));
        test::keepCopy(png, QStringLiteral("report-chart-saved.png"));
        test::pagePictures(pdf, QStringLiteral("report-chart-printed"), 100);
    }

    // "Добавить страницу с графиком" in the print options: the PDF ends in a page across with the
    // chart of the columns last ticked in "График"; cancelled, or not ticked, no such page.
    void chartPageFollowsTheTable()
    {
        fill(62, false);   // two pages of table
        const QString plain = st_->dir.filePath(QStringLiteral("plain.pdf"));
        const QString withChart = st_->dir.filePath(QStringLiteral("chart.pdf"));
        PrintOptionsDialog* d = win_->optionsDialog();
        open([&] {
            QCheckBox* box = d->findChild<QCheckBox*>(QStringLiteral("chartPage"));
            QVERIFY(box);
            test::whenShown(d, [&] {
                QVERIFY(!box->isChecked());
                box->setChecked(true);
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
            });
            action("actOptions")->trigger();
            QVERIFY(!win_->options().chartPage);
            // A narrow table on pages upright, whatever the chart's page is.
            win_->options().landscape = false;
            win_->resize(600, 500);
            QVERIFY(win_->exportPdf(plain));
            test::whenShown(d, [&] {
                box->setChecked(true);
                test::screenshot(d, "print_options_chart.png");
                QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
            });
            action("actOptions")->trigger();
            QVERIFY(win_->options().chartPage);
            win_->setChartColumns({2, 3});   // as "График" leaves them with only these ticked
            QVERIFY(win_->exportPdf(withChart));
        });
        QCOMPARE(pdfPages(plain), QStringLiteral("2"));
        QCOMPARE(pdfPages(withChart), QStringLiteral("3"));
        QCOMPARE(pdfPageSize(withChart, 2), QStringLiteral("595x842"));   // the table's pages stay upright
        QCOMPARE(pdfPageSize(withChart, 3), QStringLiteral("842x595"));
        QCOMPARE(pdfPageText(withChart, 2), pdfPageText(plain, 2));   // the table's pages as they were
        const QString chart = pdfPageText(withChart, 3);
        for (const char* s : {"Ведомость узла учета", "за период", "Тепло", "Масса"})
            QVERIFY2(chart.contains(QString::fromUtf8(s)), qPrintable(chart));
        // Days along the bottom besides the two of the period: as many as fit, level.
        QVERIFY2(chart.count(QRegularExpression(QStringLiteral("\\d\\d\\.0[345]\\.2024"))) >= 8, qPrintable(chart));
        QVERIFY2(!chart.contains(QStringLiteral("Температура подачи")), qPrintable(chart));
        test::pagePictures(withChart, QStringLiteral("report-chart-page"), 100, {QStringLiteral("-f"), QStringLiteral("3")});
    }

    // The chart of a month's daily report with the same names in two merged groups and columns
    // of three units: each column named with its group, an axis per unit spanning its own
    // values from zero up, and every day along the bottom whole, in the window as it opens, a
    // narrower one and the saved picture.
    void aChartOfTwoGroupsIsReadable()
    {
        ArchiveReportBlank blank;
        blank.name = "Суточный отчет за месяц";
        blank.columns = {{"Температура, °С", 0, 0, 0, 1, 2}, {"Расход, т", 1, 0, 0, 0, 3},
                         {"Температура, °С", 2, 0, 0, 1, 2}, {"Расход, т", 3, 0, 0, 0, 3},
                         {"Утечка, т", 4, 0, 0, 0, 3}, {"Тепловая энергия, Гкал", 5, 0, 0, 0, 3}};
        blank.groups = {{"Подача", 1, 2}, {"Обратка", 3, 5}};
        const ReportPeriod period{at(2026, 12, 1), at(2026, 12, 31)};
        ReportTable& t = ws_->reportTable();
        setUpReportTable(blank, 2, period, t);
        const std::function<double(int)> values[] = {
            [](int d) { return 82 + d % 5; }, [](int d) { return 460000.0 + 900 * d; },
            [](int d) { return 51 + d % 3; }, [](int d) { return 459000.0 + 880 * d; },
            [](int d) { return 0.6 + 0.01 * d; }, [](int d) { return 28.5 + 0.1 * d; }};
        for (std::size_t c = 0; c < blank.columns.size(); ++c) {
            ColumnValues v;
            for (int d = 0; d < 31; ++d)
                v.values.push_back(values[c](d));
            v.firstTime = period.start;
            v.format = "%10.3f";
            appendFilledColumn(t, blank.columns[c], 2, period, v);
        }
        ReportChartWindow w(t, st_->op);
        QStringList names;
        for (int i = 0; i < w.columnList()->count(); ++i)
            names << w.columnList()->item(i)->text();
        QCOMPARE(names.at(0), QStringLiteral("Температура, °С (Подача)"));
        QCOMPARE(names.at(2), QStringLiteral("Температура, °С (Обратка)"));
        QCOMPARE(names.at(4), QStringLiteral("Утечка, т (Обратка)"));
        QCOMPARE(names.at(5), QStringLiteral("Тепловая энергия, Гкал"));

        auto axes = [&w] {
            QStringList titles;
            const ChartLayout& laid = w.chartView()->chartLayout();
            for (std::size_t i = 0; i < laid.values.size(); ++i)
                titles << QStringLiteral("%1 %2")
                              .arg(QString::fromStdString(w.chartView()->chart().values.at(i).title))
                              .arg(laid.values[i].min >= 0 ? "≥0" : "<0");
            return titles;
        };
        QCOMPARE(axes(), (QStringList{QStringLiteral("°С ≥0"), QStringLiteral("т ≥0"), QStringLiteral("Гкал ≥0")}));
        // The leak alone: its own span, not the flows' hundreds of thousands.
        for (int i = 0; i < w.columnList()->count(); ++i)
            w.columnList()->item(i)->setCheckState(i == 4 ? Qt::Checked : Qt::Unchecked);
        const ChartAxisLayout leak = w.chartView()->chartLayout().values.at(0);
        QVERIFY(leak.min >= 0 && leak.max < 2);
        for (int i = 0; i < w.columnList()->count(); ++i)
            w.columnList()->item(i)->setCheckState(Qt::Checked);

        // Every label along the bottom is a whole date, wherever the chart is drawn.
        auto labels = [](const QByteArray& svg) {
            QStringList days, cut;
            for (const QString& text : readSvg(svg).texts) {
                if (QRegularExpression(QStringLiteral("^\\d\\d\\.12\\.26$")).match(text).hasMatch())
                    days << text;
                else if (text.endsWith(QStringLiteral("...")) || text.endsWith(QChar(0x2026)))
                    cut << text;
            }
            return std::pair{days, cut};
        };
        w.resize(900, 540);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        test::screenshot(&w, "report-chart-two-groups.png");
        const QString png = st_->dir.filePath(QStringLiteral("two-groups.png"));
        QVERIFY(w.savePicture(png));
        test::keepCopy(png, QStringLiteral("report-chart-two-groups-saved.png"));
        for (const QSize size : {QSize(1080, 720), QSize(900, 540)}) {
            const auto [days, cut] = labels(reportChartSvg(t, w.data(), size));
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1x%2: %3").arg(size.width()).arg(size.height()).arg(cut.join(QLatin1Char(' ')))));
            QVERIFY2(days.size() >= 4, qPrintable(days.join(QLatin1Char(' '))));
        }
        // In the window as it opens, and made larger: the chart's own texts are whole, the days
        // among them.
        for (const QSize size : {QSize(900, 540), QSize(1200, 700)}) {
            w.resize(size);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QStringList shownCut;
            int shownDays = 0;
            for (const ChartText& text : w.chartView()->chartLayout().texts) {
                const QString s = QString::fromStdString(text.text);
                if (s.endsWith(QStringLiteral("...")) || s.endsWith(QChar(0x2026)))
                    shownCut << s;
                shownDays += QRegularExpression(QStringLiteral("^\\d\\d\\.12\\.26$")).match(s).hasMatch() ? 1 : 0;
            }
            test::screenshot(&w, QStringLiteral("report-chart-two-groups-%1.png").arg(size.width()));
            QVERIFY2(shownCut.isEmpty(), qPrintable(shownCut.join(QLatin1Char(' '))));
            QVERIFY2(shownDays >= 3, qPrintable(QString::number(shownDays)));
        }
        // The pointer on a day's point names the day, the column and its value.
        const ChartLayout& laid = w.chartView()->chartLayout();
        const QPoint onDot(qRound(laid.xPixel(4)), qRound(laid.yPixel(0, 86)));
        QCOMPARE(w.chartView()->tipAt(onDot), QStringLiteral("05.12.26\nТемпература, °С (Подача): 86"));
    }
};

QTEST_MAIN(TestReportPreview)
#include "TestReportPreview.moc"
