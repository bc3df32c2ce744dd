#pragma once
#include "online/OnlineParts.h"
#include <QDialog>

#include "archives/DescriptorReader.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;
class QWidget;

namespace kv {

class WindowRead;

// The archive descriptor window: fills the descriptor table of one kind from the controller
// (read mode, from the online view) or shows it as stored (view mode, from the main window),
// one archive at a time, with the counts of described, linked and extended archives. Interval
// archives show their names, which the operator may change.
//
// The opener of the read mode runs the version read first and saves the kind's descriptors
// after the window closes, when the read completed; the view mode saves interval descriptors
// itself when a name was changed. Closing the window during the read ("Выход", Esc, the close
// button) stops it at the next exchange and leaves the table as it was.
class DescriptorWindow final : public QDialog {
    Q_OBJECT
public:
    explicit DescriptorWindow(OnlineParts parts, QWidget* parent = nullptr);

    // Shows the window modally for `kind`; returns when the operator leaves it. In read mode
    // true when the table was filled from the controller.
    bool run(ArchiveKind kind, bool readMode);

    bool finished() const { return finished_; }
    bool nameChanged() const { return nameChanged_; }

Q_SIGNALS:
    // The filling has ended (the page shows, or the read failed).
    void filled();

public Q_SLOTS:
    void exitClicked();
    void reject() override;

private:
    void fill();
    void showArchive(int n);
    void spinnerChanged(int value);
    void storeName();
    void restoreName();
    // View mode: a name typed and not stored is offered for storing before moving on.
    void offerPendingName();
    int count() const;

    ControllerLink& ws_;
    DescriptorFiles& descriptors_;
    ArchiveKind kind_ = ArchiveKind::Hourly;
    bool readMode_ = false;
    bool finished_ = false;
    bool exit_ = false;
    bool reading_ = false;
    bool readOk_ = false;
    bool nameChanged_ = false;
    bool spinning_ = false;
    int shown_ = 0;

    QProgressBar* gauge_;
    QWidget* namePanel_;
    QLineEdit* name_;
    QToolButton* saveName_;
    QToolButton* cancelName_;
    QWidget* counts_;
    QLabel* describedCaption_;
    QLabel* describedCount_;
    QLabel* linkedCaption_;
    QLabel* linkedCount_;
    QLabel* extendedCaption_;
    QLabel* extendedCount_;
    QWidget* page_;
    QSpinBox* spinner_;
    QLabel* kindLine_;
    QLabel* linkLine_;
    QLabel* formatLine_;
    QPushButton* exitButton_;
    WindowRead* read_;
};

} // namespace kv
