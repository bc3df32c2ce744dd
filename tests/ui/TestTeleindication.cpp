// The teleindication window on the offscreen platform: the grid filled column by column, the
// lamps and texts before and after a telesignal poll, the one-second refresh, telecontrol, and
// the window polling on its own over the workspace's line to the simulated controller.
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <memory>

#include "SimWorkstation.h"
#include "protocol/LineControl.h"
#include "base/ui/MenuAccelerators.h"
#include "telecontrol/ui/TeleindicationWindow.h"

using namespace kv;
using Buffer = sim::Controller::Buffer;
using Cells = TeleindicationCells;

namespace {

// Full green marks a signal in its normal state and full red one in alarm; the lamp checks below
// compare sampled pixels against exactly these two colours.
const QColor kGreen(0, 255, 0), kRed(255, 0, 0);

// Each description gets a numbered name, the given kind byte and bit, and short shared state
// texts; tests that need particular lengths or wording overwrite the name and texts afterwards.
BitSignal described(int i, uint8_t kind, uint8_t bit)
{
    BitSignal s;
    s.name = "Сигнал " + std::to_string(i);
    s.kind = kind;
    s.bit = bit;
    s.normalText = "норма";
    s.alarmText = "авария";
    return s;
}

// The online view as far as the watch needs it.
class ViewHost final : public TelesignalHost {
public:
    // Hands the watch the port opened in init; it stays null until init stores it.
    SerialPort* port() override { return line; }
    int channelType() const override { return 0; }
    int switchChannel() const override { return 0; }
    // Poll permission is kept in a field, so whatever the watch sets through setPollAllowed is
    // what it reads back.
    bool pollAllowed() const override { return allowed; }
    void setPollAllowed(bool a) override { allowed = a; }
    // The status, busy, lamp and sound hooks do nothing here; the tests judge the window by
    // grabbing its drawing instead.
    void showStatus(const std::string&) override {}
    void setBusy(bool) override {}
    void drawSignalLamp(int) override {}
    bool soundOn() const override { return false; }
    void playSound(int) override {}
    SerialPort* line = nullptr;
    bool allowed = true;
};

// Whether any pixel of `area` differs from white.
bool inked(const QImage& img, const QRect& area)
{
    // QRect's bottom and right are inclusive, so the loops cover the whole area; the scan stops at
    // the first non-white pixel, and an empty area gives false.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) != QColor(Qt::white))
                return true;
    return false;
}


} // namespace

class TestTeleindication : public QObject {
    Q_OBJECT
private:
    sim::VirtualClock clock_;
    NullEventPump pump_;
    NullTraceLog trace_;
    std::unique_ptr<Exchange> exchange_;
    std::unique_ptr<CanLink> can_;
    std::unique_ptr<Commands> cmds_;
    std::unique_ptr<sim::SimPortOpener> sim_;
    std::unique_ptr<SerialPort> port_;
    BitSignalTable table_;
    std::unique_ptr<TelesignalWatch> watch_;
    ViewHost host_;
    std::unique_ptr<TeleindicationWindow> win_;

    // The controller inside the simulated station, whose input buffer bits the tests set before a
    // poll.
    sim::Controller& ctl() { return sim_->station().controller(); }
    QImage drawing() { return win_->cells()->grab().toImage(); }
    QRect stateTextArea(const QRect& cell) { return win_->cells()->stateRect(cell); }
    // Samples the centre of cell i's lamp square in a grid of `rows` rows, one pixel that tells
    // the lamp's colour.
    QColor lampOf(const QImage& img, int i, int rows)
    {
        return img.pixelColor(Cells::lampRect(win_->cells()->cellRect(i, rows)).center());
    }

private Q_SLOTS:
    void init()
    {
        // Order matters: the CAN link and the commands take the exchange by reference, the port is
        // opened through the simulated opener on that exchange, and the host must hold the port
        // before the watch polls.
        exchange_ = std::make_unique<Exchange>(clock_, pump_, trace_);
        can_ = std::make_unique<CanLink>(*exchange_);
        cmds_ = std::make_unique<Commands>(*exchange_, *can_);
        sim_ = std::make_unique<sim::SimPortOpener>(sim::StationOptions{}, &clock_);
        port_ = openLine(*sim_, "Com1", 5, 0, *exchange_);
        host_.line = port_.get();
        // table_ belongs to the test object, which lives across slots, so it is emptied; the new
        // watch and window both read this one table.
        table_.clear();
        watch_ = std::make_unique<TelesignalWatch>(*cmds_, clock_, table_);
        win_ = std::make_unique<TeleindicationWindow>(table_);
    }
    void cleanup()
    {
        // The window is released before the watch it may have been attached to.
        win_.reset();
        watch_.reset();
    }

