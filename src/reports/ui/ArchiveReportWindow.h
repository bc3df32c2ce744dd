#pragma once
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kv {

class ControllerLink;
struct ArchiveDescriptorStore;
struct ReportsState;
class PeriodDialog;
class WindowRead;

// "Отчеты по архивам": the blanks by name, "Дата" for the period, "Просмотр" to build the
// report of the selected blank from the controller (or the sample table in the test mode,
// when online work is off), or from a controller's values in the store, and show it in the
// preview. Closing the window during a read stops it at the next exchange; no report opens.
class ArchiveReportWindow final : public QDialog {
    Q_OBJECT
public:
    ArchiveReportWindow(ControllerLink& link, ArchiveDescriptorStore& descriptors, ReportsState& reports,
                        QWidget* parent = nullptr);

    // Opens the report preview of the filled report table (the current blank is the report's).
    void setPreview(std::function<void()> preview) { preview_ = std::move(preview); }
    // Shows the window modally; reads the reporting hour first when online.
    void run();

    PeriodDialog* periodDialog() { return period_; }
    // The blanks, the caption, and the controllers of the store in the work folder ("Из
    // хранилища" stays off when there is no store or nothing in it), as run() shows them.
    void refresh();

Q_SIGNALS:
    void ready();

public Q_SLOTS:
    void dateClicked();
    void viewClicked();

private:
    void loadStoredControllers();

    ControllerLink& ws_;
    ArchiveDescriptorStore& descriptors_;
    ReportsState& reports_;
    std::function<void()> preview_;
    QListWidget* list_;
    QProgressBar* gauge_;
    QLabel* trace_;
    QRadioButton* fromLine_;
    QRadioButton* fromStore_;
    QComboBox* controllers_;
    PeriodDialog* period_;
    WindowRead* read_;
};

} // namespace kv
