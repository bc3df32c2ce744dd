/*
 * Implements the program's main window, which builds its menu from mainMenuTable and sends each
 * item's command through runCommand. Each other window is built on first use, kept afterwards, and
 * reparented by adopt under the window in front, which is the online view while it is visible.
 * Commands that open, close or reconnect the line wait while ws_.lineBusy(); they are recorded in
 * the waiting flags and run by runWaiting, which the workspace's line idle hook posts onto the
 * event loop. Turning back to this window from another non-modal window of the program reactivates
 * the workspace. Double-clicking the large logo toggles a debug mode that shows a trace memo fed
 * by the workspace's debug log.
 */
#include "app/ui/MainWindow.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/Workspace.h"
#include "app/ui/AboutBox.h"
#include "app/ui/HelpWindow.h"
#include "base/ui/Logo.h"
#include "base/ui/MenuAccelerators.h"
#include "channels/ui/LinkDiagnosticsWindow.h"
#include "channels/ui/LineSearchWindow.h"
#include "channels/ui/ModemWindow.h"
#include "channels/ui/SettingsWindow.h"
#include "lists/ui/GroupEditor.h"
#include "lists/ui/GroupListItems.h"
#include "lists/ui/ListWindow.h"
#include "lists/ui/ToleranceWindow.h"
#include "online/ui/PollFrequencyWindow.h"
#include "online/ui/DescriptorWindow.h"
#include "reports/ArchiveReport.h"
#include "reports/ui/ArchiveReportWindow.h"
#include "reports/ui/ReportPreview.h"
#include "online/ui/FailureWindow.h"
#include "online/ui/FailureReportWindow.h"
#include "archives/ui/IntervalView.h"
#include "archives/ui/ExtremesView.h"
#include "archives/ui/ExtendedIntervalView.h"
#include "online/ui/EventDescriptorWindow.h"
#include "online/ui/ServiceWindow.h"
#include "app/OnlineWork.h"
#include "online/ui/OnlineView.h"
#include "platform/QtEventPump.h"
#include "protocol/LineControl.h"
#include "telecontrol/ui/BitSignalEditor.h"
#include "document/ui/TableView.h"
#include "platform/QtCanvas.h"
#include "online/ui/GroupPrint.h"
#include "reports/ui/ReportWindows.h"
#include "usb/ui/UsbImportWindow.h"
#include "telecontrol/ui/TeleindicationWindow.h"
#include "telecontrol/ui/TelecontrolEditor.h"
#include "telecontrol/ui/TelecontrolWindow.h"
#include "lists/ui/SensorWindows.h"
#include "online/ui/OneOffReadingWindow.h"
#include "lists/ParamGroup.h"

namespace kv {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
} // namespace

// buildMenu and buildPanels run first: the memo sink, the clock and the menu state all use the
// widgets they create.
MainWindow::MainWindow(Workspace& ws, Operator& op, QWidget* parent)
    : QMainWindow(parent), ws_(ws), op_(op)
{
    setObjectName(QStringLiteral("MainWindow"));
    // F1 in the main window finds this property before the class-name lookup (helpContextFor).
    setProperty(kHelpContextProperty, kMainWindowHelp);
    setWindowTitle(QString::fromUtf8(kProgramCaption) + QStringLiteral("  v ") + QString::fromUtf8(kProgramVersion));
    setWindowIcon(QIcon(makeLogo(64)));
    buildMenu();
    buildPanels();

    ws_.debugLog().setMemoSink([this](const std::string& line, bool clearFirst) {
        // The memo shows only in the debug mode, which empties it on the way in: a line for
        // the hidden memo would never be read, and laying it out costs more than the
        // exchange that wrote it (a trace line per value of every group polled).
        if (memo_->isHidden())
            return;
        // The log asks the memo to start over rather than add to what it shows.
        if (clearFirst)
            memo_->clear();
        memo_->appendPlainText(qs(line));
    });

    // The clock ticks once a second. The text is also set once before the timer starts, so the
    // panel is not empty during the first second.
    clockTimer_ = new QTimer(this);
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, [this] {
        timePanel_->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    });
    timePanel_->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    clockTimer_->start();

    // Built at once rather than on first use: showWorkFolder writes into about_, and the modem
    // link below refers to modemWindow_.
    about_ = new AboutBox(this);
    modemWindow_ = new ModemWindow(ws_, ws_.modem(), this);
    // Called by the workspace whenever it needs the modem. The modem window moves under the window
    // in front, and bringUp's result goes back to the caller.
    ws_.setModemLink([this] {
        adopt(modemWindow_, windowOwner());   // the online view redials through it
        return modemWindow_->bringUp();
    });
    // Every focus change of the application passes through onFocusWindowChanged, which decides
    // whether to reload.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &MainWindow::onFocusWindowChanged);
    // Whatever had to wait for the line runs once the exchange holding it has returned, from
    // the event loop rather than from inside the exchange's last step.
    ws_.setLineIdleHook([this] {
        // Posts only when something waits. singleShot(0) runs runWaiting after the exchange has
        // fully returned, not inside it.
        if (closeWaiting_ || releaseWaiting_ || activationWaiting_ || commandWaiting_ >= 0)
            QTimer::singleShot(0, this, &MainWindow::runWaiting);
    });
    // A compact hub: the menu, the configuration's name and the status bar; the trace memo
    // below opens only in the debug mode.
    resize(720, 210);
    // The hub starts in the screen's top-left corner.
    move(0, 0);
}

