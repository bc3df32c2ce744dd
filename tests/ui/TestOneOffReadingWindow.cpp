// The one-off reading window on the demo folder against the simulated controller: names and
// values of a chosen set, a refused parameter in its own row, and the table in the data log.
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "DemoFolder.h"
#include "ScriptedOperator.h"
#include "app/Workspace.h"
#include "lists/ParamGroup.h"
#include "online/ui/OneOffReadingWindow.h"
#include "sim/SimPort.h"
#include "text/Cp1251.h"
#include "text/Files.h"

using namespace kv;
namespace fs = std::filesystem;

class TestOneOffReadingWindow : public QObject {
    Q_OBJECT
private:
    sim::VirtualClock clock_;
    NullEventPump pump_;

private Q_SLOTS:
    void readsTheChosenSetAndWritesTheDataLog()
    {
        QTemporaryDir dir;
        const fs::path folder = fs::path(dir.path().toStdString()) / "work";
        test::copyDemoFolder(folder);
        test::ScriptedOperator op;
        Workspace ws(folder.string(), clock_, pump_, op);
        ws.activate();
        const ChannelSettings& s = ws.settings();
        sim::SimPortOpener sim(sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel,
                                                               s.channelType, s.multNumb, ws.filePath("Sprav.txt")),
                               &clock_);
        ws.setPortOpener(&sim);
        QVERIFY(ws.openPort());
        QVERIFY(ws.connect());

        ParamGroup g;
        QVERIFY(g.addParam({0x00, 0x01, 2, 8}, -1, "Текущий вес датчика 2"));
        QVERIFY(g.addParam({0x00, 0x7E, 0, 8}, -1, "Нет в контроллере"));
        QVERIFY(g.addParam({0x00, 0x05, 3, 8}, -1, "Верхний предел 3"));
        OneOffReadingWindow w(ws);
        w.prepare(g);
        w.show();
        w.readAll();
        QTableWidget* t = w.table();
        QCOMPARE(t->rowCount(), 63);
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("Текущий вес датчика 2"));
        QCOMPARE(t->item(0, 1)->text().size(), 13);
        QVERIFY(!t->item(1, 1)->text().isEmpty());
        QVERIFY(!t->item(1, 1)->text().startsWith(QStringLiteral("        ")));
        QCOMPARE(t->item(2, 1)->text().trimmed(), QStringLiteral("100.000"));
        QVERIFY(t->item(3, 1)->text().isEmpty());
        const QByteArray shots = qgetenv("KV_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            w.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/oneoff_reading.png"));

        w.findChild<QPushButton*>(QStringLiteral("ButtonSave"))->click();
        std::string bytes;
        QVERIFY(text::readFileBytes(ws.dataLog().fileNameFor(clock_.now()), bytes));
        QVERIFY(bytes.find(text::toCp1251("Верхний предел 3")) != std::string::npos);
        w.close();
    }
};

QTEST_MAIN(TestOneOffReadingWindow)
#include "TestOneOffReadingWindow.moc"