    void fiveSignalsFillTwoRowsColumnByColumn()
    {
        // Five signals take two rows, so the grid has four columns of two cells with a one-pixel
        // border round it; with 157×26 cells the drawing is 630×54.
        QCOMPARE(Cells::rowsFor(5), 2);
        const QSize cell = win_->cells()->cellSize();
        QVERIFY(cell.width() >= 157 && cell.height() >= 26);
        QCOMPARE(win_->cells()->drawingSize(5), QSize(cell.width() * 4 + 2, cell.height() * 2 + 2));
        const int w = cell.width(), h = cell.height();
        // Cells run down each column before moving right: cell i sits at column i/2, row i%2, so
        // cell 5 starts at (1+2w, 1+h).
        const QPoint expected[] = {{1, 1}, {1, 1 + h}, {1 + w, 1}, {1 + w, 1 + h},
                                   {1 + 2 * w, 1}, {1 + 2 * w, 1 + h}, {1 + 3 * w, 1}, {1 + 3 * w, 1 + h}};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(win_->cells()->cellRect(i, 2).topLeft(), expected[i]);
        // The lamp is a 10×10 square four pixels in from the cell's left edge and centred
        // vertically; with h = 26 its top is 1 + 8 = 9.
        QCOMPARE(Cells::lampRect(win_->cells()->cellRect(4, 2)), QRect(1 + 2 * w + 4, 1 + (h - 10) / 2, 10, 10));
    }

    void textsAreInTheWindowFontAndFitTheirCells()
    {
        // The longest name and state texts the file holds, in the program's own font.
        BitSignal s = described(0, 0x00, 0);
        s.name = "Температура в помещении";
        s.normalText = "в норме";
        s.alarmText = "ниже нормы, проверить";
        table_.append(s);
        const QFontMetrics fm(win_->cells()->font());
        QCOMPARE(win_->cells()->font(), win_->font());
        const QRect cell = win_->cells()->cellRect(0, 1);
        // Both the name and the state rectangle must be at least as wide as the longer texts and
        // lie inside the cell.
        for (const QRect& r : {win_->cells()->nameRect(cell), win_->cells()->stateRect(cell)}) {
            QVERIFY(r.height() >= fm.height());
            QVERIFY(r.width() >= fm.horizontalAdvance(QString::fromStdString(s.name)));
            QVERIFY(r.width() >= fm.horizontalAdvance(QString::fromStdString(s.alarmText)));
            QVERIFY(cell.contains(r));
        }
    }

