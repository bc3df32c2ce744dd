/*
 * The window where a dispatcher runs telecontrol commands, and its journal viewer. prepare loads
 * the journal and asks for the dispatcher's name; enterDispatcher then builds one row per command,
 * made of a flat button, a hover frame and a result label. A click runs executeCommand, which
 * hands the command to session_ with the window itself as the provider of the line, progress and
 * event pumping defined at the end of the file. While the line is busy, the opening of the window
 * or one clicked command waits, and a single-shot timer polls every 50 ms through runWaiting. done
 * drops any waiting command, deletes the rows and saves the journal once per prepare.
 * TelecontrolJournalWindow shows, prints and clears the same journal object.
 */
#include "telecontrol/ui/TelecontrolWindow.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "channels/ControllerLink.h"
#include "telecontrol/Telecontrol.h"
#include "base/ui/MenuAccelerators.h"
#include "document/ReportTable.h"
#include "platform/QtCanvas.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Row height in pixels; buttons, boxes and labels are placed on this grid.
constexpr int kRowHeight = 25;
// The area is never shorter than 13 rows, so a short list leaves empty rows.
constexpr int kMinRows = 13;
constexpr int kButtonLeft = 2, kButtonWidth = 302;
constexpr int kBoxLeft = 307, kBoxWidth = 261;
constexpr int kResultLeft = 312;
// Both columns side by side: 307 + 261 + 2 = 570 pixels.
constexpr int kAreaWidth = kBoxLeft + kBoxWidth + 2;
constexpr int kLineWaitMs = 50;   // how often a command waiting for the line looks again
constexpr const char* kWaitingText = "Ожидание конца обмена";

const char* const kJournalHeaders[4] = {"Диспетчер", "Дата", "Команда", "Результат выполнения"};
constexpr int kJournalWidths[4] = {160, 105, 200, 180};

// Dark red marks a command that is running or waiting for the line; black is idle.
void setCaptionColour(QPushButton* b, bool busy)
{
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, busy ? QColor(128, 0, 0) : QColor(Qt::black));
    b->setPalette(p);
}

} // namespace

// ---- journal window ------------------------------------------------------------------------

TelecontrolJournalWindow::TelecontrolJournalWindow(TelecontrolJournal& journal, ReportTable& table, Operator& op,
                                                   QWidget* parent)
    : QDialog(parent), journal_(journal), table_(table), op_(op)
{
    setObjectName(QStringLiteral("TelecontrolJournalWindow"));
    setWindowTitle(QStringLiteral("Просмотр журнала Телеуправление"));
    auto* bar = new QMenuBar(this);
    auto* exit = bar->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("actExit"));
    connect(exit, &QAction::triggered, this, &QDialog::accept);
    QMenu* print = bar->addMenu(QStringLiteral("Печать "));
    auto* choose = print->addAction(QStringLiteral("Выбор принтера"));
    choose->setObjectName(QStringLiteral("actChoosePrinter"));
    connect(choose, &QAction::triggered, this, &TelecontrolJournalWindow::choosePrinter);
    auto* doc = print->addAction(QStringLiteral("Печать документа"));
    doc->setObjectName(QStringLiteral("actPrint"));
    connect(doc, &QAction::triggered, this, &TelecontrolJournalWindow::printDocument);
    auto* clear = bar->addAction(QStringLiteral("Очистить журнал"));
    clear->setObjectName(QStringLiteral("actClear"));
    connect(clear, &QAction::triggered, this, &TelecontrolJournalWindow::clearJournal);
    addMenuAccelerators(bar);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("JournalList"));
    list_->setRootIsDecorated(false);
    list_->setColumnCount(4);
    QStringList headers;
    for (const char* h : kJournalHeaders)
        headers << QString::fromUtf8(h);
    list_->setHeaderLabels(headers);
    for (int c = 0; c < 4; ++c)
        list_->setColumnWidth(c, kJournalWidths[c]);
    list_->headerItem()->setTextAlignment(1, Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(bar);
    layout->addWidget(list_);
    // Wide enough for the four minimum widths (645) plus 30 for the frame and scroll bar.
    resize(kJournalWidths[0] + kJournalWidths[1] + kJournalWidths[2] + kJournalWidths[3] + 30, 400);
}