MainWindow::~MainWindow()
{
    // Removes the hook, so the workspace never calls into a destroyed window.
    ws_.setLineIdleHook(nullptr);
}

// Order: the teleindication release first, since it is an exchange of its own, then closing, then
// activation, then one waiting command.
void MainWindow::runWaiting()
{
    if (ws_.lineBusy())
        return;   // another exchange took the line meanwhile; its end calls again
    if (releaseWaiting_) {
        releaseWaiting_ = false;
        ws_.telesignalEnd();
    }
    // Closing drops the waiting activation and command: they would run in a window that is going
    // away.
    if (closeWaiting_) {
        closeWaiting_ = false;
        activationWaiting_ = false;
        commandWaiting_ = -1;
        // close() enters closeEvent again; the line is now idle, so it shuts the workspace down
        // and the window closes.
        close();
        return;
    }
    // Activation runs before the waiting command, so the command works with reloaded settings.
    if (activationWaiting_) {
        activationWaiting_ = false;
        activateWorkspace();
    }
    if (commandWaiting_ >= 0) {
        const int command = commandWaiting_;
        commandWaiting_ = -1;
        runCommand(command);
    }
}

// The table is flat, with a level per entry. top and sub track the last menu opened at levels 0
// and 1, so each entry must follow the menu it belongs in. Entries without a command create menus,
// and separators at level 2 go into sub, the others into top.
void MainWindow::buildMenu()
{
    QMenu* top = nullptr;
    QMenu* sub = nullptr;
    for (const MenuEntry& e : mainMenuTable()) {
        QAction* act = nullptr;
        if (e.separator) {
            QMenu* into = e.level == 2 ? sub : top;
            act = into->addSeparator();
        } else if (e.command == MenuCommand::None) {
            QMenu* m = nullptr;
            if (e.level == 0) {
                m = menuBar()->addMenu(qs(e.caption));
                top = m;
            } else {
                m = top->addMenu(qs(e.caption));
                sub = m;
            }
            m->setObjectName(qs(e.id));
            act = m->menuAction();
        } else {
            // A level-0 entry with a command becomes an action directly on the menu bar.
            QWidget* into = e.level == 0 ? static_cast<QWidget*>(menuBar()) : e.level == 1 ? top : sub;
            act = new QAction(qs(e.caption), into);
            into->addAction(act);
            const int command = static_cast<int>(e.command);
            connect(act, &QAction::triggered, this, [this, command] { runCommand(command); });
        }
        // Every entry, menu or item alike, gets its id as object name and its help context, which
        // helpContextFor reads. It is stored in actions_ for applyMenuState; a repeated id
        // replaces the earlier one.
        act->setObjectName(qs(e.id));
        act->setProperty(kHelpContextProperty, e.helpContext);
        actions_.insert(qs(e.id), act);
    }
    // Runs after the whole bar is built, so it sees every menu and item.
    addMenuAccelerators(menuBar());
    // These two ids must be in the table: value() of an absent id gives null.
    actions_.value(QStringLiteral("actExit"))->setShortcut(QKeySequence(QStringLiteral("Alt+X")));
    actions_.value(QStringLiteral("actWork"))->setShortcut(QKeySequence(Qt::Key_F5));
}

// The head row holds the small logo, the configuration's name, which takes the spare width and
// sits at the bottom, and the large logo. The trace memo lies below, and the status bar holds the
// clock and the hint.
void MainWindow::buildPanels()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(panel);
    auto* head = new QHBoxLayout;
    picture2_ = new QLabel(panel);
    picture2_->setObjectName(QStringLiteral("Image2"));
    picture2_->setPixmap(makeLogo(48));
    configLabel_ = new QLabel(panel);
    configLabel_->setObjectName(QStringLiteral("Label1"));
    QFont f = configLabel_->font();
    f.setPointSize(f.pointSize() + 3);
    f.setBold(true);
    configLabel_->setFont(f);
    picture_ = new QLabel(panel);
    picture_->setObjectName(QStringLiteral("Image1"));
    picture_->setPixmap(makeLogo(96));
    picture_->setToolTip(QStringLiteral("Двойной щелчок: отладочная печать и однократные запросы"));
    // The main window filters the large logo's events; eventFilter turns its double-click into the
    // debug mode switch.
    picture_->installEventFilter(this);
    head->addWidget(picture2_, 0, Qt::AlignTop);
    head->addWidget(configLabel_, 1, Qt::AlignBottom);
    head->addWidget(picture_, 0, Qt::AlignTop | Qt::AlignRight);
    head->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(head);

    memo_ = new QPlainTextEdit(panel);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    memo_->setFont(QFont(QStringLiteral("Monospace"), 9));
    // A block count of 0 sets no limit: the memo keeps every trace line until the debug mode
    // clears it.
    memo_->setMaximumBlockCount(0);
    memo_->hide();
    layout->addWidget(memo_, 1);
    setCentralWidget(panel);

    // The clock keeps a fixed width; the hint panel takes the rest of the bar.
    timePanel_ = new QLabel(this);
    timePanel_->setObjectName(QStringLiteral("StatusPanel0"));
    timePanel_->setFixedWidth(80);
    timePanel_->setAlignment(Qt::AlignCenter);
    hintPanel_ = new QLabel(this);
    hintPanel_->setObjectName(QStringLiteral("StatusPanel1"));
    hintPanel_->setMinimumWidth(350);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(timePanel_);
    statusBar()->addWidget(hintPanel_, 1);
}

