#include "platform/DocumentOutput.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "platform/QtCanvas.h"
#include "text/DateTime.h"

namespace kv {

namespace {

// Qt stamps the PDF with the moment it is written ("/CreationDate (D:YYYYMMDDHHmmSS" and "Z" or the
// zone's offset, "+03'00'") and has no setting for another date: the date, in UTC, is put in its
// place, padded with blanks to as many bytes, so that the file's offsets hold.
void setPdfCreationDate(QByteArray& pdf, const QDateTime& utc)
{
    static const QByteArray key = "/CreationDate (D:";
    const qsizetype at = pdf.indexOf(key);
    const qsizetype end = at < 0 ? -1 : pdf.indexOf(')', at);
    const QByteArray stamp = utc.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
    if (end < 0 || stamp.size() != 16 || end + 1 - (at + key.size()) < stamp.size())
        return;
    const qsizetype length = end + 1 - (at + key.size());
    pdf.replace(at + key.size(), length, stamp + QByteArray(length - stamp.size(), ' '));
}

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

QByteArray documentAsPdf(const ReportDocument& doc, const QString& title, int* pages, const MorePages& more,
                         double madeAt)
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
    if (madeAt > 0)
        setPdfCreationDate(bytes, QDateTime::fromSecsSinceEpoch(text::secondsSinceEpochOfLocal(madeAt), Qt::UTC));
    return bytes;
}

} // namespace kv
