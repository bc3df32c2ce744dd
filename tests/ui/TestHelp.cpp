// The help: every context the program uses has a page compiled in, the pages' links lead
// somewhere, F1 opens the page of the window or menu item in front, and the help window's
// contents, search and back/forward work.
#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "SimWorkstation.h"
#include "SourceDir.h"
#include "app/HelpTopics.h"
#include "app/MainMenu.h"
#include "app/ui/HelpWindow.h"
#include "lists/GroupList.h"
#include "lists/ParamGroup.h"
#include "lists/ui/ListWindow.h"
#include "online/ui/OnlineView.h"
#include "reports/ui/ArchiveReportWindow.h"

using namespace kv;

namespace {

// Converts the std::string titles, pages and links of the help tables to QString.
QString qs(const std::string& s) { return QString::fromStdString(s); }

HelpWindow* shownHelp()
{
    // Returns null both when no help window exists and when it is hidden, so checks see "no help
    // shown" the same way in either case.
    HelpWindow* h = HelpWindow::instance();
    return h && h->isVisible() ? h : nullptr;
}

QString shownPage()
{
    HelpWindow* h = shownHelp();
    // A marker text instead of an empty string makes QCOMPARE print a readable value when no help
    // is shown.
    return h ? h->currentPage() : QStringLiteral("<no help window>");
}

// F1 with `action` highlighted in its open menu; the menu closes, the help shows.
void f1OnMenuItem(QMenu* menu, QAction* action)
{
    // The menu is opened first so that setActiveAction highlights the item and F1 reaches the open
    // menu with that item active.
    menu->popup(QPoint(10, 10));
    menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_F1);
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The F1 handling is installed once for the whole run.
    void initTestCase() { installHelpKey(); }
    // The help window is deleted after each test, so the next one starts with no help shown.
    void cleanup() { delete HelpWindow::instance(); }

