// The online view on the offscreen platform, polling the simulated controller in virtual time:
// layout, values, lamps and their texts, menu rules, double clicks, sound switch, close.
// With KV_SCREENSHOT_DIR set it leaves pictures of the view, normal and in alarm.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <QListWidget>
#include <QPointer>
#include <QWheelEvent>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <utility>

#include "SimWorkstation.h"
#include "lists/GroupList.h"
#include "base/ui/MenuAccelerators.h"
#include "document/ui/ChartView.h"
#include "online/ui/OnlineView.h"
#include "online/ui/TrendWindow.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "document/ui/TableView.h"
#include "online/ui/GroupPrint.h"
#include <QProcess>
#include "sim/Scenario.h"

using namespace kv;

namespace {
// A span of days in whole milliseconds; the seconds of the day a time stands at.
qint64 ms(double days) { return std::llround(days * 86400000); }
// Seconds into the day of a time given in days. For example, t = 2.5 gives 0.5 × 86400 = 43200.
long secondOfDay(double t) { return std::lround((t - std::floor(t)) * 86400); }
} // namespace

// Each slot starts with a workstation without a main window, a connected port, three groups
// written to the controller as descriptors, one bit signal and a new OnlineView. cleanup() removes
// the view before the scenario it reads.
class TestOnlineView : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::SimWorkstation> st_;
    Workspace* ws_ = nullptr;
    // An optional scripted course for the controller, set up only by the slots that need one.
    std::unique_ptr<sim::Scenario> scenario_;
    GroupList groups_;
    BitSignalTable signals_;
    ModemState modem_;
    std::unique_ptr<OnlineView> view_;

    // Each tuple is class, number, index, title, low bound and high bound. The bounds go on the
    // entry just added, at index count() - 1. Bounds 0..0 give an entry no band, as the pressure
    // shows in the group trend.
    void addGroup(const std::string& name, int period,
                  const std::vector<std::tuple<uint8_t, uint8_t, uint8_t, std::string, double, double>>& entries)
    {
        auto g = std::make_unique<ParamGroup>();
        g->setGroup(name, period);
        for (const auto& [cls, num, idx, title, lo, hi] : entries) {
            g->addParam(ParamCode4{cls, num, idx, 8}, -1, title);
            g->setBound(g->count() - 1, 0, lo);
            g->setBound(g->count() - 1, 1, hi);
        }
        groups_.append(std::move(g));
    }
    // Each step moves the virtual clock 1 s and polls at once. Events are processed once at the
    // end so the widgets catch up.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            st_->clock.advanceMs(1000);
            view_->tickNow();
        }
        QCoreApplication::processEvents();
    }
    void shot(const char* name)
    {
        // A QVERIFY failing inside this helper only returns from the helper; the calling slot goes
        // on, already marked failed.
        QVERIFY(test::screenshot(view_.get(), name));
    }
    QString cell(int row, int col) const { return view_->paramTable()->item(row, col)->text(); }

