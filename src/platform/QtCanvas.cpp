/*
 * Implements Canvas on a QPainter in the painter device's own units, plus helpers that run a
 * drawing function on a paged device, into an in-memory PDF, or for a table layout. Pen settings
 * change one attribute at a time on a copy of the current pen. Calls that need another pen or
 * brush put the old one back, so settings persist from call to call. Text positions give the
 * top-left of the text, not its baseline. newPage acts only when a paged device was given; the
 * measuring canvas in printedTableWidth has none.
 */
#include "platform/QtCanvas.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include "document/PageUnits.h"
#include "document/ReportLayout.h"

namespace kv {

namespace {
// The length is passed explicitly, so the string_view need not end in a zero.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QColor qc(const CanvasColour& c) { return QColor(c.r, c.g, c.b, c.a); }
} // namespace

QtCanvas::QtCanvas(QPainter& painter, QPagedPaintDevice* pages, const QFont& base)
    : painter_(painter), pages_(pages), base_(base)
{
    painter_.setFont(base_);
    // With no brush, frames are drawn as outlines; drawDot sets this back after filling.
    painter_.setBrush(Qt::NoBrush);
}

TextSize QtCanvas::measure(std::string_view utf8) const
{
    // The metrics use the painter's device, so widths come out in that device's pixels at its
    // resolution.
    const QFontMetrics fm(painter_.font(), painter_.device());
    return {fm.horizontalAdvance(qs(utf8)), fm.height()};
}

int QtCanvas::pageWidth() const { return painter_.device()->width(); }
int QtCanvas::pageHeight() const { return painter_.device()->height(); }

void QtCanvas::setFont(const CanvasFont& font)
{
    // Each call starts from the base font, so bold, italic or size from an earlier call is not
    // carried over; a size of 0 or less keeps the base size.
    QFont f = base_;
    if (font.size > 0)
        f.setPointSize(font.size);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    painter_.setFont(f);
}

void QtCanvas::setPenWidth(int width)
{
    QPen pen = painter_.pen();
    pen.setWidth(width);
    painter_.setPen(pen);
}

void QtCanvas::setColour(const CanvasColour& colour)
{
    QPen pen = painter_.pen();
    pen.setColor(qc(colour));
    painter_.setPen(pen);
}

void QtCanvas::setDashed(bool dashed)
{
    QPen pen = painter_.pen();
    pen.setStyle(dashed ? Qt::DashLine : Qt::SolidLine);
    painter_.setPen(pen);
}

void QtCanvas::drawText(int x, int y, std::string_view utf8)
{
    const QFontMetrics fm(painter_.font(), painter_.device());
    // Texts are never dashed.
    const QPen pen = painter_.pen();
    // Setting the pen from a colour gives a solid pen of width 1; the saved pen is restored after
    // drawing.
    painter_.setPen(pen.color());
    // y is the top of the text; adding the ascent moves it down to the baseline.
    painter_.drawText(x, y + fm.ascent(), qs(utf8));
    painter_.setPen(pen);
}

void QtCanvas::drawTextUp(int x, int y, std::string_view utf8)
{
    const QFontMetrics fm(painter_.font(), painter_.device());
    const QString text = qs(utf8);
    painter_.save();
    painter_.setPen(painter_.pen().color());
    // The origin moves to the bottom of the column and is turned so the text reads upward. A text
    // with an advance of 120 spans y to y+120, starting at the bottom, and its font height spreads
    // rightward from x.
    painter_.translate(x, y + fm.horizontalAdvance(text));
    painter_.rotate(-90);
    painter_.drawText(0, fm.ascent(), text);
    painter_.restore();
}

void QtCanvas::drawFrame(int x, int y, int width, int height)
{
    painter_.drawRect(x, y, width, height);
}

void QtCanvas::drawLine(int x1, int y1, int x2, int y2) { painter_.drawLine(x1, y1, x2, y2); }

void QtCanvas::drawPolyline(const std::vector<CanvasPoint>& points)
{
    if (points.empty())
        return;
    QPolygonF line;
    line.reserve(qsizetype(points.size()));
    for (const CanvasPoint& p : points)
        line.append(QPointF(p.x, p.y));
    const QPen pen = painter_.pen();
    QPen round = pen;
    round.setCapStyle(Qt::RoundCap);
    round.setJoinStyle(Qt::RoundJoin);
    painter_.setPen(round);
    // A single point goes to drawPoint, which with the round cap shows as a dot of the pen's
    // width.
    if (line.size() == 1)
        painter_.drawPoint(line.front());
    else
        painter_.drawPolyline(line);
    painter_.setPen(pen);
}

void QtCanvas::fillRect(int x, int y, int width, int height, const CanvasColour& colour)
{
    painter_.fillRect(x, y, width, height, qc(colour));
}

void QtCanvas::drawDot(CanvasPoint centre, double radius, const CanvasColour& fill)
{
    const QPen pen = painter_.pen();
    // The outline keeps the pen's colour and width but is always solid, even when dashing is on.
    painter_.setPen(QPen(pen.color(), pen.widthF()));
    painter_.setBrush(qc(fill));
    painter_.drawEllipse(QPointF(centre.x, centre.y), radius, radius);
    // The brush goes back to none so later frames are not filled.
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(pen);
}

void QtCanvas::setClip(int x, int y, int width, int height) { painter_.setClipRect(x, y, width, height); }

// Clipping is switched off entirely; the clip rectangle set before is not kept.
void QtCanvas::clearClip() { painter_.setClipping(false); }

void QtCanvas::newPage()
{
    if (pages_)
        pages_->newPage();
}

// Lets the application handle pending events while a long drawing runs.
void QtCanvas::processEvents() { QCoreApplication::processEvents(); }

bool drawPagesOn(QPagedPaintDevice& device, const QFont& base, const std::function<void(Canvas&)>& draw)
{
    QPainter painter;
    // If painting cannot begin on the device, draw is never called and false is returned.
    if (!painter.begin(&device))
        return false;
    QtCanvas canvas(painter, &device, base);
    draw(canvas);
    painter.end();
    return true;
}

QByteArray pagesAsPdf(const std::string& title, const QFont& base, bool landscape,
                      const std::function<void(Canvas&)>& draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in an inner block so its destructor finishes the PDF in the buffer
        // before the bytes are returned.
        QPdfWriter writer(&buffer);
        // The page is set to 600 dpi, A4, with 10 mm margins and the requested orientation.
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        writer.setCreator(QStringLiteral("Kvarnik"));
        writer.setTitle(QString::fromStdString(title));
        drawPagesOn(writer, base, draw);
    }
    return bytes;
}

