// Every window that reads the controller for a while stops its read when it is closed, in any
// of the ways an operator closes a window, and shows nothing of it afterwards (no question, no
// message, no report). The close comes from the operator's hand in the middle of the read, in
// virtual time against the simulated controller; the read may finish the exchange then under
// way, and makes no other.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <memory>

#include "SimWorkstation.h"
#include "WhenShown.h"
#include "archives/ui/ExtendedIntervalView.h"
#include "archives/ui/ExtremesView.h"
#include "archives/ui/IntervalView.h"
#include "lists/ParamGroup.h"
#include "lists/ui/SensorWindows.h"
#include "archives/DescriptorReading.h"
#include "online/ui/DescriptorWindow.h"
#include "online/ui/EventDescriptorWindow.h"
#include "online/ui/FailureReportWindow.h"
#include "online/ui/FailureWindow.h"
#include "online/ui/OneOffReadingWindow.h"
#include "reports/ui/ArchiveReportWindow.h"
#include "text/DateTime.h"

using namespace kv;

namespace {

enum class Closing { Exit, Escape, CloseButton, OwnerCloses };

int exchangesMade(Workspace& ws)
{
    int n = 0;
    for (const auto& [protocol, c] : ws.exchange().stats().byProtocol())
        n += c.exchanges;
    return n;
}

// The window's own "Выход": its button, or its menu item.
void pressExit(QDialog* w)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Выход") && b->isVisible()) {
            b->click();
            return;
        }
    if (auto* a = w->findChild<QAction*>(QStringLiteral("actExit")))
        a->trigger();
    else
        QFAIL("no Выход");
}

void close(QDialog* w, QWidget* owner, Closing how)
{
    switch (how) {
    case Closing::Exit:
        pressExit(w);
        break;
    case Closing::Escape:
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
        break;
    case Closing::CloseButton: {
        // What the window system sends for the title bar's close button and Alt+F4.
        QCloseEvent e;
        QApplication::sendEvent(w->windowHandle(), &e);
        break;
    }
    case Closing::OwnerCloses:
        owner->close();
        break;
    }
}

// A workstation online on the simulated controller, with an owner for the window under test.
struct Online {
    Online()
    {
        QVERIFY(ws.openPort());
        QVERIFY(ws.connect());
        QCOMPARE(ws.versionRead(), 0);
        ws.online = true;
        owner.resize(300, 200);
        owner.show();
    }
    test::SimWorkstation st{{.window = test::SimWorkstation::Window::None,
                             .events = test::SimWorkstation::Events::Delivered}};
    Workspace& ws = *st.ws;
    QDialog owner;
};

// Opens the window on `o`, starts its read and returns when the window has gone.
using Run = std::function<void(Online& o, const std::function<void(QDialog*)>& opened)>;

struct Case {
    const char* name;
    Run run;
};

