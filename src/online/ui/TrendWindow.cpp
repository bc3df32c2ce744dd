#include "online/ui/TrendWindow.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "base/ui/SaveDialog.h"
#include "base/Operator.h"
#include "online/TrendHistory.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr double kMsPerDay = 86400000.0;
constexpr double kMinSpanMs = 5000;             // zooming in stops at five seconds
constexpr int kCurveWidth = 2;                  // pixels
constexpr int kLegendInChart = 8;               // curves the chart's own legend names

const QColor kPalette[] = {QColor(0, 90, 181),  QColor(220, 50, 32),  QColor(0, 140, 70),  QColor(150, 60, 170),
                           QColor(230, 130, 0), QColor(0, 150, 160),  QColor(120, 90, 40), QColor(200, 40, 140)};
const QColor kMarkColor(220, 0, 0);

// Names from the reference end in their unit after a comma ("Температура подачи, °С").
QString unitOf(const std::string& name)
{
    const QString n = qs(name).trimmed();
    const int comma = int(n.lastIndexOf(QStringLiteral(", ")));
    return comma < 0 ? QString() : n.mid(comma + 2).trimmed();
}

void hideFromLegend(QChart* chart, QAbstractSeries* s)
{
    for (QLegendMarker* m : chart->legend()->markers(s))
        m->setVisible(false);
}

} // namespace

struct TrendWindow::Curve {
    int entry = 0;
    GroupEntry def;
    QColor color;
    bool shown = true;
    double lo = 0, hi = 0;        // the values it holds
    bool known = false;
    QList<QLineSeries*> pieces;   // the curve between gaps
    std::unique_ptr<TrendThinner> thinner;
    QScatterSeries* marks = nullptr;
    QAreaSeries* band = nullptr;   // shared by the entries of the same bounds
    bool ownsBand = false;         // the first of them, which moves it
    QLineSeries* bandLow = nullptr;
    QLineSeries* bandHigh = nullptr;
};

