/*
 * Builds the fixed-layout online dialog: a menu bar from onlineMenuTable, a group list, a logo, a
 * strip of row lamps, the parameter table, a panel of four lamps with a speaker button, and two
 * status panels. An OnlineSession does the work and draws through this view as its OnlineDisplay:
 * status, lamps, group rows, cells, shading, scrolling, menu visibility and the poll timer. The
 * timer calls tickNow, which ticks the session and emits polled for open charts. Menu commands,
 * group keys and lamp double clicks go through dispatch and chooseGroupRow, which wait on
 * single-shot timers while the session is exchanging so the session is never entered twice. Child
 * windows run through registered handlers between childOpened and childClosed.
 */
#include "online/ui/OnlineView.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "base/ui/Logo.h"
#include "base/ui/MenuAccelerators.h"
#include "channels/ui/LinkDiagnosticsWindow.h"
#include "online/ui/TrendWindow.h"
#include "platform/Sound.h"

namespace kv {

namespace {

// The client area has this fixed size; the window adds the menu bar's height above it.
constexpr int kClientWidth = 617;
constexpr int kClientHeight = 386;
constexpr int kRowPitch = 17;          // a 16-pixel row and its grid line
constexpr int kNameColumn = 262;
constexpr int kValueColumn = 110;
constexpr int kStripWidth = 20;
constexpr int kShownRows = 17;         // data rows the table shows in full
const QColor kShade(253, 238, 223);    // rows out of tolerance

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Normal is green, alarm is red, and any other state is white.
QColor lampColour(int state)
{
    switch (state) {
    case kLampNormal: return QColor(0, 255, 0);
    case kLampAlarm: return QColor(255, 0, 0);
    default: return QColor(255, 255, 255);
    }
}

// A lamp: the filled circle in its rectangle, with a thin darker rim so that a white lamp
// still reads as a lamp on the grey panel.
void paintLamp(QPainter& p, const QRect& r, int state)
{
    const QColor fill = lampColour(state);
    p.setRenderHint(QPainter::Antialiasing, true);
    // State 0 gets a fixed grey rim; other states get their fill darkened.
    p.setPen(QPen(state == 0 ? QColor(150, 150, 150) : fill.darker(160), 1));
    p.setBrush(fill);
    // The half-pixel inset keeps the one-pixel pen inside the rectangle.
    p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
}

QPixmap speakerIcon()
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    QPainterPath body;
    body.moveTo(3, 7);
    body.lineTo(7, 7);
    body.lineTo(12, 3);
    body.lineTo(12, 17);
    body.lineTo(7, 13);
    body.lineTo(3, 13);
    body.closeSubpath();
    p.drawPath(body);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree, so each arc starts at -60° and sweeps 120°, opening
    // to the right of the cone.
    p.drawArc(QRectF(9, 6, 6, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(8, 3, 10, 14), -60 * 16, 120 * 16);
    return pm;
}

} // namespace

// One status lamp, 18 × 18.
class LampImage final : public QWidget {
public:
    // The 16-pixel lamp is painted 1 pixel in from each edge.
    explicit LampImage(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }
    void setState(int s)
    {
        // A repaint is requested only when the state changes.
        if (s != state_) {
            state_ = s;
            update();
        }
    }
    int state() const { return state_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintLamp(p, QRect(1, 1, 16, 16), state_);
    }

private:
    int state_ = 0;
};

// The strip of row lamps left of the parameter table: lamp k (1..18) beside the k-th row shown.
class RowLampStrip final : public QWidget {
public:
    // Index 0 is unused; lamps are numbered from 1.
    explicit RowLampStrip(QWidget* parent) : QWidget(parent) { states_.fill(0); }
    void setLamp(int k, int s)
    {
        // Numbers outside 1..kRowLamps and unchanged states are ignored.
        if (k < 1 || k > kRowLamps || states_[std::size_t(k)] == s)
            return;
        states_[std::size_t(k)] = s;
        // Only that lamp is repainted, grown by a pixel for the antialiased rim.
        update(lampRect(k).adjusted(-1, -1, 1, 1));
    }
    int lamp(int k) const { return (k >= 1 && k <= kRowLamps) ? states_[std::size_t(k)] : 0; }
    // Lamp k starts at y = 5 + 17k inside the strip: lamp 1 at 22, lamp 2 at 39, one row pitch
    // apart like the table rows.
    static QRect lampRect(int k) { return QRect(5, 5 + kRowPitch * k, 10, 10); }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        // Only the lamps that meet the dirty area are painted.
        for (int k = 1; k <= kRowLamps; ++k)
            if (e->rect().intersects(lampRect(k)))
                paintLamp(p, lampRect(k), states_[std::size_t(k)]);
    }

private:
    // One extra slot so lamps are indexed directly from 1.
    std::array<int, kRowLamps + 1> states_{};
};

