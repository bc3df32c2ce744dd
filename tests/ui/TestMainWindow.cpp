// The main window on the offscreen platform: caption, menu, visibility rules, debug mode.
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QSet>
#include <QtTest>
#include <functional>

#include <filesystem>

#include "SimWorkstation.h"
#include "base/ui/MenuAccelerators.h"
#include "reports/ReportBlank.h"
#include "text/Files.h"

using namespace kv;

// Each slot gets a fresh simulated workstation from init(). cleanup() turns every problem reported
// on shutdown into a failure, so a slot also fails on messages it did not expect.
class TestMainWindow : public QObject {
    Q_OBJECT
private:
    // Owns the workstation. ws_ and win_ point into it and hold only between init() and cleanup().
    std::unique_ptr<test::SimWorkstation> st_;
    Workspace* ws_ = nullptr;
    MainWindow* win_ = nullptr;

    // Converts the Latin-1 object name to a QString and asks the window for the action of that
    // name; the callers use the result without a null check.
    QAction* act(const char* id) { return win_->action(QString::fromLatin1(id)); }

private Q_SLOTS:
    void init()
    {
        // Starts at the virtual clock's current time with the line option set to Unplugged.
        st_ = std::make_unique<test::SimWorkstation>(test::SimWorkstation::Options{
            .now = sim::VirtualClock{}.now(), .line = test::SimWorkstation::Line::Unplugged});
        // A temporary folder that could not be made stops the slot before any pointer is taken
        // from the workstation.
        QVERIFY(st_->dir.isValid());
        ws_ = st_->ws.get();
        win_ = st_->win.get();
    }
    void cleanup()
    {
        // shutDown() returns a list of problem texts; QFAIL leaves at the first one, so only that
        // one is reported.
        for (const auto& p : st_->shutDown())
            QFAIL(p.c_str());
    }

    void captionAndMenuBar()
    {
        QCOMPARE(win_->windowTitle(), QStringLiteral("КВАРНИК  v 5.29"));
        QStringList top;
        // shownText gives each caption as it is displayed, without the "&" marker; trailing spaces
        // are kept and compared too.
        for (QAction* a : win_->menuBar()->actions())
            top << shownText(a);
        QCOMPARE(top, (QStringList{QStringLiteral("Настройки "), QStringLiteral("Обмен"),
                                   QStringLiteral("Чтение данных с USB-flash"), QStringLiteral("Помощь")}));
        // Alt+letter: every caption has its letter, none shared inside one menu, and the first
        // letter where it is free.
        QCOMPARE(win_->menuBar()->actions().front()->text(), QStringLiteral("&Настройки "));
        // The lambda is held in a std::function so it can call itself for submenus. Each call has
        // its own set, so one letter may be used again in a submenu and in its parent.
        std::function<void(const QList<QAction*>&)> distinctLetters = [&](const QList<QAction*>& actions) {
            QSet<QString> letters;
            for (QAction* a : actions) {
                // Separators carry no text and so no letter; without this skip they would fail the
                // empty-letter check.
                if (a->isSeparator())
                    continue;
                // mnemonic() reads the letter after "&" in the raw text and is empty when there is
                // none; both checks print the caption as shown when they fail.
                const QString letter = QKeySequence::mnemonic(a->text()).toString();
                QVERIFY2(!letter.isEmpty(), qPrintable(shownText(a)));
                QVERIFY2(!letters.contains(letter), qPrintable(shownText(a)));
                letters.insert(letter);
                if (a->menu())
                    distinctLetters(a->menu()->actions());
            }
        };
        distinctLetters(win_->menuBar()->actions());
        // The help contexts are dynamic properties read with toInt(), which gives 0 for a missing
        // property, so a missing one fails the comparison.
        QCOMPARE(act("actTolerance")->property("helpContext").toInt(), 41);
        QCOMPARE(act("actPollFrequency")->property("helpContext").toInt(), 42);
        QCOMPARE(act("actSensorNames")->property("helpContext").toInt(), 43);
        QCOMPARE(shownText(act("actReportTitles")), QStringLiteral("Заголовки отчетов "));
        QCOMPARE(win_->property("helpContext").toInt(), 2);
    }

    void visibilityFollowsTheWorkFolder()
    {
        QVERIFY(act("actWork")->isVisible());
        QVERIFY(!act("actTeleindication")->isVisible());
        QVERIFY(act("actUsbFlash")->isVisible());   // the demo folder has report blanks
        // The hang-up item is shown or hidden by the modem setting, and it is disabled in both
        // cases.
        QCOMPARE(act("actEndHayes")->isVisible(), ws_->settings().modem);
        QVERIFY(!act("actEndHayes")->isEnabled());

        // folder() is joined to the file name without a separator, so it has to end in one. The
        // message is registered first because activateWorkspace() shows it, and the scripted
        // operator would report an unexpected one.
        QFile::remove(QString::fromStdString(ws_->folder()) + QStringLiteral("Sprav.txt"));
        st_->op.expectMessage(kNoReferenceMessage);
        win_->activateWorkspace();
        QVERIFY(!act("actWork")->isVisible());
        QVERIFY(act("actTeleindication")->isVisible());
    }

