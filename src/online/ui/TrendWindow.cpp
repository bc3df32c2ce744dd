#include "online/ui/TrendWindow.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "base/ui/SaveDialog.h"
#include "base/Operator.h"
#include "document/ui/ChartView.h"
#include "online/TrendHistory.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr double kMinSpan = 5.0 / 86400;   // zooming in stops at five seconds
constexpr int kCurveWidth = 2;             // pixels
constexpr int kLegendInChart = 8;          // curves the chart's own legend names

constexpr CanvasColour kPalette[] = {{0, 90, 181},  {220, 50, 32}, {0, 140, 70},  {150, 60, 170},
                                     {230, 130, 0}, {0, 150, 160}, {120, 90, 40}, {200, 40, 140}};
constexpr CanvasColour kMarkColor{220, 0, 0};

// Names from the reference end in their unit after a comma ("Температура подачи, °С").
std::string unitOf(std::string_view name)
{
    name = text::trimBlanks(name);
    const std::size_t comma = name.rfind(", ");
    return comma == std::string_view::npos ? std::string() : std::string(text::trimBlanks(name.substr(comma + 2)));
}

CanvasColour withAlpha(CanvasColour c, std::uint8_t alpha)
{
    c.a = alpha;
    return c;
}

std::vector<CanvasPoint> points(const std::vector<TrendPoint>& from)
{
    std::vector<CanvasPoint> out;
    out.reserve(from.size());
    for (const TrendPoint& p : from)
        out.push_back({p.time, p.value});
    return out;
}

const std::vector<std::vector<CanvasPoint>> kNoPieces;
const std::vector<CanvasPoint> kNoPoints;

} // namespace

struct TrendWindow::Curve {
    int entry = 0;
    GroupEntry def;
    bool shown = true;
    double lo = 0, hi = 0;   // the values it holds
    bool known = false;
    std::unique_ptr<TrendThinner> thinner;
    std::optional<std::size_t> band;   // of the chart's bands; entries of the same bounds share one
};