// The alarm sound through the platform's player. The player has no stop of its own; a fresh
// player silences the old one's sound as it goes.
class OnlineView::ViewSound final : public AlarmSound {
public:
    ViewSound() : player_(std::make_unique<SoundPlayer>()) {}
    void playFile(const std::string& path) override { player_->play(path); }
    void beep() override { player_->beep(); }
    void stop() override { player_ = std::make_unique<SoundPlayer>(); }

private:
    std::unique_ptr<SoundPlayer> player_;
};

OnlineView::OnlineView(OnlineParts parts, const OnlineLinks& links, QWidget* parent)
    : QDialog(parent), ws_(parts.link), sound_(std::make_unique<ViewSound>())
{
    setObjectName(QStringLiteral("OnlineView"));
    setWindowTitle(qs(kOnlineViewCaption));
    setModal(true);
    // The font is set before building so that buildClient measures the lamp captions in it.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    setFont(f);

    bar_ = new QMenuBar(this);
    // A non-native bar sits inside the dialog at y 0, so its height can be measured and the client
    // placed below it.
    bar_->setNativeMenuBar(false);
    buildMenu();
    const int barHeight = bar_->sizeHint().height();
    bar_->setGeometry(0, 0, kClientWidth, barHeight);
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setGeometry(0, barHeight, kClientWidth, kClientHeight);
    buildClient(client);
    // With a 21-pixel bar the window is fixed at 617 × 407.
    setFixedSize(kClientWidth, barHeight + kClientHeight);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("pollTimer"));
    // setTimer may change this interval later.
    timer_->setInterval(OnlineSession::kTickMs);
    connect(timer_, &QTimer::timeout, this, &OnlineView::tickNow);

    OnlineDisplay& display = *this;
    // The session is created last, after every widget it may draw into exists.
    session_ = std::make_unique<OnlineSession>(parts, links, display, sound_.get());
    const QString point = QLocale().decimalPoint();
    // Only a one-character ASCII decimal point is passed; otherwise the session keeps its own.
    if (point.size() == 1 && point[0].unicode() < 0x80)
        session_->setDecimalSeparator(char(point[0].unicode()));
}

// Defined here, where ViewSound is a complete type, so sound_ can delete it.
OnlineView::~OnlineView() = default;

// ---- building ----------------------------------------------------------------------------

void OnlineView::buildMenu()
{
    // top is the last level-0 menu; sub is the menu that level-2 actions go into.
    QMenu* top = nullptr;
    QMenu* sub = nullptr;
    for (const OnlineMenuEntry& e : onlineMenuTable()) {
        const QString id = qs(e.id);
        if (e.command == OnlineCommand::None) {
            // Level-0 menus go on the bar and deeper ones under top, so a level-0 menu must come
            // before any deeper entry in the table.
            QMenu* m = e.level == 0 ? bar_->addMenu(qs(e.caption)) : top->addMenu(qs(e.caption));
            m->setObjectName(id);
            m->menuAction()->setObjectName(id + QStringLiteral("Action"));
            menus_.insert(id, m);
            if (e.level == 0)
                top = m;
            // Level-2 actions that follow go into this menu.
            sub = m;
            continue;
        }
        QAction* a = nullptr;
        if (e.level == 0)
            a = bar_->addAction(qs(e.caption));
        else if (e.level == 1)
            a = top->addAction(qs(e.caption));
        else
            a = sub->addAction(qs(e.caption));
        a->setObjectName(id);
        actions_.insert(id, a);
        const OnlineCommand c = e.command;
        // Each action is bound to its own command.
        connect(a, &QAction::triggered, this, [this, c] { dispatch(c); });
        // After a level-1 action, level-2 entries go into the top menu until another submenu
        // opens.
        if (e.level == 1)
            sub = top;
    }
    addMenuAccelerators(bar_);
    // The table must contain menuExtra; opening it notifies the session only while no read is
    // running.
    connect(menus_.value(QStringLiteral("menuExtra")), &QMenu::aboutToShow, this, [this] {
        if (!session_->exchanging())
            session_->extraMenuOpened();
    });
}

