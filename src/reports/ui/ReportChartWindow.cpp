/*
 * Shows a report's value columns as a chart beside a checkable list of those columns, and saves or
 * prints the picture of what is drawn. The constructor fills the list from the series of the whole
 * report, and each item carries its report column number. Every tick change calls redraw, which
 * reads the ticked columns back through chosenColumns, rebuilds data_ and hands a new chart model
 * to the view. savePicture and print both draw from data_, so they show the columns last drawn.
 * When set, the file chooser and print dialog hooks take the place of the standard dialogs.
 */
#include "reports/ui/ReportChartWindow.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ui/LocaleDecimal.h"
#include "base/ui/SaveDialog.h"
#include "base/Operator.h"
#include "document/ui/ChartView.h"
#include "platform/Printing.h"
#include "reports/ui/ReportChartPicture.h"
#include "text/Cp1251.h"
#include "text/Files.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A saved picture is as large as the chart on a page across at the screen's pixels.
constexpr QSize kPictureSize(1080, 720);

const QString kPngFilter = QStringLiteral("PNG (*.png)");
const QString kSvgFilter = QStringLiteral("SVG (*.svg)");

} // namespace

ReportChartWindow::ReportChartWindow(const ReportTable& table, Operator& op, QWidget* parent)
    : QDialog(parent), table_(table), op_(op)
{
    setObjectName(QStringLiteral("ReportChartWindow"));
    setWindowTitle(QStringLiteral("График: ") + qs(table.title));
    resize(900, 540);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("columnList"));
    list_->setMaximumWidth(230);
    // The list names the columns in their colours: the chart beside it needs no legend of its
    // own, and the plot keeps the room.
    for (const ReportChartSeries& s : reportChart(table).series) {
        QPixmap swatch(12, 12);
        swatch.fill(reportChartColour(s.column));
        auto* item = new QListWidgetItem(QIcon(swatch), qs(s.name), list_);
        // chosenColumns reads this number back, so the chart is asked for report column numbers (1
        // ..), not for positions in the list.
        item->setData(Qt::UserRole, s.column);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // Connected only after the list is filled, so setting the initial ticks does not redraw once
    // per item; the single redraw at the end of the constructor draws them all.
    connect(list_, &QListWidget::itemChanged, this, &ReportChartWindow::redraw);

    view_ = new ChartView(this);
    view_->setObjectName(QStringLiteral("reportChart"));

    auto* save = new QPushButton(QStringLiteral("Сохранить &рисунок..."), this);
    save->setObjectName(QStringLiteral("savePngButton"));
    connect(save, &QPushButton::clicked, this, [this] {
        const QString caption = QStringLiteral("Сохранить рисунок");
        const QString filter = kPngFilter + QStringLiteral(";;") + kSvgFilter;
        // A set chooser replaces the save dialog. An empty path means the operator cancelled, and
        // nothing is written.
        const QString path = choose_ ? choose_(caption, filter) : askSaveFileName(this, caption, QString(), filter);
        if (!path.isEmpty())
            savePicture(path);
    });
    auto* printButton = new QPushButton(QStringLiteral("&Печать..."), this);
    printButton->setObjectName(QStringLiteral("printButton"));
    connect(printButton, &QPushButton::clicked, this, &ReportChartWindow::print);
    auto* side = new QVBoxLayout;
    side->addWidget(list_, 1);
    side->addWidget(save);
    side->addWidget(printButton);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(side);
    layout->addWidget(view_, 1);
    redraw();
}

// Walks the list in its own order, so the columns come out in the order of the report's series;
// the result is empty when nothing is ticked.
std::vector<int> ReportChartWindow::chosenColumns() const
{
    std::vector<int> columns;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked)
            columns.push_back(list_->item(i)->data(Qt::UserRole).toInt());
    return columns;
}

void ReportChartWindow::redraw()
{
    const std::vector<int> columns = chosenColumns();
    // With nothing ticked, the chart keeps the rows of the whole report but has no series, so the
    // axis stays and the plot is empty, instead of reportChart being asked for an empty column
    // list.
    data_ = columns.empty() ? ReportChartData{reportChart(table_).rows, {}} : reportChart(table_, columns);
    // The list beside names the columns in their colours: no legend in the chart.
    Chart chart = reportChartModel(data_, ChartLegend::None, localeDecimalSeparator());
    chart.subtitle = std::string(text::trimBlanks(table_.subtitle));
    view_->setChart(std::move(chart));
}

bool ReportChartWindow::savePicture(const QString& path)
{
    QByteArray bytes;
    // Only the suffix decides the format, in any letter case: "chart.SVG" is written as SVG, and
    // any other suffix, or none, gives PNG.
    if (QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
        bytes = reportChartSvg(table_, data_, kPictureSize);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A PNG that fails to encode leaves bytes empty, and the check below reports that as a
        // failed write.
        if (!reportChartImage(table_, data_, kPictureSize).save(&buffer, "PNG"))
            bytes.clear();
    }
    // This is the reason shown when there are no bytes to write; the same string is handed to
    // writeFileAtomic for its own failure text.
    std::string error = "нет рисунка";
    if (bytes.isEmpty() || !text::writeFileAtomic(path.toStdString(), bytes.toStdString(), &error)) {
        op_.message(MessageKind::Error, "Не удалось записать файл " + path.toStdString() + ": " + error);
        return false;
    }
    return true;
}

bool ReportChartWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    // The page is set up before the dialog opens, so the dialog starts from A4 across with 10 mm
    // margins, which the operator may still change there.
    setUpChartPage(printer);
    const bool chosen = printDialog_ ? printDialog_(printer) : [&] {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Печать графика"));
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!chosen)
        return false;
    // Checked after the dialog because the printer chosen there is the one to test; when there is
    // a problem it is reported and nothing is printed.
    if (const std::string problem = printerProblem(printer); !problem.empty()) {
        op_.message(MessageKind::Error, problem);
        return false;
    }
    // A false result means no page could be drawn on the printer; the message names the printer's
    // failure.
    if (!printReportChart(printer, table_, data_)) {
        op_.message(MessageKind::Error, failedPrintMessage(printer));
        return false;
    }
    return true;
}

} // namespace kv
