// Every window the online view opens is the online view's own: the view covers the main window
// and waits modally, so a window that belonged to the main window would open behind the view,
// where no click reaches it. Each window here is opened the operator's way (menu command, lamp,
// a button of a window opened from the view) and must come up active, stacked above the view
// (its chain of owners leads to the view), and take the mouse.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <vector>

#include "SimWorkstation.h"
#include "lists/ui/GroupEditor.h"
#include "online/OnlineSession.h"
#include "channels/ServiceOperations.h"
#include "online/ui/OnlineView.h"
#include "text/DateTime.h"

using namespace kv;

namespace {

// One window to open: how, what it is, and the windows it opens in turn.
struct Opening {
    QString how;                                // the action's object name, or a description
    QString window;                             // its object name or class name
    std::function<void(QWidget* from)> open;    // opens it from the window `from`
    std::vector<Opening> inner;                 // opened from it, checked while it is open
};

Opening byAction(const char* action, const char* window, std::vector<Opening> inner = {})
{
    const QString id = QString::fromLatin1(action);
    return {id, QString::fromLatin1(window),
            [id](QWidget* from) {
                QAction* a = from->findChild<QAction*>(id);
                if (!a)
                    QFAIL(qPrintable(QStringLiteral("no action ") + id));
                a->trigger();
            },
            std::move(inner)};
}

// A command of the main window's menu.
Opening byMainAction(const char* action, const char* window, std::vector<Opening> inner = {})
{
    const QString id = QString::fromLatin1(action);
    return {id, QString::fromLatin1(window), [id](QWidget* from) { static_cast<MainWindow*>(from)->action(id)->trigger(); },
            std::move(inner)};
}

QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()).remove(QStringLiteral("kv::"))
                                     : w->objectName();
}

// Whether `w` is stacked above `owner` by the window system: its transient parents lead to it.
bool stackedAbove(QWidget* w, QWidget* owner)
{
    for (QWindow* t = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr; t; t = t->transientParent())
        if (t == owner->windowHandle())
            return true;
    return false;
}

// Whether mouse input reaches `w` (a window blocked by a modal one gets none).
bool takesMouse(QWidget* w)
{
    struct Catch : QObject {
        QWidget* window = nullptr;
        bool got = false;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::MouseMove)
                if (auto* x = qobject_cast<QWidget*>(o); x && x->window() == window)
                    got = true;
            return false;
        }
    } c;
    c.window = w;
    qApp->installEventFilter(&c);
    static int shift = 0;
    shift = (shift + 7) % 40;
    QTest::mouseMove(w->windowHandle(), QPoint(w->width() / 2 - 20 + shift, w->height() / 2));
    QTest::mouseMove(w->windowHandle(), QPoint(w->width() / 2 + shift, w->height() / 2 + 3));
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&c);
    return c.got;
}

QSet<QWidget*> shownWindows()
{
    QSet<QWidget*> s;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            s.insert(w);
    return s;
}

} // namespace

class TestOnlineViewWindows : public QObject {
    Q_OBJECT

    QStringList faults_;
    QStringList checked_;
    QWidget* top_ = nullptr;     // the window every window opened here must stack above
    QWidget* main_ = nullptr;    // lives through the test: the timers' anchor
    Workspace* ws_ = nullptr;