void OnlineView::buildClient(QWidget* client)
{
    // Example with a 17-pixel scroll bar: the table is 2 + 262 + 110 + 17 = 391 wide, starts at x
    // = 617 - 4 - 391 = 222, and the strip starts at 202.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int tableWidth = 2 + kNameColumn + kValueColumn + scrollBar;
    // A header plus 17 data rows at 17 pixels each, plus 2 for the frame: 308 pixels.
    const int tableHeight = 2 + kRowPitch * (kShownRows + 1);
    const int tableX = kClientWidth - 4 - tableWidth;
    const int stripX = tableX - kStripWidth;
    const int top = 2;

    // Groups.
    groups_ = new QTableWidget(kGroupListRows - 1, 1, client);
    groups_->setObjectName(QStringLiteral("groupList"));
    groups_->setHorizontalHeaderLabels({qs(kGroupListHeader)});
    groups_->verticalHeader()->hide();
    groups_->verticalHeader()->setDefaultSectionSize(kRowPitch);
    groups_->verticalHeader()->setMinimumSectionSize(kRowPitch);
    groups_->horizontalHeader()->setFixedHeight(kRowPitch + 1);
    groups_->horizontalHeader()->setStretchLastSection(true);
    groups_->horizontalHeader()->setSectionsClickable(false);
    groups_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    groups_->setSelectionBehavior(QAbstractItemView::SelectRows);
    groups_->setSelectionMode(QAbstractItemView::SingleSelection);
    groups_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groups_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The operator switches groups from the keyboard too: arrows move to the next or previous
    // group, Enter shows the highlighted one.
    groups_->setFocusPolicy(Qt::StrongFocus);
    groups_->setTabKeyNavigation(false);
    // The filter is what turns arrow, Home, End and Enter presses into group changes, in
    // eventFilter.
    groups_->installEventFilter(this);
    for (int r = 0; r < kGroupListRows - 1; ++r)
        groups_->setItem(r, 0, new QTableWidgetItem);
    // The height fits the 18-pixel header plus 17 pixels per group row, with no scroll bar.
    groups_->setGeometry(4, top, stripX - 10, 2 + (kRowPitch + 1) + kRowPitch * (kGroupListRows - 1));
    connect(groups_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { chooseGroupRow(row + 1); });
    // "График" on a group: all of its entries.
    auto* groupTrend = new QAction(QStringLiteral("&График"), groups_);
    groupTrend->setObjectName(QStringLiteral("actGroupTrend"));
    groups_->setContextMenuPolicy(Qt::ActionsContextMenu);
    groups_->addAction(groupTrend);
    // Here the current row is passed as the 0-based group index that openTrend takes.
    connect(groupTrend, &QAction::triggered, this, [this] { openTrend(groups_->currentRow(), false); });

    // The picture under the groups.
    const int picTop = groups_->geometry().bottom() + 8;
    picture_ = new QLabel(client);
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setAlignment(Qt::AlignCenter);
    const int picHeight = top + tableHeight - picTop;
    // The logo's side is the smaller of the space's height and width, less the margins.
    picture_->setPixmap(makeLogo(std::min(picHeight, stripX - 14) - 8));
    picture_->setFrameShape(QFrame::StyledPanel);
    picture_->setFrameShadow(QFrame::Sunken);
    picture_->setGeometry(4, picTop, stripX - 10, picHeight);

    // Row lamps and the parameter table.
    strip_ = new RowLampStrip(client);
    strip_->setObjectName(QStringLiteral("rowLamps"));
    // Set 1 pixel inside the table's top and bottom frame so lamp rows line up with table rows.
    strip_->setGeometry(stripX, top + 1, kStripWidth, tableHeight - 2);

    table_ = new QTableWidget(kTableRows, 2, client);
    table_->setObjectName(QStringLiteral("paramTable"));
    table_->setHorizontalHeaderLabels({qs(kNameHeader), qs(kValueHeader)});
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setMinimumSectionSize(kRowPitch);
    table_->verticalHeader()->setDefaultSectionSize(kRowPitch);
    table_->horizontalHeader()->setFixedHeight(kRowPitch);
    table_->horizontalHeader()->setSectionsClickable(false);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->horizontalHeader()->resizeSection(0, kNameColumn);
    table_->horizontalHeader()->resizeSection(1, kValueColumn);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be chosen for one chart.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context menu reuses the menu's actTrend action, so both reach dispatch(Trend).
    table_->addAction(actions_.value(QStringLiteral("actTrend")));
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Per-item scrolling makes the scroll bar value a row index, which topRow and scrollTo rely
    // on.
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    table_->setWordWrap(false);
    for (int r = 0; r < kTableRows; ++r) {
        table_->setItem(r, 0, new QTableWidgetItem);
        auto* v = new QTableWidgetItem;
        v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, 1, v);
    }
    table_->setGeometry(tableX, top, tableWidth, tableHeight);
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { session_->tableScrolled(); });

    // The lamp panel: the speaker button at its left edge, then the four lamps.
    const int panelTop = top + tableHeight + 2;
    auto* panel = new QFrame(client);
    panel->setObjectName(QStringLiteral("lampPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    const int statusHeight = 18;
    // The panel runs from below the table down to 2 pixels above the status bar.
    const int panelHeight = kClientHeight - statusHeight - panelTop - 2;
    panel->setGeometry(4, panelTop, kClientWidth - 8, panelHeight);

    speaker_ = new QToolButton(panel);
    speaker_->setObjectName(QStringLiteral("speaker"));
    speaker_->setIcon(QIcon(speakerIcon()));
    speaker_->setIconSize(QSize(20, 20));
    speaker_->setAutoRaise(true);
    speaker_->setToolTip(qs(kSpeakerHint));
    speaker_->setGeometry(6, (panelHeight - 28) / 2, 28, 28);

    // Each lamp gets the width of its caption and an equal share of what is left.
    const QFontMetrics fm(font());
    std::array<int, kLampCount> widths{};
    int used = 0;
    // Each lamp block is its caption's advance plus 8 pixels.
    for (int l = 0; l < kLampCount; ++l) {
        widths[std::size_t(l)] = fm.horizontalAdvance(qs(kLampCaptions[std::size_t(l)])) + 8;
        used += widths[std::size_t(l)];
    }
    const int lampsLeft = 40;
    // With a 609-pixel panel and 300 pixels of captions, each block gets (609 - 40 - 4 - 300) / 4
    // = 66 more.
    const int spare = std::max(0, panel->width() - lampsLeft - 4 - used) / kLampCount;
    int x = lampsLeft;
    for (int l = 0; l < kLampCount; ++l) {
        const int blockWidth = widths[std::size_t(l)] + spare;
        auto* block = new QWidget(panel);
        block->setObjectName(QStringLiteral("lampBlock%1").arg(l));
        block->setGeometry(x, 2, blockWidth, panelHeight - 4);
        x += blockWidth;
        auto* caption = new QLabel(qs(kLampCaptions[std::size_t(l)]), block);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        caption->setGeometry(0, 0, blockWidth, 15);
        auto* lamp = new LampImage(block);
        lamp->setObjectName(QStringLiteral("lamp%1").arg(l));
        // The lamp is centred under its 15-pixel caption, and the text label starts at 33, just
        // under the 18-pixel lamp.
        lamp->move((blockWidth - 18) / 2, 15);
        // Double clicks on the lamps are caught in eventFilter and sent to dispatch.
        lamp->installEventFilter(this);
        auto* text = new QLabel(block);
        text->setObjectName(QStringLiteral("lampText%1").arg(l));
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setGeometry(0, 33, blockWidth, 15);
        lampBlocks_[std::size_t(l)] = block;
        lampImages_[std::size_t(l)] = lamp;
        lampCaptions_[std::size_t(l)] = caption;
        lampTexts_[std::size_t(l)] = text;
    }

    // The status bar: the running read, the sound state.
    panel0_ = new QLabel(client);
    panel0_->setObjectName(QStringLiteral("statusPanel0"));
    panel1_ = new QLabel(client);
    panel1_->setObjectName(QStringLiteral("statusPanel1"));
    const int statusTop = kClientHeight - statusHeight;
    // panel0_ takes the first 350 pixels and panel1_ the remaining 267.
    panel0_->setGeometry(0, statusTop, 350, statusHeight);
    panel1_->setGeometry(350, statusTop, kClientWidth - 350, statusHeight);
    for (QLabel* p : {panel0_, panel1_}) {
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setIndent(3);
    }
}

// The Lamp value is the index into the lamp arrays.
QWidget* OnlineView::lampWidget(Lamp lamp) const { return lampImages_[std::size_t(lamp)]; }
QLabel* OnlineView::lampTextLabel(Lamp lamp) const { return lampTexts_[std::size_t(lamp)]; }

// ---- running -----------------------------------------------------------------------------

int OnlineView::run(const OnlineSetup& setup)
{
    // The setup is handed over before exec; the session is activated in showEvent.
    session_->setSetup(setup);
    return exec();
}

void OnlineView::setCommandHandler(OnlineCommand command, Handler handler)
{
    handlers_.insert(int(command), std::move(handler));
}

void OnlineView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows not caused by the window system start a session: closing_ is reset and the link
    // counters cleared.
    if (!event->spontaneous()) {
        closing_ = false;
        ws_.exchange().stats().clear();   // the link counters are the session's
        session_->activate();
    }
}

