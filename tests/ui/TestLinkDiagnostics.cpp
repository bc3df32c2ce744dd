// "Диагностика связи" as the operator meets it: from the online view while the session polls,
// and from the main window; the counters follow the exchanges while it is open, and "Сохранить"
// writes them with the exchange trace to one file (or nothing, when the operator cancels).
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimWorkstation.h"
#include "app/Workspace.h"
#include "app/ui/MainWindow.h"
#include "channels/ui/LinkDiagnosticsWindow.h"
#include "online/ui/OnlineView.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/Cp1251.h"

using namespace kv;

namespace {

// The workstation with its main window on the screen.
struct Program : test::SimWorkstation {
    Program() : SimWorkstation({.now = sim::VirtualClock{}.now()}) { win->show(); }
    ~Program()
    {
        win.reset();
        ws.reset();
    }
    // One version read, as any window's command would make it.
    int versionRead()
    {
        if (!ws->port() && !(ws->openPort() && ws->connect()))
            return -1;
        const uint8_t body[3] = {0x01, 0x40, 0x1E};
        uint8_t reply[2] = {};
        return ws->exchange().transact(*ws->port(), body, reply, ws->settings().channelType, 2);
    }
};

QString memoText(LinkDiagnosticsWindow* w)
{
    return w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
}

} // namespace

class TestLinkDiagnostics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Online work polls the controller; "Дополнительно" / "Диагностика связи" shows what the
    // session did on the line, and keeps up while the session goes on.
    void theOnlineViewShowsTheSessionsCountersLive()
    {
        Program p;
        p.versionRead();   // before the session: not the session's
        // The online view is modal: the operator acts inside it.
        QString first, later, title;
        bool shown = false;
        int read = -1;
        QTimer::singleShot(0, [&] {
            auto* view = p.win->findChild<OnlineView*>();
            if (!view || !view->action(QStringLiteral("actLinkDiagnostics")))
                return;
            view->action(QStringLiteral("actLinkDiagnostics"))->trigger();
            auto* diag = view->findChild<LinkDiagnosticsWindow*>();
            if (diag) {
                shown = diag->isVisible();
                title = diag->windowTitle();
                first = memoText(diag);
                read = p.versionRead();
                diag->refresh();
                later = memoText(diag);
                test::screenshot(diag, "link-diagnostics.png");
            }
            view->close();
        });
        p.win->action(QStringLiteral("actWork"))->trigger();
        QVERIFY(shown);
        QCOMPARE(title, QStringLiteral("Диагностика связи"));
        QCOMPARE(read, 0);
        // The read before the session is not counted; the one during it shows up.
        QCOMPARE(first, QStringLiteral("Обменов не было"));
        QVERIFY2(later.startsWith(QStringLiteral("Протокол Традиционный\n  Обменов: 1, попыток: 1\n")), qPrintable(later));
        for (const auto& problem : p.op.problems())
            QFAIL(problem.c_str());
    }

    // From the main window; the operator cancels the first save, then saves: one file with the
    // counters and the trace, Windows-1251 with CR LF. A folder that does not exist is refused
    // with a message and leaves nothing behind.
    void theMainWindowSavesCountersAndTraceForTheServiceEngineer()
    {
        Program p;
        p.ws->exchange().stats().clear();
        QCOMPARE(p.versionRead(), 0);
        p.controller->station().faults().arm(sim::Fault::NoAnswer, 1);
        QCOMPARE(p.versionRead(), 0);

        p.win->action(QStringLiteral("actLinkDiagnostics"))->trigger();
        auto* diag = p.win->findChild<LinkDiagnosticsWindow*>();
        QVERIFY(diag && diag->isVisible());
        QVERIFY(memoText(diag).contains(QStringLiteral("  Обменов: 2, попыток: 3\n  Результат 0 (OK): 2\n")));
        QVERIFY(memoText(diag).contains(QStringLiteral("Время ответа, мс: наименьшее ")));

        const QString path = QString::fromStdString((p.folder / "diag.txt").string());
        QString suggested;
        diag->setFileChooser([&](const QString& s) {
            suggested = s;
            return QString();
        });
        auto* save = diag->findChild<QPushButton*>(QStringLiteral("Button1"));
        QCOMPARE(save->text(), QStringLiteral("Сохранить"));
        save->click();
        QVERIFY(suggested.startsWith(QString::fromStdString(p.ws->folder())));
        QVERIFY(!QFileInfo::exists(path));

        diag->setFileChooser([&](const QString&) { return path; });
        save->click();
        std::ifstream in(path.toStdString(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string raw = bytes.str();
        QVERIFY(raw.find("\r\n") != std::string::npos);
        QVERIFY(raw.find('\n') == raw.find("\r\n") + 1);
        const std::string text = text::fromCp1251(raw);
        QVERIFY(text.find("Протокол Традиционный\r\n  Обменов: 2, попыток: 3\r\n") == 0);
        QVERIFY(text.find("\r\nПротокол обмена\r\n") != std::string::npos);
        QVERIFY(text.find(">>") != std::string::npos);   // the requests of the trace
        QVERIFY(diag->findChild<QLabel*>(QStringLiteral("Label1"))->text().startsWith(QStringLiteral("Записано: ")));

        const QString nowhere = QString::fromStdString((p.folder / "no" / "such" / "diag.txt").string());
        diag->setFileChooser([&](const QString&) { return nowhere; });
        save->click();
        QVERIFY(!QFileInfo::exists(nowhere));
        // The reason is the system's own words, after the fixed text.
        QCOMPARE(p.op.messages.size(), std::size_t(1));
        QVERIFY(p.op.messages[0].rfind("Не удалось записать файл " + nowhere.toStdString() + ": ", 0) == 0);
        QCOMPARE(p.op.problems().size(), std::size_t(1));
    }
};

QTEST_MAIN(TestLinkDiagnostics)
#include "TestLinkDiagnostics.moc"
