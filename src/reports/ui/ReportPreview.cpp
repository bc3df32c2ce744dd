/*
 * Shows the report table in a grid whose column widths the operator can drag, and turns that grid
 * into the paged document for preview, printing and export. rebuild lays the table out with the
 * grid's font, fills one or two header rows and the body, and applies the widths stored in the
 * current blank. tableGrid, titleGrid and signatureGrid then read the grid back as DocumentGrid
 * values, so the document and the XLSX follow the widths and heights shown on screen. run shows
 * the window and spins its own event loop until closeEvent quits it; prepareWithoutDisplay does
 * the same layout off screen for the command-line exports. The chart page joins the document only
 * when the print options ask for it, and it uses the columns last ticked in the chart window.
 */
#include "reports/ui/ReportPreview.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPaintEngine>
#include <QPrinter>
#include <QTableWidget>
#include <QToolBar>

#include "config/Settings.h"
#include "channels/ControllerLink.h"
#include "reports/Reports.h"
#include "base/ui/SaveDialog.h"
#include "document/PagePrinter.h"
#include "document/ReportLayout.h"
#include "platform/DocumentOutput.h"
#include "platform/Printing.h"
#include "platform/XlsxExport.h"
#include "reports/ReportExport.h"
#include "reports/ui/PrintOptionsDialog.h"
#include "reports/ui/ReportChartPicture.h"
#include "reports/ui/ReportChartWindow.h"
#include "text/Cp1251.h"
#include "text/Files.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The one font used by the grid, by its text measures and by previewGridMeasure; tableGrid passes
// the same 12 px to the document as fontPx.
QFont gridFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return f;
}

// Adapts QFontMetrics to the layout core's TextMeasure. The width is the horizontal advance of the
// whole UTF-8 string, and the height is the font's line height whatever the text, so an empty
// string measures zero wide and one line high.
class FontMeasure final : public TextMeasure {
public:
    explicit FontMeasure(const QFont& f) : fm_(f) {}
    TextSize measure(std::string_view utf8) const override
    {
        const QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        return {fm_.horizontalAdvance(s), fm_.height()};
    }

private:
    QFontMetrics fm_;
};

} // namespace

// Each call builds a new font and its own QFontMetrics.
std::unique_ptr<TextMeasure> previewGridMeasure() { return std::make_unique<FontMeasure>(gridFont()); }

namespace {

// Fixed pixel heights: kBodyRowHeight is used for every body row of the grid, and kSideRowHeight
// for each line of the title and signature blocks.
constexpr int kBodyRowHeight = 16;
constexpr int kSideRowHeight = 17;

} // namespace

ReportPreview::ReportPreview(ControllerLink& ws, ReportsState& reports, QWidget* parent)
    : QMainWindow(parent), ws_(ws), reports_(reports)
{
    setObjectName(QStringLiteral("TANewPrint"));
    // WA_DeleteOnClose is off so the object survives its own close; run returns after the close
    // and the caller still holds the window.
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose, false);
    optionsDialog_ = new PrintOptionsDialog(this);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("ArhG"));
    grid_->setFont(gridFont());
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: black; }"));
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setCentralWidget(grid_);
    // Widths change by dragging the column borders in the grid: a header strip stands in
    // for the fixed rows' borders.
    grid_->horizontalHeader()->show();
    // The header is kept only 6 px high, as a handle for dragging widths. rebuilding_ stops the
    // widths that rebuild sets itself from enabling the store action, so only a drag by the
    // operator enables it.
    grid_->horizontalHeader()->setFixedHeight(6);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int, int oldSize, int newSize) {
        if (!rebuilding_ && oldSize != newSize)
            storeAction_->setEnabled(true);
    });

    QMenu* report = menuBar()->addMenu(QStringLiteral("Отчет"));
    report->setObjectName(QStringLiteral("menuReport"));
    QAction* opt = report->addAction(QStringLiteral("Настройки для печати"));
    opt->setObjectName(QStringLiteral("actOptions"));
    connect(opt, &QAction::triggered, this, &ReportPreview::editOptions);
    storeAction_ = report->addAction(QStringLiteral("Сохранить ширину колонок"));
    storeAction_->setObjectName(QStringLiteral("actStoreWidths"));
    connect(storeAction_, &QAction::triggered, this, &ReportPreview::storeWidths);
    report->addSeparator();
    QAction* doc = report->addAction(QStringLiteral("Предварительный просмотр и печать документа"));
    doc->setObjectName(QStringLiteral("actDocument"));
    connect(doc, &QAction::triggered, this, &ReportPreview::showDocument);
    QAction* chart = report->addAction(QStringLiteral("График"));
    chart->setObjectName(QStringLiteral("actChart"));
    connect(chart, &QAction::triggered, this, [this] {
        // The chart window lives on the stack for one exec, and its ticks are read after it
        // closes.
        ReportChartWindow w(reports_.table, ws_.op(), this);
        w.exec();
        // The document's chart page draws what the operator last chose to see.
        chartColumns_ = w.chosenColumns();
    });
    QAction* exit = menuBar()->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("actExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    resize(900, 600);
}