void OnlineView::done(int result)
{
    // Retried every 50 ms until the read has ended.
    if (session_->exchanging()) {
        // A read is letting messages through: close once it has ended.
        QTimer::singleShot(50, this, [this, result] { done(result); });
        return;
    }
    // closing_ makes the charts and the session close once per showing.
    if (!closing_) {
        closing_ = true;
        // The charts draw this online work's history, which the next one starts afresh.
        for (TrendWindow* w : findChildren<TrendWindow*>())
            w->close();
        session_->close();
    }
    QDialog::done(result);
}

void OnlineView::tickNow()
{
    session_->tick();
    // polled drives TrendWindow::refresh in every open chart.
    Q_EMIT polled();
    // A group chosen while this tick's reads ran is shown now that they are over.
    if (pendingGroupRow_ > 0 && !session_->exchanging())
        chooseGroupRow(std::exchange(pendingGroupRow_, 0));
}

bool OnlineView::anyGroupOut() const
{
    // A group state of 0 counts as out of tolerance.
    for (int i = 0; i < session_->groupCount(); ++i)
        if (session_->groupState(i) == 0)
            return true;
    return false;
}

// row counts groups from 1.
void OnlineView::chooseGroupRow(int row)
{
    if (session_->exchanging()) {
        // A double click during a read used to be lost; it now takes effect when the read ends.
        pendingGroupRow_ = row;
        QTimer::singleShot(50, this, [this] {
            if (pendingGroupRow_ > 0 && isVisible())
                chooseGroupRow(std::exchange(pendingGroupRow_, 0));
        });
        return;
    }
    pendingGroupRow_ = 0;
    session_->selectGroupRow(row);
    // The highlight follows the group shown; a row without a group does not keep it.
    if (session_->displayedGroup() >= 0)
        groups_->selectRow(session_->displayedGroup());
}

