/*
 * Shows a ReportTable in a modal dialog: a grid of its cells under a header image drawn by the
 * report layout, both inside a scroll area and centred across the window. showEvent fills the
 * grid, then arrange lays the table out in screen lengths, sizes the columns to the layout's
 * widths and redraws the header; each resize arranges again. The table's stop flag is cleared on
 * showing or on printing directly, and set whenever the dialog closes. Printing goes through
 * printers_, which picks portrait or landscape from the table's width.
 */
#include "document/ui/TableView.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/ui/MenuAccelerators.h"
#include "document/ReportLayout.h"
#include "platform/QtCanvas.h"

namespace kv {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
// The header pixmap has this fixed height, whatever height the header is drawn at.
constexpr int kHeaderImageHeight = 200;
constexpr int kRowHeight = 16;
} // namespace

TableView::TableView(ReportTable& table, Operator& op, QWidget* parent) : QDialog(parent), table_(table), op_(op)
{
    setObjectName(QStringLiteral("TPn10"));
    setModal(true);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    bar_ = new QMenuBar(this);
    bar_->setNativeMenuBar(false);
    QAction* exit = bar_->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("actExit"));
    connect(exit, &QAction::triggered, this, &TableView::leave);
    QMenu* print = bar_->addMenu(QStringLiteral("Печать"));
    print->setObjectName(QStringLiteral("menuPrint"));
    QAction* choose = print->addAction(QStringLiteral("Выбор принтера"));
    choose->setObjectName(QStringLiteral("actChoosePrinter"));
    connect(choose, &QAction::triggered, this, &TableView::choosePrinter);
    QAction* doc = print->addAction(QStringLiteral("Печать документа"));
    doc->setObjectName(QStringLiteral("actPrintDocument"));
    connect(doc, &QAction::triggered, this, [this] { printDocument(); });
    addMenuAccelerators(bar_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scroll"));
    // The scroll area keeps area_ at the size arrange sets instead of stretching it.
    scroll_->setWidgetResizable(false);
    area_ = new QWidget;
    header_ = new QLabel(area_);
    header_->setObjectName(QStringLiteral("headerImage"));
    grid_ = new QTableWidget(area_);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid_->verticalHeader()->setMinimumSectionSize(kRowHeight);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);   // the columns fit by construction
    // The row is what the operator points at: the selection stays in the first column.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        // Moving to another column in the same row snaps the current cell back to column 0.
        if (column > 0 && row >= 0)
            grid_->setCurrentCell(row, 0);
    });
    scroll_->setWidget(area_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(bar_);
    layout->addWidget(scroll_);
}

int TableView::showTable()
{
    // exec blocks until the dialog is done and returns its result.
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TableView::showEvent(QShowEvent* e)
{
    table_.stop = false;
    setWindowTitle(qs(table_.title + " " + table_.subtitle));
    // fill comes first, because arrange sizes only as many grid columns as fill created.
    fill();
    arrange();
    QDialog::showEvent(e);
}

void TableView::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Before the first show, showEvent does the arranging.
    if (isVisible())
        arrange();
}

void TableView::fill()
{
    // An inconsistent table shows as an empty grid rather than being read out of shape.
    const int rows = table_.consistent() ? table_.rowCount : 0;
    const int columns = table_.consistent() ? table_.columnCount : 0;
    grid_->clear();
    grid_->setRowCount(rows);
    grid_->setColumnCount(columns);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            grid_->setItem(r, c, new QTableWidgetItem(QStringLiteral("  ") + qs(table_.cell(c, r))));
    if (rows > 0)
        grid_->setCurrentCell(0, 0);
}