void TelecontrolJournalWindow::refill()
{
    list_->clear();
    // The list is rebuilt from the journal on every run, so entries added since the last viewing
    // appear.
    for (int r = 0; r < journal_.rowCount(); ++r) {
        const auto row = journal_.row(r);
        auto* item = new QTreeWidgetItem(list_);
        for (int c = 0; c < 4; ++c)
            item->setText(c, qs(row[std::size_t(c)]));
        item->setTextAlignment(1, Qt::AlignCenter);
    }
    // The widths are the least a column gets: a date with its seconds or a long result in a
    // larger font would otherwise end in dots.
    for (int c = 0; c < 4; ++c) {
        list_->resizeColumnToContents(c);
        list_->setColumnWidth(c, std::max(list_->columnWidth(c), kJournalWidths[c]));
    }
}

void TelecontrolJournalWindow::run()
{
    refill();
    exec();
}

void TelecontrolJournalWindow::fillTable()
{
    table_.clear();
    // Headers start as the four column titles shown on screen.
    std::vector<std::string> headers(std::begin(kJournalHeaders), std::end(kJournalHeaders));
    // A printed header that wraps shows its last word only when a blank ends it.
    for (std::string& h : headers)
        if (h.find(' ') != std::string::npos)
            h += ' ';
    const int rows = journal_.rowCount();
    // Shape is set before the cells; they are filled column by column, each from the journal row.
    table_.setShape(headers, rows);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < rows; ++r)
            table_.setCell(c, r, journal_.row(r)[std::size_t(c)]);
    table_.title = "Журнал ТЕЛЕУПРАВЛЕНИЕ";
    table_.subtitle.clear();
    // The heading and signature indexes are reset to 0 with the other print settings.
    table_.headingIndex = 0;
    table_.signatureIndex = 0;
}

void TelecontrolJournalWindow::printDocument()
{
    fillTable();
    // Cleared before each print so the table starts with stop unset.
    table_.stop = false;
    // The wait cursor stays until print returns, whether or not it succeeded.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string message = printers_.print(
        [&](QPrinter& p) { return printTableOn(p, table_, PrintTexts{}, CellPlacement::LeftIndent, font()); });
    QApplication::restoreOverrideCursor();
    // An empty message means the print went through.
    if (!message.empty())
        op_.message(MessageKind::Error, message);
}

void TelecontrolJournalWindow::choosePrinter()
{
    // Prints only when a printer was actually chosen.
    if (printers_.choose(this))
        printDocument();
}

void TelecontrolJournalWindow::clearJournal()
{
    // The journal object is the session's, so the cleared state is what storeJournal writes when
    // the telecontrol window closes.
    journal_.clear();
    list_->clear();
}

// ---- telecontrol window --------------------------------------------------------------------

