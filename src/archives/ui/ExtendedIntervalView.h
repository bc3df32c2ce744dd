#pragma once
#include <QDialog>

#include <functional>
#include <vector>

#include "archives/ExtendedInterval.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class WindowRead;
class ControllerLink;
class ArchiveDescriptorTable;
struct ReportTable;

// The extended interval archive view: the controller's head interval archives in a list, the
// chosen archive's records as a tree of days, hours and records, and the print of one day or
// one hour through the report table. Closing the view stops its read at the next exchange.
class ExtendedIntervalView final : public QDialog {
    Q_OBJECT
public:
    // The print of the filled report table; `choosePrinter` for "Выбор принтера".
    using Print = std::function<void(bool choosePrinter)>;
    // The descriptor window for interval archives in its read mode; the descriptor file is
    // saved after it.
    using ReadDescriptors = std::function<void()>;

    ExtendedIntervalView(ControllerLink& link, ArchiveDescriptorTable& intervals, ReportTable& table, QWidget* parent = nullptr);
    void setPrint(Print print) { print_ = std::move(print); }
    void setReadDescriptors(ReadDescriptors read) { readDescriptors_ = std::move(read); }

    // Opens the view modally: the list is filled and the interval length read.
    int run();

    QListWidget* archiveList() const { return list_; }
    QTreeWidget* tree() const { return tree_; }
    int interval() const { return interval_; }

public Q_SLOTS:
    void readArchive();       // "Прочитать содержание архива", a double click on the list
    void readDescriptors();   // "Прочитать описатель архивов"
    void printTable(bool choosePrinter);

private:
    void fillList();
    void readInterval();
    void showTree();

    ControllerLink& ws_;
    ReportTable& table_;
    ArchiveDescriptorTable& intervals_;
    ExtendedIntervalReading reading_;
    Print print_;
    ReadDescriptors readDescriptors_;
    std::vector<ExtendedArchive> archives_;
    ExtendedTree data_;
    std::string dataName_;
    int interval_ = kUnknownInterval;
    QListWidget* list_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* message_ = nullptr;
    QProgressBar* progress_ = nullptr;
    WindowRead* read_ = nullptr;
};

} // namespace kv
