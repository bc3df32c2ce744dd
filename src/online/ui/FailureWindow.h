#pragma once
#include <QDialog>

#include "online/FailureReading.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

namespace kv {

class WindowRead;


// The failure window: the accumulated failures on the left, the current ones on the right,
// each list showing the group chosen in the combo box above it. Opened modally from the
// online view in page mode (the current record, "Страница отказов" and the failure lamps) or
// stack mode (the eight history records, "История отказов", with the level arrows). The work
// lives in FailureReading; the window shows it.
//
// Plugging it in:
//   view->setCommandHandler(OnlineCommand::FailurePage,
//       [this](int page) { failureWindow()->run(FailureMode::Page, page); });   // and both lamps
//   view->setCommandHandler(OnlineCommand::FailureHistory,
//       [this](int) { failureWindow()->run(FailureMode::Stack, -1); });
class FailureWindow final : public QDialog {
    Q_OBJECT
public:
    explicit FailureWindow(OnlineParts parts, QWidget* parent = nullptr);

    // Sets the caption, the mode and the preselected page, and shows the window modally; the
    // read runs as it opens.
    int run(FailureMode mode, int preselectedPage);

    FailureReading& reading() { return reading_; }
    // The read of this opening has ended.
    bool isReady() const { return ready_; }

Q_SIGNALS:
    // The read of the opening has ended and the window waits for the operator.
    void readDone();

public Q_SLOTS:
    void readNow();
    void saveAsTxt();
    void levelDown();
    void levelUp();

protected:
    void done(int result) override;

private:
    void fill(int area);
    void showLevel();

    ControllerLink& ws_;
    FailureReading reading_;
    QComboBox* groups_[2]{};
    QListWidget* lists_[2]{};
    QLineEdit* text_ = nullptr;
    QWidget* levelPanel_ = nullptr;
    QLabel* levelText_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* exit_ = nullptr;
    bool ready_ = false;
    WindowRead* read_ = nullptr;
};

} // namespace kv