TelecontrolWindow::TelecontrolWindow(ControllerLink& ws, const TelecontrolCommands& commands, ReportTable& table,
                                     QWidget* parent)
    : QDialog(parent), ws_(ws), commands_(commands), table_(table), session_(ws.commands(), ws.clock(), ws.modelIndex)
{
    // session_ gets the link's commands and clock and the model at construction; prepare renews
    // the model on each opening.
    setObjectName(QStringLiteral("TelecontrolWindow"));
    setWindowTitle(QStringLiteral("Выполнение команд телеуправления"));

    auto* bar = new QMenuBar(this);
    auto* exit = bar->addAction(QStringLiteral("Выход"));
    exit->setObjectName(QStringLiteral("actExit"));
    // Exit goes through close, so closeEvent and done apply their guards.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    auto* journal = bar->addAction(QStringLiteral("Журнал "));
    journal->setObjectName(QStringLiteral("actJournal"));
    connect(journal, &QAction::triggered, this, &TelecontrolWindow::showJournal);
    addMenuAccelerators(bar);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("PanelDispatcher"));
    auto* panelLayout = new QHBoxLayout(panel_);
    panelLayout->addWidget(new QLabel(QStringLiteral("Фамилия И.О. диспетчера"), panel_));
    dispatcher_ = new QLineEdit(panel_);
    dispatcher_->setObjectName(QStringLiteral("EditDispatcher"));
    dispatcher_->setMinimumWidth(220);
    panelLayout->addWidget(dispatcher_);
    auto* enter = new QPushButton(QStringLiteral("Ввод"), panel_);
    enter->setObjectName(QStringLiteral("ButtonEnter"));
    enter->setAutoDefault(false);
    panelLayout->addWidget(enter);
    connect(enter, &QPushButton::clicked, this, &TelecontrolWindow::enterDispatcher);
    // Both the button and Enter in the field submit the name.
    connect(dispatcher_, &QLineEdit::returnPressed, this, &TelecontrolWindow::enterDispatcher);

    // Created without a parent; the scroll area takes it over in setWidget.
    area_ = new QWidget;
    area_->setObjectName(QStringLiteral("RowsArea"));
    // Mouse tracking makes MouseMove arrive without a pressed button, which the hover frame relies
    // on.
    area_->setMouseTracking(true);
    area_->installEventFilter(this);
    leftColumn_ = new QFrame(area_);
    leftColumn_->setFrameShape(QFrame::Panel);
    leftColumn_->setFrameShadow(QFrame::Sunken);
    rightColumn_ = new QFrame(area_);
    rightColumn_->setFrameShape(QFrame::Panel);
    rightColumn_->setFrameShadow(QFrame::Sunken);
    for (QFrame* f : {leftColumn_, rightColumn_}) {
        f->setMouseTracking(true);
        // Hovering a column rather than a button clears the frame, since eventFilter finds no row
        // for these objects.
        f->installEventFilter(this);
    }
    area_->setFixedSize(kAreaWidth, kRowHeight * kMinRows);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("RowsScroll"));
    scroll_->setWidget(area_);
    // The area keeps its fixed size so the rows' absolute geometry holds; the scroll area scrolls
    // it instead of stretching it.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::NoFrame);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setTextVisible(false);
    progress_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(panel_);
    layout->addWidget(scroll_, 1);
    layout->addWidget(progress_);
    resize(kAreaWidth + 40, kRowHeight * kMinRows + 110);

    lineWait_ = new QTimer(this);
    // Single-shot: each poll restarts the timer only while something is still waiting.
    lineWait_->setSingleShot(true);
    lineWait_->setInterval(kLineWaitMs);
    connect(lineWait_, &QTimer::timeout, this, &TelecontrolWindow::runWaiting);
}

TelecontrolWindow::~TelecontrolWindow() = default;

void TelecontrolWindow::prepare()
{
    // A command left waiting by an earlier opening is forgotten.
    waiting_ = -1;
    destroyRows();
    session_.setModel(ws_.modelIndex);
    session_.journalPath = ws_.filePath(kJournalFileName);
    // The journal is read afresh on every opening, and any earlier write error is dropped.
    session_.journal.load(session_.journalPath);
    session_.journalError.clear();
    progress_->hide();
    panel_->show();
    // The rows stay hidden until a dispatcher is entered.
    scroll_->hide();
    dispatcher_->clear();
    dispatcher_->setFocus();
    // Allows exactly one journal save in storeJournal for this opening.
    active_ = true;
}

void TelecontrolWindow::run()
{
    // The window does not open while the line is busy; runWaiting opens it once the line is free.
    if (ws_.lineBusy()) {
        openWaiting_ = true;
        lineWait_->start();
        return;
    }
    openWaiting_ = false;
    prepare();
    exec();
}

void TelecontrolWindow::runWaiting()
{
    if (ws_.lineBusy()) {
        // Polling goes on only if the opening or a command is still waiting.
        if (openWaiting_ || waiting_ >= 0)
            lineWait_->start();
        return;
    }
    if (openWaiting_) {
        // Opens only if the window was not opened some other way meanwhile.
        if (!isVisible())
            run();
        openWaiting_ = false;
        return;
    }
    if (waiting_ >= 0 && !executing_)
        executeCommand(std::exchange(waiting_, -1));
}

