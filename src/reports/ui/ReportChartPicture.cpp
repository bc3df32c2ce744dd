#include "reports/ui/ReportChartPicture.h"

#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>

#include <cmath>
#include <iterator>

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// As many colours as a blank of the demo has value columns, then again from the first.
const QColor kPalette[] = {QColor(0, 90, 181),   QColor(220, 50, 32),  QColor(0, 140, 70),   QColor(150, 60, 170),
                           QColor(230, 130, 0),  QColor(0, 150, 160),  QColor(120, 90, 40),  QColor(200, 40, 140),
                           QColor(40, 40, 40),   QColor(130, 160, 0),  QColor(90, 70, 230),  QColor(190, 100, 60)};

QFont pictureFont(int pixels, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

QColor reportChartColour(int column) { return kPalette[std::size_t(std::max(column - 1, 0)) % std::size(kPalette)]; }

namespace {

// Qt's category axis gives each label an equal share of the axis, less this much on each side,
// and cuts a label wider than its share down to "1…".
constexpr double kLabelPadding = 5;

// The rows along the bottom, level: every row while they fit side by side in `width` pixels,
// else every k-th. Nothing changes when the step stays.
void labelRows(QCategoryAxis& x, const std::vector<std::string>& rows, double width)
{
    const QFontMetricsF fm(x.labelsFont());
    double widest = 1;
    for (const std::string& r : rows)
        widest = std::max(widest, fm.horizontalAdvance(qs(r)));
    const double share = widest + 2 * kLabelPadding + fm.averageCharWidth();
    // n labels and the axis's start make n + 1 shares.
    const int fit = std::max(1, int(width / share) - 1);
    const int count = int(rows.size());
    const int step = std::max(1, (count + fit - 1) / fit);
    if (x.property("step").toInt() == step && x.count() > 0)
        return;
    x.setProperty("step", step);
    for (const QString& label : x.categoriesLabels())
        x.remove(label);
    for (int r = 0; r < count; r += step)
        x.append(qs(rows[std::size_t(r)]), r);
}

} // namespace

void fillReportChart(QChart& chart, const ReportChartData& data)
{
    chart.removeAllSeries();
    for (QAbstractAxis* a : chart.axes()) {
        chart.removeAxis(a);   // gives the axis back to us
        delete a;
    }
    // The operator's decimal separator on the value axes, as in the report's cells, and no
    // group separator, which the comma of another locale would make a decimal one.
    QLocale numbers;
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    chart.setLocale(numbers);
    chart.setLocalizeNumbers(true);
    // A few names fit in a row under the chart; more stand in a column beside it, whole.
    chart.legend()->setAlignment(data.series.size() > 4 ? Qt::AlignRight : Qt::AlignBottom);
    auto* x = new QCategoryAxis;
    chart.addAxis(x, Qt::AlignBottom);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int rows = int(data.rows.size());
    x->setStartValue(-0.5);
    x->setRange(-0.5, std::max(rows, 1) - 0.5);
    constexpr int kAcross = 760;   // pixels of the plot in the window as it opens
    labelRows(*x, data.rows, kAcross);
    // Then as many as fit the plot as it is laid out: a legend beside it, a narrower window or
    // a page leave less room than the window as it opens.
    QObject::connect(&chart, &QChart::plotAreaChanged, x,
                     [x, rows = data.rows](const QRectF& plot) { labelRows(*x, rows, plot.width()); });

    // One value axis per unit, alternately left and right, each spanning its own columns; with
    // too many units, one axis whose title says they share it.
    const std::vector<ReportChartScale> scales = reportChartScales(data);
    std::vector<QValueAxis*> axisOf(data.series.size(), nullptr);
    for (std::size_t i = 0; i < std::max<std::size_t>(scales.size(), 1); ++i) {
        auto* y = new QValueAxis;
        chart.addAxis(y, i % 2 ? Qt::AlignRight : Qt::AlignLeft);
        if (i >= scales.size())
            break;   // nothing ticked: an empty frame
        const ReportChartScale& scale = scales[i];
        y->setTitleText(qs(scale.title));
        double lo = 0, hi = 0;
        if (reportChartRange(data, scale.series, lo, hi)) {
            y->setRange(lo, hi);
            y->applyNiceNumbers();
        }
        // Only as many decimals as the steps between the labels need ("600000", "0.25").
        const double step = (y->max() - y->min()) / std::max(1, y->tickCount() - 1);
        const int decimals = step > 0 ? std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 4) : 1;
        y->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
        // An axis of one column beside others takes the column's colour.
        if (scales.size() > 1 && scale.series.size() == 1) {
            const QColor colour = reportChartColour(data.series[scale.series[0]].column);
            y->setLabelsColor(colour);
            y->setTitleBrush(colour);
            y->setLinePenColor(colour);
        }
        for (const std::size_t k : scale.series)
            axisOf[k] = y;
    }
    auto hideFromLegend = [&chart](QAbstractSeries* s) {
        for (QLegendMarker* m : chart.legend()->markers(s))
            m->setVisible(false);
    };
    for (std::size_t k = 0; k < data.series.size(); ++k) {
        const ReportChartSeries& s = data.series[k];
        QValueAxis* y = axisOf[k];
        const QColor color = reportChartColour(s.column);
        // An empty line of the column's colour carries its name in the legend.
        auto* legend = new QLineSeries;
        legend->setName(qs(s.name));
        legend->setPen(QPen(color, 2));
        chart.addSeries(legend);
        legend->attachAxis(x);
        legend->attachAxis(y);
        // A line between the rows that have values; a row alone between gaps is a dot.
        QLineSeries* piece = nullptr;
        auto* dots = new QScatterSeries;
        dots->setMarkerSize(6);
        dots->setColor(color);
        dots->setBorderColor(color);
        for (std::size_t r = 0; r < s.values.size(); ++r) {
            const double v = s.values[r];
            if (std::isnan(v)) {
                piece = nullptr;
                continue;
            }
            if (!piece) {
                piece = new QLineSeries;
                piece->setPen(QPen(color, 2));
                chart.addSeries(piece);
                piece->attachAxis(x);
                piece->attachAxis(y);
                hideFromLegend(piece);
            }
            piece->append(double(r), v);
            dots->append(double(r), v);
        }
        chart.addSeries(dots);
        dots->attachAxis(x);
        dots->attachAxis(y);
        hideFromLegend(dots);
    }
}

