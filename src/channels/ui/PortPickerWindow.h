#pragma once
#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "platform/PortList.h"

class QComboBox;
class QLineEdit;
class QStatusBar;
class QTabWidget;
class QTableWidget;

namespace kv {

class FieldCheck;

// "Выбор порта": what one of "Com1".."Com8" stands for. The first page lists the machine's
// serial ports with their description and USB serial number; the second takes a device
// server's address, raw TCP or RFC 2217. "Выбрать" gives the value for the "Ports" section:
// the port's stable name, or "tcp://HOST:PORT" / "rfc2217://HOST:PORT".
//
// Controls by object name: TabControl1 (pages Serial, Network), StringGrid1 ports (device,
// description, serial number, name kept), ComboBox1 kind, Edit1 host, Edit2 TCP port,
// Button1 "Выбрать", Button2 "Отмена", Button3 "Обновить", StatusBar1.
class PortPickerWindow : public QDialog {
    Q_OBJECT
public:
    using Lister = std::function<std::vector<SerialPortEntry>()>;
    PortPickerWindow(const QString& portName, const QString& current, QWidget* parent = nullptr, Lister lister = {});

    // The chosen value once "Выбрать" closed the window.
    QString value() const { return value_; }
    void refresh();
    void choose();

private:
    Lister lister_;
    std::vector<SerialPortEntry> ports_;
    QTabWidget* tabs_;
    QTableWidget* grid_;
    QComboBox* kind_;
    QLineEdit* host_;
    QLineEdit* tcpPort_;
    QStatusBar* status_;
    FieldCheck* check_;
    QString value_;
};

} // namespace kv
