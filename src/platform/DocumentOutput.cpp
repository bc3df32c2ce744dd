#include "platform/DocumentOutput.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "platform/QtCanvas.h"

namespace kv {

namespace {

QPageLayout layoutOf(const ReportDocument& doc)
{
    return QPageLayout(QPageSize(QPageSize::A4), doc.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(doc.marginMm[0], doc.marginMm[1], doc.marginMm[2], doc.marginMm[3]),
                       QPageLayout::Millimeter);
}

QFont documentFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return f;
}

} // namespace

int printDocumentOn(QPagedPaintDevice& device, const ReportDocument& doc, const MorePages& more)
{
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    QtCanvas canvas(painter, &device, documentFont());
    int pages = paginateReport(doc, canvas);
    if (more && pages > 0)
        pages += more(painter, device);
    painter.end();
    return pages;
}

void setUpPrinter(QPrinter& printer, const ReportDocument& doc)
{
    printer.setPageLayout(layoutOf(doc));
}

QByteArray documentAsPdf(const ReportDocument& doc, const QString& title, int* pages, const MorePages& more)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setPageLayout(layoutOf(doc));
        writer.setCreator(QStringLiteral("Kvarnik"));
        writer.setTitle(title);
        const int n = printDocumentOn(writer, doc, more);
        if (pages)
            *pages = n;
    }
    return bytes;
}

} // namespace kv
