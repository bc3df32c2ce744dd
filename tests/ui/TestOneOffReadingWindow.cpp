// The one-off reading window on the demo folder against the simulated controller: names and
// values of a chosen set, a refused parameter in its own row, and the table in the data log.
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "SimWorkstation.h"
#include "lists/ParamGroup.h"
#include "online/ui/OneOffReadingWindow.h"
#include "text/Cp1251.h"
#include "text/Files.h"

using namespace kv;

// A workstation without a window is used, with the port opened and connected first, so readAll()
// polls the simulated controller directly.
class TestOneOffReadingWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheChosenSetAndWritesTheDataLog()
    {
        test::SimWorkstation st({.now = sim::VirtualClock{}.now(), .window = test::SimWorkstation::Window::None});
        Workspace& ws = *st.ws;
        QVERIFY(ws.openPort());
        QVERIFY(ws.connect());

        ParamGroup g;
        // Codes are class, number, index and width 8. Rows follow the order added; the middle one
        // is the refused row checked at row 1.
        QVERIFY(g.addParam({0x00, 0x01, 2, 8}, -1, "Текущий вес датчика 2"));
        QVERIFY(g.addParam({0x00, 0x7E, 0, 8}, -1, "Нет в контроллере"));
        QVERIFY(g.addParam({0x00, 0x05, 3, 8}, -1, "Верхний предел 3"));
        OneOffReadingWindow w(ws);
        w.prepare(g);
        w.show();
        w.readAll();
        QTableWidget* t = w.table();
        // The table keeps 63 rows whatever the group size; rows past the three entries stay empty.
        QCOMPARE(t->rowCount(), 63);
        QCOMPARE(t->item(0, 0)->text(), QStringLiteral("Текущий вес датчика 2"));
        QCOMPARE(t->item(0, 1)->text().size(), 13);
        QVERIFY(!t->item(1, 1)->text().isEmpty());
        QVERIFY(!t->item(1, 1)->text().startsWith(QStringLiteral("        ")));
        QCOMPARE(t->item(2, 1)->text().trimmed(), QStringLiteral("100.000"));
        QVERIFY(t->item(3, 1)->text().isEmpty());
        test::screenshot(&w, QStringLiteral("oneoff_reading.png"));

        // The message is registered before the click that shows it. The file name comes from the
        // data log for the current virtual time.
        st.op.expectMessage("Записано в файл " + ws.dataLog().fileNameFor(st.clock.now()));
        w.findChild<QPushButton*>(QStringLiteral("ButtonSave"))->click();
        std::string bytes;
        QVERIFY(text::readFileBytes(ws.dataLog().fileNameFor(st.clock.now()), bytes));
        // The log is written in CP1251, so the search text is converted before find().
        QVERIFY(bytes.find(text::toCp1251("Верхний предел 3")) != std::string::npos);
        w.close();
        for (const auto& p : st.op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestOneOffReadingWindow)
#include "TestOneOffReadingWindow.moc"