void MainWindow::showStatus(const QString& text)
{
    hintPanel_->setText(text);
}

// With home "/home/u", the path "/home/u/projects/meters/station/config/data" becomes
// "~/projects/meters/station/config/data": 37 characters in 6 parts. That is too long, so the
// result is "~/…/config/data".
QString briefFolderPath(const QString& path, const QString& home, QChar separator)
{
    QString brief = path;
    // Only a path inside the home folder is shortened, since the separator must follow home; home
    // itself stays as it is.
    if (!home.isEmpty() && brief.startsWith(home + separator))
        brief = QStringLiteral("~") + brief.mid(home.size());
    QStringList parts = brief.split(separator);
    // A network path's root is its server: \\server.
    const bool network = brief.startsWith(QString(2, separator));
    if (network)
        parts = QStringList{QString(2, separator) + parts.value(2)} + parts.mid(3);
    // Paths up to 32 characters, or with three parts or fewer, are shown whole.
    if (brief.size() <= 32 || parts.size() <= 3)
        return brief;
    // Keeps the root, an ellipsis, and the last two parts.
    return QStringList{parts.front(), QStringLiteral("…"), parts[parts.size() - 2], parts.back()}.join(separator);
}

// The about box always gets the full path; the status bar gets a short form, with the full path as
// its tooltip.
void MainWindow::showWorkFolder(const QString& folder, bool inStatusBar)
{
    QString shown = QDir::toNativeSeparators(folder);
    // A trailing separator is dropped, but a bare root such as "/" is kept.
    if (shown.size() > 1 && shown.endsWith(QDir::separator()))
        shown.chop(1);
    const QString caption = QStringLiteral("Рабочая папка: ");
    about_->setWorkFolder(caption + shown);
    if (!inStatusBar)
        return;
    // The panel is created on the first call, as a permanent widget at the right end of the bar.
    if (!folderPanel_) {
        folderPanel_ = new QLabel(this);
        folderPanel_->setObjectName(QStringLiteral("StatusPanel2"));
        statusBar()->addPermanentWidget(folderPanel_);
    }
    // The panel shares the bar with the hints.
#ifdef Q_OS_WIN
    const QString home;
#else
    const QString home = QDir::toNativeSeparators(QDir::homePath());
#endif
    // On Windows home is empty, so no "~" appears.
    folderPanel_->setText(caption + briefFolderPath(shown, home, QDir::separator()));
    folderPanel_->setToolTip(shown);
}

// Deferred while an exchange holds the line; runWaiting calls it again once the line is idle.
void MainWindow::activateWorkspace()
{
    // The activation closes the port and reloads the settings an exchange is working with.
    if (ws_.lineBusy()) {
        activationWaiting_ = true;
        return;
    }
    ws_.activate();
    // The first listed configuration names the controller we work with.
    const auto& secs = ws_.sections();
    // No configuration listed leaves the caption empty.
    configLabel_->setText(secs.entries.empty() ? QString() : qs(secs.entries.front().displayName));
    applyMenuState();
}

// Visibility comes from the workspace's menu state; the show helper skips any id missing from the
// table.
void MainWindow::applyMenuState()
{
    const MenuState& m = ws_.menu();
    // sepHayes is a separator action, hidden together with the modem items.
    auto show = [this](const char* id, bool on) {
        if (QAction* a = actions_.value(QString::fromLatin1(id)))
            a->setVisible(on);
    };
    show("actWork", m.workWithControllerVisible);
    show("actTeleindication", m.teleindicationVisible);
    show("actTelecontrol", m.telecontrolVisible);
    show("actDescrInterval", m.intervalsVisible);
    show("actSensorNames", m.sensorNamesVisible);
    show("sepHayes", m.modemItemsVisible);
    show("actEndHayes", m.modemItemsVisible);
    show("actUsbFlash", m.usbFlashVisible);
    // Unlike show, these two calls need their ids present in actions_.
    actions_.value(QStringLiteral("actEndHayes"))->setEnabled(m.endHayesEnabled);
    actions_.value(QStringLiteral("actSpeedDetection"))->setEnabled(m.speedDetectionEnabled);
}

// The memo is emptied before it shows, and the debug log is told, so the trace starts from an
// empty memo.
void MainWindow::toggleDebugMode()
{
    ws_.toggleDebugMode();
    if (ws_.debugMode()) {
        showStatus(QString::fromUtf8(kDebugModeStatus));
        memo_->clear();
        ws_.debugLog().memoCleared();
        // The trace needs room; leaving the debug mode gives the operator's own size back.
        sizeBeforeDebug_ = size();
        // The window grows to at least 520 pixels high, keeping its width, so the trace has room.
        memo_->show();
        resize(width(), std::max(height(), 520));
    } else {
        showStatus(QString());
        memo_->hide();
        // Leaving restores the size saved on entry, if one was saved.
        if (sizeBeforeDebug_.isValid())
            resize(sizeBeforeDebug_);
    }
}

// Only a double-click on the large logo is consumed; every other event goes on to the base class.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picture_ && event->type() == QEvent::MouseButtonDblClick) {
        toggleDebugMode();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// lastFocus_ follows every focus change to a window, so previous is the window focused just
