#pragma once
#include <memory>
#include <string>
#include <tuple>

#include "platform/DevicePortOpener.h"
#include "protocol/SerialPort.h"

namespace kv {

class Configuration;
namespace sim { class SimClock; class SimPortOpener; class Scenario; class RealTimeClock; }

// "Com1".."Com8" as the configuration maps them in its "Ports" section: a device path opens
// the real device; "sim" binds the port to the simulated controller inside the program.
//
// The simulated controller behaves like one on a real line. It is made when a port is first
// bound to it, with the model, network number, protocol and line equipment of the settings of
// that moment, and with the line speed configured then (or the one the value names,
// "sim:9600"); it keeps that speed afterwards, so a request at another speed gets no valid
// answer and the speed search finds its real speed. On the modem channel types the port
// reaches it through a simulated Hayes or GSM modem that must be dialled first. It plays the
// demonstration course (a value leaving its band, failures, the door signal) unless the value
// says "sim:quiet"; "sim:at=2026-12-11T10:20" starts its clock at that moment (it runs on from
// there), so a demonstration or a test reads the same dates whenever it runs. A change of model, address, protocol, line or of the value itself makes a
// fresh controller; otherwise it keeps its memory across opens, as a real one would.
class WorkspacePortOpener final : public PortOpener {
public:
    explicit WorkspacePortOpener(Configuration& config);
    ~WorkspacePortOpener() override;
    std::unique_ptr<SerialPort> open(const std::string& portName) override;
    std::string lastError() const override { return devices_.lastError(); }
    // The in-process controller, once a port was bound to it (else null).
    sim::SimPortOpener* simulated() { return sim_.get(); }
    // Whether the simulated controller plays the demonstration course.
    bool demoCoursePlaying() const { return scenario_ != nullptr; }
    // The simulated controller's time; by default it runs on the wall clock. Tests give their
    // virtual clock (the same one the workspace runs on).
    void setSimClock(sim::SimClock* clock) { simClock_ = clock; }

private:
    std::unique_ptr<SerialPort> openSimulated(const std::string& value);

    Configuration& config_;
    DevicePortOpener devices_;
    std::unique_ptr<sim::SimPortOpener> sim_;
    std::unique_ptr<sim::Scenario> scenario_;
    sim::SimClock* simClock_ = nullptr;
    std::unique_ptr<sim::RealTimeClock> startedClock_;   // for "at=", when no clock was given
    std::tuple<int, int, int, int, int, int, int, std::string> simKey_{};
};

} // namespace kv