// Null when no blank is current; rebuild and storeWidths both check for it.
ReportBlank* ReportPreview::blank() const { return reports_.blanks.current(); }

MorePages ReportPreview::chartPage() const
{
    // With the chart page switched off, an empty MorePages is returned and the document ends after
    // the table.
    if (!options_.chartPage)
        return {};
    const ReportTable& table = reports_.table;
    // The chart data is computed now from chartColumns_ and captured by value, so the page draws
    // those columns even if the operator ticks others later. The table is captured by reference,
    // so reports_.table must outlive the returned function.
    return [&table, data = reportChart(table, chartColumns_)](QPainter& p, QPagedPaintDevice& device) {
        return addReportChartPage(p, device, table, data);
    };
}

void ReportPreview::run()
{
    // The options are loaded only on the first run or preparation, so later runs keep what
    // editOptions changed.
    if (!prepared_) {
        // The print options are read once per run, then kept.
        options_ = loadPrintOptions(ws_.config().ini());
        prepared_ = true;
    }
    rebuild();
    show();
    // A local loop makes run block until the window closes. loop_ lets closeEvent quit it and is
    // cleared afterwards, so a later close does not touch a finished loop.
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void ReportPreview::prepareWithoutDisplay()
{
    if (!prepared_) {
        options_ = loadPrintOptions(ws_.config().ini());
        prepared_ = true;
    }
    // With WA_DontShowOnScreen, show gives the widgets real geometry without a window appearing.
    // titleGrid and signatureGrid read grid_->width(), so rebuild runs while the window counts as
    // shown, and the window is hidden afterwards.
    setAttribute(Qt::WA_DontShowOnScreen, true);
    show();
    rebuild();
    hide();
}

void ReportPreview::rebuild()
{
    rebuilding_ = true;
    ReportTable& t = reports_.table;
    setWindowTitle(qs(t.title + " " + t.subtitle));
    const FontMeasure measure(gridFont());
    // layoutTable measures with the grid's own font in screen units, so the column widths and
    // header line counts it writes into t fit this grid.
    layoutTable(t, measure, PageUnits::screen(), PreviewLengths);
    headerRows_ = t.merged.empty() ? 1 : 2;
    // Spans are cleared before the items, so merged cells of a previous table do not carry over
    // into the new row and column counts.
    grid_->clearSpans();
    grid_->clear();
    grid_->setColumnCount(t.columnCount);
    grid_->setRowCount(headerRows_ + t.rowCount);
    grid_->setHorizontalHeaderLabels(QStringList(t.columnCount, QString()));
    const ReportBlank* b = blank();
    for (int c = 0; c < t.columnCount; ++c) {
        // The blank's stored width wins when it is non-zero; otherwise the laid-out width is used.
        // Grid column 0 uses firstColumnWidth, and grid column c uses columns[c-1], up to
        // kMaxBlankColumns. For example, with firstColumnWidth 0 and columns[0].width 80, grid
        // column 0 keeps its layout width and grid column 1 becomes 80.
        int w = t.columns[std::size_t(c)].width;
        if (b && c == 0 && b->firstColumnWidth != 0)
            w = b->firstColumnWidth;
        else if (b && c > 0 && c - 1 < kMaxBlankColumns && b->columns[std::size_t(c - 1)].width != 0)
            w = b->columns[std::size_t(c - 1)].width;
        grid_->setColumnWidth(c, w);
    }
    auto put = [&](int r, int c, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        grid_->setItem(r, c, item);
    };
    auto captionOf = [&](int c) {
        QStringList lines;
        for (const std::string& l : t.headerLinesOf(c))
            lines << qs(l);
        return lines.join(QLatin1Char('\n'));
    };
    // The height in lines of the tallest header caption, at least 1.
    int maxLines = 1;
    for (int c = 0; c < t.columnCount; ++c)
        maxLines = std::max<int>(maxLines, t.columns[std::size_t(c)].headerLines);
    if (headerRows_ == 1) {
        for (int c = 0; c < t.columnCount; ++c)
            put(0, c, captionOf(c));
    } else {
        // With two header rows, a merged group's text goes once into row 0 at its first column and
        // spans first..last, while each member's own caption goes into row 1. A column outside any
        // group spans both rows with its caption. For example, a group over columns 2..4 puts its
        // text at row 0, column 2 spanning 3 columns, and columns 2, 3 and 4 keep their captions
        // in row 1.
        for (int c = 0; c < t.columnCount; ++c) {
            if (const MergedHeader* m = t.mergedOver(c)) {
                if (c == m->first) {
                    put(0, c, qs(m->text));
                    grid_->setSpan(0, c, 1, m->last - m->first + 1);
                }
                put(1, c, captionOf(c));
            } else {
                put(0, c, captionOf(c));
                grid_->setSpan(0, c, 2, 1);
            }
        }
    }
    const int lineHeight = QFontMetrics(gridFont()).height();
    for (int r = 0; r < headerRows_; ++r)
        grid_->setRowHeight(r, (r == 0 && headerRows_ == 2 ? 1 : maxLines) * lineHeight + 6);
    for (int r = 0; r < t.rowCount; ++r) {
        for (int c = 0; c < t.columnCount; ++c)
            put(headerRows_ + r, c, qs(std::string(text::trimBlanks(t.cell(c, r)))));
        grid_->setRowHeight(headerRows_ + r, kBodyRowHeight);
    }
    // Cells hidden under a span have no item, so only the cells that do have one get the header
    // background.
    for (int r = 0; r < headerRows_; ++r)
        for (int c = 0; c < t.columnCount; ++c)
            if (auto* item = grid_->item(r, c))
                item->setBackground(palette().button());
    // A fresh layout counts as already stored: the store action waits for the next drag.
    storeAction_->setEnabled(false);
    rebuilding_ = false;
}

void ReportPreview::storeWidths()
{
    ReportBlank* b = blank();
    if (!b)
        return;
    // The widths are read straight from the grid, so what is kept is whatever the operator
    // dragged, including columns not dragged since the last rebuild.
    b->firstColumnWidth = uint16_t(grid_->columnWidth(0));
    for (int c = 1; c < grid_->columnCount() && c - 1 < kMaxBlankColumns; ++c)
        b->columns[std::size_t(c - 1)].width = uint8_t(grid_->columnWidth(c) & 0xFF);   // one byte: 300 is kept as 44
    // Marks the blank as changed for whoever writes the blanks out.
    b->modified = 1;
    storeAction_->setEnabled(false);
}

void ReportPreview::closeEvent(QCloseEvent* e)
{
    // The question is asked only when a width was dragged since the last rebuild or store.
    if (storeAction_->isEnabled()
        && ws_.op().askYesNo("Изменены размеры колонок отчета\rСохранить новые размеры для дальнейшего использования ?"))
        storeWidths();
    // The print preferences go back to the configuration whichever way the window closes, so a
    // configuration shared with another workstation keeps them.
    if (!savePrintSettings(ws_.config().ini(), ws_.settings().printer))
        ws_.debugLog().debugLog("настройка печати\r\n" + ws_.config().ini().lastError());
    // The close is always accepted; quitting loop_ is what lets run return.
    e->accept();
    if (loop_)
        loop_->quit();
}

void ReportPreview::editOptions()
{
    // The options are stored and the configuration saved only when the dialog was confirmed; a
    // failed save goes only to the debug log.
    if (optionsDialog_->edit(options_)) {
        storePrintOptions(ws_.config().ini(), options_);
        if (!ws_.config().ini().save())
            ws_.debugLog().debugLog("настройка просмотра\r\n" + ws_.config().ini().lastError());
    }
    // The grid is rebuilt whether or not the options changed.
    rebuild();
}

DocumentGrid ReportPreview::tableGrid() const
{
    // The grid is read back as it is shown, not from the table, so dragged widths, row heights and
    // header spans all reach the document.
    DocumentGrid g;
    g.fixedRows = headerRows_;
    g.fontPx = 12;
    for (int c = 0; c < grid_->columnCount(); ++c)
        g.widths.push_back(grid_->columnWidth(c));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        g.heights.push_back(grid_->rowHeight(r));
        std::vector<std::string> row;
        for (int c = 0; c < grid_->columnCount(); ++c) {
            const auto* item = grid_->item(r, c);
            QString text = item ? item->text() : QString();
            // Line breaks within a caption reach the document builder as '\r'.
            text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
            row.push_back(text.toStdString());
        }
        g.cells.push_back(std::move(row));
    }
    for (int r = 0; r < headerRows_; ++r)
        for (int c = 0; c < grid_->columnCount(); ++c) {
            const int rs = grid_->rowSpan(r, c), cs = grid_->columnSpan(r, c);
            // Only header cells that span more than one cell and hold an item, that is the
            // top-left cell of a span, are recorded as merged regions.
            if ((rs > 1 || cs > 1) && grid_->item(r, c))
                g.merged.push_back({r, c, rs, cs});
        }
    return g;
}