    // Opens `o` from `from`; once it shows and its reads are over, checks it and the windows
    // it opens, then closes it.
    void check(const Opening& o, QWidget* from)
    {
        const QSet<QWidget*> before = shownWindows();
        auto state = std::make_shared<int>(0);   // 0 waiting, 1 found, 2 given up
        auto poll = std::make_shared<std::function<void(int)>>();
        *poll = [this, o, from, before, state, poll](int tries) {
            if (*state != 0)
                return;
            QWidget* w = QApplication::activeModalWidget();
            if (w && before.contains(w))
                w = nullptr;
            if (!w)
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (t->isVisible() && !before.contains(t) && !qobject_cast<QMenu*>(t))
                        w = t;
            if (!w) {
                if (tries > 0)
                    QTimer::singleShot(10, main_, [poll, tries] { (*poll)(tries - 1); });
                return;
            }
            *state = 1;
            for (int i = 0; i < 500 && ws_->lineBusy(); ++i)
                QTest::qWait(10);
            // The window system activates a new window after it showed.
            (void)QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, 1000);
            const QString name = nameOf(w);
            checked_ << name;
            if (name != o.window)
                faults_ << o.how + QStringLiteral(" opened ") + name + QStringLiteral(", not ") + o.window;
            if (QApplication::activeWindow() != w)
                faults_ << name + QStringLiteral(" is not the active window but ")
                               + (QApplication::activeWindow() ? nameOf(QApplication::activeWindow()) : QStringLiteral("none"));
            if (!stackedAbove(w, top_))
                faults_ << name + QStringLiteral(" does not belong to ") + nameOf(top_)
                               + QStringLiteral(" (opens behind it)");
            if (from != top_ && !stackedAbove(w, from))
                faults_ << name + QStringLiteral(" does not belong to ") + nameOf(from);
            if (!takesMouse(w))
                faults_ << name + QStringLiteral(" takes no input");
            if (name == QStringLiteral("SensorListWindow"))
                picture(w);
            for (const Opening& inner : o.inner)
                check(inner, w);
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->reject();
            else if (w->isVisible())
                w->close();
        };
        QTimer::singleShot(10, main_, [poll] { (*poll)(300); });
        o.open(from);
        // A window that does not block (a chart, the help) is still open here.
        for (int i = 0; i < 300 && *state == 0; ++i)
            QTest::qWait(10);
        if (*state == 0) {
            *state = 2;
            faults_ << o.how + QStringLiteral(": no window opened");
        }
        // Whatever it opened is closed before the next opening.
        for (int i = 0; i < 500 && shownWindows() != before; ++i)
            QTest::qWait(10);
    }

    // The sensors window over the online view, as the screen shows them.
    void picture(QWidget* w)
    {
        if (test::screenshotDir().isEmpty())
            return;
        const QRect area = top_->frameGeometry().united(w->frameGeometry());
        QImage image(area.size(), QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        QPainter p(&image);
        p.drawPixmap(top_->geometry().topLeft() - area.topLeft(), top_->grab());
        p.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
        p.end();
        test::screenshot(image, QStringLiteral("online-view-sensors.png"));
    }

private Q_SLOTS:
    void everyWindowOpenedFromTheOnlineViewComesInFrontAndTakesInput()
    {
        test::SimWorkstation st;
        QVERIFY(st.dir.isValid());
        Workspace& ws = *st.ws;
        ws_ = &ws;
        MainWindow& win = *st.win;
        main_ = &win;
        ws.reportPeriod() = {text::encodeDate(2026, 12, 5), text::encodeDate(2026, 12, 9)};

        // The double click as the lamp gets it (a test's press would keep the mouse grabbed by
        // the lamp while the window it opens is up).
        const auto lamp = [this](Lamp l) {
            return [this, l](QWidget*) {
                QWidget* w = static_cast<OnlineView*>(top_)->lampWidget(l);
                QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(w, &dbl);
            };
        };
        const std::vector<Opening> openings = {
            byAction("actPrinter", "QPrintDialog"),
            byAction("actTeleindication", "TeleindicationWindow",
                     {byAction("actTelecontrol", "TelecontrolWindow", {byAction("actJournal", "TelecontrolJournalWindow")})}),
            byAction("actTrend", "TrendWindow"),
            byAction("actControllerTime", "TPn5"),
            byAction("actReadParameter", "GroupEditor",
                     {{QStringLiteral("Ввод"), QStringLiteral("OneOffReadingWindow"), [](QWidget* from) {
                           auto* editor = static_cast<GroupEditor*>(from);
                           editor->findChild<QListWidget*>(QStringLiteral("LBS"))->setCurrentRow(0);
                           editor->addEntries();
                           editor->enter();
                       }, {}}}),
            byAction("actFailurePage", "TPn6"),
            byAction("actFailureHistory", "TPn6"),
            byAction("actFailurePrinter", "QPrintDialog"),
            byAction("actFailurePrint", "TPn24"),
            byAction("actDescrHourly", "TPN9"),
            byAction("actDescrDaily", "TPN9"),
            byAction("actDescrMonthly", "TPN9"),
            byAction("actDescrInterval", "TPN9"),
            byAction("actDescrEvents", "TASobit"),
            byAction("actArchives", "TPn11",
                     {{QStringLiteral("Просмотр"), QStringLiteral("TANewPrint"), [](QWidget* from) {
                           auto* list = from->findChild<QListWidget*>(QStringLiteral("ListBox1"));
                           const auto items = list->findItems(QStringLiteral("Суточный отчет за месяц"), Qt::MatchExactly);
                           QVERIFY(!items.isEmpty());
                           list->setCurrentItem(items.first());
                           from->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
                       }, {}}}),
            byAction("actExtendedArchives", "TAinterval", {byAction("actDescriptors", "TPN9")}),
            byAction("actAuxiliaryArchive", "TPn27", {byAction("actDescriptor", "TPn26")}),
            byAction("actExtremes", "TPn21"),
            byAction("actLinkDiagnostics", "LinkDiagnostics"),
            byAction("actResetFailures", "TPn5"),
            byAction("actSetTime", "TPn5"),
            byAction("actEnteredSensors", "SensorListWindow"),
            byAction("actHelp", "HelpWindow"),
            {QStringLiteral("block-failure lamp"), QStringLiteral("TPn6"), lamp(Lamp::BlockFailures), {}},
            {QStringLiteral("telesignal lamp"), QStringLiteral("TeleindicationWindow"), lamp(Lamp::Signals), {}},
        };

        // "Сброс отказов" asks before it opens its page.
        st.op.expectQuestion(kResetFailuresQuestion, true);
        bool seen = false;
        QTimer::singleShot(0, &win, [&] {
            auto* view = win.findChild<OnlineView*>();
            QVERIFY(view && view->isVisible());
            top_ = view;
            seen = true;
            for (int i = 0; i < 3; ++i) {   // values for the chart
                st.clock.advanceMs(1000);
                view->tickNow();
            }
            for (const Opening& o : openings)
                check(o, view);
            view->reject();
        });
        win.action(QStringLiteral("actWork"))->trigger();

        QVERIFY(seen);

        // After online work the windows the online view had are the main window's again.
        top_ = &win;
        const std::vector<Opening> fromMain = {
            byMainAction("actSensorNames", "SensorListWindow"),
            byMainAction("actDescrDaily", "TPN9"),
            byMainAction("actParamLists", "ListWindow",
                         {{QStringLiteral("Добавить"), QStringLiteral("GroupEditor"),
                           [](QWidget* from) { from->findChild<QPushButton*>(QStringLiteral("Button2"))->click(); }, {}}}),
        };
        for (const Opening& o : fromMain)
            check(o, &win);

        QVERIFY2(faults_.isEmpty(), qPrintable(faults_.join(QLatin1Char('\n'))));
        QStringList expected;
        std::function<void(const std::vector<Opening>&)> list = [&](const std::vector<Opening>& os) {
            for (const Opening& o : os) {
                expected << o.window;
                list(o.inner);
            }
        };
        list(openings);
        list(fromMain);
        QCOMPARE(checked_, expected);
        for (const auto& p : st.op.problems())
            QFAIL(p.c_str());
    }
};

QTEST_MAIN(TestOnlineViewWindows)
#include "TestOnlineViewWindows.moc"