    void aLongWorkFolderIsShortenedForTheStatusBar()
    {
        // The separator is passed in, so the Windows cases run on any platform.
        const QChar win('\\'), unix('/');
        const struct {
            QString path, home;
            QChar sep;
            QString brief;
        } cases[] = {
            {"/home/ivan/.local/share/kvarnik/work", "/home/ivan", unix, "~/.local/share/kvarnik/work"},
            {"/home/ivanov/.local/share/kvarnik/work", "/home/ivan", unix, "/…/kvarnik/work"},
            {"/srv/kvarnik", "/home/ivan", unix, "/srv/kvarnik"},
            {"/srv/heat/dispatch/collection/kvarnik/work", "", unix, "/…/kvarnik/work"},
            // Windows: no home form, the drive and the last two folders.
            {"C:\\Users\\Иван Петров\\AppData\\Local\\Kvarnik\\work", "", win, "C:\\…\\Kvarnik\\work"},
            {"D:\\Кварник", "", win, "D:\\Кварник"},
            {"\\\\server\\share\\heat\\Kvarnik\\work\\dispatch", "", win, "\\\\server\\…\\work\\dispatch"},
        };
        // The "~" form is used only when the home folder is a whole leading folder of the path. In
        // the second case the home is only a prefix of a longer folder name, so the shortened form
        // is used instead. An empty home turns the "~" form off. A long path keeps its root or
        // drive and its last two folders around "…", and a short path is kept as it is.
        for (const auto& c : cases)
            QCOMPARE(briefFolderPath(c.path, c.home, c.sep), c.brief);
    }

    void workFolderIsToldInTheAboutBoxAndTheUsersOwnInTheStatusBar()
    {
        // The about box exists before it is ever opened and is found by object name; its
        // WorkFolder label starts empty.
        auto* about = win_->findChild<QDialog*>(QStringLiteral("AboutBox"));
        QVERIFY(about);
        auto* line = about->findChild<QLabel*>(QStringLiteral("WorkFolder"));
        QVERIFY(line);
        QVERIFY(line->text().isEmpty());

        // The program's own folder: the about box tells it, the status bar stays as it was.
        win_->showWorkFolder(QStringLiteral("/opt/kvarnik/"), false);
        // The trailing slash given to showWorkFolder is dropped from the text.
        QCOMPARE(line->text(), QStringLiteral("Рабочая папка: /opt/kvarnik"));
        // When the second argument is false, no StatusPanel2 is created at all.
        QVERIFY(!win_->findChild<QLabel*>(QStringLiteral("StatusPanel2")));

        const QString own = QDir::homePath() + QStringLiteral("/.local/share/kvarnik/work");
        win_->showWorkFolder(own + QLatin1Char('/'), true);
        // The same folder is given twice to show that repeating the call reuses the panel: exactly
        // one StatusPanel2 is counted below.
        win_->showWorkFolder(own + QLatin1Char('/'), true);
        QCOMPARE(line->text(), QStringLiteral("Рабочая папка: ") + own);
        QCOMPARE(win_->findChildren<QLabel*>(QStringLiteral("StatusPanel2")).size(), 1);
        auto* panel = win_->findChild<QLabel*>(QStringLiteral("StatusPanel2"));
        // The bar is narrow: the home folder is "~" there, written out in full in the tooltip.
        QCOMPARE(panel->text(), QStringLiteral("Рабочая папка: ~/.local/share/kvarnik/work"));
        // The tooltip holds the full path without the trailing slash.
        QCOMPARE(panel->toolTip(), own);
        // Status texts go to their own panel and leave the folder in view.
        win_->showStatus(QStringLiteral("Чтение"));
        QCOMPARE(panel->text(), QStringLiteral("Рабочая папка: ~/.local/share/kvarnik/work"));
        // A folder outside the home is shown as it is.
        win_->showWorkFolder(QStringLiteral("/srv/kvarnik/"), true);
        QCOMPARE(panel->text(), QStringLiteral("Рабочая папка: /srv/kvarnik"));
        // Ends on the home folder, passed without a trailing slash, so the screenshots show the
        // "~" form.
        win_->showWorkFolder(own, true);
        // The box grows to the line rather than cutting it.
        QVERIFY(about->width() >= line->sizeHint().width());
        win_->show();
        test::screenshot(win_, QStringLiteral("main_users_work_folder.png"));
        test::screenshot(about, QStringLiteral("about_work_folder.png"));
    }