void OnlineView::keyPressEvent(QKeyEvent* event)
{
    // Plain Escape is swallowed so it does not close the dialog; Escape with modifiers goes on to
    // QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool OnlineView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == groups_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int count = session_->groupCount();
        const int shown = session_->displayedGroup() + 1;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (groups_->currentRow() >= 0)
                chooseGroupRow(groups_->currentRow() + 1);
            return true;
        case Qt::Key_Up:
            // Moves from the pending row if there is one, so repeated presses during a read keep
            // stepping: shown 3, Up gives 2, Up again before the read ends gives 1, and 1 is the
            // floor.
            if (count > 0)
                chooseGroupRow(std::max(1, (pendingGroupRow_ > 0 ? pendingGroupRow_ : shown) - 1));
            return true;
        case Qt::Key_Down:
            if (count > 0)
                chooseGroupRow(std::min(count, (pendingGroupRow_ > 0 ? pendingGroupRow_ : shown) + 1));
            return true;
        case Qt::Key_Home:
            if (count > 0)
                chooseGroupRow(1);
            return true;
        case Qt::Key_End:
            if (count > 0)
                chooseGroupRow(count);
            return true;
        default: break;
        }
    }
    // Double clicks on the four lamps become commands; on other watched widgets they pass through.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == lampImages_[int(Lamp::Parameters)])
            dispatch(OnlineCommand::ToleranceViolations);
        else if (watched == lampImages_[int(Lamp::BlockFailures)])
            dispatch(OnlineCommand::FailureLampBlock);
        else if (watched == lampImages_[int(Lamp::SensorFailures)])
            dispatch(OnlineCommand::FailureLampSensor);
        else if (watched == lampImages_[int(Lamp::Signals)])
            dispatch(OnlineCommand::TeleindicationLamp);
        else
            return QDialog::eventFilter(watched, event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void OnlineView::runChild(OnlineCommand command, int arg)
{
    const auto h = handlers_.value(int(command));
    // With no handler the session is not told a child opened.
    if (!h)
        return;
    // The session is told before the handler runs and after it returns.
    session_->childOpened(command);
    h(arg);
    session_->childClosed(command);
}

void OnlineView::dispatch(OnlineCommand command)
{
    // Only looks at counters: it opens at once, even while a read runs.
    if (command == OnlineCommand::LinkDiagnostics) {
        showLinkDiagnostics(this, ws_);
        return;
    }
    // The engine is never entered twice: a command chosen while a read lets messages
    // through runs once that read has ended.
    if (session_->exchanging()) {
        // Retried every 100 ms until the read has ended.
        QTimer::singleShot(100, this, [this, command] { dispatch(command); });
        return;
    }
    using C = OnlineCommand;
    // Commands that need the online flag are dropped while it is off.
    if (needsOnlineFlag(command) && !ws_.online)
        return;
    switch (command) {
    case C::None:
        return;
    case C::SoundToggle:
        session_->toggleSound();
        return;
    case C::Exit:
        close();
        return;
    case C::Help:
    case C::TeleindicationLamp:
        // Shown beside the view (the help, the teleindication window); polling goes on.
        if (const auto h = handlers_.value(int(command)))
            h(0);
        return;
    case C::ChoosePrinter:
    case C::PrintDocument: {
        session_->childOpened(command);
        GroupPrintout p;
        // Printing happens only when the session produces a printout and a print handler is set;
        // ChoosePrinter asks for the printer first.
        if (session_->groupPrintout(p) && print_)
            print_(p, command == C::ChoosePrinter);
        session_->childClosed(command);
        return;
    }
    case C::FailurePage:
        runChild(command, session_->failurePageForMenu());
        return;
    case C::FailureLampBlock:
        runChild(command, session_->failurePageForLamp(Lamp::BlockFailures));
        return;
    case C::FailureLampSensor:
        runChild(command, session_->failurePageForLamp(Lamp::SensorFailures));
        return;
    case C::Trend:
        openTrend(session_->displayedGroup(), true);
        return;
    case C::ToleranceViolations:
        // Runs only when some group is out and a handler exists, then polls the displayed group at
        // once after the window closes.
        if (!anyGroupOut() || !handlers_.value(int(command)))
            return;
        runChild(command, 0);
        session_->pollDisplayedNow();
        return;
    default:
        runChild(command, 0);
        return;
    }
}

void OnlineView::openTrend(int group, bool chosenRows)
{
    // The chart reads the controller's clock, and the engine is never entered twice.
    if (session_->exchanging()) {
        QTimer::singleShot(100, this, [this, group, chosenRows] { openTrend(group, chosenRows); });
        return;
    }
    const ParamGroup* g = session_->polledGroup(group);
    // No chart is opened without a polled group or its history ring.
    if (!g || !session_->trends().ring(group))
        return;
    session_->readTrendClock();
    std::vector<int> rows;   // none: the whole group
    if (chosenRows)
        for (const QModelIndex& i : table_->selectionModel()->selectedRows())
            if (i.row() < g->count())
                rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    auto* w = new TrendWindow(session_->trends(), group, *g, rows, session_->decimalSeparator(), ws_.op(), this);
    // The chart is a child of the view, so done finds and closes it.
    connect(this, &OnlineView::polled, w, &TrendWindow::refresh);
    w->show();
}

// ---- OnlineDisplay -----------------------------------------------------------------------

void OnlineView::showStatus(const std::string& text) { panel0_->setText(qs(text)); }

void OnlineView::showSoundState(const std::string& panel, const std::string& menuItem, bool speakerVisible)
{
    panel1_->setText(qs(panel));
    // The sound item's caption is replaced with accelerators added.
    setAcceleratedText(actions_.value(QStringLiteral("actSound")), qs(menuItem));
    speaker_->setVisible(speakerVisible);
}

void OnlineView::showTrace(const std::string& line) { panel1_->setText(qs(line)); }

void OnlineView::setLampVisible(Lamp lamp, bool visible)
{
    lampBlocks_[std::size_t(lamp)]->setVisible(visible);
}

void OnlineView::drawLamp(Lamp lamp, int state)
{
    lampImages_[std::size_t(lamp)]->setState(state);
    lampTexts_[std::size_t(lamp)]->setText(qs(lampText(lamp, state)));
}

void OnlineView::setGroupRow(int row, const std::string& text)
{
    // Group rows count from 1; rows outside 1..kGroupListRows - 1 are ignored.
    if (row >= 1 && row < kGroupListRows)
        groups_->item(row - 1, 0)->setText(qs(text));
}

void OnlineView::selectGroupRow(int row)
{
    if (row >= 1 && row < kGroupListRows)
        groups_->selectRow(row - 1);
}

void OnlineView::setTableRows(int dataRows)
{
    // A count above kTableRows is clamped to it; new rows get items like those from buildClient,
    // and shrinking drops rows.
    const int rows = std::clamp(dataRows, 0, kTableRows);
    const int before = table_->rowCount();
    table_->setRowCount(rows);
    for (int r = before; r < rows; ++r) {
        table_->setItem(r, 0, new QTableWidgetItem);
        auto* v = new QTableWidgetItem;
        v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, 1, v);
    }
}