void paintReportChart(QPainter& p, const QRectF& area, const ReportTable& table, const ReportChartData& data)
{
    p.save();
    p.fillRect(area, Qt::white);
    p.setPen(Qt::black);
    double top = area.top();
    for (const auto& [text, font] : {std::pair{table.title, pictureFont(20, true)}, std::pair{table.subtitle, pictureFont(14, false)}}) {
        if (text.empty())
            continue;
        const double h = QFontMetricsF(font).height() * 1.4;
        p.setFont(font);
        p.drawText(QRectF(area.left(), top, area.width(), h), Qt::AlignCenter | Qt::TextSingleLine, qs(text));
        top += h;
    }
    const QRectF place(area.left(), top, area.width(), std::max(1.0, area.bottom() - top));

    // The chart lays itself out in a scene of the place's size, then the scene is drawn there:
    // the same picture on the screen's pixels, a 600 dpi page or an SVG.
    QGraphicsScene scene;
    auto* chart = new QChart;
    scene.addItem(chart);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setDropShadowEnabled(false);
    fillReportChart(*chart, data);
    chart->setGeometry(QRectF(QPointF(0, 0), place.size()));
    // Series, axes and legend markers take their places on the posted layout requests; the
    // rows' labels, laid out again for the plot's width, ask for one more.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scene.setSceneRect(QRectF(QPointF(0, 0), place.size()));
    p.setRenderHint(QPainter::Antialiasing);
    scene.render(&p, place, scene.sceneRect(), Qt::IgnoreAspectRatio);
    p.restore();
}

QImage reportChartImage(const ReportTable& table, const ReportChartData& data, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paintReportChart(p, QRectF(QPointF(0, 0), size), table, data);
    return image;
}

QByteArray reportChartSvg(const ReportTable& table, const ReportChartData& data, QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(96);
        svg.setTitle(qs(table.title));
        svg.setDescription(qs(table.subtitle));
        QPainter p;
        if (!p.begin(&svg))
            return {};
        paintReportChart(p, QRectF(QPointF(0, 0), size), table, data);
        p.end();
    }
    return bytes;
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
    p.resetTransform();
    const double k = device.logicalDpiX() / 96.0;
    p.scale(k, k);
    paintReportChart(p, QRectF(0, 0, device.width() / k, device.height() / k), table, data);
    p.restore();
    return true;
}

int addReportChartPage(QPainter& p, QPagedPaintDevice& device, const ReportTable& table, const ReportChartData& data)
{
    if (data.rows.empty() || !p.isActive())
        return 0;
    setUpChartPage(device);
    if (!device.newPage())
        return 0;
    return paintReportChartPage(p, device, table, data) ? 1 : 0;
}

bool printReportChart(QPrinter& printer, const ReportTable& table, const ReportChartData& data)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const bool drawn = paintReportChartPage(p, printer, table, data);
    p.end();
    return drawn;
}

} // namespace kv
