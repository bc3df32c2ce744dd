/*
 * Reads the controller's clock for a printout's date line. CAN lines read one date-time through
 * the archive reader. Other lines read, in turn, the day and month, then the year, then the time
 * of day. Each read runs only if the one before it succeeded, and each appends its text to the
 * caller's subtitle.
 */
#include "channels/ClockCaption.h"

#include <cstdio>

#include "protocol/ControllerReal.h"
#include "protocol/LineControl.h"
#include "text/DateTime.h"

namespace kv {

const std::array<const char*, 12> kMonthsGenitive = {
    "января", "февраля", "марта", "апреля", "мая", "июня",
    "июля", "августа", "сентября", "октября", "ноября", "декабря"};

namespace {

// Pads the value to two digits, so a byte 5 shows as "05".
std::string twoDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

} // namespace

double clockCaption(ControllerLink& ws, std::string& subtitle, const std::function<void()>& timeRead)
{
    SerialPort* p = ws.port();
    if (!p)
        return 0;
    const int ct = ws.settings().channelType;
    if (isCanChannel(ct)) {
        double dt = 0;
        const ExchangeResult r = ws.archives().readCanClock(
            *p, ct, ct == channel::CanBus ? CanClockForm::Frames : CanClockForm::Gateway, true, dt);
        // A failed CAN read leaves the subtitle untouched and returns 0.
        if (r != 0)
            return 0;
        subtitle = text::formatDateTime("dd.mm.yyyy hh:nn", dt);
        return dt;
    }
    if (ct == channel::Mux2)
        selectSwitchChannel(*p, ws.clock(), ws.settings().multNumb);
    Commands& cmd = ws.commands();
    int day = 0, month = 0, year = 0;
    bool haveDate = false, haveYear = false;
    std::array<uint8_t, 2> b{};
    if (cmd.readAddress(*p, ct, 0x4016, b) == 0) {
        day = b[0];
        month = b[1];
        haveDate = true;
        subtitle += std::to_string(day) + "  " + (month >= 1 && month <= 12 ? kMonthsGenitive[std::size_t(month - 1)] : "");
        if (cmd.readAddress(*p, ct, 0x4017, b) == 0) {
            // The year comes as hundreds in the first byte and the rest of the year in the second.
            year = b[0] * 100 + b[1];
            haveYear = true;
            subtitle += "  " + twoDigits(b[0]) + twoDigits(b[1]) + "  года";
            if (cmd.readAddress(*p, ct, 0x4015, b) == 0) {
                subtitle += "   время :" + twoDigits(b[0]) + ":" + twoDigits(b[1]) + "  ";
                if (timeRead)
                    timeRead();
            }
        }
    }
    // A partial read still leaves its text in the subtitle; the returned value is the date alone,
    // without the time of day.
    if (!haveDate || !haveYear || !text::isValidDate(year, month, day))
        return 0;
    return text::encodeDate(year, month, day);
}

} // namespace kv
