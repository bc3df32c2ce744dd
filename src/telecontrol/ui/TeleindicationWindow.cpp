/*
 * Draws every bit-signal description as a framed cell with a lamp and two text lines, coloured
 * from a TelesignalWatch's states, and wraps that drawing in a dialog with a menu, a scroll area
 * and a status line. A one-second timer drives the window: each tick first steps the window's own
 * poll, but only when the shown watch is the OwnLine one. It then refits and repaints the cells
 * once the watch reports signals read. OwnLine adapts a ControllerLink to the TelesignalHost calls
 * the watch makes. Running telecontrol sets a suspended flag that makes ticks do nothing until the
 * callback returns.
 */
#include "telecontrol/ui/TeleindicationWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "channels/ControllerLink.h"
#include "base/ui/MenuAccelerators.h"

namespace kv {

namespace {

// The lamp drawn by lampRect (x+4, 10 wide) sits inside this 18-pixel strip; the texts begin
// further right at kTextLeft.
constexpr int kLampStrip = 18;          // the lamp's part of a cell
constexpr int kTextLeft = 25;           // texts start here within a cell
constexpr int kMargin = 6;              // around the drawing in the window
const QColor kLampGreen(0, 255, 0);
const QColor kLampRed(255, 0, 0);
const QColor kFrame(128, 128, 128);
const QColor kStripFill(236, 236, 236);
const QColor kNormalInk(0, 110, 0);
const QColor kAlarmInk(180, 0, 0);

QString qs(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// ---- the drawing -------------------------------------------------------------------------

TeleindicationCells::TeleindicationCells(const BitSignalTable& table, QWidget* parent)
    : QWidget(parent), table_(table)
{
    setObjectName(QStringLiteral("Image1"));
    // paintEvent fills its whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Width fits the widest name, normal or alarm text of the whole table; height fits two text lines.
// Example: a widest text of 200 px gives 25+200+4 = 229 > 157; a font height of 14 gives 2*14+4 =
// 32 > 26.
QSize TeleindicationCells::cellSize() const
{
    const QFontMetrics fm(font());
    int text = 0;
    for (int i = 0; i < table_.count(); ++i) {
        const BitSignal& s = table_.at(i);
        for (const std::string* t : {&s.name, &s.normalText, &s.alarmText})
            text = std::max(text, fm.horizontalAdvance(qs(*t)));
    }
    return {std::max(kMinCellWidth, kTextLeft + text + 4), std::max(kMinCellHeight, 2 * fm.height() + 4)};
}

QSize TeleindicationCells::drawingSize(int count) const
{
    const QSize cell = cellSize();
    // Example with the minimum cell and 10 descriptions: rows 3, so 4*157+2 = 630 by 3*26+2 = 80.
    return {cell.width() * kColumns + 2, cell.height() * rowsFor(count) + 2};
}

// Cells go down a column first. With rows = 3, i = 5 lands in column 1, row 2, at (1+157, 1+52)
// for a minimum cell. With rows of zero (an empty table) it returns the first cell's place.
QRect TeleindicationCells::cellRect(int i, int rows) const
{
    const QSize cell = cellSize();
    if (rows <= 0)
        return {1, 1, cell.width(), cell.height()};
    return {1 + (i / rows) * cell.width(), 1 + (i % rows) * cell.height(), cell.width(), cell.height()};
}

QRect TeleindicationCells::nameRect(const QRect& cell) const
{
    // The two frame pixels are left out and the rest is split in two. A 26-pixel cell gives
    // 12-pixel lines: the name starts at y+1 and the state text at y+13.
    const int line = (cell.height() - 2) / 2;
    return {cell.x() + kTextLeft, cell.y() + 1, cell.width() - kTextLeft - 2, line};
}

QRect TeleindicationCells::stateRect(const QRect& cell) const
{
    const int line = (cell.height() - 2) / 2;
    return {cell.x() + kTextLeft, cell.y() + 1 + line, cell.width() - kTextLeft - 2, line};
}

QSize TeleindicationCells::sizeHint() const { return drawingSize(table_.count()); }

void TeleindicationCells::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());

    const QFont textFont = font();
    const QSize cellSz = cellSize();

    const int count = table_.count();
    const int rows = rowsFor(count);
    // Without a read watch every lamp stays white and no state text is drawn.
    const bool read = watch_ && watch_->signalsRead();
    // Every slot of the grid is framed, including those past the last description. With 10
    // descriptions, 12 slots are drawn and the last two are left blank.
    for (int i = 0; i < rows * kColumns; ++i) {
        const QRect cell = cellRect(i, rows);
        const QRect strip(cell.x(), cell.y(), kLampStrip, cellSz.height());
        const QRect textArea(cell.x() + kLampStrip, cell.y(), cellSz.width() - kLampStrip, cellSz.height());
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(kFrame);
        p.setBrush(kStripFill);
        // Frames drawn one pixel wide on their outer edge: neighbouring cells share one line.
        p.drawRect(strip);
        p.setBrush(Qt::white);
        p.drawRect(textArea);
        if (i >= count)
            continue;

        const BitSignal& s = table_.at(i);
        QColor lamp = Qt::white;
        QString stateText;
        QColor ink = Qt::black;
        if (read) {
            // Relies on states() holding an entry for each description index.
            const uint8_t state = watch_->states()[std::size_t(i)];
            // Any state other than normal or alarm leaves the lamp white and the state text empty.
            if (state == kSignalNormal) {
                lamp = kLampGreen;
                stateText = qs(s.normalText);
                ink = kNormalInk;
            } else if (state == kSignalAlarm) {
                lamp = kLampRed;
                stateText = qs(s.alarmText);
                ink = kAlarmInk;
            }
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        // A white lamp gets the grey frame colour as its outline; a lit lamp gets a darker shade
        // of its own colour.
        p.setPen(QPen(lamp == Qt::white ? kFrame : lamp.darker(160), 1));
        p.setBrush(lamp);
        // The half-pixel inset keeps the antialiased one-pixel outline inside the 10×10 lamp
        // rectangle.
        p.drawEllipse(QRectF(lampRect(cell)).adjusted(0.5, 0.5, -0.5, -0.5));

        p.save();
        // The clip stops long texts at the cell's inner frame. save/restore keeps the clip and pen
        // from carrying over to the next cell.
        p.setClipRect(textArea.adjusted(1, 1, -1, -1));
        p.setPen(Qt::black);
        p.setFont(textFont);
        p.drawText(nameRect(cell), Qt::AlignLeft | Qt::AlignVCenter, qs(s.name));
        p.setPen(ink);
        p.drawText(stateRect(cell), Qt::AlignLeft | Qt::AlignVCenter, stateText);
        p.restore();
    }
}

// ---- polling of its own ------------------------------------------------------------------

// When no online view runs, the window reads the signals itself over the link's line.
class TeleindicationWindow::OwnLine final : public TelesignalHost {
public:
    // The watch uses the link's commands and clock, and the status label is the window's own, so
    // failures appear under the lamps.
    OwnLine(ControllerLink& ws, const BitSignalTable& table, QLabel* status)
        : watch(ws.commands(), ws.clock(), table), ws_(ws), status_(status) {}

    SerialPort* port() override { return ws_.port(); }
    PortHolder::Lease holdLine() override { return ws_.holdLine(); }
    int channelType() const override { return ws_.settings().channelType; }
    int switchChannel() const override { return ws_.settings().multNumb; }
    bool pollAllowed() const override { return allowed_; }
    void setPollAllowed(bool allowed) override
    {
        allowed_ = allowed;
        // Clearing when polling is turned off lets syncStatusLine hide the line again on the next
        // tick.
        if (!allowed)
            status_->clear();   // each poll shows its own failures only
    }
    // The window shows the line only while it has something to say (TeleindicationWindow::tick).
    void showStatus(const std::string& text) override { status_->setText(qs(text)); }
    void setBusy(bool busy) override { ws_.op().setBusy(busy); }
    void processEvents() override { ws_.pump().processEvents(); }
    // This host has no lamp of its own and reports sound off, so the watch's lamp and sound calls
    // do nothing here.
    void drawSignalLamp(int) override {}
    bool soundOn() const override { return false; }
    void playSound(int) override {}

    TelesignalWatch watch;

private:
    ControllerLink& ws_;
    QLabel* status_;
    bool allowed_ = true;
};

// ---- the window --------------------------------------------------------------------------

TeleindicationWindow::TeleindicationWindow(const BitSignalTable& table, QWidget* parent)
    : QDialog(parent), table_(table)
{
    setObjectName(QStringLiteral("TeleindicationWindow"));
    setWindowTitle(QStringLiteral("Телеиндикация"));

    auto* menu = new QMenuBar(this);
    auto* exit = menu->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("actExit"));
    auto* telecontrol = menu->addAction(QStringLiteral("Телеуправление"));
    telecontrol->setObjectName(QStringLiteral("actTelecontrol"));
    connect(exit, &QAction::triggered, this, &QDialog::close);
    connect(telecontrol, &QAction::triggered, this, &TeleindicationWindow::runTelecontrol);
    addMenuAccelerators(menu);

    cells_ = new TeleindicationCells(table, this);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ScrollBox1"));
    scroll_->setWidget(cells_);
    // The cells keep the fixed size set by fitToSignals, showEvent and tick, and the scroll area
    // adds scroll bars when that exceeds the window.
    scroll_->setWidgetResizable(false);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setFrameShape(QFrame::NoFrame);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusText"));
    status_->setContentsMargins(6, 2, 6, 2);
    status_->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(4);
    layout->setMenuBar(menu);
    layout->addWidget(scroll_, 1);
    layout->addWidget(status_);

    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &TeleindicationWindow::tick);
}

TeleindicationWindow::~TeleindicationWindow() = default;

void TeleindicationWindow::attachWatch(TelesignalWatch& watch)
{
    watch_ = &watch;
    cells_->setWatch(watch_);
    // An attached watch is polled by its owner, so tick stops stepping OwnLine, whose status line
    // no longer applies.
    status_->setVisible(false);
}

void TeleindicationWindow::watchOwnLine(ControllerLink& ws)
{
    // Kept for the window's life: a poll may still be running inside a wait when the operator
    // asks for the window again.
    if (!ownLine_)
        ownLine_ = std::make_unique<OwnLine>(ws, table_, status_);
    // The watch is started again on every call, with the link's current "TimTc" setting.
    ownLine_->watch.start(ws.settings().timTc);
    watch_ = &ownLine_->watch;
    cells_->setWatch(watch_);
    status_->clear();
    status_->setVisible(false);
}

void TeleindicationWindow::syncStatusLine()
{
    // An empty status line would stand as a blank band under the lamps: it takes its room only
    // while a poll's failure is shown, and the window grows and shrinks by that line.
    const bool wanted = !status_->text().isEmpty();
    if (status_->isVisibleTo(this) == wanted)
        return;
    // Measured before the visibility changes. A label hint of 18 with spacing 4 makes the window
    // grow or shrink by 22.
    const int line = status_->sizeHint().height() + layout()->spacing();
    status_->setVisible(wanted);
    // While the window is hidden only the visibility changes; fitToSignals counts the line when it
    // is visible.
    if (isVisible())
        resize(width(), height() + (wanted ? line : -line));
}

void TeleindicationWindow::fitToSignals()
{
    cells_->setFixedSize(cells_->drawingSize(table_.count()));
    QSize content = cells_->size() + QSize(2 * kMargin, 2 * kMargin);
    if (auto* bar = layout()->menuBar())
        content.rheight() += bar->sizeHint().height();
    if (status_->isVisibleTo(this))
        content.rheight() += status_->sizeHint().height() + layout()->spacing();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The size is capped at nine tenths of the available screen. For 1920×1080 that is 1728×972,
    // beyond which the cells scroll.
    content = content.boundedTo(avail.size() * 9 / 10);
    resize(content);
    // The window is centred by its outer frame, title bar included, not just its client area.
    const QSize frame = frameGeometry().size() - geometry().size();
    move(avail.center() - QPoint((content.width() + frame.width()) / 2, (content.height() + frame.height()) / 2));
}

void TeleindicationWindow::tick()
{
    if (suspended_)
        return;
    // Each tick is one second of the own watch's poll interval.
    if (ownLine_ && watch_ == &ownLine_->watch) {
        ownLine_->watch.tickStep(1, *ownLine_);
        syncStatusLine();
    }
    if (watch_ && watch_->signalsRead()) {
        // The fixed size is reapplied because cellSize depends on the current font and texts.
        cells_->setFixedSize(cells_->drawingSize(table_.count()));
        cells_->update();
    }
}

void TeleindicationWindow::runTelecontrol()
{
    if (telecontrol_) {
        // A modal window stays where it is (hiding it would end its modal loop); the
        // telecontrol window opens over it.
        const bool hideMe = !isModal();
        // The flag is set for modal windows too, so ticks arriving during the callback's own event
        // loop do nothing.
        suspended_ = true;
        if (hideMe)
            hide();
        telecontrol_();
        if (hideMe)
            show();
        suspended_ = false;
    }
    // A poll is asked for even when no telecontrol callback is set.
    if (watch_)
        watch_->pollSoon();
}

void TeleindicationWindow::showEvent(QShowEvent* event)
{
    cells_->setFixedSize(cells_->drawingSize(table_.count()));
    // The timer starts on the first show only; stop() ends it when the window closes.
    if (!timer_->isActive())
        timer_->start();
    cells_->update();
    QDialog::showEvent(event);
}

void TeleindicationWindow::closeEvent(QCloseEvent* event)
{
    stop();
    QDialog::closeEvent(event);
}

void TeleindicationWindow::done(int result)
{
    // accept or reject end the dialog through done without a close event, so both paths stop the
    // timer.
    stop();
    QDialog::done(result);
}

void TeleindicationWindow::stop() { timer_->stop(); }

} // namespace kv
