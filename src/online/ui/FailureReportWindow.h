#pragma once
#include "online/OnlineParts.h"
#include <QDialog>

#include <functional>

#include "online/FailureReport.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace kv {

class WindowRead;

// The failure report window: the eight failure pages after the current one, the run times of
// the controller and of each working pipeline, the power-off values and the key parameter
// changes, read as the window opens. The operator ticks what goes into the failure statement
// and "Печать" prints it. The work lives in FailureReportReading and the statement printer.
//
// Plugging it in (the online view's "Печать отказов"):
//   view->setCommandHandler(OnlineCommand::FailurePrintDocument, [this](int) { reportWindow->run(); });
//   window->setPrint([](const FailureStatement& st, const QFont& font) { ... printFailureStatement ... });
class FailureReportWindow final : public QDialog {
    Q_OBJECT
public:
    using Print = std::function<void(const FailureStatement&, const QFont&)>;

    explicit FailureReportWindow(OnlineParts parts, QWidget* parent = nullptr);
    void setPrint(Print print) { print_ = std::move(print); }

    // Shows the window modally; the read runs as it opens.
    int run();
    bool isReady() const { return ready_; }
    const FailureReportData& data() const { return data_; }
    const FailureSelection& selection() const { return selection_; }

Q_SIGNALS:
    void readDone();

public Q_SLOTS:
    void readNow();
    void printStatement();   // "Печать"

protected:
    void done(int result) override;

private:
    void clearAll();
    void showItem(int item);
    void tickRunValue(int value, bool on);

    ControllerLink& ws_;
    Failures& failures_;
    FailureReportReading reading_;
    FailureReportData data_;
    FailureSelection selection_;
    Print print_;
    QListWidget* history_ = nullptr;   // RCL1
    QListWidget* items_ = nullptr;     // RLC3
    QListWidget* keys_ = nullptr;      // RCL2
    QGroupBox* power_ = nullptr;       // GroupBox1
    QLabel* powerLabels_[2]{};         // Label5, Label6
    QCheckBox* powerBoxes_[2]{};       // CB1, CB2
    QGroupBox* runBox_ = nullptr;      // GroupBox2
    QLabel* itemName_ = nullptr;       // Label10
    QLabel* runLabels_[kRunValues]{};  // Label1..Label4
    QCheckBox* runBoxes_[kRunValues]{};// Cb10, Cb11, Cb12, CB13
    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;         // Label7
    QPushButton* printButton_ = nullptr;
    QPushButton* exit_ = nullptr;
    bool ready_ = false;
    WindowRead* read_ = nullptr;
    bool filling_ = false;
};

} // namespace kv
