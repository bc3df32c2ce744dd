#pragma once
#include <QByteArray>
#include <QString>

#include <functional>

#include "reports/ReportDocument.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace kv {

// The report document on a printer or in a PDF: the page's orientation and margins from the
// document, the pages drawn by our paginator, then the pages `more` adds with the same painter
// (it returns how many). Returns the number of pages.
using MorePages = std::function<int(QPainter&, QPagedPaintDevice&)>;
int printDocumentOn(QPagedPaintDevice& device, const ReportDocument& doc, const MorePages& more = {});
void setUpPrinter(QPrinter& printer, const ReportDocument& doc);
// The same pages as printed, as PDF bytes (A4). `madeAt` (a local date-time value, 0: now) is the
// creation date the file gives.
QByteArray documentAsPdf(const ReportDocument& doc, const QString& title, int* pages = nullptr,
                         const MorePages& more = {}, double madeAt = 0);

} // namespace kv