bool printTableOn(QPagedPaintDevice& device, ReportTable& table, const PrintTexts& texts, CellPlacement placement,
                  const QFont& base, PrintResult* result)
{
    return drawPagesOn(device, base, [&](Canvas& canvas) {
        const PrintResult r = printTable(table, canvas, texts, placement);
        // The table's result is stored only when the caller asked for it.
        if (result)
            *result = r;
    });
}

int printedTableWidth(ReportTable& table, QPagedPaintDevice& device, const QFont& base)
{
    // Text measures as it will on the device: a probe image of the device's resolution.
    QImage probe(1, 1, QImage::Format_RGB32);
    // Dots per inch become dots per metre because an inch is 0.0254 m; 600 dpi gives about 23622.
    probe.setDotsPerMeterX(qRound(device.logicalDpiX() / 0.0254));
    probe.setDotsPerMeterY(qRound(device.logicalDpiY() / 0.0254));
    QPainter painter(&probe);
    QtCanvas canvas(painter, nullptr, base);
    // layoutTable fills the table's measures in place, of which only totalWidth is returned;
    // nothing is drawn.
    layoutTable(table, canvas, PageUnits::forPage(device.width(), device.height()), PrintedLengths);
    return table.totalWidth;
}

QByteArray tableAsPdf(ReportTable& table, const PrintTexts& texts, CellPlacement placement,
                      const QFont& base, bool landscape, PrintResult* result)
{
    return pagesAsPdf(table.title, base, landscape, [&](Canvas& canvas) {
        const PrintResult r = printTable(table, canvas, texts, placement);
        if (result)
            *result = r;
    });
}

} // namespace kv