void TelecontrolWindow::enterDispatcher()
{
    const QString name = dispatcher_->text().trimmed();
    // An empty or blank name is ignored, as is a second entry once the rows exist.
    if (name.isEmpty() || !rows_.empty())
        return;
    session_.dispatcher = name.toStdString();
    panel_->hide();
    const TelecontrolList& list = commands_.list;
    const int n = int(list.size());
    // 5 commands give 13 × 25 = 325 pixels, 20 give 500.
    const int height = kRowHeight * std::max(n, kMinRows);
    area_->setFixedSize(kAreaWidth, height);
    // The left column runs from 0 to 306 and the right from 306 for 264 pixels, so they meet under
    // the boxes' left edge.
    leftColumn_->setGeometry(0, 0, kBoxLeft - 1, height);
    rightColumn_->setGeometry(kBoxLeft - 1, 0, kBoxWidth + 3, height);
    for (int k = 0; k < n; ++k) {
        Row row;
        row.button = new QPushButton(qs(list[std::size_t(k)].name), area_);
        row.button->setObjectName(QStringLiteral("Command%1").arg(k));
        row.button->setFlat(true);
        row.button->setAutoDefault(false);
        row.button->setGeometry(kButtonLeft, kRowHeight * k, kButtonWidth, kRowHeight);
        row.button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
        row.button->installEventFilter(this);
        setCaptionColour(row.button, false);
        // k is captured by value, so each button runs its own command.
        connect(row.button, &QPushButton::clicked, this, [this, k] { executeCommand(k); });
        row.box = new QFrame(area_);
        row.box->setObjectName(QStringLiteral("Box%1").arg(k));
        row.box->setGeometry(kBoxLeft, kRowHeight * k, kBoxWidth, kRowHeight);
        // No frame until the mouse is over the row's button (see frameRow).
        row.box->setFrameShape(QFrame::NoFrame);
        row.box->setMouseTracking(true);
        row.box->installEventFilter(this);
        row.result = new QLabel(area_);
        row.result->setObjectName(QStringLiteral("Result%1").arg(k));
        row.result->setGeometry(kResultLeft, kRowHeight * k + 5, kBoxWidth - 10, kRowHeight - 8);
        // Clicks and hovers pass through the label to the widgets beneath it.
        row.result->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget* w : {static_cast<QWidget*>(row.button), static_cast<QWidget*>(row.box),
                           static_cast<QWidget*>(row.result)})
            w->show();
        rows_.push_back(row);
    }
    scroll_->show();
    // The window holds the two columns whole, and up to 13 rows before it scrolls.
    scroll_->setFixedWidth(kAreaWidth + scroll_->verticalScrollBar()->sizeHint().width());
    // height is at least 325 here, so the minimum is always 13 rows.
    scroll_->setMinimumHeight(std::min(height, kRowHeight * kMinRows));
    adjustSize();
}

QPushButton* TelecontrolWindow::commandButton(int k) const
{
    // The three accessors return null for a row that does not exist.
    return k >= 0 && k < rowCount() ? rows_[std::size_t(k)].button : nullptr;
}
QFrame* TelecontrolWindow::commandBox(int k) const
{
    return k >= 0 && k < rowCount() ? rows_[std::size_t(k)].box : nullptr;
}
QLabel* TelecontrolWindow::resultLine(int k) const
{
    return k >= 0 && k < rowCount() ? rows_[std::size_t(k)].result : nullptr;
}

void TelecontrolWindow::frameRow(int k)
{
    // While a command runs, the frame stays where it was.
    if (executing_)
        return;
    // k = -1 clears every frame.
    for (int i = 0; i < rowCount(); ++i)
        rows_[std::size_t(i)].box->setFrameShape(i == k ? QFrame::Box : QFrame::NoFrame);
}

bool TelecontrolWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        int row = -1;
        for (int k = 0; k < rowCount(); ++k)
            if (watched == rows_[std::size_t(k)].button)
                row = k;
        // Any watched object other than a command button gives -1 and so clears the frame.
        frameRow(row);
    }
    // The event is never consumed here; the button still gets its hover and click.
    return QDialog::eventFilter(watched, event);
}