// before. For example, clicking the main window while a list window stays open beside it reloads;
// closing a dialog does not.
void MainWindow::onFocusWindowChanged(QWindow* w)
{
    // The main window reloads everything when the operator turns to it from another window
    // of ours that stays open beside it; returning from a modal window (a message box, a
    // dialog it opened) goes on without reloading.
    QWindow* previous = lastFocus_;
    if (w)
        lastFocus_ = w;
    // Nothing happens unless the focus has just moved to this main window from a different window.
    if (!w || w != windowHandle() || !previous || previous == w)
        return;
    // Coming back from a modal window, or while one is still up, does not reload.
    if (previous->modality() != Qt::NonModal || QApplication::activeModalWidget())
        return;
    // A window that has just closed or hidden and handed the focus back does not reload either;
    // only one still open beside the main window does.
    if (!QGuiApplication::topLevelWindows().contains(previous) || !previous->isVisible())
        return;
    activateWorkspace();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing is refused for now: closeWaiting_ makes runWaiting call close again once the line is
    // idle.
    if (ws_.lineBusy()) {
        // An exchange is letting messages through: the window closes when it has returned.
        // The teleindication stops polling, so that moment comes soon.
        closeWaiting_ = true;
        if (teleWindow_)
            teleWindow_->close();
        event->ignore();
        return;
    }
    // With the line idle, the teleindication window closes first, then the workspace shuts down
    // and the window is allowed to close.
    if (teleWindow_ && teleWindow_->isVisible())
        teleWindow_->close();
    ws_.shutdown();
    event->accept();
}

// Windows opened while the online view is up belong to it; otherwise they belong to the main
// window.
QWidget* MainWindow::windowOwner()
{
    return onlineView_ && onlineView_->isVisible() ? static_cast<QWidget*>(onlineView_) : this;
}

// Reparenting is skipped for a visible window, since setParent would hide it. It is also skipped
// when the owner lies inside the window, which would make a cycle. The window keeps its own flags,
// so it stays a top-level window.
void MainWindow::adopt(QWidget* window, QWidget* owner)
{
    if (window && owner && window != owner && window->parentWidget() != owner && !window->isVisible()
        && !window->isAncestorOf(owner))
        window->setParent(owner, window->windowFlags());
}

ListWindow* MainWindow::listWindow()
{
    // Built on first use: the group editor needs the catalog of the model in use, which the
    // activation has loaded by then, and keeps its reference to it for the whole run.
    if (!listWindow_) {
        // Each list mode gets an item adapter over a workspace list and its editor. The editors
        // are children of the list window; the adapters are owned here through unique_ptr.
        listWindow_ = new ListWindow(op_, this);
        // The editors open from the list window, over it.
        groupEditor_ = new GroupEditor(ws_.catalog(), op_, listWindow_);
        groupItems_ = std::make_unique<GroupListItems>(ws_.groups(), *groupEditor_);
        listWindow_->setItems(ListMode::Groups, groupItems_.get());
        bitEditor_ = new BitSignalEditor(op_, listWindow_);
        // The lambda reads ws_.modelIndex at each call, so a model changed after this is built is
        // still seen.
        bitItems_ = std::make_unique<BitSignalListItems>(ws_.bitSignals(), *bitEditor_,
                                                         [this] { return ws_.modelIndex; });
        listWindow_->setItems(ListMode::BitSignals, bitItems_.get());
        tuEditor_ = new TelecontrolEditor(listWindow_);
        tuItems_ = std::make_unique<TelecontrolListItems>(ws_.telecontrol().list, *tuEditor_,
                                                          [this] { return ws_.modelIndex; });
        listWindow_->setItems(ListMode::Telecontrol, tuItems_.get());
        blankEditor_ = new BlankEditor(op_, ws_.reports().titles, listWindow_);
        blankItems_ = std::make_unique<BlankListItems>(ws_.reports().blanks, *blankEditor_);
        listWindow_->setItems(ListMode::Reports, blankItems_.get());
        titleEditor_ = new TitleEditor(op_, listWindow_);
        titleItems_ = std::make_unique<TitleListItems>(ws_.reports().titles, *titleEditor_);
        listWindow_->setItems(ListMode::Titles, titleItems_.get());
    }
    return listWindow_;
}

TableView* MainWindow::tableView()
{
    if (!tableView_)
        tableView_ = new TableView(ws_.reports().table, op_, this);
    return tableView_;
}

