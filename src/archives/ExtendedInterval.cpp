/*
 * Reads the minute-stamped values of an interval archive and lays them out by day and hour.
 * extendedArchives lists the slots that can be chosen, and readInterval fetches the controller's
 * interval in minutes. read takes the clock and then either walks the one-day ring of a one-minute
 * archive with no continuations, or reads each continuation level, oldest first, then the head, in
 * 32-value blocks. Each value goes to ExtendedTree::add with its moment, which needs ascending
 * time, and fillExtendedTable turns one day of the tree into report rows.
 */
#include "archives/ExtendedInterval.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "channels/ControllerLink.h"
#include "archives/ArchiveDescriptors.h"
#include "document/ReportTable.h"
#include "protocol/LineControl.h"
#include "text/DateTime.h"

namespace kv {

namespace {

constexpr int64_t kDayMinutes = 1440;
constexpr ParamCode kIntervalCode{0x40, 0x02, 0x02};
constexpr int kProgressStep = 90;

bool isCan(int type) { return type == 11 || type == 12; }
// Rounds toward minus infinity, so a negative minute count falls in the earlier day: floorDiv(-1,
// 1440) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Whole minutes of a date-time value, to the nearest minute (the clock is read to minutes).
int64_t minutesOf(double dateTime) { return std::llround(dateTime * double(kDayMinutes)); }

bool blank(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

} // namespace

// Lists every described slot that is its own head, whether simple, head or extended; a blank name
// becomes "Архив интервалов " with the slot number.
std::vector<ExtendedArchive> extendedArchives(const ArchiveDescriptorTable& table)
{
    std::vector<ExtendedArchive> out;
    for (int n = 0; n < kDescriptorSlots; ++n) {
        if (!table.described(n) || !table.ownHead(n))
            continue;
        std::string name = table.name(n);
        if (blank(name))
            name = "Архив интервалов " + std::to_string(n);
        out.push_back({n, name});
    }
    return out;
}

// Zero, negative values and kUnknownInterval, which readInterval reports until a read succeeds,
// are all unusable.
bool usableInterval(int minutes) { return minutes >= 1 && minutes < kUnknownInterval; }

int extendedHeadCount(int interval, double now)
{
    if (!usableInterval(interval))
        return 0;
    const int64_t ofDay = minutesOf(now) - floorDiv(minutesOf(now), kDayMinutes) * kDayMinutes;
    const int h = int(ofDay / 60), m = int(ofDay % 60);
    // The head spans `interval` days ending today: the interval - 1 earlier whole days at 1440 /
    // interval records each, then today's records so far. E.g. interval 5 at 10:23 gives 120 + 4 +
    // 1152 = 1276 before the clamp.
    const int count = h * 60 / interval + m / interval + (interval * 1440 - 1440) / interval;
    return std::clamp(count, 0, kExtendedRecords);
}

bool extendedIsRing(const ArchiveDescriptorTable& table, int head, int interval)
{
    // Only a one-minute interval with no continuations is read as a ring of blocks; every other
    // case is read by levels.
    return interval == 1 && table.continuationCount(head) == 0;
}

std::vector<ExtendedLevel> extendedLevels(const ArchiveDescriptorTable& table, int head, int interval, double now)
{
    std::vector<ExtendedLevel> out;
    if (!usableInterval(interval) || head < 0 || head >= kDescriptorSlots)
        return out;
    const int64_t today = floorDiv(minutesOf(now), kDayMinutes);
    // Level L starts today - interval*L - (interval - 1) days; with interval 3 the head starts two
    // days back, level 1 five days back and level 2 eight.
    const auto firstOf = [&](int level) {
        return double(today - int64_t(interval) * level - (interval - 1));
    };
    // The deepest level comes first and the head last, so the values reach the tree in ascending
    // time.
    for (int level = table.continuationCount(head); level >= 1; --level) {
        // A descriptor file names the archives; one that cannot be an archive number is passed.
        const int archive = table.continuation(head, level);
        if (archive >= kDescriptorSlots)
            continue;
        out.push_back({archive, firstOf(level), kExtendedRecords});
    }
    out.push_back({head, firstOf(0), extendedHeadCount(interval, now)});
    return out;
}

std::vector<RingRequest> ringRequests(double now, double& start)
{
    // The ring covers the 1440 minutes ending with the current one, and start returns the first of
    // them as a date-time value.
    const int64_t startMin = minutesOf(now) - kDayMinutes + 1;
    start = double(startMin) / double(kDayMinutes);
    const int m = int(startMin - floorDiv(startMin, kDayMinutes) * kDayMinutes);
    // e is the start's offset inside its 32-minute block. E.g. with start at minute 100 of the
    // day, block 3 is read from value 4, the blocks after it wrap modulo kExtendedBlocks, and the
    // extra last request returns to block 3 and stops at value 2.
    const int e = m % 32;
    std::vector<RingRequest> out;
    const int count = e == 0 ? kExtendedBlocks : kExtendedBlocks + 1;
    for (int i = 0; i < count; ++i) {
        RingRequest r;
        r.block = (m / 32 + i) % kExtendedBlocks;
        if (e != 0 && i == 0)
            r.first = e;
        if (e != 0 && i == count - 1)
            r.last = e - 2;
        out.push_back(r);
    }
    return out;
}

void ExtendedTree::add(double moment, double value)
{
    const int64_t minute = minutesOf(moment);
    const int64_t day = floorDiv(minute, kDayMinutes);
    const int ofDay = int(minute - day * kDayMinutes);
    // A day or hour entry is opened only when the moment differs from the last one, so values must
    // arrive in ascending time or a day would appear twice; 10:23 goes to hour 10 as minute 23.
    if (days.empty() || days.back().date != double(day))
        days.push_back({double(day), {}});
    auto& hours = days.back().hours;
    if (hours.empty() || hours.back().hour != ofDay / 60)
        hours.push_back({ofDay / 60, {}});
    hours.back().records.push_back({ofDay % 60, value});
}

int ExtendedTree::records() const
{
    int n = 0;
    for (const auto& d : days)
        for (const auto& h : d.hours)
            n += int(h.records.size());
    return n;
}

std::string extendedDayText(const ExtendedDay& d) { return text::formatDateTime("dd/mm/yyyy", d.date); }

std::string extendedHourText(const ExtendedHour& h)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d час.", h.hour);
    return buf;
}

std::string extendedRecordText(const ExtendedRecord& r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d мин.  %7.3f", r.minute, r.value);
    return buf;
}

// Six columns leave four records per row for intervals up to 10 minutes, and five leave three for
// longer ones.
int extendedPrintColumns(int interval) { return interval <= 10 ? 6 : 5; }

void fillExtendedTable(ReportTable& table, const std::string& name, int interval, const ExtendedDay& day, int hour)
{
    table.clear();
    table.title = name;
    table.subtitle = kExtendedSubtitle;
    table.headingIndex = 0;
    table.signatureIndex = 0;
    const int columns = extendedPrintColumns(interval);
    const int perRow = columns - 2;
    std::vector<std::string> headers{"Дата ", "Время "};
    headers.resize(std::size_t(columns), "Минуты/Значение ");

    std::vector<std::vector<std::string>> rows;
    for (int h = 0; h < int(day.hours.size()); ++h) {
        // hour selects by position in day.hours, not by the hour's value; a negative hour keeps
        // every hour.
        if (hour >= 0 && h != hour)
            continue;
        const ExtendedHour& eh = day.hours[std::size_t(h)];
        for (std::size_t i = 0; i < eh.records.size(); i += std::size_t(perRow)) {
            std::vector<std::string> row(static_cast<std::size_t>(columns));
            // The date goes only on the table's first row and an hour's label only on that hour's
            // first row; e.g. 12 records at four per row make three rows under one label.
            if (i == 0) {
                row[0] = rows.empty() ? extendedDayText(day) : "";
                row[1] = extendedHourText(eh);
            }
            for (int c = 0; c < perRow && i + std::size_t(c) < eh.records.size(); ++c)
                row[std::size_t(2 + c)] = extendedRecordText(eh.records[i + std::size_t(c)]);
            rows.push_back(std::move(row));
        }
    }
    table.setShape(headers, int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < columns; ++c)
            table.setCell(c, r, rows[std::size_t(r)][std::size_t(c)]);
}

ExtendedIntervalReading::ExtendedIntervalReading(ControllerLink& ws, const ArchiveDescriptorTable& intervals)
    : ws_(ws), intervals_(intervals)
{
}

ExchangeResult ExtendedIntervalReading::readInterval(int& minutes)
{
    // minutes stays kUnknownInterval on any failure, which usableInterval refuses.
    minutes = kUnknownInterval;
    // The lease holds the line for the whole exchange, including the switch-channel selection on
    // channel type 7.
    const PortHolder::Lease held = ws_.holdLine();
    SerialPort* port = ws_.port();
    if (!port)
        return xr::WriteFailed;
    const int type = ws_.settings().channelType;
    if (type == 7)
        selectSwitchChannel(*port, ws_.clock(), ws_.settings().multNumb);
    std::array<uint8_t, 2> b{};
    const ExchangeResult r = ws_.commands().readRaw(*port, type, kIntervalCode, b);
    if (r == 0)
        minutes = isCan(type) ? b[1] : b[0];
    return r;
}

ExchangeResult ExtendedIntervalReading::read(int head, int interval, ExtendedTree& tree, const Progress& progress)
{
    // The tree is emptied first; a failing block read returns at once and leaves the records taken
    // before it.
    tree.days.clear();
    if (!usableInterval(interval) || head < 0 || head >= kDescriptorSlots)
        return xr::NoDataForPeriod;
    const PortHolder::Lease held = ws_.holdLine();
    SerialPort* port = ws_.port();
    if (!port)
        return xr::WriteFailed;
    const int type = ws_.settings().channelType;
    double now = 0;
    if (const ExchangeResult r = ws_.archives().readClock(*port, type, kClockAsRead, now); r != 0)
        return r;
    // At midnight the head archive turns over: what it holds is not yet the new day's.
    if (minutesOf(now) % kDayMinutes == 0)
        return xr::PassingDay;

    int done = 0, total = 0;
    std::array<double, 32> values{};
    // Progress is reported every 90 records and once more at the end, against the total that the
    // requests or levels add up to.
    const auto take = [&](double moment, double v) {
        tree.add(moment, v);
        if (++done % kProgressStep == 0 && progress)
            progress(done, total);
    };
    const ArchiveDescriptorTable& table = intervals_;
    if (extendedIsRing(table, head, interval)) {
        double start = 0;
        const std::vector<RingRequest> requests = ringRequests(now, start);
        for (const RingRequest& q : requests)
            total += std::max(0, q.last - q.first + 1);
        // Each ring value takes the next minute, counted on from start.
        int64_t minute = minutesOf(start);
        for (const RingRequest& q : requests) {
            if (const ExchangeResult r = ws_.commands().read32Values(*port, type, uint8_t(q.block), uint8_t(head), values);
                r != 0)
                return r;
            for (int i = q.first; i <= q.last; ++i)
                take(double(minute++) / double(kDayMinutes), values[std::size_t(i)]);
        }
    } else {
        const std::vector<ExtendedLevel> levels = extendedLevels(table, head, interval, now);
        for (const ExtendedLevel& l : levels)
            total += l.count;
        for (const ExtendedLevel& l : levels) {
            const int64_t first = minutesOf(l.first);
            // A level of count records is read in count / 32 blocks, rounded up, with the last
            // block only partly used; record k is stamped first + k * interval minutes.
            for (int block = 0; block * 32 < l.count; ++block) {
                if (const ExchangeResult r =
                        ws_.commands().read32Values(*port, type, uint8_t(block), uint8_t(l.archive), values);
                    r != 0)
                    return r;
                for (int i = 0; i < 32 && block * 32 + i < l.count; ++i) {
                    const int64_t k = block * 32 + i;
                    take(double(first + k * interval) / double(kDayMinutes), values[std::size_t(i)]);
                }
            }
        }
    }
    if (progress)
        progress(done, total);
    return 0;
}

} // namespace kv