void OnlineView::setHeaderName(const std::string& text)
{
    // An empty text restores the default header.
    table_->horizontalHeaderItem(0)->setText(text.empty() ? qs(kNameHeader) : qs(text));
}

void OnlineView::setNameCell(int row, const std::string& text)
{
    // Rows count from 1; rows beyond the table are ignored.
    if (row >= 1 && row <= table_->rowCount())
        table_->item(row - 1, 0)->setText(qs(text));
}

void OnlineView::setValueCell(int row, const std::string& text)
{
    if (row >= 1 && row <= table_->rowCount())
        table_->item(row - 1, 1)->setText(qs(text));
}

void OnlineView::setRowShaded(int row, bool outOfTolerance)
{
    if (row < 1 || row > table_->rowCount())
        return;
    for (int c = 0; c < 2; ++c) {
        if (outOfTolerance)
            table_->item(row - 1, c)->setBackground(kShade);
        else
            table_->item(row - 1, c)->setData(Qt::BackgroundRole, QVariant());
    }
}

void OnlineView::selectFirstCell()
{
    if (table_->rowCount() > 0)
        table_->setCurrentCell(0, 0);
}

int OnlineView::topRow() const
{
    const int r = table_->rowAt(0);
    // Counts from 1; an empty table gives 1.
    return r < 0 ? 1 : r + 1;
}