    // Runs `steps` on the list window once it is shown modally.
    void onListWindow(std::function<void(QDialog*)> steps)
    {
        // trigger() blocks in the dialog's modal loop, so the checks run from this timer inside
        // that loop. Until a modal dialog with a list widget is active, the lambda re-arms itself
        // every 20 ms.
        QTimer::singleShot(20, this, [this, steps] {
            auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!w || !w->findChild<QListWidget*>())
                return onListWindow(steps);
            // Each caller's steps end by clicking Button5, after which the blocked trigger()
            // returns and the slot goes on.
            steps(w);
        });
    }

    void reportFormsSaveTheBlanksAndShowTheUsbFlashItem()
    {
        const std::string report = ws_->reportFile();
        const std::string titles = ws_->titleFile();
        std::string demoBlanks;
        // The demo bytes are kept to put the file back later and to compare the rewrite byte for
        // byte.
        QVERIFY(text::readFileBytes(report, demoBlanks));
        std::filesystem::remove(report);
        win_->activateWorkspace();
        // Without the blanks file, reactivation hides the USB-flash item.
        QVERIFY(!act("actUsbFlash")->isVisible());

        // No blanks: the list is empty, the file is written empty, the item stays hidden.
        QStringList rows;
        // Armed before trigger() because trigger() does not return until the dialog is closed.
        onListWindow([&](QDialog* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Список отчетов "));
            rows << QString::number(w->findChild<QListWidget*>()->count());
            w->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
        });
        act("actReportForms")->trigger();
        // Closing the empty list still writes the file.
        QVERIFY(text::fileExists(report));
        QVERIFY(!act("actUsbFlash")->isVisible());

        // With the demo blanks back: three rows, the file rewritten as it was, the item shown.
        QVERIFY(text::writeFileAtomic(report, demoBlanks));
        onListWindow([&](QDialog* w) {
            auto* list = w->findChild<QListWidget*>();
            rows << QString::number(list->count()) << list->item(1)->text();
            w->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
        });
        act("actReportForms")->trigger();
        // rows gathers results from both dialogs in order: the empty count, then the count and the
        // second row of the demo list.
        QCOMPARE(rows, (QStringList{QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("Суточный отчет за месяц")}));
        std::string written;
        QVERIFY(text::readFileBytes(report, written));
        QCOMPARE(written, demoBlanks);
        // The item shows again without activateWorkspace(), so closing the list updates the menu
        // by itself.
        QVERIFY(act("actUsbFlash")->isVisible());

        // The titles list: its own caption, the entries' names as rows, the file kept.
        std::string demoTitles;
        QVERIFY(text::readFileBytes(titles, demoTitles));
        onListWindow([&](QDialog* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Список заголовков и полей подписей"));
            auto* list = w->findChild<QListWidget*>();
            rows << list->item(1)->text();
            w->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
        });
        act("actReportTitles")->trigger();
        QCOMPARE(rows.last(), QStringLiteral("Подписи ответственных"));
        std::string writtenTitles;
        QVERIFY(text::readFileBytes(titles, writtenTitles));
        QCOMPARE(writtenTitles, demoTitles);
    }

    void doubleClickOnThePictureTogglesTheDebugMode()
    {
        // Shown first because isVisible() on the memo is false while its window is hidden.
        win_->show();
        // The operator's own size survives a visit to the debug mode.
        win_->resize(760, 260);
        const QSize before = win_->size();
        auto* picture = win_->findChild<QLabel*>(QStringLiteral("Image1"));
        QVERIFY(picture);
        QVERIFY(!win_->memo()->isVisible());
        // A double click on Image1 turns the debug mode on, shows the memo and puts a hint in
        // StatusPanel1; a second one undoes all three.
        QTest::mouseDClick(picture, Qt::LeftButton);
        QVERIFY(ws_->debugMode());
        QVERIFY(win_->memo()->isVisible());
        auto* hint = win_->findChild<QLabel*>(QStringLiteral("StatusPanel1"));
        QCOMPARE(hint->text(), QStringLiteral("Отладочная печать и однократные запросы"));
        ws_->debugLog().debugLog("<<06");
        // The memo line ends with " : " and the logged text, so only the end is compared.
        QVERIFY(win_->memo()->toPlainText().endsWith(QStringLiteral(" : <<06")));
        QTest::mouseDClick(picture, Qt::LeftButton);
        QVERIFY(!ws_->debugMode());
        QVERIFY(!win_->memo()->isVisible());
        QVERIFY(hint->text().isEmpty());
        QCOMPARE(win_->size(), before);
    }
};

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
