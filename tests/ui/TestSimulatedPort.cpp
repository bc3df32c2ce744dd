// The "sim" port of the configuration as the program meets it: a simulated controller that
// keeps its own line speed, a simulated modem in front of it on the modem channel types, and
// the demonstration course unless the port says "sim:quiet". All on virtual time.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "SimWorkstation.h"
#include "channels/ui/LineSearchWindow.h"
#include "platform/WorkspacePorts.h"
#include "protocol/Commands.h"
#include "sim/Modem.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

using namespace kv;

namespace {

constexpr int kIndex2400 = 3;
constexpr int kIndex9600 = 5;

// The demo work folder with the program's own port opener, on a virtual clock.
struct Rig : test::SimWorkstation {
    std::unique_ptr<WorkspacePortOpener> ports;

    explicit Rig(const std::string& com1 = "sim")
        : SimWorkstation({.now = text::encodeDate(2026, 12, 11) + 0.5, .window = Window::Inactive, .line = Line::Unplugged})
    {
        // The port's value as the operator writes it into the configuration.
        QFile ini(QString::fromStdString((folder / "kvarnik.ini").string()));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ini.close();
        text.replace("Com1=sim", QByteArray("Com1=") + QByteArray::fromStdString(com1));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
        ini.close();
        ws->activate();
        ports = std::make_unique<WorkspacePortOpener>(*ws);
        ports->setSimClock(&clock);
        ws->setPortOpener(ports.get());
        QCOMPARE(ws->settings().ports.device[0], com1);
    }
    // Opens the configured port, connects (selects the addressed controller) and reads the
    // version: 0 when the controller answered.
    int reach()
    {
        if (!ws->openPort())
            return -1;
        if (!ws->connect())
            return -2;
        return readVersion();
    }
    ExchangeResult readVersion()
    {
        VersionInfo v;
        return ws->commands().readVersion(*ws->port(), ws->settings().channelType, v);
    }
};

} // namespace

