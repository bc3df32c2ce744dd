/*
 * Carries out the controller's service commands: resetting accumulated failures, changing the
 * exchange speed, reading and setting its clock, and switching it to run mode. Each command takes
 * a line lease from the ControllerLink, sends its parameter writes through the link's command set,
 * and reports a ServiceOutcome or ClockText holding a result and the text to show. The reset and
 * run-mode commands then poll the controller's status through completionWait until the expected
 * bits show, the operator stops, or ten wait units pass. begin clears the stop flag before a
 * command, and restoreSpeed returns the port to the configured speed after changeSpeed has moved
 * it.
 */
#include "channels/ServiceOperations.h"

#include <cmath>
#include <cstdio>

#include "channels/ControllerLink.h"
#include "protocol/ArchiveCommands.h"
#include "protocol/LineControl.h"
#include "text/DateTime.h"

namespace kv {

const std::array<std::string, 5> kServiceTitles{
    "Сброс накопленных отказов ЗЕНТАР",
    "Изменить скорость обмена с ЗЕНТАР",
    "Чтение текущего времени ЗЕНТАР",
    "Установить время ЗЕНТАР",
    "Первести ЗЕНТАР в режим РАБОТА",
};

const std::array<std::string, 7> kServiceSpeedItems{
    "   300 бод", "   600 бод", "  1200 бод", "  2400 бод", "  4800 бод", "  9600 бод", "19200 бод ",
};

namespace {

// The completion wait ends after 10 units as counted by text::waitUnits, so the progress bar gets
// at most ten steps.
constexpr int kWaitLimitUnits = 10;
constexpr int kWaitPollMs = 100;
constexpr ParamCode kPasswordCode{0x40, 0x08, 0x00};
constexpr ParamCode kSpeedCode{0x40, 0x06, 0x00};
constexpr ParamCode kTimeCode{0x40, 0x15, 0x00};
constexpr ParamCode kDateCode{0x40, 0x16, 0x00};
constexpr ParamCode kYearCode{0x40, 0x17, 0x00};
constexpr int kSpeedRetryPauseSeconds = 8;

// Channel types 11 and 12 read the clock through the CAN path in readClock, not through the three
// address reads.
bool isCanType(int channelType) { return channelType == 11 || channelType == 12; }

// Accepts both letter cases; -1 marks a non-hex character, which passwordValue skips and
// passwordCharAllowed refuses.
int hexDigit(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    return -1;
}

// The blank and the open password count as the same, so a controller that stores one as the other
// still passes checkPassword.
bool isNoPassword(uint16_t v) { return v == kBlankPassword || v == kOpenPassword; }

// A busy cursor for the length of a command.
class BusyCursor {
public:
    // Busy is set on construction and cleared on destruction, so every early return also clears
    // it; copying is deleted so the flag is cleared once.
    explicit BusyCursor(Operator& op) : op_(op) { op_.setBusy(true); }
    ~BusyCursor() { op_.setBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    Operator& op_;
};

// Example: dateText(5, 3, 2024) gives "5  марта  2024  года"; month 13 gives "5  13  2024  года".
std::string dateText(int day, int month, int year)
{
    // A month byte with no name still shows, as its number, so a bad clock is visible.
    std::string name = monthGenitive(month);
    if (name.empty())
        name = std::to_string(month);
    return std::to_string(day) + "  " + name + "  " + std::to_string(year) + "  года";
}

std::string timeText(int hour, int minute)
{
    return std::to_string(hour) + "  часов  " + std::to_string(minute) + "  минут";
}

} // namespace

// Refuses years outside the clock's two-digit span, impossible dates such as 29.02 in a non-leap
// year, and times such as 24:00.
bool clockCanHold(const ClockSetting& to)
{
    return to.year >= kClockFirstYear && to.year <= kClockLastYear && text::isValidDate(to.year, to.month, to.day)
        && to.hour >= 0 && to.hour <= 23 && to.minute >= 0 && to.minute <= 59;
}

// The \r characters break the warning into lines; the date is zero-padded, e.g. "05.03.2024".
std::string clockRefusalText(const ClockSetting& to)
{
    char date[32];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", to.day, to.month, to.year);
    return "Дата " + std::string(date) + " не может быть установлена.\rЧасы ЗЕНТАР хранят год двумя цифрами:\r"
        "допустимы даты с 01.01." + std::to_string(kClockFirstYear) + " по 31.12." + std::to_string(kClockLastYear);
}

std::string commandNotSetText(const std::string& commandName)
{
    return "Признак о выполнении команды \r" + commandName + "\r не установлен";
}

// Always four upper-case digits with leading zeros: 0x0A3F gives "0A3F".
std::string passwordText(uint16_t value)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i) {
        s[std::size_t(i)] = digits[value & 0xF];
        value = uint16_t(value >> 4);
    }
    return s;
}

