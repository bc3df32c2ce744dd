#pragma once
#include <QDialog>

#include <functional>
#include <vector>

#include "archives/Extremes.h"

class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QMenuBar;
class QProgressBar;
class QTreeWidget;

namespace kv {

class FieldCheck;
class WindowRead;
class ControllerLink;
struct ReportTable;

// The descriptor entry window of the extremes: a reference group (sensors or pipelines), a
// parameter of it, the sensor or pipeline number and the extreme's number; "Ввод" writes the
// descriptor into the controller.
class ExtremeEntryWindow final : public QDialog {
    Q_OBJECT
public:
    explicit ExtremeEntryWindow(ControllerLink& ws, QWidget* parent = nullptr);

    // Opens the window modally with the catalog's groups; true when a descriptor was written.
    bool run();

public Q_SLOTS:
    void enter();   // "Ввод"

private:
    void chooseGroup(int index);
    void chooseParameter(int row);
    const ParamCatalogEntry* parameter() const;

    ControllerLink& ws_;
    ExtremesReading reading_;
    FieldCheck* check_ = nullptr;
    std::vector<std::size_t> groupEntries_;   // positions in the catalog of the list's rows
    QComboBox* groups_ = nullptr;
    QListWidget* params_ = nullptr;
    QLabel* numberLabel_ = nullptr;
    QSpinBox* number_ = nullptr;
    QSpinBox* extreme_ = nullptr;
    QLabel* result_ = nullptr;
    bool written_ = false;
};

// The extremes view: the 64 extreme descriptors as a check list, the values of the checked
// extremes (or all) with their moments, "Начало отсчета" for the checked ones (after a
// question), and the print of the rows as "ЭКСТРЕМУМЫ" through the report table. Closing the
// view stops its read at the next exchange.
class ExtremesView final : public QDialog {
    Q_OBJECT
public:
    using Print = std::function<void(bool choosePrinter)>;

    ExtremesView(ControllerLink& link, ReportTable& table, QWidget* parent = nullptr);
    void setPrint(Print print) { print_ = std::move(print); }

    // Opens the view modally; the descriptors are read once it is up.
    int run();
    // The read of the opening has ended.
    bool isReady() const { return ready_; }

    QListWidget* checkList() const { return checks_; }
    QTreeWidget* list() const { return list_; }
    QLabel* status() const { return status_; }
    ExtremeEntryWindow* entryWindow();

public Q_SLOTS:
    void readDescriptors();
    // "Установить описатели" (the entry window) or, on the CAN-BUS types, "Прочитать описатели".
    void descriptorItem();
    void readExtremes();   // "Прочитать экстремумы"
    void restart();        // "Начало отсчета"
    void printTable(bool choosePrinter);

private:
    std::vector<int> checked() const;

    ControllerLink& ws_;
    ReportTable& table_;
    ExtremesReading reading_;
    Print print_;
    std::vector<ExtremeDescriptor> descriptors_;
    QMenuBar* bar_ = nullptr;
    QListWidget* checks_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    ExtremeEntryWindow* entry_ = nullptr;
    WindowRead* read_ = nullptr;
    bool ready_ = false;
};

} // namespace kv
