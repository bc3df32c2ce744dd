#pragma once
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QWidget>

#include "document/Chart.h"

namespace kv {

// A chart on screen: the core's chart laid out for the widget's size in its font and painted
// through the Qt canvas, so the window shows what a saved or printed picture shows.
//
// The pointer near a point shows a tip with what it is (the time or row, the series and its
// value). With spans picked by the mouse (setSpanByMouse) the widget also reports what the
// operator does along the bottom axis, and its owner decides what the chart then shows: a drag
// over the plot picks a span (shaded while dragged), the wheel zooms about the time under the
// pointer, the right button zooms out, a drag with the middle button or with Shift pans.
class ChartView final : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);

    const Chart& chart() const { return chart_; }
    void setChart(Chart chart);
    // The chart to change in place; changed() then lays it out again and repaints.
    Chart& edit() { return chart_; }
    void changed();

    void setChartStyle(const ChartStyle& style);
    void setSpanByMouse(bool on) { spanByMouse_ = on; }

    // The layout for the widget's size now (made anew after a change or a resize).
    const ChartLayout& chartLayout();
    // The tip for the pointer at `pos`: what the nearest point within a few pixels is; empty
    // when none is that near.
    QString tipAt(QPoint pos);

Q_SIGNALS:
    void spanPicked(double from, double to);
    void zoomAsked(double factor, double anchor);
    void panAsked(double shift);
    // The plot's box changed (a resize, wider value labels).
    void laidOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Chart chart_;
    ChartStyle style_;
    ChartLayout layout_;
    bool dirty_ = true;
    QSize laidFor_;
    bool spanByMouse_ = false;
    enum class Drag { None, Span, Pan } drag_ = Drag::None;
    int dragFrom_ = 0, dragTo_ = 0;
};

// The chart as a picture of `size` screen pixels in the font `base` (PNG), or as an SVG
// document, with the texts of a saved picture.
QImage chartImage(const Chart& chart, QSize size, const QFont& base);
QByteArray chartSvg(const Chart& chart, QSize size);

} // namespace kv