// Non-hex characters are skipped and the 16-bit mask keeps only the last four digits: "12345"
// gives 0x2345, "1 2" gives 0x12, "" gives 0.
uint16_t passwordValue(const std::string& text)
{
    uint32_t n = 0;
    for (char c : text) {
        const int d = hexDigit(char32_t(static_cast<unsigned char>(c)));
        if (d >= 0)
            n = ((n << 4) | uint32_t(d)) & 0xFFFFu;
    }
    return uint16_t(n);
}

// Besides hex digits, only the codes 8, 10 and 13 pass; every other character is refused.
bool passwordCharAllowed(char32_t c)
{
    return hexDigit(c) >= 0 || c == 8 || c == 10 || c == 13;
}

// Outside 1..12 the name is empty, which dateText replaces with the month's number.
std::string monthGenitive(int month)
{
    static const std::array<const char*, 12> names{"января", "февраля", "марта",    "апреля",
                                                   "мая",    "июня",    "июля",     "августа",
                                                   "сентября", "октября", "ноября", "декабря"};
    return month >= 1 && month <= 12 ? names[std::size_t(month - 1)] : "";
}

// The index is clamped first, so it never reads past the seven rows; row i goes with
// kServiceSpeedItems[i].
std::array<uint8_t, 2> speedBytes(int index)
{
    static const std::array<std::array<uint8_t, 2>, 7> bytes{{
        {0x00, 0x30}, {0x00, 0x60}, {0x01, 0x20}, {0x02, 0x40}, {0x04, 0x80}, {0x09, 0x60}, {0x19, 0x20},
    }};
    return bytes[std::size_t(speedItemFor(index))];
}

// Clamps to the seven speed items: -1 gives 0, 9 gives 6.
int speedItemFor(int configuredIndex)
{
    return configuredIndex < 0 ? 0 : configuredIndex > 6 ? 6 : configuredIndex;
}

std::string speedProgressText(int index)
{
    return "Перевод на скорость " + kServiceSpeedItems[std::size_t(speedItemFor(index))];
}

ServiceOperations::ServiceOperations(ControllerLink& ws) : ws_(ws) {}

// An index outside kSpeedBaud or a missing port is ignored without a message; speedIndex is
// updated with the baud so reply waits match the line speed.
void ServiceOperations::setPortSpeed(int index)
{
    SerialPort* port = ws_.port();
    if (!port || index < 0 || std::size_t(index) >= kSpeedBaud.size())
        return;
    LineParams p = port->params();
    p.baud = kSpeedBaud[std::size_t(index)];
    port->setParams(p);
    ws_.exchange().state().speedIndex = index;   // reply waits follow the line speed
}

// Acts only after changeSpeed touched the port. A confirmed change has already stored the new
// index in the settings, so the port stays at the new speed; after a failed change it goes back to
// the old one.
void ServiceOperations::restoreSpeed()
{
    if (portSpeedSet_)
        setPortSpeed(ws_.settings().speed);
    portSpeedSet_ = false;
}

