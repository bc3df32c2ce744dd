#pragma once
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

#include "archives/ArchiveDescriptors.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QTimer;
class QWindow;

namespace kv {

// The work folder as the status bar's narrow panel writes it: a folder under `home` (empty: none,
// as on Windows, whose users know no short form of it) as "~" and the rest; a path still long
// as its root, "…" and its last two folders.
QString briefFolderPath(const QString& path, const QString& home, QChar separator);

class Workspace;
class Operator;
class AboutBox;
class SettingsWindow;
class ModemWindow;
class LineSearchWindow;
class ListWindow;
class GroupEditor;
class GroupListItems;
class BitSignalEditor;
class BitSignalListItems;
class TeleindicationWindow;
class TelecontrolEditor;
class TelecontrolListItems;
class TelecontrolWindow;
class SensorListWindow;
class OneOffReadingWindow;
class OnlineView;
class ToleranceWindow;
class PollFrequencyWindow;
class ServiceWindow;
class FailureWindow;
class IntervalView;
class ExtremesView;
class ExtendedIntervalView;
class BlankEditor;
class BlankListItems;
class TitleEditor;
class TitleListItems;
class TableView;
class DescriptorWindow;
class ArchiveReportWindow;
class UsbImportWindow;
class ReportPreview;

// The program's hub: the menu, the trace memo and the status bar. It asks the workspace to
// load everything at each activation and shows the result; the decisions live in the core.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Workspace& ws, Operator& op, QWidget* parent = nullptr);
    ~MainWindow() override;

    QAction* action(const QString& id) const { return actions_.value(id); }
    // Runs the activation sequence and applies it to the menu (also used at start).
    void activateWorkspace();
    void toggleDebugMode();
    QPlainTextEdit* memo() const { return memo_; }
    // Status panel 1: hints and progress texts.
    void showStatus(const QString& text);
    // Where the program keeps its files: always in the about box, and in a status panel of
    // its own when it is the user's own folder rather than the program's.
    void showWorkFolder(const QString& folder, bool inStatusBar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Whom a window opened now belongs to: the online view while it is open, else the main
    // window. The view covers the main window and is modal: a window of the main window would
    // open behind the view, where no click reaches it, while the view waits for it to close.
    QWidget* windowOwner();
    // Makes `window` belong to `owner`, the window it is opened from (unless it is showing).
    void adopt(QWidget* window, QWidget* owner);
    void buildMenu();
    ListWindow* listWindow();
    TableView* tableView();
    OnlineView* onlineView();
    void workWithController();
    ServiceWindow* serviceWindow();
    DescriptorWindow* descriptorWindow();
    ArchiveReportWindow* reportWindow();
    // "Чтение данных с USB-flash": the main window steps aside while the import window is open.
    void readUsbFlash();
    // "Тест" of the main window and "Архивы" of the online view: blanks and titles read,
    // "Не созданы бланки отчетов" without blanks, the window, the blanks written when changed.
    void runArchiveReports(bool online);
    // "Чтение описателей архивов" of the online view (or of the window `from`): version read,
    // the window, the save.
    void readDescriptors(ArchiveKind kind, QWidget* from = nullptr);
    FailureWindow* failureWindow();
    IntervalView* intervalView();
    ExtremesView* extremesView();
    ExtendedIntervalView* extendedIntervalView();
    // The direct print of the report table that a window filled, in the window's font.
    std::function<void(bool choosePrinter)> directPrint(QWidget* window);
    void detectLineParameters();
    ToleranceWindow* toleranceWindow();
    TeleindicationWindow* onlineTeleindication();
    // The telecontrol window of both teleindication windows (built on first use).
    TelecontrolWindow* telecontrolWindow();
    void showViolations();
    void buildPanels();
    void applyMenuState();
    void runCommand(int command);
    void onFocusWindowChanged(QWindow* w);
    // What waited for an exchange to let go of the line: the close, the activation, a command.
    void runWaiting();
    // The main window's teleindication has closed: the controller it kept selected is released.
    void endTeleindication();

    Workspace& ws_;
    Operator& op_;
    QHash<QString, QAction*> actions_;
    QLabel* picture_ = nullptr;
    QLabel* picture2_ = nullptr;
    QLabel* configLabel_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QLabel* timePanel_ = nullptr;
    QLabel* hintPanel_ = nullptr;
    QLabel* folderPanel_ = nullptr;
    QTimer* clockTimer_ = nullptr;
    AboutBox* about_ = nullptr;
    SettingsWindow* settingsWindow_ = nullptr;
    ModemWindow* modemWindow_ = nullptr;
    ListWindow* listWindow_ = nullptr;
    GroupEditor* groupEditor_ = nullptr;
    std::unique_ptr<GroupListItems> groupItems_;
    BitSignalEditor* bitEditor_ = nullptr;
    std::unique_ptr<BitSignalListItems> bitItems_;
    TelecontrolEditor* tuEditor_ = nullptr;
    std::unique_ptr<TelecontrolListItems> tuItems_;
    TelecontrolWindow* telecontrolWindow_ = nullptr;
    SensorListWindow* sensorWindow_ = nullptr;
    SensorListWindow* sensorWindow();
    OneOffReadingWindow* oneOffWindow_ = nullptr;
    // The online view's "Чтение параметра": the group editor in its one-off reading mode, then
    // the one-off reading window on the group the operator assembled.
    void readParametersOnce();
    BlankEditor* blankEditor_ = nullptr;
    std::unique_ptr<BlankListItems> blankItems_;
    TitleEditor* titleEditor_ = nullptr;
    std::unique_ptr<TitleListItems> titleItems_;
    TableView* tableView_ = nullptr;
    TeleindicationWindow* teleWindow_ = nullptr;
    TeleindicationWindow* onlineTele_ = nullptr;
    LineSearchWindow* lineSearch_ = nullptr;
    OnlineView* onlineView_ = nullptr;
    ToleranceWindow* toleranceWindow_ = nullptr;
    PollFrequencyWindow* pollWindow_ = nullptr;
    ServiceWindow* serviceWindow_ = nullptr;
    DescriptorWindow* descriptorWindow_ = nullptr;
    ArchiveReportWindow* reportWindow_ = nullptr;
    UsbImportWindow* usbWindow_ = nullptr;
    ReportPreview* preview_ = nullptr;
    FailureWindow* failureWindow_ = nullptr;
    IntervalView* intervalView_ = nullptr;
    ExtremesView* extremesView_ = nullptr;
    ExtendedIntervalView* extendedIntervalView_ = nullptr;
    QPointer<QWindow> lastFocus_;
    QSize sizeBeforeDebug_;
    bool closeWaiting_ = false;
    bool releaseWaiting_ = false;
    bool activationWaiting_ = false;
    int commandWaiting_ = -1;
};

} // namespace kv
