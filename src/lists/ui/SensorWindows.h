#pragma once
#include <QDialog>
#include <optional>
#include <vector>

#include "lists/EnteredSensors.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;

namespace kv {

class Operator;
class WindowRead;
class ControllerLink;

// The change window ("Изменить значение датчика"): the sensor's name, "Новое значение",
// `ButtonChange` "Изменить", `ButtonExit` "Выход", and the result panel (`Result`, `Progress`).
class SensorChangeWindow : public QDialog {
    Q_OBJECT
public:
    explicit SensorChangeWindow(ControllerLink& ws, QWidget* parent = nullptr);

    // Clears the field, hides the result panel and shows the window modally for sensor n.
    // Returns the value the list row should show, when one was read.
    std::optional<double> run(int sensor, const QString& name);
    void prepare(int sensor, const QString& name);
    void changeValue();
    std::optional<double> shown() const { return shown_; }
    QLineEdit* field() const { return field_; }
    QLabel* result() const { return result_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ControllerLink& ws_;
    int sensor_ = 0;
    std::optional<double> shown_;
    QLabel* name_ = nullptr;
    QLineEdit* field_ = nullptr;
    QWidget* panel_ = nullptr;
    QLabel* result_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

// The sensor list window: name entry (the grid `StD` editable, "Сохранить") or value view
// (values read from the controller, "Изменить").
class SensorListWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Names, Values };
    explicit SensorListWindow(ControllerLink& ws, QWidget* parent = nullptr);

    void run(Mode mode);
    void prepare(Mode mode);
    // Value view: reads every listed sensor's descriptor and value.
    void readValues();
    // Name entry: checks the rows and saves the list. True when saved.
    bool saveNames();
    // Value view: "Изменить" on the current row (ask: after the double-click question).
    void changeRow(int row, bool ask);

    QTableWidget* grid() const { return grid_; }
    QLabel* message() const { return message_; }
    bool modified() const { return modified_; }
    SensorChangeWindow* changeWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();

    ControllerLink& ws_;
    Mode mode_ = Mode::Names;
    std::vector<NamedSensor> list_;
    std::vector<bool> entered_;
    bool modified_ = false;
    QTableWidget* grid_ = nullptr;
    QPushButton* action_ = nullptr;
    QLabel* message_ = nullptr;
    QProgressBar* progress_ = nullptr;
    SensorChangeWindow* change_ = nullptr;
    WindowRead* read_ = nullptr;
};

} // namespace kv
