/*
 * Renders the report chart with the shared drawReportChart routine onto Qt targets: an in-memory
 * image, an SVG document, or a page of a paged device such as a printer. The scale, in device
 * units per screen pixel, is worked out for each target. addReportChartPage sets an A4 landscape
 * layout before it starts a new page. Each painting entry point checks that its painter is active
 * and reports whether anything was drawn.
 */
#include "reports/ui/ReportChartPicture.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include "base/ui/LocaleDecimal.h"
#include "platform/QtCanvas.h"

namespace kv {

QColor reportChartColour(int column)
{
    // Converts the canvas colour of a report column to a QColor.
    const CanvasColour c = reportColumnColour(column);
    return QColor(c.r, c.g, c.b);
}

namespace {

// Draws the picture in the box of a painter's device whose lengths are `px` device units to a
// screen pixel; texts in the family of the program's font.
void drawOn(QPainter& p, const ChartBox& area, double px, const ReportTable& table, const ReportChartData& data)
{
    p.setRenderHint(QPainter::Antialiasing);
    QtCanvas canvas(p, nullptr, QApplication::font());
    drawReportChart(canvas, area, table, data, ChartStyle::forPicture(px), localeDecimalSeparator());
}

} // namespace

// Image units are screen pixels, so the scale is 1, and the background is filled white rather than
// left transparent.
QImage reportChartImage(const ReportTable& table, const ReportChartData& data, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    drawOn(p, {0, 0, size.width(), size.height()}, 1, table, data);
    return image;
}

QByteArray reportChartSvg(const ReportTable& table, const ReportChartData& data, QSize size)
{
    // The SVG is built as text by reportChartSvgDocument; no painter is used.
    return QByteArray::fromStdString(
        reportChartSvgDocument(table, data, size.width(), size.height(), localeDecimalSeparator()));
}

void setUpChartPage(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
}

bool paintReportChartPage(QPainter& p, QPagedPaintDevice& device, const ReportTable& table, const ReportChartData& data)
{
    if (!p.isActive() || device.logicalDpiX() <= 0)
        return false;
    p.save();
    // Clears any transform left by earlier drawing on the page; save and restore hand the painter
    // back unchanged.
    p.resetTransform();
    // Scale example: a 300 dpi printer gives 300 / 96 = 3.125 device units per screen pixel.
    drawOn(p, {0, 0, device.width(), device.height()}, device.logicalDpiX() / 96.0, table, data);
    p.restore();
    return true;
}

int addReportChartPage(QPainter& p, QPagedPaintDevice& device, const ReportTable& table, const ReportChartData& data)
{
    // Returns the number of pages added, which is 0 when there are no chart rows or the painter is
    // inactive.
    if (data.rows.empty() || !p.isActive())
        return 0;
    // The landscape layout is set before newPage so that the new page gets it.
    setUpChartPage(device);
    if (!device.newPage())
        return 0;
    return paintReportChartPage(p, device, table, data) ? 1 : 0;
}

bool printReportChart(QPrinter& printer, const ReportTable& table, const ReportChartData& data)
{
    QPainter p;
    // Draws on the printer's first page; newPage is not called.
    if (!p.begin(&printer))
        return false;
    const bool drawn = paintReportChartPage(p, printer, table, data);
    p.end();
    return drawn;
}

} // namespace kv
