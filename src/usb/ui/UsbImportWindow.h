#pragma once
#include <QDialog>
#include <QValidator>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace kv {

class FieldCheck;
class PeriodDialog;
class Configuration;
class Clock;
class Operator;
struct ReportsState;

// The serial number field's keys: digits, A..F (lower case made upper), a blank, and the
// Russian layout's letters on the A..F keys turned into those letters; anything else refused.
class SerialNumberValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// "Чтение данных с USB-flash": a report from the files a ЗЕНТАР-20 copied to a flash drive.
// Controls: `Edit1` the serial number, `ComboBox1` the removable drives with `SpeedButton2`
// to list them again, `Edit2` the directory, `SpeedButton1` the toggle between the two,
// `ListBox1` the blanks, `Button1` "Отчетная дата", `Button2` "Просмотр", `Button3` "Выход",
// `Label4` the message line.
class UsbImportWindow final : public QDialog {
    Q_OBJECT
public:
    UsbImportWindow(const Configuration& config, Clock& clock, Operator& op, ReportsState& reports,
                    QWidget* parent = nullptr);
    ~UsbImportWindow() override;

    // Opens the report preview of the filled report table.
    void setPreview(std::function<void()> preview) { preview_ = std::move(preview); }
    // Where the drives come from (the platform's removable drives unless a test says else).
    void setDriveLister(std::function<std::vector<std::string>()> lister) { drives_ = std::move(lister); }

    // Activates the window (message cleared, drive list shown and rebuilt, blanks refilled,
    // no period chosen) and shows it modally.
    void run();
    void activate();

    QString message() const;
    bool periodChosen() const { return periodChosen_; }
    PeriodDialog* periodDialog() { return period_; }

public Q_SLOTS:
    void dateClicked();            // "Отчетная дата"
    void viewClicked();            // "Просмотр"
    void refreshDrives();          // "Обновить список устройств"
    void setDirectoryShown(bool directory);   // the toggle

private:
    void say(QWidget* field, const QString& text);

    const Configuration& config_;
    Clock& clock_;
    Operator& op_;
    ReportsState& reports_;
    std::function<void()> preview_;
    std::function<std::vector<std::string>()> drives_;
    bool periodChosen_ = false;
    QLineEdit* serial_;
    QComboBox* driveList_;
    QToolButton* refresh_;
    QLineEdit* directory_;
    QToolButton* toggle_;
    QListWidget* blanks_;
    QPushButton* date_;
    QLabel* message_;
    PeriodDialog* period_;
    FieldCheck* check_;
};

} // namespace kv