DocumentGrid ReportPreview::titleGrid() const
{
    const ReportTable& t = reports_.table;
    DocumentGrid g;
    // One column as wide as the grid widget, with one row per line: the report title, then any
    // heading lines, then the subtitle and a blank row.
    g.widths = {grid_->width()};
    g.fontPx = 13;
    g.blackLines = false;
    g.align = options_.centre ? BoxAlign::Centre : BoxAlign::Left;
    std::vector<std::string> rows{t.title};
    // headingIndex 1 takes the customer heading, and 2 and up pick title-file entry
    // headingIndex-2, so 3 picks entry 1. A value of 0, or an index past the file's entries, adds
    // no heading.
    if (t.headingIndex == 1) {
        for (const std::string& l : customerHeadingLines())
            rows.push_back(l);
    } else if (t.headingIndex >= 2 && t.headingIndex - 2 < reports_.titles.entryCount()) {
        for (const std::string& l : reports_.titles.text(t.headingIndex - 2))
            rows.push_back(l);
    }
    rows.push_back(t.subtitle);
    rows.push_back("");
    for (std::string& r : rows) {
        g.cells.push_back({r});
        g.heights.push_back(kSideRowHeight);
    }
    return g;
}

DocumentGrid ReportPreview::signatureGrid() const
{
    const ReportTable& t = reports_.table;
    DocumentGrid g;
    g.widths = {grid_->width()};
    g.fontPx = 13;
    g.blackLines = false;
    g.align = options_.centre ? BoxAlign::Centre : BoxAlign::Left;
    // An empty first row leaves a gap above the signatures. signatureIndex 1 and up picks entry
    // signatureIndex-1; 0 or an index out of range gives the gap alone.
    std::vector<std::string> rows{""};
    if (t.signatureIndex >= 1 && t.signatureIndex - 1 < reports_.titles.entryCount())
        for (const std::string& l : reports_.titles.text(t.signatureIndex - 1))
            rows.push_back(l);
    for (std::string& r : rows) {
        g.cells.push_back({r});
        g.heights.push_back(kSideRowHeight);
    }
    return g;
}

