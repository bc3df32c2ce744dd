// The sensor list window in name entry and value view and the change window, against the
// demo folder's named sensors and the simulated controller.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

#include "SimWorkstation.h"
#include "WhenShown.h"
#include "lists/ui/SensorWindows.h"
#include "sim/Line.h"
#include "sim/Scenario.h"
#include "text/Cp1251.h"
#include "text/Files.h"

using namespace kv;

// Each test gets a fresh simulated workstation loaded with the demo plant in init, and cleanup
// fails it on any dialog problem the simulated operator recorded, so the tests share nothing but
// these two fields.
class TestSensorWindows : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::SimWorkstation> st_;
    // Borrowed from st_ and valid only while the workspace in st_ lives; cleanup destroys that
    // workspace, and the next init reassigns the pointer.
    Workspace* ws_ = nullptr;

    // Rows the window left empty may have no item yet, so one is created before writing; the tests
    // rely on this text change alone to mark the window modified.
    void setCell(QTableWidget* g, int r, int c, const char* text)
    {
        if (!g->item(r, c))
            g->setItem(r, c, new QTableWidgetItem);
        g->item(r, c)->setText(QString::fromUtf8(text));
    }

private Q_SLOTS:
    void init()
    {
        // No station window is requested; each test builds and shows the window under test itself.
        st_ = std::make_unique<test::SimWorkstation>(
            test::SimWorkstation::Options{.now = sim::VirtualClock{}.now(), .window = test::SimWorkstation::Window::None});
        ws_ = st_->ws.get();
        // The demo plant supplies the names and readings compared below, such as row 0's name and
        // its 21.500 value.
        sim::Scenario::demoPlant(st_->station());
    }
    // A dialog the test did not expect, or an expected one that never came, fails the test.
    void cleanup()
    {
        // Destroying the workspace before the problems are read means anything raised while it
        // closes is counted too.
        st_->ws.reset();
        QStringList problems;
        for (const auto& p : st_->op.problems())
            problems << QString::fromStdString(p);
        // All problems are joined into one failure message, so every stray or missing dialog is
        // listed, not just the first.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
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
        // Row 3 gets number 10, which row 0 already holds, so the save must fail and name the
        // clash.
        setCell(g, 3, 0, "Уровень в баке");
        setCell(g, 3, 1, "10");
        QVERIFY(w.modified());
        QVERIFY(!w.saveNames());
        QCOMPARE(w.message()->text(), QStringLiteral("Датчик 10 введен , как Температура в помещении"));
        // On refusal the offending row becomes current, so the operator lands on it.
        QCOMPARE(g->currentRow(), 3);
        // 64 is the first number past the last sensor, giving the range message instead of the
        // duplicate one.
        setCell(g, 3, 1, "64");
        QVERIFY(!w.saveNames());
        QCOMPARE(w.message()->text(), QString::fromUtf8(kSensorRangeMessage));
        test::screenshot(&w, "sensor_names_refused.png");
        // 5 is free and in range; the file is then checked for the new line in CP1251 with a CRLF
        // ending.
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
        // Value view reads over the line, so the port is opened and the controller connected
        // before the window is prepared.
        QVERIFY(ws_->openPort());
        QVERIFY(ws_->connect());
        SensorListWindow w(*ws_);
        w.prepare(SensorListWindow::Mode::Values);
        w.show();
        w.readValues();
        QTableWidget* g = w.grid();
        QCOMPARE(g->horizontalHeaderItem(1)->text(), QStringLiteral("Значение"));
        // Values are right-aligned to width 10 with three decimals.
        QCOMPARE(g->item(0, 1)->text(), QStringLiteral("    21.500"));
        QVERIFY(!g->item(2, 1)->text().isEmpty());
        test::screenshot(&w, "sensor_values.png");

        // Sensor 0 is measured: it cannot be changed.
        st_->op.expectMessage("Датчик 0  \" Температура подачи \"\rне является условным датчиком\r"
                           "с вводимым,по последовательному каналу, значением");
        w.changeRow(2, false);

        SensorChangeWindow* cw = w.changeWindow();
        // The block runs when the change window opens during changeRow(0, true) below; that call
        // returns only after reject closes the window, so the grid check after it sees the new
        // value.
        test::whenShown(cw, [&] {
            cw->field()->setText(QStringLiteral("abc"));
            cw->changeValue();   // not a number: nothing happens
            QVERIFY(!cw->result()->isVisible());
            cw->field()->setText(QStringLiteral("23.25"));
            cw->changeValue();
            QCOMPARE(cw->result()->text(), QStringLiteral("Значение      21.500  изменено на     23.250 "));
            test::screenshot(cw, "sensor_change.png");
            cw->reject();
        });
        // The confirmation is queued and answered yes before row 0's change window can open.
        st_->op.expectQuestion("Изменить значение датчика\r\"Температура в помещении\" ?", true);
        w.changeRow(0, true);
        QCOMPARE(g->item(0, 1)->text(), QStringLiteral("    23.250"));
        w.close();
    }

    // Only 0..63 are sensors: a line whose key is no number, or a number past 63, is neither
    // read nor written (before, "abc" reached sensor 0, "64" the parameter 0x40/0x0F and "300"
    // sensor 44). The window names each such line; not one byte goes down the line for them.
    void linesThatNameNoSensorSendNothing()
    {
        // Sensors 0 and 44 are made entered so that a bad key mapped onto either would be accepted
        // and sent; the empty sent log proves none was.
        st_->station().makeEnteredSensor(0, 5.0);
        st_->station().makeEnteredSensor(44, 7.0);
        QVERIFY(text::writeFileAtomic(ws_->sensorNamesFile(),
                                      text::toCp1251("abc = Насос\r\n64 = Задвижка\r\n; пояснение\r\n300 = Клапан\r\n")));
        QVERIFY(ws_->openPort());
        QVERIFY(ws_->connect());
        auto* line = dynamic_cast<sim::Line*>(ws_->port());
        QVERIFY(line);
        // Clears the connect exchange so only traffic caused by the window is counted.
        line->clearSent();
        SensorListWindow w(*ws_);
        w.prepare(SensorListWindow::Mode::Values);
        w.show();
        const QString refusals = QStringLiteral(
            "Строка 1 списка датчиков (\"abc = Насос\") пропущена: номер датчика должен быть от 0 до 63\n"
            "Строка 2 списка датчиков (\"64 = Задвижка\") пропущена: номер датчика должен быть от 0 до 63\n"
            "Строка 4 списка датчиков (\"300 = Клапан\") пропущена: номер датчика должен быть от 0 до 63");
        QCOMPARE(w.message()->text(), refusals);
        w.readValues();
        test::screenshot(&w, "sensor_lines_refused.png");
        // The three refused lines fill grid rows 0 to 2: each reads no value, and a change on it
        // only repeats that line's refusal, with both values of the second argument tried.
        for (int row = 0; row < 3; ++row) {
            QVERIFY(w.grid()->item(row, 1)->text().isEmpty());
            st_->op.expectMessage(refusals.split(QLatin1Char('\n')).at(row).toStdString());
            w.changeRow(row, row == 0);
        }
        QCOMPARE(line->sent().size(), std::size_t(0));
        w.close();
    }
};

QTEST_MAIN(TestSensorWindows)
#include "TestSensorWindows.moc"