OnlineView* MainWindow::onlineView()
{
    if (!onlineView_) {
        // Links hand the online view the workspace's lists, the modem state and the actions it
        // calls back.
        OnlineLinks links;
        links.groups = &ws_.groups();
        links.signals = &ws_.bitSignals();
        links.modem = &ws_.modem().state();
        links.hangUp = [this] { ws_.hangUpModem(); };
        links.connect = [this] { return ws_.connect(); };
        // The event pump is nested while an exchange lets messages through, so a depth above 0
        // means the line is busy.
        links.exchangeBusy = [] { return QtEventPump::depth() > 0; };
        onlineView_ = new OnlineView(ws_, links, this);
        // Each online command opens one of this window's windows; the int argument is a page
        // number, used only by the failure page commands.
        onlineView_->setCommandHandler(OnlineCommand::ResetFailures,
                                       [this](int) { serviceWindow()->runPage(kServiceResetFailures); });
        onlineView_->setCommandHandler(OnlineCommand::ChangeSpeed,
                                       [this](int) { serviceWindow()->runPage(kServiceChangeSpeed); });
        onlineView_->setCommandHandler(OnlineCommand::ControllerTime,
                                       [this](int) { serviceWindow()->runPage(kServiceReadClock); });
        onlineView_->setCommandHandler(OnlineCommand::SetTime,
                                       [this](int) { serviceWindow()->runPage(kServiceSetClock); });
        onlineView_->setCommandHandler(OnlineCommand::ToleranceViolations, [this](int) { showViolations(); });
        onlineView_->setCommandHandler(OnlineCommand::Help, [](int) { HelpWindow::showContext(help::Contents); });
        onlineView_->setCommandHandler(OnlineCommand::Archives, [this](int) { runArchiveReports(true); });
        onlineView_->setCommandHandler(OnlineCommand::DescriptorsHourly,
                                       [this](int) { readDescriptors(ArchiveKind::Hourly); });
        onlineView_->setCommandHandler(OnlineCommand::DescriptorsDaily,
                                       [this](int) { readDescriptors(ArchiveKind::Daily); });
        onlineView_->setCommandHandler(OnlineCommand::DescriptorsMonthly,
                                       [this](int) { readDescriptors(ArchiveKind::Monthly); });
        onlineView_->setCommandHandler(OnlineCommand::DescriptorsInterval,
                                       [this](int) { readDescriptors(ArchiveKind::Interval); });
        // The events descriptor window lives on the stack for one run and is built anew each time.
        onlineView_->setCommandHandler(OnlineCommand::DescriptorsEvents, [this](int) {
            EventDescriptorWindow window(ws_, onlineView_);
            window.run();
        });
        // Three commands share one handler, which opens the failure window in page mode at the
        // page passed in.
        for (auto c : {OnlineCommand::FailurePage, OnlineCommand::FailureLampBlock, OnlineCommand::FailureLampSensor})
            onlineView_->setCommandHandler(c, [this](int page) { failureWindow()->run(FailureMode::Page, page); });
        onlineView_->setCommandHandler(OnlineCommand::FailureHistory,
                                       [this](int) { failureWindow()->run(FailureMode::Stack, -1); });
        for (auto c : {OnlineCommand::FailurePrintChoose, OnlineCommand::FailurePrintDocument})
            onlineView_->setCommandHandler(c, [this, c](int) {
                // The choosing variant asks for a printer first, and a cancelled choice prints
                // nothing; the other prints on the current printer.
                if (c == OnlineCommand::FailurePrintChoose && !tableView()->askPrinter(onlineView_))
                    return;
                // The report window lives for one run; its print callback draws the statement on
                // the printer that tableView's printers supply.
                FailureReportWindow window(ws_, onlineView_);
                window.setPrint([this](const FailureStatement& st, const QFont& font) {
                    tableView()->printers().print(op_, [&](QPrinter& p) {
                        return drawPagesOn(p, font, [&](Canvas& c) { printFailureStatement(st, c); });
                    });
                });
                window.run();
            });
        for (auto c : {OnlineCommand::IntervalArchive, OnlineCommand::AuxiliaryArchive})
            onlineView_->setCommandHandler(c, [this](int) { intervalView()->run(); });
        onlineView_->setCommandHandler(OnlineCommand::ExtendedArchives,
                                       [this](int) { extendedIntervalView()->run(); });
        onlineView_->setCommandHandler(OnlineCommand::Extremes, [this](int) { extremesView()->run(); });
        onlineView_->setCommandHandler(OnlineCommand::Teleindication,
                                       [this](int) { onlineTeleindication()->exec(); });
        onlineView_->setCommandHandler(OnlineCommand::ReadParameter, [this](int) { readParametersOnce(); });
        onlineView_->setCommandHandler(OnlineCommand::EnteredSensors,
                                       [this](int) { sensorWindow()->run(SensorListWindow::Mode::Values); });
        onlineView_->setCommandHandler(OnlineCommand::TeleindicationLamp, [this](int) {
            TeleindicationWindow* tele = onlineTeleindication();
            tele->show();
            tele->raise();
        });
        // Set last, once all handlers are in place; it builds tableView if needed.
        onlineView_->setPrintHandler(groupPrintHandler(ws_.reports().table, *tableView(), onlineView_));
    }
    return onlineView_;
}

ToleranceWindow* MainWindow::toleranceWindow()
{
    if (!toleranceWindow_)
        toleranceWindow_ = new ToleranceWindow(op_, this);
    adopt(toleranceWindow_, windowOwner());
    return toleranceWindow_;
}

// Called only from the online view's command, so onlineView_ exists here.
void MainWindow::showViolations()
{
    ViolationView view(*toleranceWindow(), onlineView_);
    // The view gets the first voice setting and the workspace folder.
    const bool changed = view.run(ws_.groups(), onlineView_->session().valueStyle(), ws_.settings().voice[0],
                                  ws_.folder());
    // Only a stored bound is worth the writes; the view's alarm uses the new sound file at once.
    if (changed) {
        ws_.saveToleranceFile();
        ws_.checkSoundFiles(1, 1);
        ws_.saveSettings();
    }
}

