/*
 * Shows a chart in a Qt widget. chartLayout computes the layout lazily and caches it until changed
 * marks it dirty or the widget's size differs; painting, tips and the mouse handlers all share
 * that layout. A press starts a span or pan drag, moves extend it or show tips, and a release ends
 * it by emitting a signal; the owner then changes the chart. chartImage and chartSvg lay out and
 * draw the same chart off screen in the picture style.
 */
#include "document/ui/ChartView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

#include "document/SvgCanvas.h"
#include "platform/QtCanvas.h"

namespace kv {

namespace {

// The pixel radius nearestChartPoint searches around the pointer when looking for a tip.
constexpr double kTipReach = 8;   // pixels from a point its tip shows

ChartBox boxOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

} // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent)
{
    // Move events then arrive with no button held, which the tips need.
    setMouseTracking(true);
    // Qt does not clear the background before paintEvent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

void ChartView::setChart(Chart chart)
{
    chart_ = std::move(chart);
    changed();
}

void ChartView::changed()
{
    // Only marks the layout stale; chartLayout rebuilds it on the next paint or query.
    dirty_ = true;
    update();
}

void ChartView::setChartStyle(const ChartStyle& style)
{
    style_ = style;
    changed();
}

const ChartLayout& ChartView::chartLayout()
{
    if (!dirty_ && laidFor_ == size())
        return layout_;
    // Texts measure as they paint: on an image of the widget's resolution, in its font.
    QImage probe(1, 1, QImage::Format_RGB32);
    // Dots per metre come from dots per inch: 96 dpi gives 96 / 0.0254 ≈ 3780.
    probe.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    probe.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    QPainter painter(&probe);
    QtCanvas canvas(painter, nullptr, font());
    const ChartBox before = layout_.plot;
    layout_ = layoutChart(chart_, canvas, boxOf(rect()), style_);
    dirty_ = false;
    laidFor_ = size();
    // laidOut fires only when the plot box moved or changed size, not on every relayout.
    if (!(layout_.plot == before))
        Q_EMIT laidOut();
    return layout_;
}

QString ChartView::tipAt(QPoint pos)
{
    const ChartLayout& l = chartLayout();
    if (!l.plot.contains(pos.x(), pos.y()))
        return {};
    const auto hit = nearestChartPoint(chart_, l, pos.x(), pos.y(), kTipReach);
    return hit ? QString::fromStdString(chartPointText(chart_, *hit)) : QString();
}

void ChartView::paintEvent(QPaintEvent*)
{
    const ChartLayout& l = chartLayout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QtCanvas canvas(painter, nullptr, font());
    drawChart(chart_, l, canvas, style_);
    if (drag_ == Drag::Span) {
        // The shade is clamped to the plot, so a drag past its edges stops there.
        const int a = std::clamp(std::min(dragFrom_, dragTo_), l.plot.x, l.plot.right());
        const int b = std::clamp(std::max(dragFrom_, dragTo_), l.plot.x, l.plot.right());
        const QColor shade = palette().color(QPalette::Highlight);
        painter.setPen(shade);
        // The highlight colour at alpha 50 of 255 lets the chart show through.
        painter.setBrush(QColor(shade.red(), shade.green(), shade.blue(), 50));
        painter.drawRect(QRect(a, l.plot.y, b - a, l.plot.height));
    }
}

void ChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // laidFor_ would catch the new size anyway; this makes the rebuild unconditional.
    dirty_ = true;
}

void ChartView::mousePressEvent(QMouseEvent* event)
{
    if (!spanByMouse_)
        return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const ChartLayout& l = chartLayout();
    // Pan takes priority: the middle button anywhere, or Shift with the left button. A plain left
    // press starts a span only inside the plot.
    if (event->button() == Qt::MiddleButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier))) {
        drag_ = Drag::Pan;
    } else if (event->button() == Qt::LeftButton && l.plot.contains(at.x(), at.y())) {
        drag_ = Drag::Span;
    } else {
        return QWidget::mousePressEvent(event);
    }
    dragFrom_ = dragTo_ = at.x();
    QToolTip::hideText();
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (drag_ == Drag::Pan) {
        const ChartLayout& l = chartLayout();
        // The shift is the difference in x value between the previous and the current pointer
        // position, so each signal carries only the step since the last move.
        const double shift = l.xAt(dragTo_) - l.xAt(at.x());
        dragTo_ = at.x();
        if (shift != 0)
            Q_EMIT panAsked(shift);
        return;
    }
    if (drag_ == Drag::Span) {
        dragTo_ = at.x();
        update();
        return;
    }
    const QString tip = tipAt(at);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), tip, this);
    QWidget::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent* event)
{
    // Resets the drag state whichever button was released.
    const Drag drag = std::exchange(drag_, Drag::None);
    if (drag == Drag::Span) {
        update();
        const ChartLayout& l = chartLayout();
        // Both ends are clamped to the plot before the width test, as when painting.
        const int a = std::clamp(std::min(dragFrom_, dragTo_), l.plot.x, l.plot.right());
        const int b = std::clamp(std::max(dragFrom_, dragTo_), l.plot.x, l.plot.right());
        if (b - a >= 4)   // a click is no span
            Q_EMIT spanPicked(l.xAt(a), l.xAt(b));
        return;
    }
    if (drag == Drag::Pan)
        return;
    if (spanByMouse_ && event->button() == Qt::RightButton) {
        // Zooms out by a factor of 2 about the middle of the chart's current x range.
        Q_EMIT zoomAsked(2.0, (chart_.x.from + chart_.x.to) / 2);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ChartView::wheelEvent(QWheelEvent* event)
{
    if (!spanByMouse_ || event->angleDelta().y() == 0)
        return QWidget::wheelEvent(event);
    const double anchor = chartLayout().xAt(event->position().x());
    // Wheel up (a positive delta) zooms in by 0.8 and wheel down zooms out by 1.25, both about the
    // x value under the pointer.
    Q_EMIT zoomAsked(event->angleDelta().y() > 0 ? 0.8 : 1.25, anchor);
    event->accept();
}

void ChartView::leaveEvent(QEvent* event)
{
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

QImage chartImage(const Chart& chart, QSize size, const QFont& base)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QtCanvas canvas(painter, nullptr, base);
    const ChartStyle style = ChartStyle::forPicture();
    drawChart(chart, layoutChart(chart, canvas, {0, 0, size.width(), size.height()}, style), canvas, style);
    return image;
}

QByteArray chartSvg(const Chart& chart, QSize size)
{
    SvgCanvas svg(size.width(), size.height());
    svg.setTitle(chart.title);
    svg.setDescription(chart.subtitle);
    const ChartStyle style = ChartStyle::forPicture();
    // The SVG canvas measures with its own width tables, so this layout matches what the SVG
    // draws.
    drawChart(chart, layoutChart(chart, svg, {0, 0, size.width(), size.height()}, style), svg, style);
    return QByteArray::fromStdString(svg.document());
}

} // namespace kv
