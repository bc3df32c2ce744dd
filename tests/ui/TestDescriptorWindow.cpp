// The archive descriptor window in its two modes, driven as the operator drives it, against
// the simulated controller in virtual time.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

#include "Control.h"
#include "SimWorkstation.h"
#include "archives/DescriptorReading.h"
#include "online/ui/DescriptorWindow.h"
#include "online/ui/OnlineView.h"
#include "text/Files.h"

using namespace kv;

class TestDescriptorWindow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::SimWorkstation> st_;
    Workspace* ws_ = nullptr;
    std::unique_ptr<DescriptorWindow> win_;

    template <class T>
    T* get(const char* name) { return test::control<T>(win_.get(), name); }
    QString text(const char* name) { return get<QLabel>(name)->text(); }
    void shoot(const char* file)
    {
        test::screenshot(win_.get(), file);
    }
    // Runs `act` once the window has filled itself, then leaves it with "Выход".
    bool open(ArchiveKind kind, bool readMode, std::function<void()> act)
    {
        // The window is the context: a call still queued when it goes goes with it.
        connect(
            win_.get(), &DescriptorWindow::filled, win_.get(),
            [this, act] {
                act();
                if (win_->isVisible())
                    QTest::mouseClick(get<QPushButton>("Button1"), Qt::LeftButton);
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return win_->run(kind, readMode);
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
        QCOMPARE(ws_->versionRead(), 0);
        win_ = std::make_unique<DescriptorWindow>(*ws_);
    }
    void cleanup()
    {
        win_.reset();
        for (const auto& p : st_->shutDown())
            QFAIL(p.c_str());
    }

    void readModeFillsTheTableAndShowsEachArchive()
    {
        const bool ok = open(ArchiveKind::Hourly, true, [this] {
            QCOMPARE(win_->windowTitle(), QStringLiteral("Чтение описателей часовых архивов "));
            QCOMPARE(get<QProgressBar>("Gauge1")->value(), 100);
            QCOMPARE(text("Label1"), QStringLiteral("Описано часовых архивов :"));
            QCOMPARE(text("Label2"), QStringLiteral("26"));
            QCOMPARE(text("Label4"), QStringLiteral("2"));
            QCOMPARE(text("Label6"), QStringLiteral("2"));
            QVERIFY(get<QLabel>("Label4")->isVisible());
            QVERIFY(get<QLabel>("Label6")->isVisible());
            QCOMPARE(text("Label7"), QStringLiteral("Расширенный архив "));
            auto* spin = get<QSpinBox>("SpinEdit1");
            spin->setValue(24);
            QCOMPARE(text("Label7"), QStringLiteral("Головной  архив "));
            QCOMPARE(text("Label8"), QStringLiteral("Архивы продолжения :25, 26, 27"));
            shoot("descriptors_read_hourly.png");
            spin->setValue(26);
            QCOMPARE(text("Label7"), QStringLiteral("Архив продолжения уровень 2"));
            QCOMPARE(text("Label8"), QStringLiteral("Головной архив    24"));
            // One step past the last archive shows archive 0; one below 0 the last.
            spin->setValue(31);
            spin->stepUp();
            QCOMPARE(spin->value(), 0);
            spin->stepDown();
            QCOMPARE(spin->value(), 31);
            QCOMPARE(text("Label9"), QStringLiteral("Тип формата: целый с удвоенной точностью"));
        });
        QVERIFY(ok);
        QVERIFY(!win_->isVisible());
    }

    void monthlyHasNoLinkOrExtendedLines()
    {
        open(ArchiveKind::Monthly, true, [this] {
            QVERIFY(get<QLabel>("Label1")->isVisible());
            QVERIFY(!get<QLabel>("Label3")->isVisible());
            QVERIFY(!get<QLabel>("Label5")->isVisible());
        });
    }

    void viewModeEditsIntervalNamesAndSavesThemOnClosing()
    {
        QVERIFY(open(ArchiveKind::Interval, true, [] {}));
        QVERIFY(ws_->saveDescriptors(ArchiveKind::Interval));
        const bool ok = open(ArchiveKind::Interval, false, [this] {
            QCOMPARE(win_->windowTitle(), QStringLiteral("Просмотр описателей архивов интервалов"));
            QVERIFY(!get<QProgressBar>("Gauge1")->isVisible());
            QCOMPARE(text("Label1"), QStringLiteral("Описано архивов интервалов  :"));
            auto* name = get<QLineEdit>("Edit1");
            QCOMPARE(name->text(), QStringLiteral("Koтeл 1"));
            // Enter stores the name.
            name->setText(QStringLiteral("Котельная 1"));
            QTest::keyClick(name, Qt::Key_Return);
            QVERIFY(win_->nameChanged());
            // A name typed and not stored is offered when the operator moves on; No drops it.
            get<QSpinBox>("SpinEdit1")->setValue(1);
            name->setText(QStringLiteral("Прочее"));
            st_->op.expectQuestion("Сохранить название архива ?", false);
            get<QSpinBox>("SpinEdit1")->setValue(2);
            get<QSpinBox>("SpinEdit1")->setValue(1);
            QCOMPARE(name->text(), QStringLiteral("Koтeл 2"));
            // "Отменить ввод названия" puts the stored name back.
            name->setText(QStringLiteral("xx"));
            QTest::mouseClick(get<QToolButton>("SpeedButton2"), Qt::LeftButton);
            QCOMPARE(name->text(), QStringLiteral("Koтeл 2"));
            shoot("descriptors_view_interval.png");
        });
        QVERIFY(!ok);
        ArchiveDescriptorTable file;
        QVERIFY(file.load(ws_->descriptorFile(ArchiveKind::Interval)));
        QCOMPARE(QString::fromStdString(file.name(0)), QStringLiteral("Котельная 1"));
    }

    void exitDuringTheReadStopsItAndShowsNoPage()
    {
        int asked = 0;
        QTimer::singleShot(0, win_.get(), [this, &asked] {
            ++asked;
            win_->exitClicked();
        });
        QVERIFY(!open(ArchiveKind::Daily, true, [this] { QVERIFY(win_->finished()); }));
        QCOMPARE(asked, 1);
        QVERIFY(!get<QWidget>("Panel2")->isVisible());
    }

    // The online view's "Чтение описателей архивов": a read that does not complete leaves the
    // descriptor file byte for byte and the table as they were, with the interval archives'
    // names; only a completed read replaces them. Each read stops after the controller's first
    // names came in, so that there are names to put back.
    void anUnfinishedReadKeepsTheGoodFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("No at the first archive") << QStringLiteral("no");
        QTest::newRow("port fails") << QStringLiteral("port");
        QTest::newRow("window closed") << QStringLiteral("closed");
        QTest::newRow("completed") << QStringLiteral("completed");
    }
    void anUnfinishedReadKeepsTheGoodFile()
    {
        QFETCH(QString, how);
        test::SimWorkstation at;
        Workspace& ws = *at.ws;
        MainWindow& win = *at.win;
        test::ScriptedOperator& op = at.op;
        // A good file: the interval archives as the controller describes them, archive 0 under
        // the operator's own name.
        QVERIFY(ws.openPort() && ws.connect());
        QCOMPARE(ws.versionRead(), 0);
        QCOMPARE(readDescriptorsOnline(ws.link(), ws.descriptors(), ArchiveKind::Interval), DescriptorReader::Outcome::Done);
        ws.descriptorTable(ArchiveKind::Interval).setName(0, "Котельная 1");
        QVERIFY(ws.saveDescriptors(ArchiveKind::Interval));
        ws.closePort();
        // The run knows none of the controller's names (as after a start): a read that ends
        // early leaves it so, however many of them it had read.
        for (int j = 0; j < kIntervalNameCount; ++j)
            ws.descriptors().intervalNames[std::size_t(j)] = defaultIntervalName(j);
        const auto namesBefore = ws.descriptors().intervalNames;
        const std::string path = ws.descriptorFile(ArchiveKind::Interval);
        std::string good;
        QVERIFY(text::readFileBytes(path, good));
        QCOMPARE(good.size(), std::size_t(kDescriptorAreaSize));

        auto& faults = at.controller->station().faults();
        bool armed = false;
        std::function<void()> hand = [&] {
            auto* d = win.findChild<DescriptorWindow*>();
            if (!d || !d->isVisible() || ws.descriptors().intervalNames == namesBefore) {
                at.hand.next(hand);
                return;
            }
            armed = true;
            if (how == QLatin1String("no")) {
                faults.always(sim::Fault::NoAnswer);
                op.expectQuestion("Чтение архива интервалов 0   " + exchangeMessage(1) + "\rПродолжить ?", false);
            } else if (how == QLatin1String("port")) {
                faults.always(sim::Fault::WriteFailure);
                op.expectMessage("***** Системная ошибка работы с портом ");
            } else if (how == QLatin1String("closed")) {
                QTest::keyClick(d, Qt::Key_Escape);
            }
        };
        at.hand.next(hand);
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            // Left with "Выход" once filled (or failed), when it is still open.
            std::function<void()> leave = [&] {
                auto* d = win.findChild<DescriptorWindow*>();
                if (!d || !d->finished()) {
                    QTimer::singleShot(5, view, leave);
                    return;
                }
                if (d->isVisible()) {
                    QCOMPARE(d->findChild<QWidget*>(QStringLiteral("Panel2"))->isVisible(), how == QLatin1String("completed"));
                    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
                }
            };
            QTimer::singleShot(5, view, leave);
            view->action(QStringLiteral("actDescrInterval"))->trigger();
            faults.clearAll();
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();
        QVERIFY(armed);

        std::string after;
        QVERIFY(text::readFileBytes(path, after));
        ArchiveDescriptorTable file;
        QVERIFY(file.load(path));
        if (how == QLatin1String("completed")) {
            // The controller's name again, as a read brings it.
            QCOMPARE(QString::fromStdString(file.name(0)), QStringLiteral("Koтeл 1"));
            QCOMPARE(QString::fromStdString(ws.descriptors().intervalNames[0]), QStringLiteral("Koтeл 1"));
        } else {
            QVERIFY(ws.descriptors().intervalNames == namesBefore);
            QVERIFY(after == good);
            QVERIFY(std::equal(good.begin(), good.end(), ws.descriptorTable(ArchiveKind::Interval).bytes().begin(),
                               [](char a, uint8_t b) { return uint8_t(a) == b; }));
            QCOMPARE(QString::fromStdString(file.name(0)), QStringLiteral("Котельная 1"));
        }
        for (const auto& p : op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestDescriptorWindow)
#include "TestDescriptorWindow.moc"