const Case kCases[] = {
    {"one-off reading",
     [](Online& o, const auto& opened) {
         ParamGroup g;
         for (int k = 0; k < 24; ++k)
             g.addParam({0x00, 0x01, uint8_t(k % 8), 8}, -1, "Текущий вес датчика " + std::to_string(k));
         OneOffReadingWindow w(o.ws, &o.owner);
         opened(&w);
         w.run(g);
     }},
    {"extremes",
     [](Online& o, const auto& opened) {
         ExtremesView w(o.ws, o.ws.reportTable(), &o.owner);
         opened(&w);
         w.run();
     }},
    {"archive report",
     [](Online& o, const auto& opened) {
         QVERIFY(readDescriptorsOnline(o.ws.link(), o.ws.descriptors(), ArchiveKind::Daily) == DescriptorReader::Outcome::Done);
         o.ws.loadBlanksAndTitles();
         QVERIFY(o.ws.blanks().size() > 0);
         o.ws.reportPeriod() = {text::encodeDate(2026, 12, 1), text::encodeDate(2026, 12, 10)};
         ArchiveReportWindow w(o.ws, o.ws.descriptors(), o.ws.reports(), &o.owner);
         int previews = 0;
         w.setPreview([&] { ++previews; });
         QObject::connect(&w, &ArchiveReportWindow::ready, &w, [&] {
             auto* blanks = w.findChild<QListWidget*>(QStringLiteral("ListBox1"));
             for (int i = 0; i < blanks->count(); ++i)
                 if (blanks->item(i)->text() == QStringLiteral("Суточный отчет за месяц"))
                     blanks->setCurrentRow(i);
             opened(&w);
             w.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
         });
         w.run();
         QCOMPARE(previews, 0);
     }},
    {"interval archive",
     [](Online& o, const auto& opened) {
         IntervalView w(o.ws, o.ws.reportTable(), &o.owner);
         test::whenShown(&w, [&] {
             opened(&w);
             w.findChild<QAction*>(QStringLiteral("actRead"))->trigger();
         });
         w.run();
     }},
    {"extended interval archive",
     [](Online& o, const auto& opened) {
         QVERIFY(readDescriptorsOnline(o.ws.link(), o.ws.descriptors(), ArchiveKind::Interval) == DescriptorReader::Outcome::Done);
         ExtendedIntervalView w(o.ws, o.ws.descriptorTable(ArchiveKind::Interval), o.ws.reportTable(), &o.owner);
         test::whenShown(&w, [&] {
             QListWidget* list = w.archiveList();
             QVERIFY(list->count() > 1);
             list->setCurrentRow(1);
             opened(&w);
             w.findChild<QAction*>(QStringLiteral("actRead"))->trigger();
         });
         w.run();
     }},
    {"archive descriptors",
     [](Online& o, const auto& opened) {
         DescriptorWindow w(o.ws, &o.owner);
         opened(&w);
         QVERIFY(!w.run(ArchiveKind::Hourly, true));
     }},
    {"event descriptors",
     [](Online& o, const auto& opened) {
         EventDescriptorWindow w(o.ws, &o.owner);
         opened(&w);
         QVERIFY(!w.run());
     }},
    {"failure history",
     [](Online& o, const auto& opened) {
         FailureWindow w(o.ws, &o.owner);
         opened(&w);
         w.run(FailureMode::Stack, -1);
     }},
    {"sensor values",
     [](Online& o, const auto& opened) {
         SensorListWindow w(o.ws, &o.owner);
         opened(&w);
         w.run(SensorListWindow::Mode::Values);
     }},
    {"failure report",
     [](Online& o, const auto& opened) {
         FailureReportWindow w(o.ws, &o.owner);
         opened(&w);
         w.run();
     }},
};

} // namespace

class TestReadsEndWithTheirWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closingStopsTheRead_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("closing");
        const std::pair<Closing, const char*> closings[] = {{Closing::Exit, "Выход"},
                                                            {Closing::Escape, "Esc"},
                                                            {Closing::CloseButton, "close button"},
                                                            {Closing::OwnerCloses, "owner closes"}};
        for (int c = 0; c < int(std::size(kCases)); ++c)
            for (const auto& [how, name] : closings)
                QTest::addRow("%s, %s", kCases[c].name, name) << c << int(how);
    }
    void closingStopsTheRead()
    {
        QFETCH(int, window);
        QFETCH(int, closing);
        Online o;
        QVERIFY(!QTest::currentTestFailed());
        const Closing how = Closing(closing);
        int atClose = -1, total = -1;
        bool stillOpen = false;
        QDialog* shown = nullptr;
        // The hand waits for the read to be well under way (three exchanges of it), then closes.
        int from = 0;
        std::function<void()> closeMidway = [&] {
            if (shown && shown->isVisible() && exchangesMade(o.ws) >= from + 3) {
                atClose = exchangesMade(o.ws);
                close(shown, &o.owner, how);
                // A window the close did not reach would keep the test waiting: it goes later.
                QTimer::singleShot(3000, shown, [w = shown, &stillOpen] {
                    stillOpen = w->isVisible();
                    w->reject();
                });
                return;
            }
            o.st.hand.next(closeMidway);
        };
        kCases[window].run(o, [&](QDialog* w) {
            shown = w;
            from = exchangesMade(o.ws);
            o.st.hand.next(closeMidway);
            // A window that never let the hand in would keep the test waiting too.
            QTimer::singleShot(10000, w, [w] { w->reject(); });
        });
        total = exchangesMade(o.ws);
        QVERIFY2(atClose >= 0, "the read ended before the hand could close its window");
        QVERIFY2(total <= atClose + 1,
                 qPrintable(QStringLiteral("%1 exchanges after the close").arg(total - atClose)));
        QVERIFY(!stillOpen);
        for (const auto& p : o.st.op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestReadsEndWithTheirWindow)
#include "TestReadsEndWithTheirWindow.moc"