TeleindicationWindow* MainWindow::onlineTeleindication()
{
    // A window of its own: it shows the online view's watch and never polls the line itself,
    // so it cannot meet the view's reads.
    if (!onlineTele_) {
        onlineTele_ = new TeleindicationWindow(ws_.bitSignals(), onlineView_);
        onlineTele_->attachWatch(onlineView_->session().signals());
        onlineTele_->setTelecontrol([this] {
            adopt(telecontrolWindow(), onlineTele_);
            telecontrolWindow_->run();
        });
    }
    // Runs on every call, so the window's size follows the current signal list.
    onlineTele_->fitToSignals();
    return onlineTele_;
}

// Borrows the group editor for a one-off reading of a temporary group, then puts it back in
// definition mode without a reader and under the list window.
void MainWindow::readParametersOnce()
{
    // Called for its side effect: groupEditor_ exists only after the list window is built.
    listWindow();   // builds the group editor
    adopt(groupEditor_, windowOwner());
    if (!oneOffWindow_)
        oneOffWindow_ = new OneOffReadingWindow(ws_, groupEditor_);
    // The reading window goes under the editor, so it opens over it.
    adopt(oneOffWindow_, groupEditor_);
    groupEditor_->setMode(GroupEditor::Mode::OneOffReading);
    groupEditor_->setOneOffReader([this](ParamGroup& g) { oneOffWindow_->run(g); });
    // The temporary group is local: nothing of it is kept once edit returns.
    ParamGroup temporary;
    groupEditor_->edit(temporary);
    groupEditor_->setMode(GroupEditor::Mode::Definition);
    groupEditor_->setOneOffReader({});
    adopt(groupEditor_, listWindow_);   // the list window opens it too
}

SensorListWindow* MainWindow::sensorWindow()
{
    if (!sensorWindow_)
        sensorWindow_ = new SensorListWindow(ws_, this);
    adopt(sensorWindow_, windowOwner());
    return sensorWindow_;
}

TelecontrolWindow* MainWindow::telecontrolWindow()
{
    if (!telecontrolWindow_)
        telecontrolWindow_ = new TelecontrolWindow(ws_.link(), ws_.telecontrol(), ws_.reportTable(), this);
    adopt(telecontrolWindow_, windowOwner());
    return telecontrolWindow_;
}

// Works only online and with a port, opening one if none is open; otherwise nothing happens.
void MainWindow::detectLineParameters()
{
    if (!ws_.online || (!ws_.port() && !ws_.openPort()))
        return;
    // One exchange per try: a silent combination costs one reply wait, not three.
    ExchangeState& st = ws_.exchange().state();
    // The attempt count is lowered for the search and set back from the workspace's attempt
    // setting at the end.
    st.attemptCount = 1;
    if (!lineSearch_)
        lineSearch_ = new LineSearchWindow(ws_, this);
    adopt(lineSearch_, windowOwner());
    lineSearch_->run();
    // The release runs only with a port still open, a search whose numberToTry() is not zero, and
    // the traditional frame engine for the configured protocol.
    if (ws_.port() && lineSearch_->search().numberToTry() != 0
        && frameEngineFor(ws_.settings().prot) == FrameEngine::Traditional)
        release(ws_.exchange(), *ws_.port(), ws_.settings().channelType);
    st.attemptCount = ws_.attemptSetting();
}

// Connected to the finished signal of the main window's teleindication window.
void MainWindow::endTeleindication()
{
    // The release is an exchange of its own: not inside one that is letting messages through.
    if (ws_.lineBusy())
        releaseWaiting_ = true;
    else
        ws_.telesignalEnd();
}

DescriptorWindow* MainWindow::descriptorWindow()
{
    if (!descriptorWindow_)
        descriptorWindow_ = new DescriptorWindow(ws_, this);
    adopt(descriptorWindow_, windowOwner());
    return descriptorWindow_;
}

// The preview is shared with the USB import; whichever window is built first creates it.
ArchiveReportWindow* MainWindow::reportWindow()
{
    if (!reportWindow_) {
        reportWindow_ = new ArchiveReportWindow(ws_.link(), ws_.descriptors(), ws_.reports(), this);
        if (!preview_)
            preview_ = new ReportPreview(ws_.link(), ws_.reports(), this);
        // The preview moves under the report window before each run, so it opens over it.
        reportWindow_->setPreview([this] {
            adopt(preview_, reportWindow_);
            preview_->run();
        });
    }
    adopt(reportWindow_, windowOwner());
    return reportWindow_;
}

// The main window hides while the import runs and shows again after it. Blanks and titles are
// loaded before and the blanks written back after.
void MainWindow::readUsbFlash()
{
    if (!usbWindow_) {
        usbWindow_ = new UsbImportWindow(ws_.config(), ws_.clock(), ws_.op(), ws_.reports(), this);
        if (!preview_)
            preview_ = new ReportPreview(ws_.link(), ws_.reports(), this);
        usbWindow_->setPreview([this] {
            adopt(preview_, usbWindow_);
            preview_->run();
        });
    }
    hide();
    ws_.loadBlanksAndTitles();
    usbWindow_->run();
    show();
    ws_.saveBlanks(false);
}