TrendWindow::TrendWindow(const TrendHistory& history, int group, const ParamGroup& definition,
                         std::vector<int> entries, char decimal, Operator& op, QWidget* parent)
    : QDialog(parent), history_(history), group_(group), decimal_(decimal), op_(op)
{
    setObjectName(QStringLiteral("TrendWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("График: ") + qs(definition.name()));
    setModal(false);
    setSizeGripEnabled(true);
    resize(820, 520);

    const QDateTime here = QDateTime::currentDateTime();
    epochOffsetMs_ = qint64(here.offsetFromUtc()) * 1000;

    if (entries.empty())
        for (int e = 0; e < definition.count(); ++e)
            entries.push_back(e);

    chart_ = new QChart;
    chart_->setAnimationOptions(QChart::NoAnimation);
    chart_->legend()->setAlignment(Qt::AlignBottom);
    xAxis_ = new QDateTimeAxis;
    xAxis_->setFormat(QStringLiteral("hh:mm:ss"));
    xAxis_->setTickCount(7);
    yAxis_ = new QValueAxis;
    chart_->addAxis(xAxis_, Qt::AlignBottom);
    chart_->addAxis(yAxis_, Qt::AlignLeft);
    // The whole chart is drawn again at every poll: the grid and the axis lines as hairlines,
    // which are drawn directly, where lines of a width are outlined and filled.
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(xAxis_), static_cast<QAbstractAxis*>(yAxis_)}) {
        QPen grid = axis->gridLinePen();
        grid.setCosmetic(true);
        grid.setWidthF(1);
        axis->setGridLinePen(grid);
        QPen line = axis->linePen();
        line.setCosmetic(true);
        line.setWidthF(1);
        axis->setLinePen(line);
    }

    QString unit;
    bool oneUnit = true;
    for (const int e : entries) {
        const GroupEntry* def = definition.entry(e);
        // Texts, dates and codes are no curve (their history holds only gaps).
        if (!def || (def->format != kFormatReal && def->format != 2))
            continue;
        Curve c;
        c.entry = e;
        c.def = *def;
        c.color = kPalette[curves_.size() % std::size(kPalette)];
        const QString u = unitOf(def->name);
        if (curves_.empty())
            unit = u;
        else if (u != unit)
            oneUnit = false;
        // The legend's line: an empty series with the entry's name and colour, since the
        // pieces come and go with the gaps.
        auto* legend = new QLineSeries;
        legend->setName(qs(def->name).trimmed());
        legend->setPen(QPen(c.color, kCurveWidth));
        chart_->addSeries(legend);
        legend->attachAxis(xAxis_);
        legend->attachAxis(yAxis_);
        if (def->hasBounds()) {
            // Entries with the same bounds share one band: the same shading drawn again on
            // top would only darken it, and each band is a fill over the plot on every poll.
            for (const Curve& other : curves_)
                if (other.band && other.def.lower == def->lower && other.def.upper == def->upper) {
                    c.band = other.band;
                    c.bandLow = other.bandLow;
                    c.bandHigh = other.bandHigh;
                    break;
                }
        }
        if (def->hasBounds() && !c.band) {
            c.ownsBand = true;
            c.bandLow = new QLineSeries(this);
            c.bandHigh = new QLineSeries(this);
            c.band = new QAreaSeries(c.bandHigh, c.bandLow);
            // The band's edges go with the band, not before it.
            c.bandLow->setParent(c.band);
            c.bandHigh->setParent(c.band);
            QColor fill = c.color;
            fill.setAlpha(40);
            c.band->setBrush(fill);
            QColor edge = c.color;
            edge.setAlpha(110);
            // A hairline: drawn as such, where a pen of a width is stroked as an outline first.
            QPen pen(edge, 1, Qt::DashLine);
            pen.setCosmetic(true);
            c.band->setPen(pen);
            chart_->addSeries(c.band);
            c.band->attachAxis(xAxis_);
            c.band->attachAxis(yAxis_);
            hideFromLegend(chart_, c.band);
        }
        if (def->hasBounds()) {
            c.marks = new QScatterSeries;
            c.marks->setMarkerShape(QScatterSeries::MarkerShapeCircle);
            c.marks->setMarkerSize(8);
            c.marks->setColor(kMarkColor);
            c.marks->setBorderColor(c.color);
            chart_->addSeries(c.marks);
            c.marks->attachAxis(xAxis_);
            c.marks->attachAxis(yAxis_);
            hideFromLegend(chart_, c.marks);
        }
        curves_.push_back(std::move(c));
    }
    if (oneUnit && !unit.isEmpty())
        yAxis_->setTitleText(unit);

    view_ = new QChartView(chart_);
    view_->setObjectName(QStringLiteral("trendChart"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setRubberBand(QChartView::HorizontalRubberBand);
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);

    auto button = [this](const char* name, const QString& text, bool checkable) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setCheckable(checkable);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    pauseButton_ = button("pauseButton", QStringLiteral("&Пауза"), true);
    followButton_ = button("followButton", QStringLiteral("С&ледить"), true);
    followButton_->setChecked(true);
    auto* all = button("allButton", QStringLiteral("&Весь график"), false);
    auto* csv = button("saveCsvButton", QStringLiteral("Сохранить &данные..."), false);
    auto* png = button("savePngButton", QStringLiteral("Сохранить &рисунок..."), false);
    connect(pauseButton_, &QToolButton::toggled, this, &TrendWindow::setPaused);
    connect(followButton_, &QToolButton::toggled, this, &TrendWindow::setFollowing);
    connect(all, &QToolButton::clicked, this, [this] {
        spanDays_ = 0;
        setFollowing(true);
    });
    connect(csv, &QToolButton::clicked, this, [this] { chooseAndSave(false); });
    connect(png, &QToolButton::clicked, this, [this] { chooseAndSave(true); });

    auto* tools = new QHBoxLayout;
    for (QToolButton* b : {pauseButton_, followButton_, all})
        tools->addWidget(b);
    tools->addStretch(1);
    tools->addWidget(csv);
    tools->addWidget(png);
    // Beyond a handful of curves the chart's own legend has no room for their names: they are
    // listed beside the chart instead, where each can also be hidden and shown again.
    picture_ = new QWidget(this);
    auto* beside = new QHBoxLayout(picture_);
    beside->setContentsMargins(0, 0, 0, 0);
    beside->addWidget(view_, 1);
    if (int(curves_.size()) > kLegendInChart) {
        chart_->legend()->hide();
        legendList_ = new QListWidget(picture_);
        legendList_->setObjectName(QStringLiteral("trendLegend"));
        for (const Curve& c : curves_) {
            QPixmap swatch(14, 14);
            swatch.fill(c.color);
            auto* item = new QListWidgetItem(QIcon(swatch), qs(c.def.name).trimmed(), legendList_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
        legendList_->setFixedWidth(std::min(340, legendList_->sizeHintForColumn(0) + 2 * legendList_->frameWidth() + 24));
        connect(legendList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            showCurve(legendList_->row(item), item->checkState() == Qt::Checked);
        });
        beside->addWidget(legendList_);
        resize(width() + legendList_->width(), height());   // the chart keeps its width
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(tools);
    layout->addWidget(picture_, 1);

    // A zoom by the mouse (rubber band, the chart's own right-click zoom out) or a pan picks a
    // time span of the operator's: the window stops following the polls.
    connect(xAxis_, &QDateTimeAxis::rangeChanged, this, [this] {
        if (!applying_ && follow_)
            setFollowing(false);
        rangeChanged();
    });
    // The curves are thinned and the time labels spaced for the plot's width: a new width (the
    // window resized, the value labels widened) does both again, once the chart's layout is done.
    connect(chart_, &QChart::plotAreaChanged, this, [this] {
        QMetaObject::invokeMethod(this, [this] {
            applyTicks();
            if (std::abs(chart_->plotArea().width() - thinnedWidth_) >= 1)
                thin();
        }, Qt::QueuedConnection);
    });

    rebuild();
    view_->setFocus();
}

TrendWindow::~TrendWindow() = default;

const TrendRing* TrendWindow::ring() const { return history_.ring(group_); }

qint64 TrendWindow::msOf(double days) const
{
    static const double epoch = text::encodeDate(1970, 1, 1);
    return qint64(std::llround((days - epoch) * kMsPerDay)) - epochOffsetMs_;
}

QList<QLineSeries*> TrendWindow::pieces(int k) const
{
    return k >= 0 && k < int(curves_.size()) ? curves_[std::size_t(k)].pieces : QList<QLineSeries*>();
}
QScatterSeries* TrendWindow::marks(int k) const
{
    return k >= 0 && k < int(curves_.size()) ? curves_[std::size_t(k)].marks : nullptr;
}
QAreaSeries* TrendWindow::band(int k) const
{
    return k >= 0 && k < int(curves_.size()) ? curves_[std::size_t(k)].band : nullptr;
}

void TrendWindow::setPaused(bool paused)
{
    paused_ = paused;
    if (pauseButton_->isChecked() != paused)
        pauseButton_->setChecked(paused);
    if (!paused)
        refresh();
}

void TrendWindow::setFollowing(bool follow)
{
    follow_ = follow;
    if (followButton_->isChecked() != follow)
        followButton_->setChecked(follow);
    if (follow) {
        followed_.reset();
        applyRanges();
    }
}

void TrendWindow::refresh()
{
    const TrendRing* r = ring();
    if (!r || paused_)
        return;
    // The controller's clock read since the curves were drawn: everything moves to its time.
    if (history_.clockOffset().has_value() != offsetKnown_) {
        rebuild();
        return;
    }
    const quint64 total = r->total();
    if (total == drawn_)
        return;
    const quint64 fresh = total - drawn_;
    if (fresh > r->size() || total < drawn_) {
        rebuild();
        return;
    }
    const std::size_t from = r->size() - std::size_t(fresh);
    drawn_ = total;
    if (follow_) {
        const double first = r->time(0) + offset_, last = r->time(r->size() - 1) + offset_;
        const TrendRange next = followRange(first, last, spanDays_, followed_);
        if (!followed_ || next != *followed_) {
            // The span moves on: everything is drawn again for it, the new polls included.
            applyRanges();
            return;
        }
    }
    feed(from);
    for (Curve& c : curves_)
        sync(c);
    applyValueRange();
}

void TrendWindow::rebuild()
{
    offsetKnown_ = history_.clockOffset().has_value();
    offset_ = offsetKnown_ ? *history_.clockOffset() : 0;
    xAxis_->setTitleText(offsetKnown_ ? QStringLiteral("Время контроллера") : QStringLiteral("Время компьютера"));
    const TrendRing* r = ring();
    drawn_ = r ? r->total() : 0;
    followed_.reset();
    applyRanges();
    thin();
}

TrendRange TrendWindow::shownRange() const
{
    static const double epoch = text::encodeDate(1970, 1, 1);
    auto days = [&](const QDateTime& t) { return double(t.toMSecsSinceEpoch() + epochOffsetMs_) / kMsPerDay + epoch; };
    return {days(xAxis_->min()), days(xAxis_->max())};
}

void TrendWindow::feed(std::size_t from, std::size_t to)
{
    const TrendRing* r = ring();
    for (std::size_t i = from; i < std::min(to, r->size()); ++i) {
        const double t = r->time(i) + offset_;
        for (Curve& c : curves_) {
            const double v = r->sample(i, c.entry).value;
            c.thinner->add(t, v);
            if (std::isnan(v))
                continue;
            c.lo = c.known ? std::min(c.lo, v) : v;
            c.hi = c.known ? std::max(c.hi, v) : v;
            c.known = true;
        }
    }
}

void TrendWindow::thin()
{
    const TrendRange range = shownRange();
    // Until the chart is laid out its plot has no width: the window's own then stands in.
    const double plotWidth = chart_->plotArea().width();
    thinnedWidth_ = plotWidth;
    // A column as wide as the curves' pen: what is finer than the line itself shows nothing.
    const double columns = std::max(100.0, (plotWidth >= 1 ? plotWidth : double(width())) / kCurveWidth);
    // A pixel row's worth of value, for the value span laid out now.
    const double rows = chart_->plotArea().height();
    const double step = rows >= 1 && yAxis_->max() > yAxis_->min() ? (yAxis_->max() - yAxis_->min()) / rows : 0;
    for (Curve& c : curves_) {
        std::optional<std::pair<double, double>> bounds;
        if (c.def.hasBounds())
            bounds = std::pair{c.def.lower, c.def.upper};
        c.thinner = std::make_unique<TrendThinner>(range, range.width() / columns, bounds, step);
    }
    for (Curve& c : curves_)
        c.known = false;
    // Only the polls of the span shown: a pan over a day's history stays quick when zoomed in.
    if (const TrendRing* r = ring()) {
        const auto [first, last] = r->within(range.from - offset_, range.to - offset_);
        feed(first, last);
    }
    for (Curve& c : curves_)
        sync(c);
    applyValueRange();
}

void TrendWindow::sync(Curve& c)
{
    const auto& pieces = c.thinner->pieces();
    while (std::size_t(c.pieces.size()) > pieces.size()) {
        QLineSeries* s = c.pieces.takeLast();
        chart_->removeSeries(s);
        delete s;
    }
    auto points = [this](const std::vector<TrendPoint>& from) {
        QList<QPointF> out;
        out.reserve(qsizetype(from.size()));
        for (const TrendPoint& p : from)
            out.append(QPointF(double(msOf(p.time)), p.value));
        return out;
    };
    for (std::size_t p = c.thinner->changedPiece(); p < pieces.size(); ++p) {
        if (p >= std::size_t(c.pieces.size())) {
            auto* piece = new QLineSeries;
            piece->setPen(QPen(c.color, kCurveWidth));
            chart_->addSeries(piece);
            piece->attachAxis(xAxis_);
            piece->attachAxis(yAxis_);
            hideFromLegend(chart_, piece);
            piece->setVisible(c.shown);
            c.pieces.push_back(piece);
        }
        c.pieces[qsizetype(p)]->replace(points(pieces[p]));
    }
    if (c.marks && (c.thinner->changedMark() < c.thinner->marks().size() ||
                    std::size_t(c.marks->count()) != c.thinner->marks().size()))
        c.marks->replace(points(c.thinner->marks()));
    c.thinner->settle();
}

void TrendWindow::rangeChanged()
{
    // A span of the operator's (a zoom, a pan) is labelled in sixths.
    if (!applying_) {
        tick_ = 0;
        applyTicks();
    }
    // The band spans the whole span shown, so that it moves only with it.
    const QList<QPointF> edges{{double(xAxis_->min().toMSecsSinceEpoch()), 0}, {double(xAxis_->max().toMSecsSinceEpoch()), 0}};
    for (Curve& c : curves_) {
        if (!c.ownsBand)
            continue;
        c.bandLow->replace({{edges[0].x(), c.def.lower}, {edges[1].x(), c.def.lower}});
        c.bandHigh->replace({{edges[0].x(), c.def.upper}, {edges[1].x(), c.def.upper}});
    }
    if (!curves_.empty() && curves_.front().thinner)
        thin();
}

void TrendWindow::applyRanges()
{
    const TrendRing* r = ring();
    if (!follow_ || !r || r->size() == 0)
        return;
    const double first = r->time(0) + offset_, last = r->time(r->size() - 1) + offset_;
    TrendRange range = followRange(first, last, spanDays_, followed_);
    followed_ = range;
    if (range.width() * kMsPerDay < kMinSpanMs)
        range.from = range.to - kMinSpanMs / kMsPerDay;   // a single poll still shows on a readable axis
    applying_ = true;
    tick_ = range.tick;
    xAxis_->setRange(QDateTime::fromMSecsSinceEpoch(msOf(range.from)), QDateTime::fromMSecsSinceEpoch(msOf(range.to)));
    applyTicks();
    applying_ = false;
}

void TrendWindow::applyTicks()
{
    // Labels on the span's round steps, fewer of them (two or three steps in one) where the
    // plot is too narrow for all; seconds only where the steps are shorter than a minute.
    const double span = double(xAxis_->min().msecsTo(xAxis_->max())) / kMsPerDay;
    double tick = tick_ > 0 && span > 0 ? tick_ : span / 6;
    int steps = tick > 0 ? int(std::lround(span / tick)) : 6;
    const double room = chart_->plotArea().width() >= 1 ? chart_->plotArea().width() : 600;
    const double label = tick * 86400 < 59.5 ? 64 : 48;   // pixels a label takes with its gap
    while (steps > 2 && room / steps < label) {
        const int by = steps % 2 == 0 ? 2 : steps % 3 == 0 ? 3 : 0;
        if (!by)
            break;
        steps /= by;
        tick *= by;
    }
    xAxis_->setTickCount(std::clamp(steps, 2, 12) + 1);
    xAxis_->setFormat(tick * 86400 < 59.5 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm"));
}

void TrendWindow::applyValueRange()
{
    // The span of the curves shown, and of their bands.
    double lo = 0, hi = 0;
    bool known = false;
    auto take = [&](double a, double b) {
        lo = known ? std::min(lo, a) : a;
        hi = known ? std::max(hi, b) : b;
        known = true;
    };
    for (const Curve& c : curves_) {
        if (!c.shown)
            continue;
        if (c.known)
            take(c.lo, c.hi);
        if (c.band)
            take(c.def.lower, c.def.upper);
    }
    // The value axis is laid out anew only when the values' span changed: most polls stay
    // within it, and a relayout of the chart costs more than the new points.
    if (!known || (lo == shownLo_ && hi == shownHi_))
        return;
    shownLo_ = lo;
    shownHi_ = hi;
    const double margin = hi > lo ? (hi - lo) * 0.08 : std::max(1.0, std::abs(hi) * 0.05);
    yAxis_->setRange(lo - margin, hi + margin);
    yAxis_->applyNiceNumbers();   // round steps an operator reads at a glance
}

void TrendWindow::zoom(double factor, double anchorMs)
{
    const double a = double(xAxis_->min().toMSecsSinceEpoch());
    const double b = double(xAxis_->max().toMSecsSinceEpoch());
    const double width = std::max(kMinSpanMs, (b - a) * factor);
    if (follow_) {
        // Following: the newest poll stays in sight near the right edge.
        spanDays_ = width / kMsPerDay;
        followed_.reset();
        applyRanges();
        return;
    }
    const double at = anchorMs < 0 ? (a + b) / 2 : anchorMs;
    const double share = b > a ? (at - a) / (b - a) : 0.5;
    const double from = at - width * share;
    applying_ = true;
    xAxis_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(from)), QDateTime::fromMSecsSinceEpoch(qint64(from + width)));
    applying_ = false;
}

void TrendWindow::pan(double fraction)
{
    const double a = double(xAxis_->min().toMSecsSinceEpoch());
    const double b = double(xAxis_->max().toMSecsSinceEpoch());
    const double shift = (b - a) * fraction;
    setFollowing(false);
    xAxis_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(a + shift)), QDateTime::fromMSecsSinceEpoch(qint64(b + shift)));
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoom(0.5);
            return true;
        case Qt::Key_Minus:
            zoom(2.0);
            return true;
        case Qt::Key_Left:
            pan(-0.1);
            return true;
        case Qt::Key_Right:
            pan(0.1);
            return true;
        case Qt::Key_Home:
            spanDays_ = 0;
            setFollowing(true);
            return true;
        case Qt::Key_Space:
            setPaused(!paused_);
            return true;
        default:
            break;
        }
        break;
    }
    case QEvent::Wheel: {
        if (watched != view_->viewport())
            break;
        const auto* w = static_cast<QWheelEvent*>(event);
        const QPointF value = chart_->mapToValue(view_->mapToScene(w->position().toPoint()));
        zoom(w->angleDelta().y() > 0 ? 0.8 : 1.25, value.x());
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* m = static_cast<QMouseEvent*>(event);
        if (watched == view_->viewport() &&
            (m->button() == Qt::MiddleButton || (m->button() == Qt::LeftButton && (m->modifiers() & Qt::ShiftModifier)))) {
            panning_ = true;
            panFrom_ = m->position().toPoint();
            setFollowing(false);
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (panning_ && watched == view_->viewport()) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            chart_->scroll(qreal(panFrom_.x() - at.x()), 0);
            panFrom_ = at;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (panning_ && watched == view_->viewport()) {
            panning_ = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TrendWindow::showCurve(int k, bool shown)
{
    if (k < 0 || k >= int(curves_.size()))
        return;
    Curve& c = curves_[std::size_t(k)];
    c.shown = shown;
    for (QLineSeries* s : c.pieces)
        s->setVisible(shown);
    if (c.marks)
        c.marks->setVisible(shown);
    // A band shared by curves of the same bounds stays while one of them is shown.
    if (c.band) {
        bool bandShown = false;
        for (const Curve& other : curves_)
            bandShown = bandShown || (other.band == c.band && other.shown);
        c.band->setVisible(bandShown);
    }
    // The value axis spans what is shown, and the curves are thinned for its pixel rows.
    applyValueRange();
    thin();
}

void TrendWindow::chooseAndSave(bool picture)
{
    const QString caption = picture ? QStringLiteral("Сохранить рисунок") : QStringLiteral("Сохранить данные");
    const QString filter = picture ? QStringLiteral("PNG (*.png)") : QStringLiteral("CSV (*.csv)");
    const QString path = choose_ ? choose_(caption, filter) : askSaveFileName(this, caption, QString(), filter);
    if (path.isEmpty())
        return;
    if (picture)
        savePng(path);
    else
        saveCsv(path);
}

bool TrendWindow::saveCsv(const QString& path)
{
    const TrendRing* r = ring();
    if (!r)
        return false;
    std::vector<TrendCsvEntry> entries;
    for (const Curve& c : curves_)
        entries.push_back({c.entry, c.def.name});
    std::string error;
    if (!text::writeFileAtomic(path.toStdString(), trendCsv(*r, entries, decimal_, offset_), &error)) {
        op_.message(MessageKind::Error, "Не удалось записать файл " + path.toStdString() + ": " + error);
        return false;
    }
    return true;
}

bool TrendWindow::savePng(const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::string error;
    if (!picture_->grab().save(&buffer, "PNG") ||
        !text::writeFileAtomic(path.toStdString(), bytes.toStdString(), &error)) {
        op_.message(MessageKind::Error, "Не удалось записать файл " + path.toStdString() + ": " + error);
        return false;
    }
    return true;
}

} // namespace kv