class TestSimulatedPort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void portValuesNameTheControllersOptions()
    {
        struct Case {
            const char* value;
            bool valid;
            bool quiet;
            int baud;
            const char* at = "";   // the clock's start, as the program's date-time text
        };
        const Case cases[] = {
            {"sim", true, false, 0},          {"SIM", true, false, 0},
            {"sim:quiet", true, true, 0},     {"Sim: Quiet", true, true, 0},
            {"sim:2400", true, false, 2400},  {"sim:quiet,9600", true, true, 9600},
            {"sim:9600,quiet", true, true, 9600},
            {"sim:loud", false, false, 0},    {"sim:12", false, false, 0},
            {"sim:9999999", false, false, 0}, {"simulator", false, false, 0},
            {"/dev/ttyS0", false, false, 0},  {"", false, false, 0},
            {"sim:quiet,at=2026-12-11T10:20", true, true, 0, "11.12.2026 10:20"},
            {"sim:at=2027-02-28t23:59,2400", true, false, 2400, "28.02.2027 23:59"},
            {"sim:at=2026-12-11", false, false, 0}, {"sim:at=2027-02-29T10:00", false, false, 0},
            {"sim:at=2026-12-11T24:00", false, false, 0}, {"sim:at=1999-12-31T10:00", false, false, 0},
        };
        for (const Case& c : cases) {
            const auto v = sim::parseSimPortValue(c.value);
            QVERIFY2(v.has_value() == c.valid, c.value);
            if (v) {
                QVERIFY2(v->quiet == c.quiet, c.value);
                QVERIFY2(v->baud == c.baud, c.value);
                const QString at = v->at > 0 ? QString::fromStdString(text::formatDateTime("dd.mm.yyyy hh:nn", v->at))
                                             : QString();
                QCOMPARE(at, QString::fromUtf8(c.at));
            }
        }
    }

    void theControllerKeepsItsSpeedAndAnswersNoOtherSpeed()
    {
        Rig rig("sim:quiet");
        QCOMPARE(int(rig.ws->settings().speed), kIndex9600);   // the demo's configuration
        QCOMPARE(rig.reach(), 0);
        QCOMPARE(rig.ports->simulated()->station().controller().baud(), 9600);
        QVERIFY(!rig.ports->demoCoursePlaying());

        // The operator sets another speed: the controller in the field does not follow, and
        // the request at 2400 baud gets no valid answer.
        rig.ws->settings().speed = kIndex2400;
        rig.op.expectMessage("Задан неверный сетевой номер ЗЕНТАР или ошибка обмена");
        QVERIFY(rig.reach() != 0);
        QCOMPARE(rig.ports->simulated()->station().controller().baud(), 9600);

        // A port value naming a speed makes a controller at that speed.
        rig.ws->settings().ports.device[0] = "sim:quiet,2400";
        QCOMPARE(rig.reach(), 0);
        QCOMPARE(rig.ports->simulated()->station().controller().baud(), 2400);
        for (const auto& p : rig.op.problems())
            QFAIL(p.c_str());
    }

    void theSpeedSearchFromTheMenuFindsTheControllersSpeed()
    {
        Rig rig("sim:quiet");
        MainWindow win(*rig.ws, rig.op);
        win.activateWorkspace();
        QVERIFY(rig.ws->openPort());   // the controller is made at the configured 9600 baud
        rig.ws->closePort();
        rig.ws->settings().speed = 0;   // and the configuration says 300
        rig.ws->saveSettings();

        QString speedText, outcome;
        QTimer::singleShot(0, &win, [&] {
            auto* w = qobject_cast<LineSearchWindow*>(QApplication::activeModalWidget());
            QVERIFY(w);
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
            speedText = w->findChild<QLabel*>(QStringLiteral("LabelSpeed"))->text();
            outcome = w->findChild<QLabel*>(QStringLiteral("LabelOutcome"))->text();
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
        });
        win.action(QStringLiteral("actSpeedDetection"))->trigger();
        QCOMPARE(outcome, QStringLiteral("OK"));
        QCOMPARE(speedText, QStringLiteral("Скорость обмена   9600 бод"));
        QCOMPARE(int(rig.ws->settings().speed), kIndex9600);
        for (const auto& p : rig.op.problems())
            QFAIL(p.c_str());
    }

    void theDemosModemConfigurationsDialTheSimulatedModemAndReachTheController()
    {
        struct Case {
            const char* what;
            int channelType;
            bool words;         // "Символьный": the modem answers in words
            const char* init;   // null: the demo's own init string
        };
        const Case cases[] = {
            {"Hayes, digit answers", 6, false, nullptr},
            {"Hayes, word answers", 6, true, nullptr},
            // The default string's V0, left from a Hayes configuration, must not stop a GSM
            // modem that is read in words.
            {"GSM", 8, true, nullptr},
        };
        for (const Case& c : cases) {
            Rig rig("sim");
            ChannelSettings& s = rig.ws->settings();
            // What the operator sets in the settings window: a modem, the demo's init string.
            s.channelType = uint8_t(c.channelType);
            s.modem = true;
            s.simbol = c.words;
            s.phone = "84951234567";
            QCOMPARE(s.inimod, std::string("AT V0 E0 S7=60"));
            if (c.init)
                s.inimod = c.init;
            const int reached = rig.reach();
            if (reached != 0) {
                std::string seen;
                if (auto* m = dynamic_cast<sim::Modem*>(&rig.ports->simulated()->station().device()))
                    for (const auto& cmd : m->commands())
                        seen += cmd + " | ";
                for (const auto& p : rig.op.problems())
                    seen += " problem: " + p;
                QFAIL(qPrintable(QString::fromUtf8(c.what) + QStringLiteral(" ") + QString::number(reached) + QStringLiteral(" ") + QString::fromStdString(seen)));
            }
            auto* modem = dynamic_cast<sim::Modem*>(&rig.ports->simulated()->station().device());
            QVERIFY2(modem, c.what);
            QVERIFY2(modem->inCall(), c.what);
            QVERIFY2(modem->options().gsm == (c.channelType == 8), c.what);
            QVERIFY2(modem->lastDialled().find("84951234567") != std::string::npos, modem->lastDialled().c_str());
            // The course plays on any plain "sim" port, not only in the demo.
            QVERIFY2(rig.ports->demoCoursePlaying(), c.what);
            rig.ws->hangUpModem();
            QVERIFY2(!modem->inCall(), c.what);
            for (const auto& p : rig.op.problems())
                QFAIL(qPrintable(QString::fromUtf8(c.what) + QStringLiteral(": ") + QString::fromStdString(p)));
        }
    }
};

QTEST_MAIN(TestSimulatedPort)
#include "TestSimulatedPort.moc"