    void lampsStayWhiteUntilTheFirstPollThenFollowTheStates()
    {
        for (int i = 0; i < 5; ++i)
            table_.append(described(i, 0x00, uint8_t(i)));
        table_.at(3).normal = 1;   // its bit is clear: alarm
        // A period of 1 lets the single tickStep below poll at once.
        watch_->start(1);
        win_->attachWatch(*watch_);
        win_->show();
        QVERIFY(QTest::qWaitForWindowExposed(win_.get()));

        QImage img = drawing();
        QCOMPARE(img.size(), win_->cells()->drawingSize(5));
        for (int i = 0; i < 5; ++i) {
            // Before any poll every described cell has a white lamp and an empty state area.
            QCOMPARE(lampOf(img, i, 2), QColor(Qt::white));
            QVERIFY(!inked(img, stateTextArea(win_->cells()->cellRect(i, 2))));
        }
        // The three cells beyond the descriptions have their frames but no lamp.
        QVERIFY(lampOf(img, 5, 2) != QColor(Qt::white));
        QVERIFY(lampOf(img, 5, 2) == lampOf(img, 7, 2));

        // The watch polls the simulated controller, then the window's tick repaints from what the
        // watch has read.
        watch_->tickStep(1, host_);
        QVERIFY(watch_->signalsRead());
        win_->tick();
        img = drawing();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(lampOf(img, i, 2), i == 3 ? kRed : kGreen);
        // Cells 0 and 3 now carry a state text, while cell 5 has no description and stays blank.
        QVERIFY(inked(img, stateTextArea(win_->cells()->cellRect(0, 2))));
        QVERIFY(inked(img, stateTextArea(win_->cells()->cellRect(3, 2))));
        QVERIFY(!inked(img, stateTextArea(win_->cells()->cellRect(5, 2))));

        // A bit leaving its normal state shows red after the next poll and tick.
        ctl().setBit(Buffer::Input, 0, 1, true);
        watch_->tickStep(1, host_);
        win_->tick();
        QCOMPARE(lampOf(drawing(), 1, 2), kRed);
    }

    void telecontrolHidesTheWindowAndAsksForAPoll()
    {
        table_.append(described(0, 0x00, 0));
        watch_->start(10);
        watch_->tickStep(1, host_);
        // After the first poll the countdown stands at the full period of 10; the telecontrol
        // action must bring it down to 0.
        QCOMPARE(watch_->countdown(), 10);
        win_->attachWatch(*watch_);
        win_->show();
        bool hiddenMeanwhile = false;
        // The callback runs while telecontrol is in progress and records whether the window was
        // hidden at that moment; afterwards the window must be visible again.
        win_->setTelecontrol([&] { hiddenMeanwhile = !win_->isVisible(); });
        auto* act = win_->findChild<QAction*>(QStringLiteral("actTelecontrol"));
        QVERIFY(act);
        // shownText drops the & marker that text() keeps, as the two checks on the exit action
        // show.
        QCOMPARE(shownText(act), QStringLiteral("Телеуправление"));
        act->trigger();
        QVERIFY(hiddenMeanwhile);
        QVERIFY(win_->isVisible());
        QCOMPARE(watch_->countdown(), 0);

        auto* exit = win_->findChild<QAction*>(QStringLiteral("actExit"));
        QCOMPARE(shownText(exit), QStringLiteral("Выход"));
        QCOMPARE(exit->text(), QStringLiteral("&Выход"));
        exit->trigger();
        QVERIFY(!win_->isVisible());
    }

    void sizedForTheWholeGridAndCentred()
    {
        for (int i = 0; i < 64; ++i)
            table_.append(described(i, 0x00, uint8_t(i)));
        win_->attachWatch(*watch_);
        // fitToSignals sizes the window for all 64 cells, so neither scroll bar appears, and
        // places it within two pixels of the centre of the screen's available area.
        win_->fitToSignals();
        win_->show();
        QVERIFY(QTest::qWaitForWindowExposed(win_.get()));
        auto* scroll = win_->findChild<QScrollArea*>(QStringLiteral("ScrollBox1"));
        QCOMPARE(win_->cells()->size(), win_->cells()->drawingSize(64));
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        const QRect avail = win_->screen()->availableGeometry();
        QVERIFY(qAbs(win_->frameGeometry().center().x() - avail.center().x()) <= 2);
        QVERIFY(qAbs(win_->frameGeometry().center().y() - avail.center().y()) <= 2);
    }