bool ReportPreview::buildDocument(ReportDocument& doc)
{
    static DocumentGrid table;   // the document's cell lookup reads it while it is shown
    table = tableGrid();
    const DocumentGrid title = titleGrid(), signature = signatureGrid();
    // Any outcome other than Prepared gives the warning and a false result, whatever doc then
    // holds.
    if (buildReportDocument(title, table, signature, options_, doc) != DocumentBuild::Prepared) {
        ws_.op().message(MessageKind::Warning, "Ошибка формирования отчета!");
        return false;
    }
    return true;
}

void ReportPreview::showDocument()
{
    ReportDocument doc;
    if (buildDocument(doc)) {
        // A set viewer takes the document instead of the preview dialog.
        if (viewer_) {
            viewer_(doc);
        } else {
            QPrinter printer(QPrinter::HighResolution);
            setUpPrinter(printer, doc);
            QPrintPreviewDialog dlg(&printer, this);
            dlg.setObjectName(QStringLiteral("DocumentPreview"));
            dlg.setWindowTitle(qs(reports_.table.title));
            // The same handler draws the preview (on a picture engine) and prints; only a print
            // can fail to start, and one that is known to fail is not started.
            connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this, &doc, more = chartPage()](QPrinter* p) {
                const bool printing = p->paintEngine() && p->paintEngine()->type() != QPaintEngine::Picture;
                if (const std::string problem = printing ? printerProblem(*p) : std::string(); !problem.empty())
                    ws_.op().message(MessageKind::Error, problem);
                else if (printDocumentOn(*p, doc, more) == 0)
                    ws_.op().message(MessageKind::Error, failedPrintMessage(*p));
            });
            // The export actions are added to the preview dialog's own toolbar when it has one;
            // without a toolbar the dialog only previews and prints.
            if (auto* bar = dlg.findChild<QToolBar*>()) {
                bar->addSeparator();
                // fn points to one of the export members. Each action asks for a path over the
                // preview dialog and calls fn only when a path was chosen.
                auto addExport = [&](const QString& text, const QString& filter, auto fn) {
                    QAction* a = bar->addAction(text);
                    connect(a, &QAction::triggered, &dlg, [this, &dlg, filter, fn] {
                        const QString path = askSaveFileName(&dlg, QStringLiteral("Экспорт"), QString(), filter);
                        if (!path.isEmpty())
                            (this->*fn)(path);
                    });
                };
                addExport(QStringLiteral("PDF"), QStringLiteral("PDF (*.pdf)"), &ReportPreview::exportPdf);
                addExport(QStringLiteral("XLSX"), QStringLiteral("Excel (*.xlsx)"), &ReportPreview::exportXlsx);
                addExport(QStringLiteral("CSV"), QStringLiteral("CSV (*.csv)"), &ReportPreview::exportCsv);
            }
            dlg.exec();
        }
    }
    // Rebuilt afterwards in every case, which also disables the store action again.
    rebuild();
}

