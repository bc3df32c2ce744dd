#pragma once
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

#include "reports/ReportChart.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;

// The report chart drawn the same way wherever it goes: in the chart window, in a PNG or SVG
// file, on a printed page and as the page after the table in the report's PDF. The picture is
// the core's (drawReportChart); here it meets Qt's images, printers and fonts.

namespace kv {

// The colour of a report column (1 ..), the same whichever other columns are drawn.
QColor reportChartColour(int column);

// The picture of the chart with the report's name and period above it and the legend below or
// beside it, as a file's contents; numbers with the operator's decimal separator.
QImage reportChartImage(const ReportTable& table, const ReportChartData& data, QSize size);
QByteArray reportChartSvg(const ReportTable& table, const ReportChartData& data, QSize size);

// The page the chart is printed on: A4 across, 10 mm margins.
void setUpChartPage(QPagedPaintDevice& device);
// The picture filling the page inside the margins of `device`, whose painter is `p`. Returns
// false when the painter has no page to draw on.
bool paintReportChartPage(QPainter& p, QPagedPaintDevice& device, const ReportTable& table,
                          const ReportChartData& data);
// Starts a page of its own after what `p` drew on `device` and draws the chart on it (the
// report's PDF and printout); returns the number of pages added (0 or 1).
int addReportChartPage(QPainter& p, QPagedPaintDevice& device, const ReportTable& table, const ReportChartData& data);
// The chart alone on a printer the print dialog set up.
bool printReportChart(QPrinter& printer, const ReportTable& table, const ReportChartData& data);

} // namespace kv
