// The event descriptor window against the simulated controller.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "DemoFolder.h"
#include "Screenshot.h"
#include "ScriptedOperator.h"
#include "app/Workspace.h"
#include "online/ui/EventDescriptorWindow.h"
#include "platform/QtEventPump.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

using namespace kv;

class TestEventDescriptorWindow : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;
    std::unique_ptr<sim::VirtualClock> clock_;
    QtEventPump pump_;
    std::unique_ptr<test::ScriptedOperator> op_;
    std::unique_ptr<Workspace> ws_;
    std::unique_ptr<sim::SimPortOpener> sim_;
    std::unique_ptr<EventDescriptorWindow> win_;

    template <class T>
    T* get(const char* name)
    {
        T* w = win_->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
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
        namespace fs = std::filesystem;
        QVERIFY(dir_.isValid());
        const fs::path folder = fs::path(dir_.path().toStdString()) / "work";
        test::copyDemoFolder(folder);
        clock_ = std::make_unique<sim::VirtualClock>(text::encodeDate(2026, 12, 11) + 10.5 / 24);
        op_ = std::make_unique<test::ScriptedOperator>();
        ws_ = std::make_unique<Workspace>(folder.string(), *clock_, pump_, *op_);
        ws_->activate();
        const auto& s = ws_->settings();
        sim_ = std::make_unique<sim::SimPortOpener>(
            sim::stationOptionsFromSettings(ws_->modelIndex, s.setNumber, s.prot, s.crc, s.channel, s.channelType,
                                            s.multNumb, (folder / "Sprav.txt").string()),
            clock_.get());
        ws_->setPortOpener(sim_.get());
        QVERIFY(ws_->openPort());
        QVERIFY(ws_->connect());
        win_ = std::make_unique<EventDescriptorWindow>(*ws_);
    }
    void cleanup()
    {
        win_.reset();
        ws_.reset();
        sim_.reset();
        for (const auto& p : op_->problems())
            QFAIL(p.c_str());
    }

    void readsCountsAndNamesEvents()
    {
        const bool ok = open([this] {
            QCOMPARE(win_->windowTitle(), QStringLiteral("Чтение описателей архива событий"));
            QCOMPARE(get<QLabel>("Label2")->text(), QStringLiteral("14"));
            auto* spin = get<QSpinBox>("SpinEdit1");
            spin->stepDown();   // below 0 comes 127
            QCOMPARE(spin->value(), 127);
            QVERIFY(get<QLabel>("Label5")->isVisible());
            QVERIFY(!get<QLineEdit>("Edit1")->isVisible());
            spin->setValue(64);
            QVERIFY(get<QLineEdit>("Edit1")->isVisible());
            get<QLineEdit>("Edit1")->setText(QStringLiteral("   "));
            QTest::mouseClick(get<QPushButton>("Button2"), Qt::LeftButton);   // refused
            QCOMPARE(QString::fromStdString(ws_->descriptors().events.name(64)), QString());
            get<QLineEdit>("Edit1")->setText(QStringLiteral("Авария расхода"));
            QTest::mouseClick(get<QPushButton>("Button2"), Qt::LeftButton);
            test::screenshot(win_.get(), QStringLiteral("event_descriptors.png"));
        });
        QVERIFY(ok);
        EventDescriptorTable file;
        QVERIFY(file.load(ws_->eventNamesFile()));
        QCOMPARE(QString::fromStdString(file.name(64)), QStringLiteral("Авария расхода"));
    }

    void aFailedReadShowsNoPage()
    {
        sim_->station().faults().always(sim::Fault::NoAnswer);
        op_->expectMessage("Чтение архива событий 0\r" + exchangeMessage(1));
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