private Q_SLOTS:
    void init()
    {
        st_ = std::make_unique<test::SimWorkstation>(test::SimWorkstation::Options{
            .window = test::SimWorkstation::Window::None, .settings = [](ChannelSettings& s) {
                s.timotk = 5;
                s.timTc = 2;
                s.avarYes = true;
            }});
        QVERIFY(st_->dir.isValid());
        ws_ = st_->ws.get();
        QVERIFY(ws_->openPort());
        QVERIFY(ws_->connect());

        groups_.clear();
        addGroup("Тепловой пункт, ввод 1", 1,
                 {{0x80, 0x01, 0, "Температура подачи, °С", 60, 100},
                  {0x80, 0x02, 0, "Температура обратной воды, °С", 30, 70},
                  {0x80, 0x03, 0, "Давление в подающем трубопроводе", 0, 0},
                  {0x80, 0x04, 0, "Давление в обратном трубопроводе", 0, 0},
                  {0x80, 0x05, 0, "Объемный расход подачи, м3/ч", 0, 0},
                  {0x80, 0x06, 0, "Объемный расход обратной воды, м3/ч", 0, 0},
                  {0x80, 0x07, 0, "Массовый расход подачи, т/ч", 0, 0},
                  {0x80, 0x08, 0, "Массовый расход обратной воды, т/ч", 0, 0},
                  {0x80, 0x09, 0, "Тепловая мощность, Гкал/ч", 0, 0},
                  {0x80, 0x0A, 0, "Разность температур, °С", 0, 0},
                  {0x80, 0x0B, 0, "Температура холодной воды, °С", 0, 0},
                  {0x80, 0x20, 0, "Тепло за текущие сутки, Гкал", 0, 0}});
        addGroup("Тепловой пункт, ввод 2", 2,
                 {{0x80, 0x01, 1, "Температура подачи, °С", 60, 100}, {0x80, 0x02, 1, "Температура обратной воды, °С", 30, 70}});
        addGroup("Датчики", 5, {{0x00, 0x01, 0, "Входной ток датчика, мА", 4, 20}});
        // Each group's descriptor is built in a fixed-size area, and only its first n bytes are
        // written under the group's index. A nonzero result stops init.
        for (int i = 0; i < groups_.size(); ++i) {
            std::array<uint8_t, kDescrAreaSize> area{};
            const std::size_t n = groups_.at(i).makeDescr(area);
            QCOMPARE(ws_->commands().writeGroupDescriptor(*ws_->port(), 0, i, std::span<const uint8_t>(area.data(), n)), 0);
        }
        groups_.resetPrevValid();

        signals_.clear();
        BitSignal door;
        door.bit = 3;
        door.name = "Дверь щита";
        // Input bit 3 is the one the alarm scenario sets, which turns the Signals lamp red.
        QVERIFY(signals_.append(door));

        OnlineLinks links;
        links.groups = &groups_;
        links.signals = &signals_;
        links.modem = &modem_;
        view_ = std::make_unique<OnlineView>(*ws_, links);
        // The first field is false in withoutGroupsThePrintSaysSo, where the parameter lamp hides
        // and the table stays empty.
        view_->session().setSetup({true, 0});
    }
    void cleanup()
    {
        view_.reset();
        scenario_.reset();
        for (const auto& p : st_->shutDown())
            QFAIL(p.c_str());
    }

    void layoutAndValuesOfANormalRun()
    {
        view_->show();
        QCOMPARE(view_->windowTitle(), QStringLiteral("Стандартный просмотр групповых параметров"));
        // The menu bar's height is taken off, so the check does not depend on the platform's menu
        // height.
        QCOMPARE(view_->height() - view_->menuBar()->height(), 386);
        QCOMPARE(view_->width(), 617);
        QCOMPARE(view_->paramTable()->columnWidth(0), 262);
        QCOMPARE(view_->paramTable()->columnWidth(1), 110);
        QCOMPARE(view_->paramTable()->rowCount(), 12);
        QCOMPARE(view_->groupList()->horizontalHeaderItem(0)->text(), QStringLiteral("Группы параметров"));
        QCOMPARE(view_->groupList()->item(1, 0)->text(), QStringLiteral("Тепловой пункт, ввод 2"));
        // The group list has more rows than groups; the rows past the third stay empty.
        QCOMPARE(view_->groupList()->item(3, 0)->text(), QString());
        QCOMPARE(view_->paramTable()->horizontalHeaderItem(0)->text(), QStringLiteral("Тепловой пункт, ввод 1"));
        QCOMPARE(view_->pollTimer()->interval(), 1000);
        QVERIFY(view_->pollTimer()->isActive());

        // Three polls at periods 1, 2 and 5 s; the status line names the last group read.
        ticks(3);
        QVERIFY(cell(0, 1).trimmed().toDouble() > 0 || cell(0, 1).contains(QLatin1Char(',')));
        QCOMPARE(cell(0, 0), QStringLiteral("Температура подачи, °С"));
        QCOMPARE(view_->statusPanel(0)->text(), QStringLiteral("Чтение группы Тепловой пункт, ввод 2    OK"));
        QCOMPARE(view_->statusPanel(1)->text(), QStringLiteral("Звуковое оповещение включено"));
        QVERIFY(view_->speakerButton()->isVisible());
        QCOMPARE(view_->speakerButton()->toolTip(), QStringLiteral("Отключения звукового сигнала"));
        for (Lamp l : {Lamp::Parameters, Lamp::BlockFailures, Lamp::SensorFailures, Lamp::Signals}) {
            QVERIFY(view_->lampWidget(l)->isVisible());
            QCOMPARE(view_->session().lamp(l), int(kLampNormal));
        }
        QCOMPARE(view_->lampTextLabel(Lamp::Parameters)->text(), QStringLiteral("в допуске"));
        QCOMPARE(view_->lampTextLabel(Lamp::SensorFailures)->text(), QStringLiteral("отсутствуют"));

        // Menu rules: a direct line with the extended model and the failure texts.
        QVERIFY(view_->action(QStringLiteral("actTeleindication"))->isVisible());
        QVERIFY(view_->menu(QStringLiteral("menuService"))->menuAction()->isVisible());
        QVERIFY(view_->action(QStringLiteral("actChangeSpeed"))->isVisible());   // "Blok1" 2, not 3
        QVERIFY(view_->menu(QStringLiteral("menuIntervalArchives"))->menuAction()->isVisible());
        QVERIFY(!view_->action(QStringLiteral("actIntervalArchive"))->isVisible());
        QVERIFY(view_->menu(QStringLiteral("menuFailures"))->menuAction()->isVisible());
        shot("online-normal.png");
    }

    void alarmsTurnLampsAndRowsRed()
    {
        scenario_ = std::make_unique<sim::Scenario>(st_->station());
        // The supply temperature rises from 80 at 3 s to 112.5 at 6 s, past its high bound of 100.
        // Return water goes past its bound of 70, and the failures and the door bit come at 4 s.
        // So the lamps are still normal after 2 polls and red after 10.
        scenario_->course(sim::Scenario::kDemoAddress, {{0, 80}, {3, 80}, {6, 112.5}})
            .course(0x8002, {{0, 50}, {3, 50}, {6, 78.25}})
            .failure(4, 0, 0x02, true)
            .failure(4, 8, 0x01, true)
            .signal(4, sim::Controller::Buffer::Input, 0, 3, true);
        scenario_->install();
        view_->show();
        ticks(2);
        QCOMPARE(view_->session().lamp(Lamp::Parameters), int(kLampNormal));
        ticks(8);
        QCOMPARE(view_->session().lamp(Lamp::Parameters), int(kLampAlarm));
        QCOMPARE(view_->lampTextLabel(Lamp::Parameters)->text(), QStringLiteral("вне допуска"));
        QCOMPARE(view_->session().lamp(Lamp::BlockFailures), int(kLampAlarm));
        QCOMPARE(view_->session().lamp(Lamp::SensorFailures), int(kLampAlarm));
        QCOMPARE(view_->lampTextLabel(Lamp::BlockFailures)->text(), QStringLiteral(" "));
        QCOMPARE(view_->session().lamp(Lamp::Signals), int(kLampAlarm));
        // Row 0 is checked in its name column and row 1 in its value column. The pressure row,
        // without bounds, keeps no background.
        QCOMPARE(view_->paramTable()->item(0, 0)->background().color(), QColor(253, 238, 223));
        QCOMPARE(view_->paramTable()->item(1, 1)->background().color(), QColor(253, 238, 223));
        QCOMPARE(view_->paramTable()->item(2, 1)->background().style(), Qt::NoBrush);
        shot("online-alarm.png");

        // The speaker switch.
        const QKeySequence soundLetter = QKeySequence::mnemonic(view_->action(QStringLiteral("actSound"))->text());
        QVERIFY(!soundLetter.isEmpty());
        view_->action(QStringLiteral("actSound"))->trigger();
        QCOMPARE(shownText(view_->action(QStringLiteral("actSound"))), QStringLiteral("Включить звук"));
        // The item keeps its letter as its text toggles.
        QCOMPARE(QKeySequence::mnemonic(view_->action(QStringLiteral("actSound"))->text()), soundLetter);
        QCOMPARE(view_->statusPanel(1)->text(), QStringLiteral("Звуковое оповещение выключено"));
        // Turning sound off also hides the speaker button.
        QVERIFY(!view_->speakerButton()->isVisible());
    }

    void doubleClicksAndCommands()
    {
        view_->show();
        ticks(2);
        // An empty row of the group list: nothing.
        Q_EMIT view_->groupList()->cellDoubleClicked(4, 0);
        QCOMPARE(view_->session().displayedGroup(), 0);
        Q_EMIT view_->groupList()->cellDoubleClicked(2, 0);
        // A double click on a group row shows that group: header and rows change. Row 1 is empty
        // because the group has one entry.
        QCOMPARE(view_->session().displayedGroup(), 2);
        QCOMPARE(view_->paramTable()->horizontalHeaderItem(0)->text(), QStringLiteral("Датчики"));
        QCOMPARE(cell(0, 0), QStringLiteral("Входной ток датчика, мА"));
        QCOMPARE(cell(1, 0), QString());
        QVERIFY(!cell(0, 1).isEmpty());

        // A window from the menu holds the redial off while it is open.
        bool redialDuring = true;
        int page = -5;
        // The handler runs while the command is open and records that redial is held off; it is
        // allowed again once the command returns.
        view_->setCommandHandler(OnlineCommand::Extremes, [&](int) { redialDuring = view_->session().redialAllowed(); });
        view_->setCommandHandler(OnlineCommand::FailureLampSensor, [&](int p) { page = p; });
        view_->action(QStringLiteral("actExtremes"))->trigger();
        QVERIFY(!redialDuring);
        QVERIFY(view_->session().redialAllowed());
        // A double click on the sensor-failure lamp calls its handler with page 2.
        QTest::mouseDClick(view_->lampWidget(Lamp::SensorFailures), Qt::LeftButton);
        QCOMPARE(page, 2);

        // Print without a handler for the table yet still dates nothing and asks nothing.
        view_->close();
        // Closing stops the poll timer and leaves the session waiting for a new init.
        QVERIFY(view_->session().initPending());
        QVERIFY(!view_->pollTimer()->isActive());
    }

    void keyboardSwitchesGroupsAndAStrayEscLeavesTheViewOpen()
    {
        view_->show();
        ticks(2);
        QTableWidget* list = view_->groupList();
        QCOMPARE(list->focusPolicy(), Qt::StrongFocus);
        list->setFocus();
        // Arrows go group by group and stop at the last group, not on an empty row.
        struct Step {
            Qt::Key key;
            int shown;
        };
        // Down at the last group (2) and Up at the first (0) stay put; Home and End jump to the
        // ends.
        const Step steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
                              {Qt::Key_Home, 0}, {Qt::Key_Up, 0}, {Qt::Key_End, 2}};
        for (const Step& s : steps) {
            QTest::keyClick(list, s.key);
            QCOMPARE(view_->session().displayedGroup(), s.shown);
            QCOMPARE(list->currentRow(), s.shown);
        }
        QCOMPARE(view_->paramTable()->horizontalHeaderItem(0)->text(), QStringLiteral("Датчики"));
        // A single click only highlights; Enter shows the highlighted group.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QCOMPARE(view_->session().displayedGroup(), 2);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(view_->session().displayedGroup(), 1);
        QCOMPARE(view_->paramTable()->horizontalHeaderItem(0)->text(), QStringLiteral("Тепловой пункт, ввод 2"));

        // Esc, wherever the focus is, neither closes the view nor ends monitoring.
        QTest::keyClick(list, Qt::Key_Escape);
        QTest::keyClick(view_->paramTable(), Qt::Key_Escape);
        QTest::keyClick(view_.get(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(view_->isVisible());
        QVERIFY(view_->pollTimer()->isActive());
        ticks(2);
        QCOMPARE(view_->session().displayedGroup(), 1);
        shot("online-keyboard.png");
        // A double click that arrives while a read is running is kept and takes effect when
        // the read is over.
        bool duringRead = false;
        // hand.next() runs inside the next exchange. The double click made there is deferred:
        // group 1 stays during the read and group 2 is shown after it.
        st_->hand.next([&] {
            duringRead = view_->session().exchanging();
            Q_EMIT list->cellDoubleClicked(2, 0);
            QCOMPARE(view_->session().displayedGroup(), 1);
        });
        ticks(1);
        QVERIFY(duringRead);
        QCOMPARE(view_->session().displayedGroup(), 2);
        QCOMPARE(list->currentRow(), 2);

        // "Выход" still ends it.
        view_->action(QStringLiteral("actExit"))->trigger();
        QCoreApplication::processEvents();
        QVERIFY(!view_->isVisible());
        QVERIFY(!view_->pollTimer()->isActive());
    }

    void withoutGroupsThePrintSaysSo()
    {
        view_->session().setSetup({false, 0});
        view_->show();
        QVERIFY(!view_->lampWidget(Lamp::Parameters)->isVisible());
        QCOMPARE(cell(0, 0), QString());
        st_->op.expectMessage(kNoGroupsPrintMessage);
        view_->action(QStringLiteral("actPrint"))->trigger();
    }

    void groupPrintFillsTheReportTableAndPrintsIt()
    {
        // The print handler fills `table`; tableView prints it to the PDF file set below.
        ReportTable table;
        TableView tableView(table, st_->op);
        const QString pdf = st_->dir.filePath(QStringLiteral("group.pdf"));
        tableView.printer().setOutputFormat(QPrinter::PdfFormat);
        tableView.printer().setOutputFileName(pdf);
        bool dialogAnswer = false;
        int dialogs = 0;
        // The dialog stub counts its calls and answers false, like a cancelled printer choice.
        tableView.setPrintDialog([&](QPrinter&) {
            ++dialogs;
            return dialogAnswer;
        });
        view_->setPrintHandler(groupPrintHandler(table, tableView, view_.get()));
        view_->show();
        ticks(3);

        // "Выбор принтера" cancelled: nothing printed.
        view_->action(QStringLiteral("actPrinter"))->trigger();
        QCOMPARE(dialogs, 1);
        QVERIFY(!QFile::exists(pdf));

        // Printing does not ask again, since dialogs stays at 1, and still writes the PDF after
        // the cancelled choice.
        view_->action(QStringLiteral("actPrint"))->trigger();
        QCOMPARE(dialogs, 1);
        QCOMPARE(QString::fromStdString(table.title), QStringLiteral("Тепловой пункт, ввод 1"));
        QVERIFY(QString::fromStdString(table.subtitle).startsWith(QStringLiteral("За 11  декабря  2026  года")));
        QCOMPARE(table.columnCount, 2);
        QCOMPARE(table.rowCount, 12);
        QCOMPARE(QString::fromStdString(table.cell(0, 0)), QStringLiteral("Температура подачи, °С"));
        QVERIFY(!table.cell(1, 0).empty());

        QProcess text;
        // Uses the external pdftotext tool with -layout, writing the text to standard output
        // ("-").
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(printed.contains(QStringLiteral("Тепловой пункт, ввод 1")), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("Страница 1")));
        QVERIFY(printed.contains(QStringLiteral("Параметр")));
        QVERIFY(printed.contains(QStringLiteral("Значение")));
        QVERIFY(printed.contains(QStringLiteral("Тепло за текущие сутки, Гкал")));
        QVERIFY(printed.contains(QStringLiteral("декабря")));
    }

    void aTrendFollowsThePollsWithItsBandAndMarkedPoints()
    {
        // The supply temperature leaves its band of 60..100 after six seconds; the pressure
        // entry is marked invalid by the controller throughout.
        scenario_ = std::make_unique<sim::Scenario>(st_->station());
        // A course with one point holds its value throughout; 3.0e38 on the pressure entry is what
        // the test treats as invalid.
        scenario_->course(sim::Scenario::kDemoAddress, {{0, 80}, {3, 80}, {6, 112.5}}).course(0x8003, {{0, 3.0e38}});
        scenario_->install();
        view_->show();
        ticks(3);
        // The controller's clock stands 7 min 20 s ahead of the computer's; it gives minutes, so
        // the chart shows the computer's seconds on the controller's minutes.
        st_->station().setDateTime(st_->clock.now() + (7 * 60 + 20) / 86400.0);

        // Two rows marked, "График" from the table's context menu: what was polled before
        // the window opened is there at once.
        QTableWidget* table = view_->paramTable();
        QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(table->actions().contains(view_->action(QStringLiteral("actTrend"))));
        table->clearSelection();
        // Two whole rows are selected: supply and return temperature.
        table->selectionModel()->select(table->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(table->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view_->action(QStringLiteral("actTrend"))->trigger();
        auto* w = view_->findChild<TrendWindow*>();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(!w->isModal());
        QCOMPARE(w->windowTitle(), QStringLiteral("График: Тепловой пункт, ввод 1"));
        QStringList legend;
        QCOMPARE(w->chart().legend, ChartLegend::Below);
        for (const ChartSeries& s : w->chart().series)
            if (s.inLegend && s.shown)
                legend << QString::fromStdString(s.name);
        QCOMPARE(legend, (QStringList{QStringLiteral("Температура подачи, °С"), QStringLiteral("Температура обратной воды, °С")}));
        QCOMPARE(QString::fromStdString(w->chart().values.at(0).title), QStringLiteral("°С"));
        QCOMPARE(QString::fromStdString(w->chart().x.title), QStringLiteral("Время контроллера"));
        // The three polls made before the window opened form one unbroken piece of three points.
        // There are no marks yet because the values are still inside the band.
        QCOMPARE(w->pieces(0).size(), std::size_t(1));
        QCOMPARE(w->pieces(0).at(0).size(), std::size_t(3));
        QVERIFY(w->band(0));
        QCOMPARE(w->marks(0).size(), std::size_t(0));

        // It follows the polls on a minute's span that stays put while they fit in it; the
        // points above the band are marked, the band spans the chart.
        const TrendRange shown = w->shownRange();
        // The span is 60000 ms wide and starts on a whole 10 seconds of the day.
        QCOMPARE(ms(shown.width()), 60000);
        QCOMPARE(secondOfDay(shown.from) % 10, 0);
        ticks(8);
        QVERIFY(w->shownRange() == shown);
        // 3 + 8 = 11 points, all inside the unchanged span.
        QCOMPARE(w->pieces(0).at(0).size(), std::size_t(11));
        QVERIFY(w->marks(0).size() >= 3);
        for (const CanvasPoint& p : w->marks(0))
            QVERIFY(p.y > 100);
        QCOMPARE(w->band(0)->lo, 60.0);
        QCOMPARE(w->band(0)->hi, 100.0);
        QVERIFY(w->pieces(0).at(0).at(10).x <= shown.to);
        QVERIFY(w->pieces(0).at(0).at(0).x >= shown.from);
        QCoreApplication::processEvents();   // the chart lays out its axis anew
        shot("online-trend-view.png");
        QVERIFY(test::screenshot(w, QStringLiteral("online-trend.png")));

        // Keys: + narrows the time span and keeps following; Left pans away and stops
        // following; the polls then leave the axis alone; Home shows everything and follows.
        w->chartView()->setFocus();
        const qint64 wide = ms(w->shownRange().width());
        QTest::keyClick(w->chartView(), Qt::Key_Plus);
        QVERIFY(w->following());
        QVERIFY(ms(w->shownRange().width()) < wide);
        QTest::keyClick(w->chartView(), Qt::Key_Left);
        QVERIFY(!w->following());
        QVERIFY(!w->findChild<QToolButton*>(QStringLiteral("followButton"))->isChecked());
        const double panned = w->shownRange().to;
        ticks(1);
        QCOMPARE(w->shownRange().to, panned);
        QTest::keyClick(w->chartView(), Qt::Key_Home);
        QVERIFY(w->following());
        QCOMPARE(w->shownRange().from, shown.from);
        QCOMPARE(w->shownRange().to, shown.to);
        // One more poll while panned, then Home: 11 + 1 = 12 points on the original span.
        QCOMPARE(w->pieces(0).at(0).size(), std::size_t(12));

        // Pause: the polls go on in the history, the drawing waits and then catches up.
        QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("pauseButton")), Qt::LeftButton);
        QVERIFY(w->paused());
        ticks(2);
        // While paused, two polls leave the drawing at 12. Resuming catches up to 14.
        QCOMPARE(w->pieces(0).at(0).size(), std::size_t(12));
        QTest::keyClick(w->chartView(), Qt::Key_Space);
        QVERIFY(!w->paused());
        QCOMPARE(w->pieces(0).at(0).size(), std::size_t(14));

        // Saving: a cancelled choice writes nothing; the data goes out a line per poll and entry.
        QString chosen;
        // The stub returns `chosen`; an empty string stands for a cancelled choice.
        w->setFileChooser([&](const QString&, const QString&) { return chosen; });
        QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("saveCsvButton")), Qt::LeftButton);
        QVERIFY(QDir(st_->dir.path()).entryList({QStringLiteral("*.csv")}).isEmpty());
        chosen = st_->dir.filePath(QStringLiteral("trend.csv"));
        QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("saveCsvButton")), Qt::LeftButton);
        QFile csv(chosen);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));   // UTF-8 a spreadsheet recognises
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // One header line plus 14 polls × 2 entries = 29 lines.
        QCOMPARE(lines.size(), 1 + 14 * 2);
        QCOMPARE(lines.at(0), QStringLiteral("Время;Параметр;Значение"));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("11.12.2026 10:37:0")), qPrintable(lines.at(1)));
        QVERIFY(lines.at(1).contains(QStringLiteral(";Температура подачи, °С;80")));
        chosen = st_->dir.filePath(QStringLiteral("trend.png"));
        QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("savePngButton")), Qt::LeftButton);
        QImage png(chosen);
        QVERIFY(!png.isNull());
        QVERIFY(png.width() > 400);
        // As SVG: a document of its own that names the group and the curves shown.
        chosen = st_->dir.filePath(QStringLiteral("trend.svg"));
        // The same button wrote a PNG before; the format follows the chosen file's extension.
        QTest::mouseClick(w->findChild<QToolButton*>(QStringLiteral("savePngButton")), Qt::LeftButton);
        QFile svgFile(chosen);
        QVERIFY(svgFile.open(QIODevice::ReadOnly));
        QXmlStreamReader svg(svgFile.readAll());
        QStringList svgTexts;
        // Collects the text of every <text> element; readElementText() reads on to that element's
        // end.
        while (!svg.atEnd())
            if (svg.readNext() == QXmlStreamReader::StartElement && svg.name() == QStringLiteral("text"))
                svgTexts << svg.readElementText();
        QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
        for (const char* t : {"Тепловой пункт, ввод 1", "Температура подачи, °С", "Температура обратной воды, °С", "Время контроллера"})
            QVERIFY2(svgTexts.contains(QString::fromUtf8(t)), t);
        test::keepCopy(st_->dir.filePath(QStringLiteral("trend.png")), QStringLiteral("online-trend-saved.png"));
        test::keepCopy(chosen, QStringLiteral("online-trend-saved.svg"));
        // A place that cannot be written is said so.
        const std::string nowhere = st_->dir.filePath(QStringLiteral("no/such/trend.csv")).toStdString();
        // Only the start is fixed, because the system's error text follows the ": ".
        st_->op.expectMessageStart("Не удалось записать файл " + nowhere + ": ");
        QVERIFY(!w->saveCsv(QString::fromStdString(nowhere)));

        // "График" on a group: all of its entries; the invalid pressure draws nothing.
        QTableWidget* list = view_->groupList();
        list->setCurrentCell(0, 0);
        auto* groupTrend = list->findChild<QAction*>(QStringLiteral("actGroupTrend"));
        QVERIFY(groupTrend);
        QVERIFY(list->actions().contains(groupTrend));
        groupTrend->trigger();
        const QList<TrendWindow*> windows = view_->findChildren<TrendWindow*>();
        QCOMPARE(windows.size(), 2);
        // The new window is whichever of the two is not `w`, so the order of findChildren() does
        // not matter.
        TrendWindow* all = windows.at(0) == w ? windows.at(1) : windows.at(0);
        // Twelve curves: named in a list beside the chart, where one can be hidden and shown.
        QCOMPARE(all->chart().legend, ChartLegend::None);
        auto* names = all->findChild<QListWidget*>(QStringLiteral("trendLegend"));
        QVERIFY(names);
        QCOMPARE(names->count(), 12);
        QCOMPARE(names->item(0)->text(), QStringLiteral("Температура подачи, °С"));
        // The pressure entry draws no pieces, and with bounds 0..0 it has no band. The first curve
        // shows all 14 polls so far.
        QCOMPARE(all->pieces(2).size(), std::size_t(0));
        QCOMPARE(all->pieces(0).at(0).size(), std::size_t(14));
        QVERIFY(!all->band(2));
        names->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(!all->curveShown(0));   // its line and its marks
        QVERIFY(all->curveShown(1));
        ticks(1);
        QVERIFY(!all->curveShown(0));
        names->item(0)->setCheckState(Qt::Checked);
        QVERIFY(all->curveShown(0));
        // From the keyboard: Tab from the chart to the names, Space on the current one.
        all->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(all));
        all->chartView()->setFocus();
        QTest::keyClick(all->chartView(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), names);
        names->setCurrentRow(1);
        QTest::keyClick(names, Qt::Key_Space);
        QCOMPARE(names->item(1)->checkState(), Qt::Unchecked);
        QVERIFY(!all->curveShown(1));
        QTest::keyClick(names, Qt::Key_Space);
        QVERIFY(all->curveShown(1));
        // The value axis spans the curves shown: alone, the day's heat (a few Gcal by the
        // morning) is not flattened under the supply temperature's scale.
        auto valuesMax = [all] { return all->chartView()->chartLayout().values.at(0).max; };
        QVERIFY2(valuesMax() > 80, qPrintable(QString::number(valuesMax())));
        QVERIFY(test::screenshot(all, QStringLiteral("online-trend-group.png")));
        // Unchecking the first 11 leaves only the 12th curve, the day's heat, so the axis shrinks
        // below 30.
        for (int i = 0; i < 11; ++i)
            names->item(i)->setCheckState(Qt::Unchecked);
        QVERIFY2(valuesMax() < 30, qPrintable(QString::number(valuesMax())));
        for (int i = 0; i < 11; ++i)
            names->item(i)->setCheckState(Qt::Checked);
        QVERIFY(valuesMax() > 80);


        // Leaving the view closes its charts.
        QPointer<TrendWindow> first(w), second(all);
        view_->action(QStringLiteral("actExit"))->trigger();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(!second);
    }

    void twoMinutesOfTheDemoCourseInATrend()
    {
        // The demo's supply temperature leaves its band of 60..100 from about 34 s to about
        // 78 s: exactly those polls are marked.
        scenario_ = sim::Scenario::demo(st_->station());
        view_->show();
        ticks(1);
        QTableWidget* table = view_->paramTable();
        table->clearSelection();
        table->selectRow(0);
        view_->action(QStringLiteral("actTrend"))->trigger();
        auto* w = view_->findChild<TrendWindow*>();
        QVERIFY(w);
        // 1 + 119 = 120 polls in one piece.
        ticks(119);
        QCOMPARE(w->pieces(0).size(), std::size_t(1));
        const std::vector<CanvasPoint> curve = w->pieces(0).at(0);
        QCOMPARE(curve.size(), std::size_t(120));
        std::size_t outside = 0;
        for (const CanvasPoint& p : curve)
            outside += (p.y > sim::Scenario::kDemoHigh || p.y < sim::Scenario::kDemoLow) ? 1 : 0;
        QVERIFY(outside > 30);
        QCOMPARE(w->marks(0).size(), outside);
        // Two minutes on a span of three, labelled every 30 s after the span moved on twice.
        QCOMPARE(ms(w->shownRange().width()), 180000);
        QCOMPARE(w->chartView()->chartLayout().xTicks.size(), std::size_t(7));
        QVERIFY(test::screenshot(w, QStringLiteral("online-trend-demo.png")));

        // The pointer on a poll tells its time and value.
        ChartView* area = w->chartView();
        const ChartLayout& laid = area->chartLayout();
        const CanvasPoint poll = curve.at(60);
        // Asks for the tip at the pixel of poll 60, mapped through the current layout.
        const QString tip = area->tipAt(QPoint(qRound(laid.xPixel(poll.x)), qRound(laid.yPixel(0, poll.y))));
        QVERIFY2(tip.startsWith(QString::fromStdString(text::formatDateTime("hh:nn:ss", poll.x)) +
                                QStringLiteral("\nТемпература подачи, °С: ")), qPrintable(tip));

        // The mouse: a drag with Shift pans and stops following; the wheel zooms in time.
        const QPoint mid = area->rect().center();
        const double before = w->shownRange().to;
        QTest::mousePress(area, Qt::LeftButton, Qt::ShiftModifier, mid);
        QTest::mouseMove(area, mid + QPoint(120, 0));
        QTest::mouseRelease(area, Qt::LeftButton, Qt::ShiftModifier, mid + QPoint(120, 0));
        QVERIFY(!w->following());
        QVERIFY(w->shownRange().to < before);
        const qint64 width = ms(w->shownRange().width());
        // An angle delta of +120 is one wheel notch forward, which narrows the span.
        QWheelEvent wheel(QPointF(mid), area->mapToGlobal(QPointF(mid)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area, &wheel);
        QVERIFY(ms(w->shownRange().width()) < width);
        // A drag over the plot shows the span it covers; the right button shows twice as much.
        const ChartLayout& now = area->chartLayout();
        // The drag runs from a quarter to a half of the plot's width. The shown range must become
        // the times under those two pixels.
        const QPoint from(now.plot.x + now.plot.width / 4, mid.y()), to(now.plot.x + now.plot.width / 2, mid.y());
        const double pickedFrom = now.xAt(from.x()), pickedTo = now.xAt(to.x());
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(area, to);
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(ms(w->shownRange().from), ms(pickedFrom));
        QCOMPARE(ms(w->shownRange().to), ms(pickedTo));
        QTest::mouseClick(area, Qt::RightButton, Qt::NoModifier, mid);
        // A right click doubles the width that was picked.
        QCOMPARE(ms(w->shownRange().width()), ms(2 * (pickedTo - pickedFrom)));
        QVERIFY(!w->following());
        QTest::keyClick(area, Qt::Key_Home);
        QCOMPARE(ms(w->shownRange().width()), 180000);
    }
};

QTEST_MAIN(TestOnlineView)
#include "TestOnlineView.moc"
