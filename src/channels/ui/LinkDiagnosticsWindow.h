#pragma once
#include <functional>

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kv {

class Operator;
class LinkStats;
class ControllerLink;

// "Диагностика связи": the counters of the exchanges of the current online session (or of
// whatever the program did on the line since it was opened), kept up to date while it is
// open, and a button that saves them with the exchange trace to one text file for a service
// engineer.
class LinkDiagnosticsWindow : public QDialog {
    Q_OBJECT
public:
    LinkDiagnosticsWindow(const LinkStats& stats, Operator& op, QString defaultFolder, QWidget* parent = nullptr);

    // Asks where to save ("" = cancelled); by default the system's save dialog.
    void setFileChooser(std::function<QString(const QString& suggested)> chooser) { chooser_ = std::move(chooser); }
    // Shows the counters again when they changed.
    void refresh();
    void save();

private:
    const LinkStats& stats_;
    Operator& op_;
    QString folder_;
    QPlainTextEdit* memo_;
    QLabel* status_;
    QPushButton* saveButton_;
    QTimer timer_;
    unsigned long shown_ = ~0ul;
    std::function<QString(const QString&)> chooser_;
};

// Shows the window over `owner` (one per owner, made the first time) with the link's
// exchange counters.
LinkDiagnosticsWindow* showLinkDiagnostics(QWidget* owner, ControllerLink& ws);

} // namespace kv
