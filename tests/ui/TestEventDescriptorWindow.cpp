// The event descriptor window against the simulated controller.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

#include "Control.h"
#include "SimWorkstation.h"
#include "online/ui/EventDescriptorWindow.h"

using namespace kv;

// Each test starts a simulated workstation with no main window, whose events are delivered. It
// opens the port and connects before creating the window. cleanup destroys the window first and
// then fails on every problem that shutDown reports.
class TestEventDescriptorWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::SimWorkstation> st_;
    Workspace* ws_ = nullptr;
    std::unique_ptr<EventDescriptorWindow> win_;

    template <class T>
    T* get(const char* name) { return test::control<T>(win_.get(), name); }
    // The queued, single-shot connection runs act once, after run has started and the window has
    // filled itself. If the window is still open afterwards, Button1 closes it. Returns the result
    // of run.
    bool open(std::function<void()> act)
    {
        connect(
            win_.get(), &EventDescriptorWindow::filled, this,
            [this, act] {
                act();
                if (win_->isVisible())
                    QTest::mouseClick(get<QPushButton>("Button1"), Qt::LeftButton);
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return win_->run();
    }

private Q_SLOTS:
    void init()
    {
        st_ = std::make_unique<test::SimWorkstation>(test::SimWorkstation::Options{
            .window = test::SimWorkstation::Window::None, .events = test::SimWorkstation::Events::Delivered});
        QVERIFY(st_->dir.isValid());
        ws_ = st_->ws.get();
        QVERIFY(ws_->openPort());
        QVERIFY(ws_->connect());
        win_ = std::make_unique<EventDescriptorWindow>(*ws_);
    }
    void cleanup()
    {
        win_.reset();
        for (const auto& p : st_->shutDown())
            QFAIL(p.c_str());
    }

    void readsCountsAndNamesEvents()
    {
        const bool ok = open([this] {
            QCOMPARE(win_->windowTitle(), QStringLiteral("Чтение описателей архива событий"));
            QCOMPARE(get<QLabel>("Label2")->text(), QStringLiteral("14"));
            auto* spin = get<QSpinBox>("SpinEdit1");
            // Stepping down from 0 wraps to the last event, 127. At 127 the name field is hidden;
            // at 64 it is shown.
            spin->stepDown();   // below 0 comes 127
            QCOMPARE(spin->value(), 127);
            QVERIFY(get<QLabel>("Label5")->isVisible());
            QVERIFY(!get<QLineEdit>("Edit1")->isVisible());
            spin->setValue(64);
            QVERIFY(get<QLineEdit>("Edit1")->isVisible());
            get<QLineEdit>("Edit1")->setText(QStringLiteral("   "));
            // A name of blanks only is refused, so event 64 keeps an empty name.
            QTest::mouseClick(get<QPushButton>("Button2"), Qt::LeftButton);   // refused
            QCOMPARE(QString::fromStdString(ws_->descriptors().events.name(64)), QString());
            get<QLineEdit>("Edit1")->setText(QStringLiteral("Авария расхода"));
            QTest::mouseClick(get<QPushButton>("Button2"), Qt::LeftButton);
            test::screenshot(win_.get(), QStringLiteral("event_descriptors.png"));
        });
        QVERIFY(ok);
        EventDescriptorTable file;
        QVERIFY(file.load(ws_->eventNamesFile()));
        // The name stored with Button2 must also be written to the event names file.
        QCOMPARE(QString::fromStdString(file.name(64)), QStringLiteral("Авария расхода"));
    }

    void aFailedReadShowsNoPage()
    {
        // Every exchange goes unanswered. The expected message is registered before run, and the
        // page shows the same error with spaces in place of the line break.
        st_->controller->station().faults().always(sim::Fault::NoAnswer);
        st_->op.expectMessage("Чтение архива событий 0\r" + exchangeMessage(1));
        const bool ok = open([this] {
            QVERIFY(!get<QWidget>("Panel2")->isVisible());
            QCOMPARE(get<QLabel>("Label3")->text(),
                     QString::fromStdString("Чтение архива событий 0   " + exchangeMessage(1)));
        });
        QVERIFY(!ok);
    }
};

QTEST_MAIN(TestEventDescriptorWindow)
#include "TestEventDescriptorWindow.moc"
