#pragma once
#include <QByteArray>
#include <QString>

#include "reports/ReportDocument.h"

class QPagedPaintDevice;
class QPrinter;

namespace kv {

// The report document on a printer or in a PDF: the page's orientation and margins from the
// document, the pages drawn by our paginator.
int printDocumentOn(QPagedPaintDevice& device, const ReportDocument& doc);
void setUpPrinter(QPrinter& printer, const ReportDocument& doc);
// The same pages as printed, as PDF bytes (A4).
QByteArray documentAsPdf(const ReportDocument& doc, const QString& title, int* pages = nullptr);

} // namespace kv
