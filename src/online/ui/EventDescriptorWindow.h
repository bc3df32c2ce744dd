#pragma once
#include "online/OnlineParts.h"
#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;

namespace kv {

class WindowRead;

// "Чтение описателей архива событий": reads which of the controller's 128 events are archived,
// shows the count and one event at a time, and lets the operator name the described ones.
// Closing the window stops the read at the next exchange.
class EventDescriptorWindow final : public QDialog {
    Q_OBJECT
public:
    explicit EventDescriptorWindow(OnlineParts parts, QWidget* parent = nullptr);
    // Opens modally and reads the descriptors; true when the read went through.
    bool run();

Q_SIGNALS:
    void filled();

public Q_SLOTS:
    void enterName();   // " Ввод имени события"

private:
    void read();
    void showEvent(int n);

    ControllerLink& ws_;
    DescriptorFiles& descriptors_;
    bool ok_ = false;
    QProgressBar* gauge_;
    QLabel* status_;
    QLabel* count_;
    QWidget* page_;
    QSpinBox* spin_;
    QLabel* nameCaption_;
    QLineEdit* name_;
    QPushButton* enter_;
    QLabel* notSet_;
    WindowRead* read_;
};

} // namespace kv
