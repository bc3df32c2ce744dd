#pragma once
#include <QDialog>

#include <functional>
#include <vector>

#include "archives/Extremes.h"

class QLabel;
class QListWidget;
class QMenuBar;
class QProgressBar;
class QTreeWidget;

namespace kv {

class Workspace;

// The extremes view: the 64 extreme descriptors as a check list, the values of the checked
// extremes (or all) with their moments, "Начало отсчета" for the checked ones, and the print
// of the rows as "ЭКСТРЕМУМЫ" through the report table.
class ExtremesView final : public QDialog {
    Q_OBJECT
public:
    using Print = std::function<void(bool choosePrinter)>;

    explicit ExtremesView(Workspace& ws, QWidget* parent = nullptr);
    void setPrint(Print print) { print_ = std::move(print); }

    // Opens the view modally; the descriptors are read as it opens.
    int run();

    QListWidget* checkList() const { return checks_; }
    QTreeWidget* list() const { return list_; }
    QLabel* status() const { return status_; }

public Q_SLOTS:
    void readDescriptors();
    void readExtremes();   // "Прочитать экстремумы"
    void restart();        // "Начало отсчета"
    void printTable(bool choosePrinter);

private:
    std::vector<int> checked() const;

    Workspace& ws_;
    ExtremesReading reading_;
    Print print_;
    std::vector<ExtremeDescriptor> descriptors_;
    QMenuBar* bar_ = nullptr;
    QListWidget* checks_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    bool exitChosen_ = false;
};

} // namespace kv