void TableView::arrange()
{
    // Screen lengths are pixels; the layout measures with the view's font.
    QPixmap probe(1, 1);
    QPainter probePainter(&probe);
    QtCanvas measure(probePainter, nullptr, font());
    layoutTable(table_, measure, PageUnits::screen(), ScreenLengths);
    probePainter.end();
    shownWidth_ = table_.totalWidth;

    const int windowWidth = width();
    const int windowHeight = scroll_->viewport()->height();
    // Centres the table; a table wider than the window starts at 0.
    left_ = std::max(0, (windowWidth - table_.totalWidth) / 2);

    for (int c = 0; c < grid_->columnCount(); ++c)
        grid_->setColumnWidth(c, table_.columns[c].width - 1);
    // The grid starts under the drawn header (drawn at y = 1), over the rest of the image.
    const int headerBottom = 1 + table_.mergedBandHeight + table_.headerHeight;
    const int gridTop = headerBottom + 1;
    // The grid is at least two rows tall; otherwise it takes the visible height less the header
    // and 80 pixels.
    const int gridHeight = std::max(kRowHeight * 2, windowHeight - headerBottom - 80);
    const bool rowsOverflow = grid_->rowCount() * kRowHeight > gridHeight;
    // The extra width leaves room for the vertical scroll bar when the rows will overflow.
    const int gridWidth = table_.totalWidth + (rowsOverflow ? 20 : 5);
    grid_->setGeometry(left_, gridTop, gridWidth, gridHeight);

    QPixmap image(std::max(1, left_ + gridWidth), kHeaderImageHeight);
    image.fill(palette().color(QPalette::Window));
    {
        QPainter p(&image);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        QtCanvas canvas(p, nullptr, font());
        drawHeader(table_, canvas, PageUnits::screen(), ScreenLengths, left_, 1);
    }
    header_->setPixmap(image);
    header_->setGeometry(0, 0, image.width(), image.height());
    // The scrolled area covers both the grid and the header image.
    area_->resize(std::max(left_ + gridWidth, image.width()), std::max(gridTop + gridHeight, image.height()));
}

PrintResult TableView::printDocument()
{
    // printTableOn fills r during the print, and r is returned afterwards.
    PrintResult r;
    printers_.print(
        op_, [&](QPrinter& p) { return printTableOn(p, table_, texts_, CellPlacement::Centred, font(), &r); },
        [this](QPrinter& p) {
            // Landscape when the table as shown, scaled to the page, would not fit across it.
            p.setPageOrientation(QPageLayout::Portrait);
            // The page width is read in portrait first, so the choice does not depend on the
            // orientation left from a previous print.
            const int pageWidth = p.width();
            const int viewWidth = std::max(1, width());
            p.setPageOrientation(landscapeForView(pageWidth, viewWidth, shownWidth_) ? QPageLayout::Landscape
                                                                                      : QPageLayout::Portrait);
        });
    return r;
}

bool TableView::printDirectly(const QFont& font)
{
    table_.stop = false;
    bool turned = false;
    const bool printed = printers_.print(
        op_, [&](QPrinter& p) { return printTableOn(p, table_, PrintTexts{}, CellPlacement::LeftIndent, font); },
        [&](QPrinter& p) {
            // The printer's orientation is kept, unless the table is wider than the page and
            // would lose its right-hand columns (the interval archive's twelve, in a large font).
            if (p.pageLayout().orientation() == QPageLayout::Portrait && printedTableWidth(table_, p, font) > p.width()) {
                p.setPageOrientation(QPageLayout::Landscape);
                turned = true;
            }
        });
    // Portrait is put back on the chosen printer, so the turn applies to this print only.
    if (turned && printers_.chosen())
        printers_.printer().setPageOrientation(QPageLayout::Portrait);
    return printed;
}

bool TableView::askPrinter(QWidget* over)
{
    // The printer dialog sits over the given widget, or over this view when none is given.
    return printers_.choose(over ? over : this);
}

void TableView::choosePrinter()
{
    // Prints only when a printer was chosen.
    if (askPrinter())
        printDocument();
}

void TableView::leave()
{
    table_.stop = true;
    accept();
}

void TableView::done(int result)
{
    // accept, reject and Esc all end here, so every close sets stop; the header image and scroll
    // positions are cleared for the next show.
    table_.stop = true;
    header_->clear();
    scroll_->horizontalScrollBar()->setValue(0);
    scroll_->verticalScrollBar()->setValue(0);
    QDialog::done(result);
}

} // namespace kv