bool ReportPreview::exportPdf(const QString& path)
{
    ReportDocument doc;
    if (!buildDocument(doc))
        return false;
    // The same document as the preview, followed by the chart page when the options ask for it,
    // written out as one file with writeFileAtomic.
    const QByteArray pdf = documentAsPdf(doc, qs(reports_.table.title), nullptr, chartPage(), reports_.table.madeAt);
    std::string error;
    if (!text::writeFileAtomic(path.toStdString(), pdf.toStdString(), &error)) {
        ws_.op().message(MessageKind::Error, "Не удалось записать файл " + path.toStdString() + ": " + error);
        return false;
    }
    return true;
}

bool ReportPreview::exportXlsx(const QString& path)
{
    // Combines the grids read off the screen with the table itself, so the sheet follows the
    // widths and the title and signature blocks shown on screen.
    XlsxSheet sheet = xlsxSheetOf(reports_.table, tableGrid(), titleGrid(), signatureGrid());
    std::string error;
    if (!writeXlsx(sheet, path.toStdString(), &error)) {
        ws_.op().message(MessageKind::Error, "Не удалось записать файл " + path.toStdString() + ": " + error);
        return false;
    }
    return true;
}

bool ReportPreview::exportCsv(const QString& path)
{
    std::string error;
    // Built from the report table alone, so grid widths and the title and signature blocks play no
    // part.
    if (!text::writeFileAtomic(path.toStdString(), reportCsvFile(reports_.table), &error)) {
        ws_.op().message(MessageKind::Error, "Не удалось записать файл " + path.toStdString() + ": " + error);
        return false;
    }
    return true;
}

// The messages of a failed export reach the tool's operator (standard error); the status says
// so too, whatever file of that name was there before.
bool exportReportWithoutDisplay(ControllerLink& link, ReportsState& reports, const ReportExportRequest& request,
                                std::string& error)
{
    ReportPreview preview(link, reports);
    // The options are loaded during preparation, and the request's chart choice then overrides
    // them for this export only; nothing is stored back.
    preview.prepareWithoutDisplay();
    preview.options().chartPage = request.chartPage;
    preview.setChartColumns(request.chartColumns);
    const QString path = QString::fromStdString(request.path);
    // Any format other than "pdf" writes XLSX.
    const bool written = request.format == "pdf" ? preview.exportPdf(path) : preview.exportXlsx(path);
    if (!written)
        error = "not written";
    return written;
}

} // namespace kv