// With no blanks the operator gets an information message and no window opens.
void MainWindow::runArchiveReports(bool online)
{
    ws_.loadBlanksAndTitles();
    if (ws_.blanks().empty()) {
        op_.message(MessageKind::Information, kNoBlanksMessage);
        return;
    }
    // ws_.online is set for this run only: true from the online view, false from the report test
    // command. It is restored afterwards.
    const bool wasOnline = ws_.online;
    ws_.online = online;
    reportWindow()->run();
    ws_.online = wasOnline;
    ws_.saveBlanks(false);
}

// The descriptor window first goes under the window in front; a given from then takes precedence.
void MainWindow::readDescriptors(ArchiveKind kind, QWidget* from)
{
    // The archive counts must fit the controller before its descriptors are read.
    ws_.versionRead();
    DescriptorWindow* window = descriptorWindow();
    if (from)
        adopt(window, from);
    // Only a read that completed replaces the file: a cancelled one must not lose the good one.
    if (window->run(kind, true))
        ws_.saveDescriptors(kind);
}

// Each archive view prints through directPrint and is adopted under the window in front on every
// call.
IntervalView* MainWindow::intervalView()
{
    if (!intervalView_) {
        intervalView_ = new IntervalView(ws_.link(), ws_.reportTable(), this);
        intervalView_->setPrint(directPrint(intervalView_));
    }
    adopt(intervalView_, windowOwner());
    return intervalView_;
}

ExtremesView* MainWindow::extremesView()
{
    if (!extremesView_) {
        extremesView_ = new ExtremesView(ws_.link(), ws_.reportTable(), this);
        extremesView_->setPrint(directPrint(extremesView_));
    }
    adopt(extremesView_, windowOwner());
    return extremesView_;
}

ExtendedIntervalView* MainWindow::extendedIntervalView()
{
    if (!extendedIntervalView_) {
        extendedIntervalView_ = new ExtendedIntervalView(ws_.link(), ws_.descriptorTable(ArchiveKind::Interval), ws_.reportTable(), this);
        extendedIntervalView_->setPrint(directPrint(extendedIntervalView_));
        // The extended view can ask for the interval descriptors; the descriptor window then opens
        // over that view.
        extendedIntervalView_->setReadDescriptors(
            [this] { readDescriptors(ArchiveKind::Interval, extendedIntervalView_); });
    }
    adopt(extendedIntervalView_, windowOwner());
    return extendedIntervalView_;
}

// Returns a print callback for the given window that uses the shared table view.
std::function<void(bool)> MainWindow::directPrint(QWidget* window)
{
    return [this, window](bool choosePrinter) {
        TableView* view = tableView();
        // A cancelled printer choice prints nothing.
        if (choosePrinter && !view->askPrinter(window))
            return;
        // Prints in the asking window's font.
        view->printDirectly(window->font());
    };
}

FailureWindow* MainWindow::failureWindow()
{
    if (!failureWindow_)
        failureWindow_ = new FailureWindow(ws_, this);
    adopt(failureWindow_, windowOwner());
    return failureWindow_;
}

ServiceWindow* MainWindow::serviceWindow()
{
    if (!serviceWindow_)
        serviceWindow_ = new ServiceWindow(ws_, this);
    adopt(serviceWindow_, windowOwner());
    return serviceWindow_;
}

// Blanks and titles are loaded before the online work, and the menu state is applied again after
// it.
void MainWindow::workWithController()
{
    // The main window's teleindication polls the line on its own: it must not run beside
    // the reads of online work.
    if (teleWindow_)
        teleWindow_->close();
    // The hooks let runOnlineWork read the telecontrol file, run the service start page, and show
    // the online view or the main window.
    OnlineWorkHooks hooks;
    hooks.readTelecontrolFile = [this] { ws_.telecontrol().load(ws_.telecontrolFile()); };
    hooks.runServiceRunPage = [this] { return serviceWindow()->runPage(kServiceRun); };
    // The online view's teleindication window closes once the online view's run has returned.
    hooks.showOnlineView = [this](int redialMinutes) {
        OnlineSetup setup;
        setup.groupsEnabled = !ws_.groups().empty();
        setup.redialMinutes = redialMinutes;
        onlineView()->run(setup);
        if (onlineTele_)
            onlineTele_->close();
    };
    hooks.showMainWindow = [this] {
        show();
        raise();
    };
    // Reports made during online work read the blanks and titles; the preview may store new
    // column widths, so the blanks are written back when one changed.
    ws_.loadBlanksAndTitles();
    runOnlineWork(ws_, ws_.groups(), hooks);
    ws_.saveBlanks(false);
    applyMenuState();
}

