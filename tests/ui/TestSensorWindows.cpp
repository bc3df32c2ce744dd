// The sensor list window in name entry and value view and the change window, against the
// demo folder's named sensors and the simulated controller.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "DemoFolder.h"
#include "ScriptedOperator.h"
#include "WhenShown.h"
#include "app/Workspace.h"
#include "lists/ui/SensorWindows.h"
#include "sim/Scenario.h"
#include "sim/SimPort.h"
#include "text/Cp1251.h"
#include "text/Files.h"

using namespace kv;
namespace fs = std::filesystem;

class TestSensorWindows : public QObject {
    Q_OBJECT
private:
    sim::VirtualClock clock_;
    NullEventPump pump_;
    QTemporaryDir dir_;
    std::unique_ptr<test::ScriptedOperator> op_;
    std::unique_ptr<Workspace> ws_;
    std::unique_ptr<sim::SimPortOpener> sim_;

    void shot(QWidget* w, const char* name)
    {
        const QByteArray d = qgetenv("KV_SCREENSHOT_DIR");
        if (!d.isEmpty())
            w->grab().save(QString::fromLocal8Bit(d) + QLatin1Char('/') + QString::fromLatin1(name));
    }
    void setCell(QTableWidget* g, int r, int c, const char* text)
    {
        if (!g->item(r, c))
            g->setItem(r, c, new QTableWidgetItem);
        g->item(r, c)->setText(QString::fromUtf8(text));
    }

private Q_SLOTS:
    void init()
    {
        const fs::path folder = fs::path(dir_.path().toStdString()) / "work";
        test::copyDemoFolder(folder);
        op_ = std::make_unique<test::ScriptedOperator>();
        ws_ = std::make_unique<Workspace>(folder.string(), clock_, pump_, *op_);
        ws_->activate();
        const ChannelSettings& s = ws_->settings();
        sim_ = std::make_unique<sim::SimPortOpener>(
            sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel, s.channelType, s.multNumb,
                                            ws_->filePath("Sprav.txt")),
            &clock_);
        sim::Scenario::demoPlant(sim_->station().controller());
        ws_->setPortOpener(sim_.get());
    }
    void cleanup()
    {
        for (const auto& p : op_->problems())
            QWARN(p.c_str());
        ws_.reset();
    }

    void nameEntryRefusesDuplicatesAndOutOfRangeNumbers()
    {
        SensorListWindow w(*ws_);
        w.prepare(SensorListWindow::Mode::Names);
        w.show();
        QTableWidget* g = w.grid();
        QCOMPARE(g->rowCount(), 15);
        QCOMPARE(g->horizontalHeaderItem(1)->text(), QStringLiteral("№ датчика"));
        QCOMPARE(g->item(0, 0)->text(), QStringLiteral("Температура в помещении"));
        setCell(g, 3, 0, "Уровень в баке");
        setCell(g, 3, 1, "10");
        QVERIFY(w.modified());
        QVERIFY(!w.saveNames());
        QCOMPARE(w.message()->text(), QStringLiteral("Датчик 10 введен , как Температура в помещении"));
        QCOMPARE(g->currentRow(), 3);
        setCell(g, 3, 1, "64");
        QVERIFY(!w.saveNames());
        QCOMPARE(w.message()->text(), QString::fromUtf8(kSensorRangeMessage));
        shot(&w, "sensor_names_refused.png");
        setCell(g, 3, 1, "5");
        QVERIFY(w.saveNames());
        QCOMPARE(w.message()->text(), QStringLiteral("Выполнено"));
        std::string bytes;
        QVERIFY(text::readFileBytes(ws_->sensorNamesFile(), bytes));
        QVERIFY(bytes.find(text::toCp1251("5 = Уровень в баке\r\n")) != std::string::npos);
        w.close();
    }

    void valueViewReadsAndChangesAnEnteredValue()
    {
        QVERIFY(ws_->openPort());
        QVERIFY(ws_->connect());
        SensorListWindow w(*ws_);
        w.prepare(SensorListWindow::Mode::Values);
        w.show();
        w.readValues();
        QTableWidget* g = w.grid();
        QCOMPARE(g->horizontalHeaderItem(1)->text(), QStringLiteral("Значение"));
        QCOMPARE(g->item(0, 1)->text(), QStringLiteral("    21.500"));
        QVERIFY(!g->item(2, 1)->text().isEmpty());
        shot(&w, "sensor_values.png");

        // Sensor 0 is measured: it cannot be changed.
        op_->expectMessage("Датчик 0  \" Температура подачи \"\rне является условным датчиком\r"
                           "с вводимым,по последовательному каналу, значением");
        w.changeRow(2, false);

        SensorChangeWindow* cw = w.changeWindow();
        test::whenShown(cw, [&] {
            cw->field()->setText(QStringLiteral("abc"));
            cw->changeValue();   // not a number: nothing happens
            QVERIFY(!cw->result()->isVisible());
            cw->field()->setText(QStringLiteral("23.25"));
            cw->changeValue();
            QCOMPARE(cw->result()->text(), QStringLiteral("Значение      21.500  изменено на     23.250 "));
            shot(cw, "sensor_change.png");
            cw->reject();
        });
        op_->expectQuestion("Изменить значение датчика\r\"Температура в помещении\" ?", true);
        w.changeRow(0, true);
        QCOMPARE(g->item(0, 1)->text(), QStringLiteral("    23.250"));
        w.close();
    }
};

QTEST_MAIN(TestSensorWindows)
#include "TestSensorWindows.moc"
