/*
 * Builds the simulated controller's side of a port and turns configuration values into its
 * options. A Station owns one controller and one fault set, and wraps them in line equipment
 * chosen by the channel type: a CAN adapter or a serial responder, with a modem in front for types
 * 6 and 8. Each openLine hands out a new Line onto that equipment. SimPortOpener makes one Station
 * and answers every open with a Line from it.
 */
#include "sim/SimPort.h"

#include "sim/Modem.h"
#include "sim/Values.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kv::sim {

// The controller and the fault set are made here, before buildDevice wraps them; reconfigure
// replaces only the device, so both outlive it.
Station::Station(SimClock& clock, StationOptions options)
    : clock_(clock), opt_(std::move(options)),
      ctl_(std::make_shared<Controller>(clock, opt_.controller)),
      faults_(std::make_shared<Faults>())
{
    buildDevice();
}

void Station::buildDevice()
{
    // Set before the responder below is built from these options; type 12 is the only one marked
    // as a gateway.
    opt_.responder.gateway = opt_.channelType == 12;
    // Type 11 gets a CAN adapter; every other type, 12 included, answers through a serial
    // responder.
    if (opt_.channelType == 11)
        device_ = std::make_shared<CanAdapter>(ctl_, faults_);
    else
        device_ = std::make_shared<SerialResponder>(ctl_, faults_, opt_.responder);
    // Hayes and GSM lines reach the controller through a modem that must be dialled first.
    if (opt_.channelType == 6 || opt_.channelType == 8)
        device_ = std::make_shared<Modem>(device_, modemOptionsFor(opt_.channelType));
}

std::unique_ptr<Line> Station::openLine()
{
    // The line options come from the channel type and switch channel current at this call, so a
    // line opened after reconfigure follows the new settings.
    return std::make_unique<Line>(clock_, device_, lineOptionsFor(opt_.channelType, opt_.switchChannel),
                                  faults_);
}

void Station::reconfigure(const ResponderOptions& responder, int channelType, int switchChannel)
{
    opt_.responder = responder;
    opt_.channelType = channelType;
    opt_.switchChannel = switchChannel;
    // Rebuilds the device around the same controller and faults.
    buildDevice();
}

SimPortOpener::SimPortOpener(StationOptions options, SimClock* clock)
{
    // ownClock_ is declared before station_, so the clock this opener makes is destroyed after the
    // station that holds a reference to it.
    if (!clock) {
        ownClock_ = std::make_unique<RealTimeClock>();
        clock = ownClock_.get();
    }
    station_ = std::make_unique<Station>(*clock, std::move(options));
}

// The port name is ignored: every open gives a new line onto the same station.
std::unique_ptr<SerialPort> SimPortOpener::open(const std::string&)
{
    return station_->openLine();
}

std::optional<SimPortValue> parseSimPortValue(const std::string& value)
{
    // Blanks and tabs are dropped and letters lowered, so "SIM: Quiet" compares as "sim:quiet".
    std::string v;
    for (char c : value)
        if (c != ' ' && c != '\t')
            v += char(std::tolower(static_cast<unsigned char>(c)));
    if (v.rfind("sim", 0) != 0)
        return std::nullopt;
    SimPortValue out;
    if (v.size() == 3)
        return out;
    if (v[3] != ':')
        return std::nullopt;
    std::size_t at = 4;
    // Splits on commas. Because at may equal the size, an empty tail is visited and skipped, so
    // "sim:" and a trailing comma are accepted. For "sim:quiet,2400" the options are "quiet"
    // (4..9) and "2400" (10..14), and at 15 ends the loop.
    while (at <= v.size()) {
        const std::size_t end = std::min(v.find(',', at), v.size());
        const std::string opt = v.substr(at, end - at);
        if (opt == "quiet") {
            out.quiet = true;
        } else if (opt.rfind("at=", 0) == 0) {
            CivilTime t{};
            char sep = 0, tail = 0;
            // Exactly six fields must match and the final %c must not, so nothing may follow the
            // minutes; the separator is "t" because the text was lowered.
            if (std::sscanf(opt.c_str() + 3, "%4d-%2d-%2d%c%2d:%2d%c", &t.year, &t.month, &t.day, &sep, &t.hour,
                            &t.minute, &tail) != 6
                || sep != 't' || t.year < 2000 || t.year > 2099 || t.month < 1 || t.month > 12 || t.day < 1
                || t.day > daysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59)
                return std::nullopt;
            out.at = dateTimeFromCivil(t);
        } else if (!opt.empty() && opt.size() <= 6 && opt.find_first_not_of("0123456789") == std::string::npos) {
            const int baud = std::stoi(opt);
            if (baud < 300 || baud > 115200)
                return std::nullopt;
            out.baud = baud;
        } else if (!opt.empty()) {
            return std::nullopt;
        }
        at = end + 1;
    }
    return out;
}

StationOptions stationOptionsFromSettings(int model, int networkNumber, int protocol, int crcMode,
                                          int addressChannel, int channelType, int switchChannel,
                                          const std::string& spravPath)
{
    StationOptions o;
    // Channel types 11 and 12 force model index 3, whatever model the settings name.
    o.controller.model = (channelType == 11 || channelType == 12) ? 3 : model;
    o.controller.networkNumber = uint8_t(networkNumber);
    // Protocols 1 and 3 both give FT1.2, 2 gives FT1.1, and any other value gives traditional.
    o.responder.protocol = protocol == 1 || protocol == 3 ? Protocol::Ft12
                           : protocol == 2                ? Protocol::Ft11
                                                          : Protocol::Traditional;
    // Behind a channel switch the program reaches the controller through its channel and
    // never selects it by number, so a traditional-protocol controller there is unaddressed.
    if ((channelType == 7 || channelType == 9) && o.responder.protocol == Protocol::Traditional)
        o.controller.networkNumber = 0;
    o.controller.spravPath = spravPath;
    o.controller.baud = 0;   // the demo controller follows whatever speed the settings use
    // A CRC mode outside 0..2 becomes 0.
    o.responder.crcMode = crcMode >= 0 && crcMode <= 2 ? crcMode : 0;
    o.responder.addressChannel = addressChannel;
    o.channelType = channelType;
    o.switchChannel = switchChannel;
    return o;
}

} // namespace kv::sim
