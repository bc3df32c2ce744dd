/*
 * Computes the extended interval archives from the clock whenever they are read and exposes them
 * through parameter memory. install stores the link lookup, defines the interval-length cell and
 * adds a resolver that serves the 128-byte record blocks of each described archive. A block read
 * calls record for each of its 32 slots. record places the slot in time with recordMoment, refuses
 * slots whose interval has not ended, and takes the figure from value. interval_ is shared state:
 * changing it through the length cell moves every archive's record moments at once.
 */
#include "sim/ExtendedIntervals.h"

#include <cmath>
#include <numbers>

#include "sim/Values.h"

namespace kv::sim {

namespace {

constexpr int64_t kDayMinutes = 1440;

// These round toward negative infinity for a positive b, so minutes before the epoch fall into the
// previous day: floorDiv(-1, 1440) is -1 and floorMod(-1, 1440) is 1439.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }
// Whole minutes since the epoch of a date-time (a hair of slack against rounding).
int64_t minutesOf(double dateTime) { return int64_t(std::floor(dateTime * double(kDayMinutes) + 1e-6)); }

} // namespace

bool ExtendedIntervals::setInterval(int minutes)
{
    // The bound keeps the minute count within the byte that holds it and refuses intervals of zero
    // length.
    if (minutes < 1 || minutes > 255)
        return false;
    interval_ = uint8_t(minutes);
    return true;
}

double ExtendedIntervals::value(int n, double moment)
{
    // A heat point's quantity with its daily swing and a little unrest from interval to
    // interval; each archive at its own level.
    const double dayPart = moment - std::floor(moment);
    const double minute = double(minutesOf(moment));
    // The daily sine is lowest at midnight and highest at noon. n % 8 sets the archive's base
    // level in steps of 3.5.
    const double v = 20.0 + 3.5 * (n % 8) + 6.0 * std::sin((dayPart - 0.25) * 2 * std::numbers::pi) + 0.4 * std::sin(minute * 0.37);
    return std::round(v * 1000.0) / 1000.0;
}

double ExtendedIntervals::recordMoment(int n, int k, double now) const
{
    const Link link = linkOf_ ? linkOf_(n) : Link{};
    const int64_t nowMin = minutesOf(now);
    if (interval_ == 1 && link.level == 0 && link.continuations == 0) {
        // The one-minute ring: slot k holds the latest completed minute k of the day.
        const int64_t last = nowMin - 1;
        // Example: at 10:00, last is minute 599 of today. k = 599 gives today's 09:59, while k =
        // 600 gives floorMod(-1, 1440) = 1439 and so yesterday's 10:00.
        return double(last - floorMod(last - k, kDayMinutes)) / double(kDayMinutes);
    }
    const int64_t today = floorDiv(nowMin, kDayMinutes);
    // Each level moves back by interval days, and the head ends today. With interval 15, level 0
    // starts 14 days ago and its record 1439 starts today at 23:45, while level 1 starts 29 days
    // ago.
    const int64_t firstDay = today - int64_t(interval_) * std::max(link.level, 0) - (interval_ - 1);
    return double(firstDay * kDayMinutes + int64_t(k) * interval_) / double(kDayMinutes);
}

double ExtendedIntervals::record(int n, int k, double now) const
{
    const Link link = linkOf_ ? linkOf_(n) : Link{};
    if (link.level < 0 || k < 0 || k >= kRecords)
        return kInvalidValue;
    const double moment = recordMoment(n, k, now);
    const int64_t length = interval_ == 1 && link.level == 0 && link.continuations == 0 ? 1 : interval_;
    // A record is valid once its whole interval lies at or before now. At 10:00 with interval 15,
    // the record that starts at 09:45 ends at 10:00 and can be read.
    if (minutesOf(moment) + length > minutesOf(now))
        return kInvalidValue;
    return value(n, moment);
}

void ExtendedIntervals::install(ParamMemory& memory, LinkOf linkOf)
{
    linkOf_ = std::move(linkOf);
    Cell length;
    length.length = 2;
    length.read = [this](const Access& a) {
        // The CAN-BUS side carries the minutes in the second byte and the serial side in the
        // first. A write takes the same byte and fails on any other length or on a refused
        // interval.
        return a.face == Face::Can ? std::vector<uint8_t>{0, interval_} : std::vector<uint8_t>{interval_, 0};
    };
    length.write = [this](std::span<const uint8_t> v, const Access& a) {
        return v.size() == 2 && setInterval(a.face == Face::Can ? v[1] : v[0]);
    };
    memory.define(ParamMemory::addr(0x42, 0x02), length);

    memory.addResolver([this](uint16_t address, Face) -> std::optional<Cell> {
        const int block = address >> 8, low = address & 0xFF;
        // Blocks 0..44 of 32 records cover exactly the 1440 records. Addresses outside this range,
        // or of archives without a description, yield no cell.
        if (block >= kBlocks || low < 0x30 || low >= 0x30 + kMaxArchives)
            return std::nullopt;
        const int n = low - 0x30;
        if (!linkOf_ || linkOf_(n).level < 0)
            return std::nullopt;
        Cell c;
        c.length = 128;
        c.read = [this, block, n](const Access& a) {
            std::vector<uint8_t> out;
            out.reserve(128);
            for (int i = 0; i < 32; ++i) {
                // Records are worked out at the date-time of the reading access, so each read
                // follows the clock at that moment.
                const double v = record(n, block * 32 + i, a.dateTime);
                const auto bytes = a.face == Face::Can ? encodeIeeeLE(v) : encodeControllerReal(v);
                out.insert(out.end(), bytes.begin(), bytes.end());
            }
            return out;
        };
        return c;
    });
}

} // namespace kv::sim