void OnlineView::scrollTo(int topRow)
{
    // Converts the 1-based top row to the 0-based per-item scroll value.
    table_->verticalScrollBar()->setValue(std::max(0, topRow - 1));
}

int OnlineView::visibleRows() const
{
    // Whole rows only: a 289-pixel viewport gives 17.
    return std::max(0, table_->viewport()->height() / kRowPitch);
}

void OnlineView::drawRowLamp(int position, int state) { strip_->setLamp(position, state); }

void OnlineView::applyMenu(const OnlineMenuFacts& facts)
{
    for (const OnlineMenuEntry& e : onlineMenuTable()) {
        const bool v = shown(e.show, facts);
        // Submenus are hidden through their menu actions.
        if (e.command == OnlineCommand::None)
            menus_.value(qs(e.id))->menuAction()->setVisible(v);
        else
            actions_.value(qs(e.id))->setVisible(v);
    }
}

void OnlineView::setTimer(bool running, int intervalMs)
{
    // The interval is set even when stopping, so the next start uses it.
    timer_->setInterval(intervalMs);
    if (running)
        timer_->start();
    else
        timer_->stop();
}

void OnlineView::setBusy(bool busy) { ws_.op().setBusy(busy); }

void OnlineView::processEvents() { ws_.pump().processEvents(); }

} // namespace kv