void TelecontrolWindow::executeCommand(int k)
{
    // One command at a time: a click that arrives while the line is busy with another
    // command (the window lets messages through during the waits) is not queued behind it.
    if (executing_ || k < 0 || k >= rowCount() || k >= int(commands_.list.size()))
        return;
    Row& row = rows_[std::size_t(k)];
    // While one command waits for the line, clicks on the others are ignored; clicking the waiting
    // one again passes.
    if (waiting_ >= 0 && waiting_ != k)
        return;
    if (ws_.lineBusy()) {
        // Started now, the command's frames would go out in the middle of that exchange.
        waiting_ = k;
        row.result->setText(QString::fromUtf8(kWaitingText));
        setCaptionColour(row.button, true);
        // runWaiting starts it once the line is free.
        lineWait_->start();
        return;
    }
    waiting_ = -1;
    executing_ = true;
    // A copy, so the command stays fixed for the whole run.
    const Tu_CL command = commands_.list[std::size_t(k)];
    row.result->clear();
    // The range is kept at least 0..1: with 0..0 a QProgressBar shows a busy indicator instead of
    // a position.
    progress_->setRange(0, std::max<int>(command.waitTime, 1));
    progress_->setValue(0);
    setCaptionColour(row.button, true);
    // Events are pumped during this call (processEvents below), which is why executing_ blocks new
    // commands, closing and the journal until it returns.
    const std::string result = session_.execute(command, *this);
    row.result->setText(qs(result));
    row.result->setToolTip(qs(result));   // a long result is cut in its box; the journal has it whole
    setCaptionColour(row.button, false);
    executing_ = false;
    if (!session_.journalError.empty()) {
        // A journal write error during the run is reported once and then cleared.
        ws_.op().message(MessageKind::Error, "Ошибка записи журнала " + session_.journalPath + ": " + session_.journalError);
        session_.journalError.clear();
    }
}

TelecontrolJournalWindow* TelecontrolWindow::journalWindow()
{
    if (!journalWindow_)
        journalWindow_ = new TelecontrolJournalWindow(session_.journal, table_, ws_.op(), this);
    return journalWindow_;
}

void TelecontrolWindow::showJournal()
{
    // The journal cannot be opened while a command runs or waits, since either may still add to
    // it.
    if (executing_ || waiting_ >= 0)
        return;
    journalWindow()->run();
}

void TelecontrolWindow::destroyRows()
{
    for (Row& r : rows_) {
        // Deleting each widget also removes it from the area.
        delete r.button;
        delete r.box;
        delete r.result;
    }
    rows_.clear();
}

void TelecontrolWindow::storeJournal()
{
    // Saves only once per prepare, however many times done is reached.
    if (!active_)
        return;
    active_ = false;
    std::string error;
    if (!session_.journal.save(session_.journalPath, &error))
        ws_.op().message(MessageKind::Error, "Ошибка записи журнала " + session_.journalPath + ": " + error);
}

void TelecontrolWindow::closeEvent(QCloseEvent* event)
{
    // A command being executed finishes first: its result belongs in the journal.
    if (executing_) {
        // The close is refused outright while a command runs; a later close works.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TelecontrolWindow::done(int result)
{
    // Also covers accept and reject (Escape, Exit) arriving while a command runs.
    if (executing_)
        return;
    // A command still waiting for the line was never sent: it goes with the window.
    waiting_ = -1;
    // Stops the polling for both a waiting command and a waiting opening.
    lineWait_->stop();
    destroyRows();
    storeJournal();
    QDialog::done(result);
}

// ---- what an executing command shows -----------------------------------------------------

SerialPort* TelecontrolWindow::port() { return ws_.port(); }
// The lease from ControllerLink is passed on to the session unchanged.
PortHolder::Lease TelecontrolWindow::holdLine() { return ws_.holdLine(); }
int TelecontrolWindow::channelType() const { return ws_.settings().channelType; }
int TelecontrolWindow::switchChannel() const { return ws_.settings().multNumb; }
void TelecontrolWindow::setBusy(bool busy) { ws_.op().setBusy(busy); }
void TelecontrolWindow::showProgress(int maximum)
{
    // At least 0..1 for the same reason as in executeCommand.
    progress_->setRange(0, std::max(maximum, 1));
    progress_->setValue(0);
    progress_->show();
}
void TelecontrolWindow::stepProgress(int position) { progress_->setValue(position); }
void TelecontrolWindow::hideProgress() { progress_->hide(); }
// Lets the window repaint and take input while a command waits for its answer.
void TelecontrolWindow::processEvents() { ws_.pump().processEvents(); }

} // namespace kv