// Commands arrive as ints from the menu actions and from runWaiting.
void MainWindow::runCommand(int command)
{
    const auto kind = static_cast<MenuCommand>(command);
    // Only these five touch the line. While it is busy just one waits: a second such command
    // replaces the first.
    const bool needsLine = kind == MenuCommand::SerialPortSettings || kind == MenuCommand::WorkWithController
        || kind == MenuCommand::Teleindication || kind == MenuCommand::SpeedDetection
        || kind == MenuCommand::EndHayesExchange;
    if (needsLine && ws_.lineBusy()) {
        // These open, close or reconnect the line an exchange is still using: they run when
        // it has returned.
        commandWaiting_ = command;
        return;
    }
    // Most list commands load their files, run the list window in the matching mode with its help
    // context, then save.
    switch (kind) {
    case MenuCommand::Exit:
        close();
        break;
    // The settings window is built once and reused.
    case MenuCommand::SerialPortSettings: {
        if (!settingsWindow_)
            settingsWindow_ = new SettingsWindow(this);
        const bool saved = settingsWindow_->edit(ws_.settings());
        // The workspace is told whether the operator saved, and the menu follows.
        ws_.afterSettingsWindow(saved);
        applyMenuState();
        break;
    }
    case MenuCommand::ParamLists:
        ws_.loadGroupFiles();
        listWindow()->run(ListMode::Groups, QStringLiteral("Список параметров обмена "), help::ParamLists);
        ws_.saveGroupFiles();
        break;
    // The bounds are edited only when groups exist, but the files are written either way.
    case MenuCommand::ToleranceBounds:
        ws_.loadGroupFiles();
        if (!ws_.groups().empty())
            toleranceWindow()->edit(ws_.groups(), ws_.settings().voice[0], ws_.folder());
        ws_.saveToleranceFile();
        ws_.checkSoundFiles(1, 1);
        ws_.saveSettings();
        break;
    // The window is told whether any bit signals exist and is given the workspace folder.
    case MenuCommand::PollFrequency:
        if (!pollWindow_)
            pollWindow_ = new PollFrequencyWindow(op_, this);
        pollWindow_->edit(ws_.settings(), ws_.bitSignalCount() > 0, ws_.folder());
        ws_.checkSoundFiles(2, 3);
        ws_.saveSettings();
        break;
    case MenuCommand::ReportForms:
        ws_.loadBlanksAndTitles();
        listWindow()->run(ListMode::Reports, QString::fromUtf8(kBlankListCaption), help::ReportForms);
        ws_.saveBlanks(true);
        ws_.saveTitles();
        // The USB import item shows only while report blanks exist.
        ws_.menu().usbFlashVisible = !ws_.reports().blanks.empty();
        applyMenuState();
        break;
    // Titles are reloaded from their file before editing.
    case MenuCommand::ReportTitles: {
        ReportsState& r = ws_.reports();
        loadTitles(r.titles, ws_.titleFile());
        listWindow()->run(ListMode::Titles, QString::fromUtf8(kTitleListCaption), help::ReportTitles);
        ws_.saveTitles();
        break;
    }
    case MenuCommand::BitSignals:
        listWindow()->run(ListMode::BitSignals, QString::fromUtf8(kBitSignalListCaption), help::BitSignals);
        ws_.saveBitSignals();
        break;
    case MenuCommand::SensorNames:
        sensorWindow()->run(SensorListWindow::Mode::Names);
        break;
    case MenuCommand::TelecontrolCommands: {
        ws_.telecontrol().load(ws_.telecontrolFile());
        listWindow()->run(ListMode::Telecontrol, QString::fromUtf8(kTelecontrolListCaption), help::TelecontrolCommands);
        std::string error;
        // A failed write is reported with the file name and the error text.
        if (!ws_.telecontrol().save(ws_.telecontrolFile(), &error))
            op_.message(MessageKind::Error, "Ошибка записи файла " + ws_.telecontrolFile() + ": " + error);
        break;
    }
    // Nothing opens unless telesignalStart succeeds.
    case MenuCommand::Teleindication:
        if (ws_.telesignalStart()) {
            if (!teleWindow_) {
                teleWindow_ = new TeleindicationWindow(ws_.bitSignals(), this);
                // Connected once, when the window is built; finishing the window ends the
                // teleindication through endTeleindication.
                connect(teleWindow_, &QDialog::finished, this, &MainWindow::endTeleindication);
                teleWindow_->setTelecontrol([this] {
                    adopt(telecontrolWindow(), teleWindow_);
                    telecontrolWindow_->run();
                });
            }
            // Each opening gives the window the workspace's line to watch and fits it to the
            // current signal list.
            teleWindow_->watchOwnLine(ws_);
            teleWindow_->fitToSignals();
            teleWindow_->show();
        }
        break;
    case MenuCommand::WorkWithController:
        workWithController();
        break;
    case MenuCommand::About:
        about_->exec();
        break;
    case MenuCommand::HelpContents:
        HelpWindow::showContext(help::Contents);
        break;
    case MenuCommand::ReportTest:
        runArchiveReports(false);
        break;
    case MenuCommand::UsbFlashRead:
        readUsbFlash();
        break;
    case MenuCommand::DescriptorsHourly:
    case MenuCommand::DescriptorsDaily:
    case MenuCommand::DescriptorsMonthly:
    case MenuCommand::DescriptorsInterval: {
        // The four descriptor commands must be consecutive and in ArchiveKind's order: the offset
        // from DescriptorsHourly is the kind, so DescriptorsDaily gives 1.
        const auto kind = ArchiveKind(command - int(MenuCommand::DescriptorsHourly));
        descriptorWindow()->run(kind, false);
        break;
    }
    // Run directly, or from runWaiting once the line is idle.
    case MenuCommand::SpeedDetection:
        detectLineParameters();
        break;
    case MenuCommand::LinkDiagnostics:
        showLinkDiagnostics(this, ws_);
        break;
    // The modem hangs up and the menu state is applied again.
    case MenuCommand::EndHayesExchange:
        ws_.hangUpModem();
        applyMenuState();
        break;
    default:
        // The windows behind the remaining commands come with their own parts of the program.
        break;
    }
}

} // namespace kv
