#pragma once
// A workstation as the operator finds it: a fresh copy of the demo folder, the main window
// activated on it, the line set to one kind, and the simulated controller behind that line
// on virtual time. Window tests start online work from here; a window that is opened on the
// workspace alone goes without the main window.
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DemoFolder.h"
#include "LineKinds.h"
#include "ScriptedOperator.h"
#include "Screenshot.h"
#include "SimFor.h"
#include "app/Workspace.h"
#include "app/ui/MainWindow.h"
#include "platform/QtEventPump.h"
#include "sim/Scenario.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

namespace kv::test {

// The operator's hand during the line's waits: lets Qt deliver what is pending (when asked to)
// and plays the test's actions, each once, at the first wait at or after its virtual moment
// (press Esc, close a window, ...).
class OperatorPump final : public EventPump {
public:
    OperatorPump(sim::VirtualClock& clock, EventPump& events) : clock_(clock), events_(events) {}
    void at(int64_t msFromNow, std::function<void()> action) { actions_.push_back({clock_.nowMs() + msFromNow, std::move(action)}); }
    // At the next wait.
    void next(std::function<void()> action) { at(0, std::move(action)); }
    void processEvents() override
    {
        events_.processEvents();
        // An action may arm another one: that plays at a later wait.
        std::vector<Action> armed = std::exchange(actions_, {});
        for (Action& a : armed) {
            if (clock_.nowMs() >= a.atMs)
                a.run();
            else
                actions_.push_back(std::move(a));
        }
    }

private:
    struct Action {
        int64_t atMs;
        std::function<void()> run;
    };
    sim::VirtualClock& clock_;
    EventPump& events_;
    std::vector<Action> actions_;
};

struct SimWorkstation {
    // Main: the main window activates the workspace; None: the workspace is activated alone, as
    // for a window opened on it without the main window; Inactive: the workspace stays as made.
    enum class Window { Main, None, Inactive };
    // Delivered: the workspace's line waits let Qt deliver events, as a window run modally on the
    // workspace alone needs them; Held: nothing is delivered while the line waits.
    enum class Events { Held, Delivered };
    // Simulated: the simulated controller answers on the line; Unplugged: no port opens.
    enum class Line { Simulated, Unplugged };
    struct Options {
        int protocol = -1;   // < 0 keeps the demo folder's line
        int channelType = 0;
        double now = text::encodeDate(2026, 12, 11) + 10.5 / 24;
        Window window = Window::Main;
        Events events = Events::Held;
        Line line = Line::Simulated;
        // Changes to the settings, made before the controller is made from them.
        std::function<void(ChannelSettings&)> settings;
        // Changes to the controller the settings describe, made before it starts.
        std::function<void(sim::StationOptions&)> station;
    };

    explicit SimWorkstation(int protocol = -1, int channelType = 0,
                            double now = text::encodeDate(2026, 12, 11) + 10.5 / 24)
        : SimWorkstation(Options{protocol, channelType, now})
    {
    }
    explicit SimWorkstation(const Options& o)
        : clock(o.now), hand(clock, o.events == Events::Delivered ? static_cast<EventPump&>(qtPump) : pump)
    {
        folder = std::filesystem::path(dir.path().toStdString()) / "work";
        copyDemoFolder(folder);
        ws = std::make_unique<Workspace>(folder.string(), clock, hand, op);
        if (o.window == Window::Main) {
            win = std::make_unique<MainWindow>(*ws, op);
            win->activateWorkspace();
        } else if (o.window == Window::None) {
            ws->activate();
        }
        if (o.protocol >= 0)
            useLineKind(ws->settings(), o.protocol, o.channelType);
        if (o.settings)
            o.settings(ws->settings());
        if (o.line == Line::Unplugged)
            return;
        sim::StationOptions options = simFor(ws->settings(), folder);
        if (o.station)
            o.station(options);
        controller = std::make_unique<sim::SimPortOpener>(options, &clock);
        ws->setPortOpener(controller.get());
    }
    sim::Controller& station() { return controller->station().controller(); }
    // The main window, the workspace and the controller go, in that order; what is left is what
    // the operator was shown that the test did not expect.
    std::vector<std::string> shutDown()
    {
        win.reset();
        ws.reset();
        controller.reset();
        return op.problems();
    }

    QTemporaryDir dir;
    std::filesystem::path folder;
    sim::VirtualClock clock;
    NullEventPump pump;
    QtEventPump qtPump;
    OperatorPump hand;   // the workspace's pump
    ScriptedOperator op;
    std::unique_ptr<sim::SimPortOpener> controller;   // outlives the workspace holding its port
    std::unique_ptr<Workspace> ws;
    std::unique_ptr<MainWindow> win;
};

} // namespace kv::test