    void everyContextTheProgramUsesHasAPage()
    {
        // The table: each topic's page is compiled in, says something, and carries the title
        // the contents tree shows.
        for (const HelpTopic& t : helpTopics()) {
            const QString html = helpPageText(qs(t.page));
            QVERIFY2(!html.isEmpty(), t.page);
            // The page, stripped of markup, must be longer than 300 characters, so an empty
            // template fails.
            QVERIFY2(helpPlainText(html.toStdString()).size() > 300, t.page);
            const QRegularExpression title(QStringLiteral("<title>(.*)</title>"));
            QCOMPARE(title.match(html).captured(1), qs(t.title));
        }
        // The main window's menu: what its items and the window carry.
        test::SimWorkstation st;
        // The main window's own context is collected together with the context of each menu action
        // found by its id.
        QSet<int> used{st.win->property("helpContext").toInt()};
        for (const MenuEntry& e : mainMenuTable())
            if (QAction* a = st.win->action(qs(e.id)))
                used << a->property("helpContext").toInt();
        used.remove(0);
        // More than 10 contexts are required, so an empty or unread property list cannot pass.
        QVERIFY(used.size() > 10);
        for (int c : used)
            QVERIFY2(findHelpTopic(c), qPrintable(QString::number(c)));
        // Every window class of the program has a page.
        QStringList windows;
        // Matches class declarations that derive publicly from QDialog or QMainWindow, with an
        // optional final; only headers under a /ui/ directory of src are searched.
        const QRegularExpression decl(QStringLiteral("class\\s+(\\w+)(?:\\s+final)?\\s*:\\s*public\\s+Q(?:Dialog|MainWindow)\\b"));
        QDirIterator it(QString::fromStdString((kv::test::sourceDir() / "src").string()), {QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.contains(QStringLiteral("/ui/")))
                continue;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = decl.globalMatch(text); m.hasNext();) {
                const QString name = m.next().captured(1);
                windows << name;
                QVERIFY2(helpContextOf(name.toStdString()) != 0, qPrintable(name + QStringLiteral(" has no help page")));
            }
        }
        // More than 30 windows must be found, so a regex that matches nothing fails instead of
        // passing with no checks; the message lists what was found.
        QVERIFY2(windows.size() > 30, qPrintable(windows.join(QLatin1Char(' '))));
    }

    void everyLinkOfEveryPageResolves()
    {
        QSet<QString> reachable;
        for (const HelpTopic& t : helpTopics()) {
            const std::string html = helpPageText(qs(t.page)).toStdString();
            for (const std::string& link : helpLinks(html)) {
                const QString target = qs(link);
                // "page.html#a" splits into file "page.html" and anchor "a"; "#a" gives an empty
                // file, which means the same page.
                const QString file = target.section(QLatin1Char('#'), 0, 0);
                const QString anchor = target.section(QLatin1Char('#'), 1);
                const QString page = file.isEmpty() ? qs(t.page) : file;
                const QString where = qs(t.page) + QStringLiteral(" → ") + target;
                // A link may not contain a scheme or a path, so every target must be a plain name
                // next to the page in the :/help/ resources.
                QVERIFY2(!file.contains(QLatin1Char(':')) && !file.contains(QLatin1Char('/')), qPrintable(where));
                QVERIFY2(QFile::exists(QStringLiteral(":/help/") + page), qPrintable(where));
                if (!anchor.isEmpty()) {
                    const auto anchors = helpAnchors(helpPageText(page).toStdString());
                    QVERIFY2(std::find(anchors.begin(), anchors.end(), anchor.toStdString()) != anchors.end(),
                             qPrintable(where));
                }
                // Only links from the contents page count as reachable; the contents page itself
                // is exempt from the check below.
                if (t.context == help::Contents)
                    reachable << page;
            }
        }
        // The contents page leads to every page.
        for (const HelpTopic& t : helpTopics())
            if (t.context != help::Contents)
                QVERIFY2(reachable.contains(qs(t.page)), t.page);
    }

    void f1InTheMainWindowAndOnItsMenuItems()
    {
        test::SimWorkstation st;
        st.win->show();
        QTest::keyClick(st.win.get(), Qt::Key_F1);
        QCOMPARE(shownPage(), QStringLiteral("main.html"));
        // A help window with no parent is a separate window, not a child of the main window.
        QVERIFY(!shownHelp()->parentWidget());   // no modal window: a window of its own
        test::screenshot(shownHelp(), "help-main-window.png");

        struct Case { const char* menu; const char* action; const char* page; };
        for (const Case& c : {
                 // Each case opens the menu, presses F1 on the action, checks the page shown and
                 // checks that the menu has closed.
                 Case{"menuSettings", "actSerialPort", "serial-port.html"},        // its own context
                 Case{"menuDefinitions", "actTolerance", "tolerance.html"},        // in a submenu
                 Case{"menuDefinitions", "actParamLists", "param-lists.html"},     // no number: the help topics name it
                 Case{"menuReportForms", "actReportTest", "archive-reports.html"},
                 Case{"menuSettings", "actExit", "index.html"},
                 Case{"menuExchange", "actLinkDiagnostics", "link-diagnostics.html"},
                 Case{"menuHelp", "actAbout", "about.html"},
             }) {
            auto* menu = st.win->findChild<QMenu*>(QString::fromLatin1(c.menu));
            QVERIFY2(menu, c.menu);
            f1OnMenuItem(menu, st.win->action(QString::fromLatin1(c.action)));
            QCOMPARE(shownPage(), QString::fromLatin1(c.page));
            QVERIFY2(!menu->isVisible(), c.action);
        }
        // "Содержание" opens the contents, not the main window's page.
        st.win->action(QStringLiteral("actHelpContents"))->trigger();
        QCOMPARE(shownPage(), QStringLiteral("index.html"));
        // F1 in the help window explains the help.
        QTest::keyClick(shownHelp()->browser(), Qt::Key_F1);
        QCOMPARE(shownPage(), QStringLiteral("help.html"));
    }

    void f1InTheOnlineViewWhileItIsModal()
    {
        test::SimWorkstation st;
        GroupList list;
        auto g = std::make_unique<ParamGroup>();
        g->setGroup("Тепловой пункт", 1);
        g->addParam(ParamCode4{0x80, 0x01, 0x00, 8}, 0, "Температура подачи, °С");
        g->addParam(ParamCode4{0x80, 0x02, 0x00, 8}, 1, "Температура обратной воды, °С");
        list.append(std::move(g));
        // The group is saved to the workstation's own files, so the online view has two parameters
        // to show.
        QVERIFY(saveGroups(list, st.ws->groupFile(), st.ws->toleranceFile()));
        st.win->show();

        bool seen = false;
        QString onView, onMenu, onHelpItem;
        QWidget* helpParent = nullptr;
        // Starting work opens the online view modally and trigger does not return until it closes;
        // the zero-delay timer runs this lambda inside that modal loop, and reject ends it. A
        // QVERIFY failure returns only from the lambda, so seen is checked afterwards.
        QTimer::singleShot(0, st.win.get(), [&] {
            auto* view = st.win->findChild<OnlineView*>();
            QVERIFY(view && view->isVisible() && QApplication::activeModalWidget() == view);
            seen = true;
            // The clock is moved on by 1000 ms and a tick is forced, so the table has content
            // before F1 is pressed.
            st.clock.advanceMs(1000);
            view->tickNow();
            QTest::keyClick(view->paramTable(), Qt::Key_F1);
            onView = shownPage();
            // Help for a modal window is its child, or the window would keep the operator out.
            helpParent = shownHelp() ? shownHelp()->parentWidget() : nullptr;
            if (shownHelp()) {
                // The help window is moved off the view's corner so the screenshots show both
                // windows.
                shownHelp()->move(view->pos() + QPoint(60, 60));
                test::screenshot(view, "help-online-view-behind.png");
                test::screenshot(shownHelp(), "help-online-view.png");
            }
            f1OnMenuItem(view->findChild<QMenu*>(QStringLiteral("menuExtra")), view->action(QStringLiteral("actExtremes")));
            onMenu = shownPage();
            view->action(QStringLiteral("actHelp"))->trigger();
            onHelpItem = shownPage();
            view->reject();
        });
        st.win->action(QStringLiteral("actWork"))->trigger();
        QVERIFY(seen);
        QCOMPARE(onView, QStringLiteral("online-view.html"));
        QCOMPARE(helpParent, static_cast<QWidget*>(st.win->findChild<OnlineView*>()));
        QCOMPARE(onMenu, QStringLiteral("extremes.html"));
        // The view's help menu item opens the contents, not the view's own page.
        QCOMPARE(onHelpItem, QStringLiteral("index.html"));
        // With the modal window gone, F1 in the main window brings the help back as a window
        // of its own.
        QTest::keyClick(st.win.get(), Qt::Key_F1);
        QCOMPARE(shownPage(), QStringLiteral("main.html"));
        QVERIFY(!shownHelp()->parentWidget());
    }

    void f1InTheReportWindowsFollowsTheirMode()
    {
        test::SimWorkstation st;
        st.win->show();
        QString onReports;
        // The list window in its report-blank mode, then in its title mode: one window, two pages.
        QStringList onLists;
        // Each command opens the list window modally; the lambda queued before trigger presses F1
        // in it, records the page and closes it, so pages are recorded in command order.
        for (const char* command : {"actReportForms", "actReportTitles", "actBitSignals"}) {
            QTimer::singleShot(0, st.win.get(), [&] {
                auto* w = st.win->findChild<ListWindow*>();
                QVERIFY(w && w->isVisible());
                QTest::keyClick(w, Qt::Key_F1);
                onLists << shownPage();
                if (onLists.size() == 1)
                    test::screenshot(shownHelp(), "help-report-forms.png");
                w->reject();
            });
            st.win->action(QString::fromLatin1(command))->trigger();
        }
        QCOMPARE(onLists, (QStringList{QStringLiteral("report-forms.html"), QStringLiteral("report-titles.html"),
                                       QStringLiteral("bit-signals.html")}));
        // "Тест": the archive report window on the sample, F1 on its blank list.
        QTimer::singleShot(0, st.win.get(), [&] {
            auto* r = st.win->findChild<ArchiveReportWindow*>();
            QVERIFY(r && r->isVisible());
            QTest::keyClick(r->findChild<QListWidget*>(QStringLiteral("ListBox1")), Qt::Key_F1);
            onReports = shownPage();
            if (shownHelp())
                test::screenshot(shownHelp(), "help-archive-reports.png");
            r->reject();
        });
        st.win->action(QStringLiteral("actReportTest"))->trigger();
        QCOMPARE(onReports, QStringLiteral("archive-reports.html"));
    }

    void helpWindowFindsGoesBackAndForthAndFollowsTheContents()
    {
        // showContext opens the help at the contents page, and with no history yet, Back is
        // disabled.
        HelpWindow* h = HelpWindow::showContext(help::Contents);
        QCOMPARE(h->currentPage(), QStringLiteral("index.html"));
        QVERIFY(!h->backAction()->isEnabled());

        // Search: every word must be there, titles first; a miss says so and opens nothing.
        QVERIFY(h->search(QStringLiteral("ДОПУСК")) >= 2);
        const QString first = h->results()->item(0)->data(Qt::UserRole).toString();
        QVERIFY2(first == QStringLiteral("tolerance.html") || first == QStringLiteral("out-of-tolerance.html"),
                 qPrintable(first));
        // Setting the field's text runs the search by itself; both words must occur, and only the
        // time-setting page is expected first.
        h->searchField()->setText(QStringLiteral("пароль время"));
        QVERIFY(h->results()->count() >= 1);
        QCOMPARE(h->results()->item(0)->data(Qt::UserRole).toString(), QStringLiteral("set-time.html"));
        QVERIFY(!h->results()->item(0)->toolTip().isEmpty());
        // The click signal is emitted directly, as a mouse click on the result would emit it.
        h->results()->itemClicked(h->results()->item(0));
        QCOMPARE(h->currentPage(), QStringLiteral("set-time.html"));
        QCOMPARE(h->contents()->currentItem()->text(0), QStringLiteral("Установить время"));
        h->tabs()->setCurrentIndex(1);
        test::screenshot(h, "help-search.png");
        // A word found nowhere gives 0 hits but leaves one disabled row, the notice that nothing
        // was found.
        QCOMPARE(h->search(QStringLiteral("пароль zzzz")), 0);
        QCOMPARE(h->results()->count(), 1);
        QCOMPARE(h->results()->item(0)->flags(), Qt::NoItemFlags);

        // A link inside a page, back, forward, the start page.
        h->browser()->setSource(QUrl(QStringLiteral("online-view.html")));
        QCOMPARE(h->currentPage(), QStringLiteral("online-view.html"));
        QCOMPARE(h->contents()->currentItem()->text(0), QStringLiteral("Оперативный просмотр"));
        QVERIFY(h->backAction()->isEnabled());
        h->backAction()->trigger();
        QCOMPARE(h->currentPage(), QStringLiteral("set-time.html"));
        QVERIFY(h->forwardAction()->isEnabled());
        h->forwardAction()->trigger();
        QCOMPARE(h->currentPage(), QStringLiteral("online-view.html"));
        h->homeAction()->trigger();
        QCOMPARE(h->currentPage(), QStringLiteral("index.html"));
        // The contents tree opens what it names.
        QTreeWidgetItem* item = h->contents()->findItems(QStringLiteral("Главное окно"), Qt::MatchExactly).value(0);
        QVERIFY(item);
        h->contents()->itemClicked(item, 0);
        QCOMPARE(h->currentPage(), QStringLiteral("main.html"));
        QVERIFY(h->browser()->toPlainText().contains(QStringLiteral("Главное окно")));
    }
};

QTEST_MAIN(TestHelp)
#include "TestHelp.moc"