    // Opened from the main window no online view polls: the window reads the signals itself.
    void pollsOnItsOwnOverTheWorkspaceLine()
    {
        // A controller on its own parameter table.
        test::SimWorkstation at({.now = sim::VirtualClock{}.now(), .window = test::SimWorkstation::Window::None,
                                 .station = [](sim::StationOptions& o) { o.controller.spravPath.clear(); }});
        // The workspace's port must be opened and connected before the window can poll over it.
        Workspace& ws = *at.ws;
        QVERIFY(ws.openPort());
        QVERIFY(ws.connect());

        table_.append(described(0, 0x10, 5));   // output buffer 0, bit 5
        table_.append(described(1, 0x21, 9));   // indication buffer 1, bit 9
        // Only the indication bit is set: signal 0's output bit stays clear and reads normal
        // (green), while signal 1 reads alarm (red).
        at.station().setBit(Buffer::Indication, 1, 9, true);
        win_->watchOwnLine(ws);
        win_->show();
        // On its own line the first tick already polls, with no separate tickStep.
        win_->tick();
        QVERIFY(win_->watch()->signalsRead());
        QImage img = drawing();
        QCOMPARE(lampOf(img, 0, 1), kGreen);
        QCOMPARE(lampOf(img, 1, 1), kRed);
        // Nothing to say: no blank status band under the lamps.
        auto* status = win_->findChild<QLabel*>(QStringLiteral("StatusText"));
        QVERIFY(!status->isVisible());
        // The height is remembered to show that the status band grows the window once it has text.
        const int heightBefore = win_->height();

        // A silent line shows its failure under the drawing and keeps the lamps.
        at.controller->station().faults().always(sim::Fault::NoAnswer);
        // Every exchange now goes unanswered; ticking as many times as the workspace's timTc
        // setting is enough for the failure to reach the status line.
        for (int i = 0; i < ws.settings().timTc; ++i)
            win_->tick();
        QVERIFY(status->text().startsWith(QString::fromUtf8(kOutputBufferText)));
        QVERIFY(status->isVisible());
        QVERIFY(win_->height() > heightBefore);
        QCOMPARE(lampOf(drawing(), 1, 1), kRed);
        win_->close();
        // Any problem the scripted operator recorded fails the slot.
        for (const auto& p : at.op.problems())
            QFAIL(p.c_str());
    }

    void picture()
    {
        // The picture is only taken when a screenshot folder is configured.
        if (test::screenshotDir().isEmpty())
            QSKIP("set KV_SCREENSHOT_DIR to save a picture of the window");
        const char* names[] = {"Насос подпитки 1", "Насос подпитки 2", "Дверь теплового пункта", "Давление подачи",
                               "Затопление приямка", "Клапан ГВС", "Питание 220 В", "Сигнализация пожара",
                               "Задвижка на вводе", "Температура в помещении", "Резервный насос"};
        const char* normals[] = {"работает", "работает", "закрыта", "в норме", "сухо", "закрыт",
                                 "есть", "норма", "открыта", "в норме", "в резерве"};
        const char* alarms[] = {"остановлен", "остановлен", "открыта", "ниже нормы", "вода в приямке", "открыт",
                                "нет питания", "ПОЖАР", "закрыта", "ниже нормы", "включен"};
        for (int i = 0; i < 11; ++i) {
            BitSignal s = described(i, 0x00, uint8_t(i));
            s.name = names[i];
            s.normalText = normals[i];
            s.alarmText = alarms[i];
            table_.append(s);
        }
        // Bits 2, 4 and 7 are set while every normal is 0, so those three signals show alarm.
        for (int bit : {2, 4, 7})
            ctl().setBit(Buffer::Input, 0, bit, true);
        watch_->start(1);
        watch_->tickStep(1, host_);
        win_->attachWatch(*watch_);
        win_->fitToSignals();
        win_->show();
        QVERIFY(QTest::qWaitForWindowExposed(win_.get()));
        win_->tick();
        QVERIFY(test::screenshot(win_.get(), QStringLiteral("teleindication.png")));
    }
};

QTEST_MAIN(TestTeleindication)
#include "TestTeleindication.moc"
