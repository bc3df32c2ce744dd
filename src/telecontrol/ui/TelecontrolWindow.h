#pragma once
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Printing.h"
#include "telecontrol/TelecontrolRun.h"

class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QTreeWidget;
class QWidget;

namespace kv {

class Operator;
class ControllerLink;
class TelecontrolCommands;
struct ReportTable;

// The journal window ("Просмотр журнала Телеуправление"): one row per complete group of four
// journal lines under "Диспетчер", "Дата", "Команда" and "Результат выполнения". Menu:
// `actExit` "Выход"; "Печать " with `actChoosePrinter` "Выбор принтера" and `actPrint`
// "Печать документа"; `actClear` "Очистить журнал" (the file follows when the telecontrol
// window closes). Printing fills the report table and prints it in the window's font; a print
// that does not happen is explained to the operator.
class TelecontrolJournalWindow : public QDialog {
    Q_OBJECT
public:
    TelecontrolJournalWindow(TelecontrolJournal& journal, ReportTable& table, Operator& op, QWidget* parent = nullptr);

    // Fills the list and shows the window modally.
    void run();
    void refill();
    // "Печать документа" on the printer as it is set up.
    void printDocument();
    // "Выбор принтера": the print dialog, then the print.
    void choosePrinter();
    void clearJournal();
    // Fills the report table with the journal (public for the tests).
    void fillTable();

    QPrinter& printer() { return printers_.printer(); }
    // Replaces the print dialog (tests answer it themselves).
    void setPrintDialog(std::function<bool(QPrinter&)> dialog) { printers_.setDialog(std::move(dialog)); }
    QTreeWidget* list() const { return list_; }

private:
    TelecontrolJournal& journal_;
    ReportTable& table_;
    Operator& op_;
    QTreeWidget* list_ = nullptr;
    PrinterChoice printers_;
};

// The telecontrol window ("Выполнение команд телеуправления"). The dispatcher gives the name
// (`EditDispatcher`, `ButtonEnter` "Ввод"), then every command of the configuration gets a
// row: a flat button with its name (`Command<k>`), a box (`Box<k>`, framed while the mouse is
// over its button) and the result line inside it (`Result<k>`). A click executes the command;
// the progress bar (`Progress`) shows the feedback wait. Menu: `actExit` "Выход" and
// `actJournal` "Журнал ". Each execution is in the journal file before the next can start;
// closing rewrites the whole journal.
//
// Entry point (teleindication's "Телеуправление", after the commands were loaded):
//     telecontrolWindow.run();      // modal
class TelecontrolWindow : public QDialog, private TelecontrolHost {
    Q_OBJECT
public:
    TelecontrolWindow(ControllerLink& link, const TelecontrolCommands& commands, ReportTable& table,
                      QWidget* parent = nullptr);
    ~TelecontrolWindow() override;

    // Activation: the dispatcher panel, the journal read from its file; then modal. Asked for
    // while an exchange holds the line (a poll letting messages through), the window would open
    // inside that exchange, which could not end before the window did: it opens once the line
    // is free.
    void run();
    void prepare();
    // "Ввод".
    void enterDispatcher();
    // A click on command k's button. While another exchange holds the line (a teleindication
    // or online poll letting messages through) the command waits for it to end: its row says
    // so, and it starts from the event loop when the line is free (one command at a time).
    void executeCommand(int k);
    // The wait's step (a timer runs it; public so tests can step it): starts the waiting
    // command when the line is free.
    void runWaiting();
    // Whether a command is executing (clicks, hover and closing wait for it).
    bool executing() const { return executing_; }
    int waitingCommand() const { return waiting_; }
    bool opening() const { return openWaiting_; }
    void showJournal();

    int rowCount() const { return int(rows_.size()); }
    QPushButton* commandButton(int k) const;
    QFrame* commandBox(int k) const;
    QLabel* resultLine(int k) const;
    QProgressBar* progress() const { return progress_; }
    QWidget* dispatcherPanel() const { return panel_; }
    QWidget* rowsArea() const { return area_; }
    TelecontrolSession& session() { return session_; }
    TelecontrolJournalWindow* journalWindow();

    // Frames the box of row k alone (-1: none).
    void frameRow(int k);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    struct Row {
        QPushButton* button = nullptr;
        QFrame* box = nullptr;
        QLabel* result = nullptr;
    };
    void destroyRows();
    void storeJournal();

    // TelecontrolHost
    SerialPort* port() override;
    PortHolder::Lease holdLine() override;
    int channelType() const override;
    int switchChannel() const override;
    void setBusy(bool busy) override;
    void showProgress(int maximum) override;
    void stepProgress(int position) override;
    void hideProgress() override;
    void processEvents() override;

    ControllerLink& ws_;
    const TelecontrolCommands& commands_;
    ReportTable& table_;
    TelecontrolSession session_;
    std::vector<Row> rows_;
    QWidget* panel_ = nullptr;
    QLineEdit* dispatcher_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* area_ = nullptr;
    QFrame* leftColumn_ = nullptr;
    QFrame* rightColumn_ = nullptr;
    QProgressBar* progress_ = nullptr;
    TelecontrolJournalWindow* journalWindow_ = nullptr;
    bool executing_ = false;
    bool active_ = false;
    int waiting_ = -1;            // the command that waits for the line
    bool openWaiting_ = false;    // run() waits for the line
    QTimer* lineWait_ = nullptr;
};

} // namespace kv
