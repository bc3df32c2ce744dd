// CPU use of the program while the online view polls seven groups of 64 entries every second
// from the simulated controller, measured over a run of wall-clock time (60 s unless a number
// of seconds is given). The controller is kvarnik-sim in a process of its own on a
// pseudo-terminal, reached through the program's own serial backend, so the program's share
// and the controller's are counted apart (CPU time of each process over the same span). Between
// polls the program should be idle: the line waits sleep, and only the values that changed are
// repainted. The goal is at most 1 % of a core for the program. With a number of trend windows
// ("График" of whole groups, 32 curves of reals each) those draw every poll too; the goal for
// three of them is at most 0.5 % of a core more than the view's goal. With a history of some
// seconds the rings start with that many polls, as after that long of online work (86400: a
// day, the rings full): the windows then draw curves of that many polls each, thinned to their
// pixel columns, and a poll should cost them about what it costs after a minute.
//
//   bench_online_cpu [seconds] [trend windows] [history seconds]   (QT_QPA_PLATFORM=offscreen)
#include <QAction>
#include <QApplication>
#include <QTableWidget>
#include <QLabel>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/Workspace.h"
#include "app/ui/MainWindow.h"
#include "lists/GroupList.h"
#include "online/ui/OnlineView.h"
#include "online/ui/TrendWindow.h"
#include "SimProcess.h"
#include "platform/DevicePortOpener.h"
#include "platform/QtEventPump.h"
#include "platform/SystemClock.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// 32 two-byte descriptors and 32 reals: 192 bytes, a group at its reply limit.
std::unique_ptr<ParamGroup> fullGroup(int n)
{
    auto g = std::make_unique<ParamGroup>();
    g->setGroup("Группа " + std::to_string(n + 1), 1);
    for (int i = 0; i < 32; ++i)
        g->addParam(ParamCode4{0x40, 0x0A, uint8_t(i), 3}, -1, "Описатель архива " + std::to_string(i));
    for (int i = 0; i < 16; ++i) {
        g->addParam(ParamCode4{0x80, 0x01, uint8_t(i), 8}, -1, "Температура подачи " + std::to_string(i));
        g->setBound(g->count() - 1, 0, 0);
        g->setBound(g->count() - 1, 1, 200);
        g->addParam(ParamCode4{0x80, 0x02, uint8_t(i), 8}, -1, "Температура обратной воды " + std::to_string(i));
    }
    return g;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const int trends = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, kMaxGroups) : 0;
    const int history = argc > 3 ? std::clamp(std::atoi(argv[3]), 0, 86400) : 0;

    const fs::path dir = fs::temp_directory_path() / ("kv_bench_online_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::copy(fs::path(KV_SOURCE_DIR) / "data" / "demo", dir, fs::copy_options::recursive);

    SystemClock clock;
    QtEventPump pump;
    SilentOperator op;
    Workspace ws(dir.string(), clock, pump, op);
    ws.activate();
    ws.settings().speed = 10;      // 115200 baud
    ws.settings().setNumber = 0;   // a line of its own: no addressing before each online work
    const auto& s = ws.settings();
    kvbench::SimProcess sim(KV_SIM_EXE, {"--model", std::to_string(ws.modelIndex), "--net", "0", "--sprav",
                                         (dir / "Sprav.txt").string()});
    if (sim.path().empty()) {
        std::fprintf(stderr, "the simulated controller did not start (%s)\n", KV_SIM_EXE);
        return 1;
    }
    std::array<std::string, 8> ports;
    ports.fill(sim.path());
    DevicePortOpener opener(DevicePortOpener::portMap(ports));
    ws.setPortOpener(&opener);

    // The main window beside the view, as in the program: its clock ticks and its trace memo
    // (hidden outside the debug mode) takes the exchange's lines.
    MainWindow hub(ws, op);
    hub.show();

    bool connected = false;
    for (int attempt = 0; attempt < 3 && !connected; ++attempt)
        connected = ws.openPort() && ws.connect();
    if (!connected) {
        std::fprintf(stderr, "no connection to the simulated controller\n");
        return 1;
    }
    GroupList groups;
    for (int n = 0; n < kMaxGroups; ++n) {
        ParamGroup& g = *groups.append(fullGroup(n));
        std::array<uint8_t, kDescrAreaSize> area{};
        g.makeDescr(area);   // 128 bytes: no terminator, the write sends the area's first 129
        if (ws.commands().writeGroupDescriptor(*ws.port(), s.channelType, n, area) != 0) {
            std::fprintf(stderr, "descriptor %d not written\n", n);
            return 1;
        }
    }
    groups.resetPrevValid();

    OnlineLinks links;
    links.groups = &groups;
    OnlineView view(ws, links);
    view.session().setSetup({true, 0});
    int ticks = 0;
    QObject::connect(view.pollTimer(), &QTimer::timeout, [&ticks] { ++ticks; });
    view.show();
    if (history > 0) {
        // A slow wander per entry with a ripple on it, now and then out of the band.
        TrendHistory& trends = view.session().trends();
        const double now = clock.now();
        std::vector<double> values(64);
        for (int g = 0; g < trends.groupCount(); ++g) {
            TrendRing& ring = *trends.ring(g);
            for (int i = 0; i < history; ++i) {
                const double t = now - double(history - i) / 86400;
                for (std::size_t e = 0; e < values.size(); ++e)
                    values[e] = 100 + 110 * std::sin(double(i) / 3000 + double(e)) + 3 * std::sin(double(i) / 7);
                ring.push(t, values);
            }
        }
    }
    auto* groupTrend = view.groupList()->findChild<QAction*>(QStringLiteral("actGroupTrend"));
    for (int n = 0; n < trends; ++n) {
        view.groupList()->setCurrentCell(n, 0);
        groupTrend->trigger();
    }

    // The first second holds the first polls of everything; measure from then on.
    double cpuStart = 0, simStart = 0;
    auto wallStart = std::chrono::steady_clock::now();
    int ticksStart = 0;
    QTimer::singleShot(2000, [&] {
        cpuStart = cpuSeconds();
        simStart = sim.cpuSeconds();
        wallStart = std::chrono::steady_clock::now();
        ticksStart = ticks;
    });
    // exit, not quit: a quit asks the windows first, and the main window waits for a read to end.
    QTimer::singleShot(2000 + seconds * 1000, [&] {
        // The pictures of the charts at the end, to look at what was measured.
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        int n = 0;
        if (!shots.isEmpty())
            for (QWidget* w : view.findChildren<TrendWindow*>())
                w->grab().save(shots + QStringLiteral("/bench-trend-%1.png").arg(++n));
        view.close();
        QCoreApplication::exit(0);
    });
    app.exec();

    const double cpu = cpuSeconds() - cpuStart;
    const double simCpu = sim.cpuSeconds() - simStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const int polled = ticks - ticksStart;
    std::printf("online view, 7 groups x 64 entries (192 bytes) every second, controller on %s, %d trend windows, "
                "%d s of history before\n",
                sim.path().c_str(), trends, history);
    std::printf("wall %.1f s, ticks %d, load average %.2f\n", wall, polled, kvbench::loadAverage());
    std::printf("program:    CPU %.2f s = %.2f %% of one core, %.2f ms per tick\n", cpu, 100.0 * cpu / wall,
                polled > 0 ? 1000.0 * cpu / polled : 0.0);
    std::printf("controller: CPU %.2f s = %.2f %% of one core\n", simCpu, 100.0 * simCpu / wall);
    std::printf("last status: %s\n", view.statusPanel(0)->text().toStdString().c_str());
    fs::remove_all(dir);
    return 0;
}
