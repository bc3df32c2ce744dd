// The service window driven as the operator drives it, on the offscreen platform, against the
// simulated controller in virtual time.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QDateEdit>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

#include "Control.h"
#include "Refusal.h"
#include "SimWorkstation.h"
#include "online/ui/ServiceWindow.h"

using namespace kv;

// Each test opens one ServiceWindow page with runPage, drives its controls by object name inside
// openPage's callback, then checks the page's return value and the simulated controller, which
// starts every test in Stop.
class TestServiceWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::SimWorkstation> st_;
    Workspace* ws_ = nullptr;
    // The window refers to the workspace, so cleanup destroys it before the station shuts down.
    std::unique_ptr<ServiceWindow> win_;

    template <class T>
    T* get(const char* name) { return test::control<T>(win_.get(), name); }
    // A real mouse click, so the button's ordinary clicked path runs.
    void click(const char* name) { QTest::mouseClick(get<QPushButton>(name), Qt::LeftButton); }
    // Runs `act` once the page is open and has done its opening work; a failed check inside
    // still closes the window. Returns the page's result.
    bool openPage(int mode, std::function<void()> act)
    {
        // Queued means act runs from the loop runPage spins, after pageReady's emitter has
        // returned; single-shot drops the connection after one use, so a second openPage in the
        // same test does not run the first callback again.
        connect(
            win_.get(), &ServiceWindow::pageReady, this,
            [this, act] {
                act();
                // A failed check returns early from act, leaving the window open; rejecting it
                // lets runPage return instead of blocking the test.
                if (win_->isVisible())
                    win_->reject();
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        // runPage returns only when the page closes; its bool is what the tests call confirmed.
        return win_->runPage(mode);
    }
    sim::Controller& controller() { return st_->station(); }

private Q_SLOTS:
    void init()
    {
        // The controller starts in Stop, so a successful run page shows up as a state change.
        st_ = std::make_unique<test::SimWorkstation>(test::SimWorkstation::Options{
            .window = test::SimWorkstation::Window::None,
            .events = test::SimWorkstation::Events::Delivered,
            .station = [](sim::StationOptions& o) { o.controller.state = sim::RunState::Stop; }});
        QVERIFY(st_->dir.isValid());
        ws_ = st_->ws.get();
        QVERIFY(ws_->openPort());
        QVERIFY(ws_->connect());
        win_ = std::make_unique<ServiceWindow>(*ws_);
    }
    void cleanup()
    {
        // Every problem shutDown reports becomes a failure, so leftover expected dialogs or
        // exchanges are caught per test.
        win_.reset();
        for (const auto& p : st_->shutDown())
            QFAIL(p.c_str());
    }

    void runPageSwitchesTheControllerAndConfirms()
    {
        const bool confirmed = openPage(kServiceRun, [this] {
            QCOMPARE(win_->windowTitle(), QStringLiteral("Первести ЗЕНТАР в режим РАБОТА"));
            // The password field opens at 0000; the progress bar and Panel1 stay hidden until
            // Button6 sends the command.
            QCOMPARE(get<QLineEdit>("Edit1")->text(), QStringLiteral("0000"));
            QVERIFY(!get<QProgressBar>("ProgressBar3")->isVisible());
            QVERIFY(!get<QWidget>("Panel1")->isVisible());
            click("Button6");
            QCOMPARE(get<QLabel>("Label5")->text(), QStringLiteral("Выполнено"));
            QVERIFY(get<QProgressBar>("ProgressBar3")->isVisible());
            test::screenshot(win_.get(), QStringLiteral("service_run.png"));
            click("Button7");
        });
        QVERIFY(confirmed);
        // Work rather than Stop proves the RUN command actually reached the controller.
        QCOMPARE(int(controller().state()), int(sim::RunState::Work));
        QVERIFY(!win_->isVisible());
    }

    void wrongPasswordOrDeadLineIsNotConfirmed()
    {
        const bool confirmed = openPage(kServiceRun, [this] {
            // No password: nothing is sent, the field says why until something is typed.
            get<QLineEdit>("Edit1")->clear();
            click("Button6");
            KV_VERIFY_REFUSED(get<QLineEdit>("Edit1"), QString::fromUtf8(kNoPasswordReason), nullptr);
            // Still Stop: an empty password sends nothing.
            QCOMPARE(int(controller().state()), int(sim::RunState::Stop));
            // The controller refuses the wrong password: message box, no RUN command.
            controller().setPassword(0x1234);
            get<QLineEdit>("Edit1")->setText(QStringLiteral("12"));
            // Typing clears the field's refusal mark left by the empty-password attempt.
            KV_VERIFY_NOT_REFUSED(get<QLineEdit>("Edit1"));
            st_->op.expectMessage("Задан неверный пароль доступа ");
            click("Button6");
            QCOMPARE(get<QLabel>("Label5")->text(), QString());
            QCOMPARE(int(controller().state()), int(sim::RunState::Stop));
            // The right one on a line that has gone dead: the command's own message.
            get<QLineEdit>("Edit1")->setText(QStringLiteral("1234"));
            // With the right password but no reply, Label5 shows the exchange message for
            // NoAnswer; the fault is cleared before Button7 so closing is unaffected.
            st_->controller->station().faults().arm(sim::Fault::NoAnswer, sim::Faults::kUntilCleared);
            click("Button6");
            QCOMPARE(get<QLabel>("Label5")->text(), QString::fromStdString(exchangeMessage(xr::NoAnswer)));
            st_->controller->station().faults().clearAll();
            click("Button7");
        });
        // None of the three attempts switched the controller, so closing with Button7 does not
        // confirm the page.
        QVERIFY(!confirmed);
    }

    void exitDuringTheWaitEndsThePage()
    {
        controller().setState(sim::RunState::Restart);   // stays there: no RUN completes it
        const bool confirmed = openPage(kServiceRun, [this] {
            st_->controller->station().faults().clearAll();
            get<QLineEdit>("Edit1")->setText(QStringLiteral("FFFF"));
            // The zero-delay timer fires while Button6's click is still waiting on the controller,
            // so Button7 is pressed from inside that wait.
            QTimer::singleShot(0, this, [this] { click("Button7"); });
            click("Button6");
            QCOMPARE(get<QLabel>("Label5")->text(), QString());
        });
        QVERIFY(!confirmed);
        // Zero depth shows the busy state taken for the wait was released when the page ended
        // early.
        QCOMPARE(st_->op.busyDepth, 0);
    }

    void resetPageWorksAsItOpensOnceTheOperatorSaysYes()
    {
        // No: the window goes at once, and the controller keeps what it has accumulated.
        st_->op.expectQuestion(kResetFailuresQuestion, false);
        // Answering no makes runPage return false without showing the window, so no pageReady
        // callback is needed.
        QVERIFY(!win_->runPage(kServiceResetFailures));
        QVERIFY(!win_->isVisible());
        // The status byte's 0x04 bit, read at the current simulated time, is still zero.
        QCOMPARE(controller().statusByte(st_->controller->station().clock().nowUs()) & 0x04, 0);

        st_->op.expectQuestion(kResetFailuresQuestion, true);
        // With yes, the reset runs as the page opens, so Label2 already reads done when the
        // callback runs.
        const bool confirmed = openPage(kServiceResetFailures, [this] {
            QCOMPARE(win_->windowTitle(), QStringLiteral("Сброс накопленных отказов ЗЕНТАР"));
            QCOMPARE(get<QLabel>("Label2")->text(), QStringLiteral("Выполнено"));
            QVERIFY(!get<QWidget>("Panel4")->isVisible());
            click("Button1");
        });
        QVERIFY(confirmed);
    }

    void clockPageShowsTheControllerTime()
    {
        // The date and time add up to a day count with a fraction for the time of day; one minute
        // is 1/1440 of a day.
        controller().setDateTime(text::encodeDate(2026, 5, 1) + text::encodeTime(23, 59, 0));
        openPage(kServiceReadClock, [this] {
            QCOMPARE(win_->windowTitle(), QStringLiteral("Чтение текущего времени ЗЕНТАР"));
            QCOMPARE(get<QLabel>("Label7")->text(), QStringLiteral("1  мая  2026  года"));
            QCOMPARE(get<QLabel>("Label8")->text(), QStringLiteral("23  часов  59  минут"));
            test::screenshot(win_.get(), QStringLiteral("service_clock.png"));
            click("Button5");
        });
    }

    void speedPagePreselectsTheConfiguredSpeedAndChangesIt()
    {
        ws_->settings().speed = 9;   // 57600: above what the page offers
        const bool confirmed = openPage(kServiceChangeSpeed, [this] {
            QCOMPARE(win_->windowTitle(), QStringLiteral("Изменить скорость обмена с ЗЕНТАР"));
            // Seven speed buttons; the configured index 9 is above them, so the 19200 button is
            // the one expected to be checked.
            const auto items = get<QWidget>("RadioGroup1")->findChildren<QRadioButton*>();
            QCOMPARE(items.size(), 7);
            QRadioButton* checked = nullptr;
            for (auto* r : items)
                if (r->isChecked())
                    checked = r;
            QVERIFY(checked);
            QCOMPARE(checked->text(), QStringLiteral("19200 бод "));
            // The index goes back to 5 before the change, so the change starts from the speed the
            // controller is actually on.
            ws_->settings().speed = 5;   // back to the line the controller is on
            for (auto* r : items)
                if (r->text() == QStringLiteral("  4800 бод"))
                    r->setChecked(true);
            click("Button2");
            QCOMPARE(get<QLabel>("Label3")->text(), QStringLiteral("Перевод на скорость   4800 бод"));
            QCOMPARE(get<QLabel>("Label4")->text(), QStringLiteral("  OK"));
            test::screenshot(win_.get(), QStringLiteral("service_speed.png"));
            click("Button3");
        });
        QVERIFY(confirmed);
        // 4800 is stored as index 4, and the workspace port and the controller both move to it.
        QCOMPARE(int(ws_->settings().speed), 4);
        QCOMPARE(ws_->port()->params().baud, 4800);
        QCOMPARE(controller().baud(), 4800);
    }

    void clockSetPageSetsTheControllerClock()
    {
        const bool confirmed = openPage(kServiceSetClock, [this] {
            QCOMPARE(win_->windowTitle(), QStringLiteral("Установить время ЗЕНТАР"));
            auto* hour = get<QSpinBox>("SpinEdit1");
            auto* minute = get<QSpinBox>("SpinEdit2");
            QCOMPARE(hour->value(), 10);   // the computer's time
            QCOMPARE(minute->value(), 30);
            QVERIFY(get<QWidget>("GroupBox2")->isVisible());
            // The spin boxes wrap: 59 plus one gives 0 and back, 0 minus one gives 23, ending at
            // 23:59.
            minute->setValue(59);
            minute->stepBy(1);
            QCOMPARE(minute->value(), 0);
            minute->stepBy(-1);
            QCOMPARE(minute->value(), 59);
            hour->setValue(0);
            hour->stepBy(-1);
            QCOMPARE(hour->value(), 23);
            // 2027 is inside the range the clock can hold, and the result labels echo the date and
            // time that were sent.
            get<QDateEdit>("DateTimePicker1")->setDate(QDate(2027, 1, 2));
            click("Button6");
            QCOMPARE(get<QLabel>("Label5")->text(), QStringLiteral("2  января  2027  года"));
            QCOMPARE(get<QLabel>("Label6")->text(), QStringLiteral("23  часов  59  минут"));
            test::screenshot(win_.get(), QStringLiteral("service_setclock.png"));
            click("Button7");
        });
        QVERIFY(confirmed);
    }

    // A year the controller's clock cannot keep: the message says why and what it can keep,
    // the date field is marked, and nothing reaches the controller.
    void clockSetPageRefusesADateTheClockCannotHold()
    {
        // The controller's time before the attempt; afterwards it must be within a minute of it,
        // showing no clock was set.
        const double before = controller().dateTime();
        const bool confirmed = openPage(kServiceSetClock, [this] {
            auto* date = get<QDateEdit>("DateTimePicker1");
            date->setDate(QDate(1900, 1, 1));
            // The expected message is built from the page's 10:30 time and the refused date, given
            // as year, month, day.
            st_->op.expectMessage(clockRefusalText({10, 30, 1900, 1, 1}));
            click("Button6");
            KV_VERIFY_REFUSED(date,
                              QStringLiteral("Дата 01.01.1900 не может быть установлена. Часы ЗЕНТАР хранят год "
                                             "двумя цифрами: допустимы даты с 01.01.2000 по 31.12.2099"),
                              nullptr);
            QCOMPARE(get<QLabel>("Label5")->text(), QString());
            test::refusalShot(win_.get(), QStringLiteral("service_setclock_refused.png"));
            click("Button7");
        });
        QVERIFY(!confirmed);
        QVERIFY(std::abs(controller().dateTime() - before) < 1.0 / 1440);
    }
};

QTEST_MAIN(TestServiceWindow)
#include "TestServiceWindow.moc"
