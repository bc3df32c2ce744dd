// The USB-flash import window as the operator uses it: the serial number's keys, the messages
// of "Отчетная дата" and "Просмотр", the drive list and the folder, a report from the demo
// folder's sample drive.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <filesystem>

#include "Control.h"
#include "Refusal.h"
#include "SimWorkstation.h"
#include "WhenShown.h"
#include "reports/ui/PeriodDialog.h"
#include "usb/ui/UsbImportWindow.h"

using namespace kv;

namespace {

template <class T>
T* get(QWidget* w, const char* name) { return test::control<T>(w, name); }

// Typing as a keyboard does, Cyrillic letters included (a Russian layout reports the letter
// itself as the key).
void type(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
}

// The demo folder with its blanks loaded, a window on it without drives.
struct Rig {
    Rig()
    {
        ws.loadBlanksAndTitles();
        window.setDriveLister([this] { return drives; });
        window.setPreview([this] { ++previews; });
        window.activate();
        window.show();
    }
    QString message() const { return window.message(); }
    void click(const char* button) { QTest::mouseClick(get<QPushButton>(&window, button), Qt::LeftButton); }
    void selectBlank(const QString& name)
    {
        auto* list = get<QListWidget>(&window, "ListBox1");
        list->setCurrentItem(list->findItems(name, Qt::MatchExactly).front());
    }
    // "Отчетная дата" with the period dialog left by `button` ("Button1" Ввод, "Button2" Отказ).
    void choosePeriod(const char* button)
    {
        PeriodDialog* d = window.periodDialog();
        test::whenShown(d, [d, button] { QTest::mouseClick(get<QPushButton>(d, button), Qt::LeftButton); });
        click("Button1");
    }

    test::SimWorkstation st{
        {.window = test::SimWorkstation::Window::Inactive, .line = test::SimWorkstation::Line::Unplugged}};
    const std::filesystem::path& folder = st.folder;
    sim::VirtualClock& clock = st.clock;
    test::ScriptedOperator& op = st.op;
    Workspace& ws = *st.ws;
    UsbImportWindow window{ws.config(), clock, op, ws.reports()};
    std::vector<std::string> drives;
    int previews = 0;
};

} // namespace

class TestUsbImportWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serialNumberKeys()
    {
        Rig rig;
        auto* serial = get<QLineEdit>(&rig.window, "Edit1");
        serial->setFocus();
        type(serial, QStringLiteral("фgис-в"));
        QCOMPARE(serial->text(), QStringLiteral("ABCD"));
        type(serial, QStringLiteral("1"));   // a fifth key
        QCOMPARE(serial->text(), QStringLiteral("ABCD"));
        QTest::keyClick(serial, Qt::Key_Backspace);
        type(serial, QStringLiteral("e"));
        QCOMPARE(serial->text(), QStringLiteral("ABCE"));
    }

    // Each missing input in turn: its message, the field marked, and nothing built.
    void viewNamesWhatIsMissing()
    {
        Rig rig;
        auto* blanks = get<QListWidget>(&rig.window, "ListBox1");
        auto* serial = get<QLineEdit>(&rig.window, "Edit1");
        auto* drives = get<QComboBox>(&rig.window, "ComboBox1");
        auto* folder = get<QLineEdit>(&rig.window, "Edit2");
        auto* toggle = get<QToolButton>(&rig.window, "SpeedButton1");
        QVERIFY(rig.message().isEmpty());

        rig.click("Button2");
        QCOMPARE(rig.message(), QStringLiteral("Необходимо выбрать отчетный бланк"));
        KV_VERIFY_REFUSED(blanks, rig.message(), nullptr);
        rig.click("Button1");   // "Отчетная дата" without a blank
        QCOMPARE(rig.message(), QStringLiteral("Необходимо выбрать отчетный бланк"));

        rig.selectBlank(QStringLiteral("Суточный отчет за месяц"));
        rig.click("Button2");
        QCOMPARE(rig.message(), QStringLiteral("Необходимо указать дату для составления отчета"));
        KV_VERIFY_REFUSED(get<QPushButton>(&rig.window, "Button1"), rig.message(), nullptr);
        test::screenshot(&rig.window, "usb-import-no-date.png");

        rig.ws.reportPeriod() = {text::encodeDate(2026, 3, 1), text::encodeDate(2026, 3, 5)};
        rig.choosePeriod("Button2");   // "Отказ": the line cleared, still no period
        QVERIFY(rig.message().isEmpty());
        QVERIFY(!rig.window.periodChosen());
        rig.choosePeriod("Button1");
        QCOMPARE(rig.message(), QStringLiteral("Просмотр отчетов c 01.03.2026 года по 05.03.2026 года"));
        QVERIFY(rig.window.periodChosen());

        // No drive in the list; then the folder field, emptied.
        QCOMPARE(drives->count(), 0);
        rig.click("Button2");
        QCOMPARE(rig.message(), QStringLiteral("Необходимо указать устройство usb-flash"));
        KV_VERIFY_REFUSED(drives, rig.message(), nullptr);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Данные с Usb-flas"));
        QVERIFY(get<QToolButton>(&rig.window, "SpeedButton2")->isVisible());
        toggle->click();
        QCOMPARE(toggle->toolTip(), QStringLiteral("Выбор файлов на диске"));
        QVERIFY(folder->isVisible() && !drives->isVisible());
        QVERIFY(!get<QToolButton>(&rig.window, "SpeedButton2")->isVisible());
        const QString sample = folder->text();
        QVERIFY(sample.endsWith(QStringLiteral("usb-flash")));   // the demo's sample drive
        folder->clear();
        rig.click("Button2");
        QCOMPARE(rig.message(), QStringLiteral("Необходимо указать устройство usb-flash"));
        KV_VERIFY_REFUSED(folder, rig.message(), nullptr);

        folder->setText(sample);
        rig.click("Button2");
        QCOMPARE(rig.message(), QStringLiteral("Не указан заводской номер"));
        KV_VERIFY_REFUSED(serial, rig.message(), nullptr);
        type(serial, QStringLiteral("1 2"));
        rig.click("Button2");
        QCOMPARE(rig.message(), QStringLiteral("Ошибка заводского номера"));
        test::screenshot(&rig.window, "usb-import-serial-error.png");

        // Another controller's number, or one whose folder holds no file: no report, and the
        // operator is told what was looked for where.
        for (const char* number : {"1a2c", "FFFF"}) {
            serial->clear();
            type(serial, QString::fromLatin1(number));
            rig.click("Button2");
            QCOMPARE(rig.previews, 0);
            QCOMPARE(rig.message(), QStringLiteral("Нет файлов *.SNS контроллера с заводским номером %1 в %2")
                                        .arg(QString::fromLatin1(number).toUpper(), sample));
            KV_VERIFY_REFUSED(serial, rig.message(), nullptr);
        }
        for (const auto& p : rig.op.problems())
            QFAIL(p.c_str());
    }

    void buildsTheReportFromTheSampleDriveInTheDriveList()
    {
        Rig rig;
        rig.drives = {(rig.folder / "usb-flash").string() + "/"};
        rig.window.refreshDrives();
        type(get<QLineEdit>(&rig.window, "Edit1"), QStringLiteral("1а2в"));   // Cyrillic а, в
        QCOMPARE(get<QLineEdit>(&rig.window, "Edit1")->text(), QStringLiteral("1F2D"));
        get<QLineEdit>(&rig.window, "Edit1")->setText(QStringLiteral("1A2B"));
        rig.selectBlank(QStringLiteral("Суточный отчет за месяц"));
        rig.ws.reportPeriod() = {text::encodeDate(2026, 3, 1), text::encodeDate(2026, 3, 5)};
        rig.choosePeriod("Button1");
        test::screenshot(&rig.window, "usb-import-ready.png");
        rig.click("Button2");
        QCOMPARE(rig.previews, 1);
        const ReportTable& t = rig.ws.reportTable();
        QCOMPARE(t.rowCount, 6);
        QCOMPARE(QString::fromStdString(t.cell(0, 5)), QStringLiteral("За 5 дней :"));
        QVERIFY(t.cell(1, 0).find("...") == std::string::npos);   // values, not placeholders
        QVERIFY(t.cell(1, 0).find('.') != std::string::npos);
        // An operator with a Russian locale reads the same numbers with a comma.
        {
            QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
            const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::system()); });
            const std::string withPoint = rig.ws.reportTable().cell(1, 0);
            rig.click("Button2");
            QCOMPARE(rig.previews, 2);
            std::string withComma = rig.ws.reportTable().cell(1, 0);
            std::replace(withComma.begin(), withComma.end(), ',', '.');
            QCOMPARE(withComma, withPoint);
            QVERIFY(rig.ws.reportTable().cell(1, 0).find(',') != std::string::npos);
        }

        // Activated again: the message cleared, the drive list shown, the blank still chosen,
        // no period.
        rig.window.activate();
        QVERIFY(rig.message().isEmpty());
        QCOMPARE(get<QListWidget>(&rig.window, "ListBox1")->currentItem()->text(), QStringLiteral("Суточный отчет за месяц"));
        QVERIFY(!rig.window.periodChosen());
        for (const auto& p : rig.op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestUsbImportWindow)
#include "TestUsbImportWindow.moc"