TrendWindow::TrendWindow(const TrendHistory& history, int group, const ParamGroup& definition,
                         std::vector<int> entries, char decimal, Operator& op, QWidget* parent)
    : QDialog(parent), history_(history), group_(group), groupName_(text::trimBlanks(definition.name())),
      decimal_(decimal), op_(op)
{
    setObjectName(QStringLiteral("TrendWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("График: ") + qs(definition.name()));
    setModal(false);
    setSizeGripEnabled(true);
    resize(820, 520);

    if (entries.empty())
        for (int e = 0; e < definition.count(); ++e)
            entries.push_back(e);

    Chart chart;
    chart.x.kind = ChartXAxis::Time;
    chart.decimal = decimal;
    chart.values.emplace_back();
    std::string unit;
    bool oneUnit = true;
    for (const int e : entries) {
        const GroupEntry* def = definition.entry(e);
        // Texts, dates and codes are no curve (their history holds only gaps).
        if (!def || (def->format != kFormatReal && def->format != 2))
            continue;
        Curve c;
        c.entry = e;
        c.def = *def;
        ChartSeries line;
        line.name = std::string(text::trimBlanks(def->name));
        line.colour = kPalette[curves_.size() % std::size(kPalette)];
        line.markFill = kMarkColor;
        const std::string u = unitOf(def->name);
        if (curves_.empty())
            unit = u;
        else if (u != unit)
            oneUnit = false;
        if (def->hasBounds()) {
            // Entries with the same bounds share one band: the same shading drawn again on
            // top would only darken it.
            for (const Curve& other : curves_)
                if (other.band && other.def.lower == def->lower && other.def.upper == def->upper) {
                    c.band = other.band;
                    break;
                }
            if (!c.band) {
                c.band = chart.bands.size();
                chart.bands.push_back({def->lower, def->upper, 0, withAlpha(line.colour, 40), withAlpha(line.colour, 110)});
            }
        }
        chart.series.push_back(std::move(line));
        curves_.push_back(std::move(c));
    }
    if (oneUnit && !unit.empty())
        chart.values[0].title = unit;
    // Beyond a handful of curves the chart's own legend has no room for their names: they are
    // listed beside the chart instead, where each can also be hidden and shown again.
    chart.legend = int(curves_.size()) > kLegendInChart ? ChartLegend::None : ChartLegend::Below;

    view_ = new ChartView(this);
    view_->setObjectName(QStringLiteral("trendChart"));
    view_->setChart(std::move(chart));
    view_->setSpanByMouse(true);
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->installEventFilter(this);
    // A span picked or panned by the mouse is the operator's: the window stops following the
    // polls. A zoom by the wheel or the right button keeps following, as the keys do.
    connect(view_, &ChartView::spanPicked, this, [this](double from, double to) {
        setFollowing(false);
        setSpan(from, std::max(to, from + kMinSpan), 0);
    });
    connect(view_, &ChartView::zoomAsked, this, [this](double factor, double anchor) { zoom(factor, anchor); });
    connect(view_, &ChartView::panAsked, this, [this](double shift) {
        setFollowing(false);
        const TrendRange r = shownRange();
        setSpan(r.from + shift, r.to + shift, 0);
    });
    // The curves are thinned for the plot's width: a new width (the window resized, the value
    // labels widened) thins them again, once the layout is done.
    connect(view_, &ChartView::laidOut, this, [this] {
        QMetaObject::invokeMethod(this, [this] {
            if (std::abs(view_->chartLayout().plot.width - thinnedWidth_) >= 1)
                thin();
        }, Qt::QueuedConnection);
    });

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
    auto* beside = new QHBoxLayout;
    beside->setContentsMargins(0, 0, 0, 0);
    beside->addWidget(view_, 1);
    if (int(curves_.size()) > kLegendInChart) {
        legendList_ = new QListWidget(this);
        legendList_->setObjectName(QStringLiteral("trendLegend"));
        for (std::size_t k = 0; k < curves_.size(); ++k) {
            const CanvasColour c = view_->chart().series[k].colour;
            QPixmap swatch(14, 14);
            swatch.fill(QColor(c.r, c.g, c.b));
            auto* item = new QListWidgetItem(QIcon(swatch), qs(view_->chart().series[k].name), legendList_);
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
    layout->addLayout(beside, 1);

    rebuild();
    view_->setFocus();
}

TrendWindow::~TrendWindow() = default;

const TrendRing* TrendWindow::ring() const { return history_.ring(group_); }

const Chart& TrendWindow::chart() const { return view_->chart(); }

const std::vector<std::vector<CanvasPoint>>& TrendWindow::pieces(int k) const
{
    return k >= 0 && k < int(curves_.size()) ? chart().series[std::size_t(k)].pieces : kNoPieces;
}

const std::vector<CanvasPoint>& TrendWindow::marks(int k) const
{
    return k >= 0 && k < int(curves_.size()) ? chart().series[std::size_t(k)].marks : kNoPoints;
}

const ChartBand* TrendWindow::band(int k) const
{
    if (k < 0 || k >= int(curves_.size()) || !curves_[std::size_t(k)].band)
        return nullptr;
    return &chart().bands[*curves_[std::size_t(k)].band];
}

bool TrendWindow::curveShown(int k) const
{
    return k >= 0 && k < int(curves_.size()) && chart().series[std::size_t(k)].shown;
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
    // A poll that changes nothing a pixel can show is not painted: after a long history most
    // of them.
    bool changed = false;
    for (std::size_t k = 0; k < curves_.size(); ++k)
        changed = sync(curves_[k]) || changed;
    if (changed)
        view_->changed();
    applyValueRange();
}

void TrendWindow::rebuild()
{
    offsetKnown_ = history_.clockOffset().has_value();
    offset_ = offsetKnown_ ? *history_.clockOffset() : 0;
    view_->edit().x.title = offsetKnown_ ? "Время контроллера" : "Время компьютера";
    view_->changed();
    const TrendRing* r = ring();
    drawn_ = r ? r->total() : 0;
    followed_.reset();
    if (!applyRanges())
        thin();
}

TrendRange TrendWindow::shownRange() const { return {chart().x.from, chart().x.to}; }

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
    const ChartLayout& l = view_->chartLayout();
    thinnedWidth_ = l.plot.width;
    // A column as wide as the curves' pen: what is finer than the line itself shows nothing.
    const double columns = std::max(100.0, double(l.plot.width) / kCurveWidth);
    // A pixel row's worth of value, for the value span laid out now.
    const double rows = l.plot.height;
    const double step = rows >= 1 && !l.values.empty() ? (l.values[0].max - l.values[0].min) / rows : 0;
    for (Curve& c : curves_) {
        std::optional<std::pair<double, double>> bounds;
        if (c.def.hasBounds())
            bounds = std::pair{c.def.lower, c.def.upper};
        c.thinner = std::make_unique<TrendThinner>(range, range.width() / columns, bounds, step);
        c.known = false;
    }
    // Only the polls of the span shown: a pan over a day's history stays quick when zoomed in.
    if (const TrendRing* r = ring()) {
        const auto [first, last] = r->within(range.from - offset_, range.to - offset_);
        feed(first, last);
    }
    for (Curve& c : curves_)
        sync(c);
    view_->changed();
    applyValueRange();
}

bool TrendWindow::sync(Curve& c)
{
    ChartSeries& s = view_->edit().series[std::size_t(&c - curves_.data())];
    const auto& pieces = c.thinner->pieces();
    bool changed = s.pieces.size() != pieces.size();
    s.pieces.resize(pieces.size());
    for (std::size_t p = c.thinner->changedPiece(); p < pieces.size(); ++p) {
        s.pieces[p] = points(pieces[p]);
        changed = true;
    }
    if (c.thinner->changedMark() < c.thinner->marks().size() || s.marks.size() != c.thinner->marks().size()) {
        s.marks = points(c.thinner->marks());
        changed = true;
    }
    c.thinner->settle();
    return changed;
}

void TrendWindow::setSpan(double from, double to, double step)
{
    ChartXAxis& x = view_->edit().x;
    x.from = from;
    x.to = to;
    x.step = step;   // 0: labels on round times that fit
    view_->changed();
    thin();
}

bool TrendWindow::applyRanges()
{
    const TrendRing* r = ring();
    if (!follow_ || !r || r->size() == 0)
        return false;
    const double first = r->time(0) + offset_, last = r->time(r->size() - 1) + offset_;
    TrendRange range = followRange(first, last, spanDays_, followed_);
    followed_ = range;
    if (range.width() < kMinSpan)
        range.from = range.to - kMinSpan;   // a single poll still shows on a readable axis
    // The round spans of everything are labelled on their own round steps; a width of the
    // operator's on whichever round times fit.
    setSpan(range.from, range.to, spanDays_ > 0 ? 0 : range.tick);
    return true;
}

bool TrendWindow::applyValueRange()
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
    // within it.
    if (!known || (lo == shownLo_ && hi == shownHi_))
        return false;
    shownLo_ = lo;
    shownHi_ = hi;
    const double margin = hi > lo ? (hi - lo) * 0.08 : std::max(1.0, std::abs(hi) * 0.05);
    ChartValueAxis& axis = view_->edit().values[0];
    axis.known = true;
    axis.min = lo - margin;
    axis.max = hi + margin;   // the layout rounds it to steps an operator reads at a glance
    view_->changed();
    return true;
}

void TrendWindow::zoom(double factor, double anchor)
{
    const TrendRange r = shownRange();
    const double width = std::max(kMinSpan, r.width() * factor);
    if (follow_) {
        // Following: the newest poll stays in sight near the right edge.
        spanDays_ = width;
        followed_.reset();
        applyRanges();
        return;
    }
    const double at = anchor < 0 ? (r.from + r.to) / 2 : anchor;
    const double share = r.width() > 0 ? (at - r.from) / r.width() : 0.5;
    const double from = at - width * share;
    setSpan(from, from + width, 0);
}

void TrendWindow::pan(double fraction)
{
    const TrendRange r = shownRange();
    const double shift = r.width() * fraction;
    setFollowing(false);
    setSpan(r.from + shift, r.to + shift, 0);
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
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
    }
    return QDialog::eventFilter(watched, event);
}

void TrendWindow::showCurve(int k, bool shown)
{
    if (k < 0 || k >= int(curves_.size()))
        return;
    Curve& c = curves_[std::size_t(k)];
    c.shown = shown;
    Chart& chart = view_->edit();
    chart.series[std::size_t(k)].shown = shown;
    // A band shared by curves of the same bounds stays while one of them is shown.
    if (c.band) {
        bool bandShown = false;
        for (const Curve& other : curves_)
            bandShown = bandShown || (other.band == c.band && other.shown);
        chart.bands[*c.band].shown = bandShown;
    }
    view_->changed();
    // The value axis spans what is shown, and the curves are thinned for its pixel rows.
    applyValueRange();
    thin();
}

void TrendWindow::chooseAndSave(bool picture)
{
    const QString caption = picture ? QStringLiteral("Сохранить рисунок") : QStringLiteral("Сохранить данные");
    const QString filter = picture ? QStringLiteral("PNG (*.png);;SVG (*.svg)") : QStringLiteral("CSV (*.csv)");
    const QString path = choose_ ? choose_(caption, filter) : askSaveFileName(this, caption, QString(), filter);
    if (path.isEmpty())
        return;
    if (picture)
        savePicture(path);
    else
        saveCsv(path);
}

Chart TrendWindow::picture() const
{
    // The saved picture names the group, the day and every curve shown in its own legend.
    Chart c = chart();
    c.title = groupName_;
    const std::string from = text::formatDateTime("dd.mm.yyyy", c.x.from);
    const std::string to = text::formatDateTime("dd.mm.yyyy", c.x.to);
    c.subtitle = from == to ? from : from + " – " + to;
    const auto shown = std::count_if(c.series.begin(), c.series.end(), [](const ChartSeries& s) { return s.shown; });
    c.legend = shown > kLegendInChart ? ChartLegend::Beside : ChartLegend::Below;
    return c;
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

bool TrendWindow::savePicture(const QString& path)
{
    const Chart c = picture();
    QSize size = view_->size().expandedTo(QSize(800, 500));
    if (c.legend == ChartLegend::Beside)
        size.rwidth() += 320;   // the names beside keep the plot as wide as on screen
    QByteArray bytes;
    if (QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
        bytes = chartSvg(c, size);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!chartImage(c, size, font()).save(&buffer, "PNG"))
            bytes.clear();
    }
    std::string error = "нет рисунка";
    if (bytes.isEmpty() || !text::writeFileAtomic(path.toStdString(), bytes.toStdString(), &error)) {
        op_.message(MessageKind::Error, "Не удалось записать файл " + path.toStdString() + ": " + error);
        return false;
    }
    return true;
}

} // namespace kv
