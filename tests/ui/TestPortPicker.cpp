// "Выбор порта..." in the settings window, as the operator uses it: a USB adapter taken from the
// machine's list is kept under its by-id name, a device server is typed in (with the refusals
// of a missing address and of a port out of range), a cancel changes nothing, and the saved
// settings keep "Com3" as the port while "Ports" holds what it stands for.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "Refusal.h"
#include "Screenshot.h"
#include "channels/ui/PortPickerWindow.h"
#include "channels/ui/SettingsWindow.h"

using namespace kv;

namespace {

const char* const kAdapter = "/dev/serial/by-id/usb-Maker_USB_Serial_A1B2C3-if00-port0";

std::vector<SerialPortEntry> machinePorts()
{
    return {{"/dev/ttyS0", "/dev/ttyS0", "16550A UART", ""},
            {"/dev/ttyUSB0", kAdapter, "USB Serial", "A1B2C3"}};
}

template <class T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

class TestPortPicker : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<SettingsWindow> win_;

    // Opens the picker from the settings window and plays `steps` in it while it runs.
    QString pick(const std::function<void(PortPickerWindow&)>& steps)
    {
        QString fault;
        win_->setPortPickerHook([&](PortPickerWindow& picker) {
            QTimer::singleShot(0, &picker, [&] {
                steps(picker);
                if (picker.isVisible())
                    picker.reject();
            });
        });
        QTest::mouseClick(child<QPushButton>(win_.get(), "Button3"), Qt::LeftButton);
        return child<QLabel>(win_.get(), "LabelPortValue")->text();
    }

private Q_SLOTS:
    void init()
    {
        win_ = std::make_unique<SettingsWindow>();
        win_->setPortLister(machinePorts);
        ChannelSettings s;
        s.port = 2;   // Com3
        win_->activate(s);
        win_->show();
    }
    void cleanup() { win_.reset(); }

    void anAdapterIsKeptUnderItsStableName()
    {
        QCOMPARE(child<QLabel>(win_.get(), "LabelPortValue")->text(), QStringLiteral("/dev/ttyS2"));
        const QString shown = pick([](PortPickerWindow& p) {
            auto* grid = child<QTableWidget>(&p, "StringGrid1");
            QCOMPARE(grid->rowCount(), 2);
            QCOMPARE(grid->item(1, 2)->text(), QStringLiteral("A1B2C3"));
            // "Выбрать" with no port chosen is refused in the window.
            grid->setCurrentCell(-1, -1);
            child<QPushButton>(&p, "Button1")->click();
            QVERIFY(p.isVisible());
            const QString fault = test::refusalFault(grid, QStringLiteral("Не выбран порт"), child<QStatusBar>(&p, "StatusBar1"));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            grid->selectRow(1);
            QVERIFY(!test::refusalFrame(grid));
            test::screenshot(&p, "port-picker-serial.png");
            child<QPushButton>(&p, "Button1")->click();
            QVERIFY(!p.isVisible());
        });
        QCOMPARE(shown, QString::fromLatin1(kAdapter));

        QTest::mouseClick(child<QPushButton>(win_.get(), "Button1"), Qt::LeftButton);   // "Сохранить"
        QVERIFY(win_->saved());
        QCOMPARE(win_->form().port, 2);
        QCOMPARE(win_->settings().ports.device[2], std::string(kAdapter));
        QCOMPARE(win_->settings().ports.device[0], std::string("/dev/ttyS0"));
    }

    void aDeviceServerIsTypedInAndCheckedBeforeItIsTaken()
    {
        const QString shown = pick([](PortPickerWindow& p) {
            child<QTabWidget>(&p, "TabControl1")->setCurrentIndex(1);
            auto* host = child<QLineEdit>(&p, "Edit1");
            auto* port = child<QLineEdit>(&p, "Edit2");
            auto* status = child<QStatusBar>(&p, "StatusBar1");
            port->setText(QStringLiteral("2217"));
            child<QPushButton>(&p, "Button1")->click();
            QString fault = test::refusalFault(host, QStringLiteral("Не указан адрес сервера"), status);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            QTest::keyClicks(host, QStringLiteral("10.0.0.5"));
            port->setText(QStringLiteral("70000"));
            child<QPushButton>(&p, "Button1")->click();
            fault = test::refusalFault(port, QStringLiteral("Порт TCP: от 1 до 65535"), status);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            port->setText(QStringLiteral("2217"));
            test::screenshot(&p, "port-picker-network.png");
            child<QPushButton>(&p, "Button1")->click();
            QVERIFY(!p.isVisible());
        });
        QCOMPARE(shown, QStringLiteral("rfc2217://10.0.0.5:2217"));

        // Opened again, the picker shows the server's parts; raw TCP chosen, then cancelled.
        const QString again = pick([](PortPickerWindow& p) {
            QCOMPARE(child<QTabWidget>(&p, "TabControl1")->currentIndex(), 1);
            QCOMPARE(child<QLineEdit>(&p, "Edit1")->text(), QStringLiteral("10.0.0.5"));
            child<QComboBox>(&p, "ComboBox1")->setCurrentIndex(1);
            child<QPushButton>(&p, "Button2")->click();   // "Отмена"
        });
        QCOMPARE(again, QStringLiteral("rfc2217://10.0.0.5:2217"));

        // "Выход" drops the choice with the rest of the window's changes.
        QTest::mouseClick(child<QPushButton>(win_.get(), "Button2"), Qt::LeftButton);
        QVERIFY(!win_->saved());
    }
};

QTEST_MAIN(TestPortPicker)
#include "TestPortPicker.moc"
