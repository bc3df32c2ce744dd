#include "platform/WorkspacePorts.h"

#include "config/Configuration.h"
#include "sim/Scenario.h"
#include "sim/SimPort.h"

namespace kv {

WorkspacePortOpener::WorkspacePortOpener(Configuration& config) : config_(config)
{
    devices_.setFallback([this](const std::string& value) -> std::unique_ptr<SerialPort> {
        if (sim::parseSimPortValue(value))
            return openSimulated(value);
        return nullptr;
    });
}

WorkspacePortOpener::~WorkspacePortOpener() = default;

std::unique_ptr<SerialPort> WorkspacePortOpener::open(const std::string& portName)
{
    std::map<std::string, std::string> ports;
    const PortPaths& paths = config_.settings().ports;
    for (std::size_t i = 0; i < paths.device.size(); ++i)
        ports[std::string(kPortNames[i])] = paths.device[i];
    devices_.setPorts(std::move(ports));
    return devices_.open(portName);
}

std::unique_ptr<SerialPort> WorkspacePortOpener::openSimulated(const std::string& value)
{
    const ChannelSettings& s = config_.settings();
    const sim::SimPortValue options = *sim::parseSimPortValue(value);
    const auto key = std::make_tuple(int(s.blok1), int(s.setNumber), int(s.prot), int(s.crc), int(s.channel),
                                     int(s.channelType), int(s.multNumb), value);
    if (!sim_ || key != simKey_) {
        // A different controller (model, address or line): a fresh one, seeded from the
        // reference file of the work folder so its parameters match what the operator sees.
        scenario_.reset();
        sim::StationOptions o = sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel,
                                                                s.channelType, s.multNumb, config_.filePath("Sprav.txt"));
        // Its own speed from now on: a later change of the configured speed does not reach it,
        // as it would not reach a controller in the field. The CAN adapter keeps the speed
        // the computer sets (its own line speed is a setting of the adapter, not the controller).
        const bool canLine = s.channelType == 11 || s.channelType == 12;
        o.controller.baud = canLine ? 0 : options.baud != 0 ? options.baud : s.baud();
        sim::SimClock* clock = simClock_;
        if (!clock && options.at > 0) {
            startedClock_ = std::make_unique<sim::RealTimeClock>();
            startedClock_->startAt(options.at);
            clock = startedClock_.get();
        }
        sim_ = std::make_unique<sim::SimPortOpener>(std::move(o), clock);
        simKey_ = key;
        sim::Scenario::demoPlant(sim_->station().controller());
        if (!options.quiet)
            scenario_ = sim::Scenario::demo(sim_->station().controller());
    }
    return sim_->open("sim");
}

} // namespace kv