// A stop left from the previous command would otherwise end every wait at once; on channel type 7
// the switch channel multNumb is selected before any exchange.
void ServiceOperations::begin()
{
    stop_ = false;
    if (ws_.settings().channelType == 7 && ws_.port())
        selectSwitchChannel(*ws_.port(), ws_.clock(), ws_.settings().multNumb);
}

ExchangeResult ServiceOperations::checkPassword(const std::string& text, bool showMessage)
{
    const PortHolder::Lease held = ws_.holdLine();   // the port stays while this runs
    SerialPort* port = ws_.port();
    if (!port)
        return xr::WriteFailed;
    const int type = ws_.settings().channelType;
    const uint16_t n = passwordValue(text);
    // Sent high byte first: "1A2F" becomes {0x1A, 0x2F}.
    const std::array<uint8_t, 2> entry{uint8_t(n >> 8), uint8_t(n & 0xFF)};
    // A positive result is a link failure and is returned unchanged.
    if (const auto r = ws_.commands().writeParam(*port, type, kPasswordCode, entry, ValueKind::Plain); r > 0)
        return r;
    std::array<uint8_t, 2> back{};
    if (const auto r = ws_.commands().readRaw(*port, type, kPasswordCode, back); r > 0)
        return r;
    const auto m = uint16_t(back[0] << 8 | back[1]);
    // A match, or both values being no-password forms, means the password is accepted.
    if (m == n || (isNoPassword(n) && isNoPassword(m)))
        return 0;
    if (showMessage)
        ws_.op().message(MessageKind::Warning, kWrongPasswordMessage);
    return kPasswordRefused;
}

// Outcome rules: confirmed gives the done text; a stop gives result 0 and empty text; a positive
// link failure gives its exchange message; a status that never matched gives the not-set text
// naming the command.
ServiceOutcome ServiceOperations::completionWait(uint8_t mask, uint8_t expected, const std::string& commandName,
                                                 const Progress& progress)
{
    const PortHolder::Lease held = ws_.holdLine();   // the port stays while this runs
    ServiceOutcome out;
    SerialPort* port = ws_.port();
    if (!port) {
        out.result = xr::WriteFailed;
        out.text = exchangeMessage(out.result);
        return out;
    }
    const int type = ws_.settings().channelType;
    const double start = ws_.clock().now();
    int64_t elapsed = 0;
    int nextStep = 1;
    ExchangeResult last = kStatusDiffers;
    {
        BusyCursor busy(ws_.op());
        while (elapsed < kWaitLimitUnits) {
            // Events are processed on every pass so that the stop button can set stop_ during the
            // wait.
            ws_.pump().processEvents();
            if (stop_) {
                out.stopped = true;
                break;
            }
            // 0 means the status bits under mask equal expected.
            last = ws_.commands().readStatus(*port, type, mask, expected);
            if (last == 0) {
                out.confirmed = true;
                break;
            }
            elapsed = text::waitUnits(start, ws_.clock().now());
            // A slow status read can pass more than one unit; the bar still moves by each.
            while (nextStep <= elapsed && nextStep <= kWaitLimitUnits) {
                if (progress)
                    progress(nextStep);
                ++nextStep;
            }
            ws_.clock().sleepMs(kWaitPollMs);
        }
    }
    out.result = out.stopped ? 0 : last;
    if (out.confirmed)
        out.text = kServiceDone;
    else if (out.stopped)
        out.text.clear();
    else if (last > 0)
        out.text = exchangeMessage(last);
    else
        out.text = commandNotSetText(commandName);
    return out;
}

// If the operator declines, nothing is sent; a send failure, or no port, returns its message
// without waiting; otherwise it waits for kFailureResetBit to be set.
ServiceOutcome ServiceOperations::resetFailures(const Progress& progress)
{
    const PortHolder::Lease held = ws_.holdLine();   // the port stays while this runs
    ServiceOutcome out;
    // What the controller has accumulated cannot be had back: the operator says so first.
    if (!ws_.op().confirm(kResetFailuresQuestion)) {
        out.declined = true;
        return out;
    }
    SerialPort* port = ws_.port();
    ExchangeResult r = xr::WriteFailed;
    if (port) {
        BusyCursor busy(ws_.op());
        r = ws_.commands().resetFailures(*port, ws_.settings().channelType);
    }
    if (r > 0) {
        out.result = r;
        out.text = exchangeMessage(r);
        return out;
    }
    return completionWait(kFailureResetBit, kFailureResetBit, kResetCommandName, progress);
}

