#pragma once
#include <QDialog>

#include <functional>
#include <vector>

#include "archives/IntervalArchive.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace kv {

class WindowRead;
class ControllerLink;
struct ReportTable;

// The descriptor entry window of the interval archive: a kind from the list, its number, and
// "Ввод" writes the descriptor into the controller.
class IntervalEntryWindow final : public QDialog {
    Q_OBJECT
public:
    explicit IntervalEntryWindow(ControllerLink& ws, QWidget* parent = nullptr);

public Q_SLOTS:
    void enter();   // "Ввод"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseRow(int row);

    ControllerLink& ws_;
    IntervalReading reading_;
    QListWidget* list_ = nullptr;
    QLabel* numberLabel_ = nullptr;
    QLineEdit* number_ = nullptr;
    QPushButton* enter_ = nullptr;
    QLabel* result_ = nullptr;
};

// The interval archive view: the 256 five-minute records from oldest to newest, the
// descriptor text above them, the name of the archive for the printed title, and the print of
// the selected rows (or all) through the report table, dated by the controller's clock as the
// read found it. Closing the view stops its read at the next exchange.
class IntervalView final : public QDialog {
    Q_OBJECT
public:
    // The print of the filled report table; `choosePrinter` for "Выбор принтера".
    using Print = std::function<void(bool choosePrinter)>;

    IntervalView(ControllerLink& link, ReportTable& table, QWidget* parent = nullptr);
    void setPrint(Print print) { print_ = std::move(print); }

    // Opens the view modally: the list is cleared and, with a connection, the descriptor read.
    int run();

    QTreeWidget* list() const { return list_; }
    IntervalEntryWindow* entryWindow();

public Q_SLOTS:
    void readArchive();        // "Прочитать архив интервалов"
    void setDescriptor();      // "Установить описатель архива"
    void showNamePanel();      // "Название архива интервалов"
    void printTable(bool choosePrinter);

private:
    void readDescriptor();
    void showRows(const std::vector<IntervalRow>& rows);

    ControllerLink& ws_;
    ReportTable& table_;
    IntervalReading reading_;
    Print print_;
    std::string subtitle_;   // "Дата составления отчета :" and the clock caption of the last read
    QMenuBar* bar_ = nullptr;
    QLabel* label2_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QGroupBox* namePanel_ = nullptr;
    QLineEdit* name_ = nullptr;
    IntervalEntryWindow* entry_ = nullptr;
    WindowRead* read_ = nullptr;
};

} // namespace kv