// An empty password asks the window for one and sends nothing.
ServiceOutcome ServiceOperations::switchToRun(const std::string& password, const Progress& progress)
{
    const PortHolder::Lease held = ws_.holdLine();   // the port stays while this runs
    ServiceOutcome out;
    if (password.empty()) {
        out.needPassword = true;
        return out;
    }
    ExchangeResult r = 0;
    {
        BusyCursor busy(ws_.op());
        r = checkPassword(password, true);
        if (r == 0 && ws_.port())
            r = ws_.commands().setRunMode(*ws_.port(), ws_.settings().channelType);
    }
    // Only positive failures get text here; with showMessage true a refused password has already
    // been shown as a warning.
    if (r != 0) {
        out.result = r;
        if (r > 0)
            out.text = exchangeMessage(r);
        return out;
    }
    // Run mode counts as reached when every bit under kStateMask reads 0.
    return completionWait(kStateMask, 0, kRunCommandName, progress);
}

ServiceOutcome ServiceOperations::setClock(const std::string& password, const ClockSetting& to)
{
    const PortHolder::Lease held = ws_.holdLine();   // the port stays while this runs
    ServiceOutcome out;
    if (password.empty()) {
        out.needPassword = true;
        return out;
    }
    // A date the clock cannot keep would be written as another one (or as nonsense): nothing
    // is sent, not even the password.
    if (!clockCanHold(to)) {
        out.dateRefused = true;
        out.result = kDateRefused;
        ws_.op().message(MessageKind::Warning, clockRefusalText(to));
        return out;
    }
    SerialPort* port = ws_.port();
    ExchangeResult r = xr::WriteFailed;
    {
        BusyCursor busy(ws_.op());
        r = port ? checkPassword(password, true) : r;
        const int type = ws_.settings().channelType;
        // The controller's date only tells which parts need writing. A clock that cannot be
        // read (often a corrupted one, exactly when setting it matters) counts as date 0, so
        // the whole date is written.
        double controllerNow = 0;
        // A failed clock read leaves controllerNow at 0, so the date comparison below differs and
        // the whole date is written.
        if (r == 0 && ws_.archives().readClock(*port, type, kClockAsRead, controllerNow) != 0)
            controllerNow = 0;
        const auto write = [&](const ParamCode& code, int a, int b) {
            const std::array<uint8_t, 2> v{uint8_t(a), uint8_t(b)};
            return ws_.commands().writeParam(*port, type, code, v, ValueKind::Plain);
        };
        // The time is written whenever the password was accepted; the date only when it differs.
        if (r == 0)
            r = write(kTimeCode, to.hour, to.minute);
        const auto d = text::decodeDateTime(controllerNow);
        // Example: setting 05.03.2024 on a controller reading 04.03.2024 writes only day and
        // month; a controller reading 2023 also gets the year.
        if (r == 0 && (d.year != to.year || d.month != to.month || d.day != to.day)) {
            if (d.year != to.year)
                r = write(kYearCode, to.year / 100, to.year % 100);
            if (r == 0)
                r = write(kDateCode, to.day, to.month);
        }
    }
    if (r != 0) {
        out.result = r;
        if (r > 0)
            out.text = exchangeMessage(r);
        return out;
    }
    // The clock is read back, so the texts shown and the confirmation come from what the
    // controller now holds.
    const ClockText c = readClock();
    out.result = c.result;
    out.confirmed = c.result == 0;
    out.text = c.date;
    out.secondText = c.time;
    return out;
}

ServiceOutcome ServiceOperations::changeSpeed(int index, const Progress& progress)
{
    const PortHolder::Lease held = ws_.holdLine();   // the port stays while this runs
    ServiceOutcome out;
    index = speedItemFor(index);
    SerialPort* port = ws_.port();
    if (!port) {
        out.result = xr::WriteFailed;
        out.text = exchangeMessage(out.result);
        return out;
    }
    const int type = ws_.settings().channelType;
    // The write must reach the controller at its current speed, so the port goes to the configured
    // speed first, and the flag lets restoreSpeed undo later changes.
    portSpeedSet_ = true;
    setPortSpeed(ws_.settings().speed);
    BusyCursor busy(ws_.op());
    const auto bytes = speedBytes(index);
    ExchangeResult r = ws_.commands().writeParam(*port, type, kSpeedCode, bytes, ValueKind::Plain);
    if (r > 0) {
        out.result = r;
        out.text = exchangeMessage(r);
        return out;
    }
    // After a successful write the controller is read back at the new speed, after a 200 ms pause.
    setPortSpeed(index);
    ws_.clock().sleepMs(200);
    r = kStatusDiffers;
    // Up to two read-backs; after each failed one, eight one-second pauses report progress and
    // process events, and stop_ ends them early, so the worst case is about 16 s plus the reads.
    for (int attempt = 0; attempt < 2 && !stop_; ++attempt) {
        std::array<uint8_t, 2> back{};
        r = ws_.commands().readRaw(*port, type, kSpeedCode, back);
        if (r == 0)
            break;
        for (int second = 1; second <= kSpeedRetryPauseSeconds && !stop_; ++second) {
            ws_.clock().sleepMs(1000);
            if (progress)
                progress(second);
            ws_.pump().processEvents();
        }
    }
    out.result = r;
    // stopped is set only when a stop came while the read-back had not succeeded.
    out.stopped = stop_ && r != 0;
    if (r == 0) {
        out.confirmed = true;
        out.text = exchangeMessage(0);   // "  OK"
        // Storing the confirmed index makes it the configured speed for restoreSpeed and later
        // commands.
        ws_.settings().speed = uint8_t(index);
    } else if (r > 0) {
        out.text = exchangeMessage(r);
    }
    return out;
}

ClockText ServiceOperations::readClock()
{
    const PortHolder::Lease held = ws_.holdLine();   // the port stays while this runs
    ClockText out;
    SerialPort* port = ws_.port();
    if (!port) {
        out.result = xr::WriteFailed;
        out.date = exchangeMessage(out.result);
        return out;
    }
    BusyCursor busy(ws_.op());
    const int type = ws_.settings().channelType;
    // Type 12 reads the gateway form, type 11 the frame form.
    if (isCanType(type)) {
        double dt = 0;
        out.result = ws_.archives().readCanClock(*port, type, type == 12 ? CanClockForm::Gateway : CanClockForm::Frames,
                                                 true, dt);
        if (out.result == 0) {
            const auto c = text::decodeDateTime(dt);
            out.date = dateText(c.day, c.month, c.year);
            out.time = timeText(c.hour, c.minute);
        }
    } else {
        // Each read runs only if the previous one gave no positive failure: day and month from
        // 0x4016, century and year from 0x4017, hour and minute from 0x4015.
        std::array<uint8_t, 2> date{}, year{}, time{};
        out.result = ws_.commands().readAddress(*port, type, 0x4016, date);
        if (out.result <= 0)
            out.result = ws_.commands().readAddress(*port, type, 0x4017, year);
        if (out.result <= 0)
            out.result = ws_.commands().readAddress(*port, type, 0x4015, time);
        if (out.result <= 0) {
            out.result = 0;
            // Year bytes 20 and 24 give 2024.
            out.date = dateText(date[0], date[1], year[0] * 100 + year[1]);
            out.time = timeText(time[0], time[1]);
        }
    }
    // A failure's message goes into the date field, which is the one the caller shows.
    if (out.result > 0)
        out.date = exchangeMessage(out.result);
    return out;
}

} // namespace kv
