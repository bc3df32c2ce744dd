/*
 * Computes the controller's hourly, daily and monthly archive memory on demand instead of storing
 * records. install builds one ArchiveDef per archive number from a fixed layout and pairs it with
 * a live value. It also defines the descriptor, parameter, reporting and ring-pointer cells in the
 * parameter memory, and registers resolve for the record addresses. A record read goes from
 * resolve through hourlyRecords, extendedRecords, dailyRecords or monthlyRecord, which turn the
 * access time into period labels, then to labelValue, which reads or averages the live value over
 * that period, and to put, which encodes it for the access face. The reporting settings live in
 * two byte pairs that every period computation rereads, so a write through the memory changes all
 * later records at once; install must run before def, value or record answer anything, and the
 * installed cells keep pointers into this object.
 */
#include "sim/Archives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/Values.h"

namespace kv::sim {

namespace {

constexpr int64_t kDay = 86400;
// The interval archive chain: a head and its continuations, numbered from 10.
constexpr uint8_t kIntervalHead = 1;
// Levels 1 and 2, so the continuations are interval archives 10 and 11.
constexpr int kIntervalContinuations = 2;
constexpr int64_t kHour = 3600;
constexpr int64_t kSample = 300;        // the controller averages five-minute values
constexpr int64_t kCloseDelay = 60;     // day and month records are written in the minute after
// Each hourly archive holds four days of 24 records, slots 0..3.
constexpr int kHourlySlots = 4;
// Length in days of the extended ring; extendedPointer and extendedRecords take day numbers modulo
// this.
constexpr int kExtendedSlots = 42;
constexpr int kRecord = 4;
// The invalid marker: a record not yet written, or of an archive the model does not keep.
constexpr std::array<uint8_t, 4> kNoRecord{0xFF, 0xFF, 0xFF, 0xFF};

// Rounds toward negative infinity, so times before the epoch still fall into the right hour or
// day: floorDiv(-1, 3600) gives -((1 + 3599) / 3600) = -1, where plain division gives 0, and
// floorMod(-1, 3600) gives 3599.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }
// Whole seconds since 1899-12-30, so that hours and days are counted without drift.
int64_t secondsOf(double t) { return std::llround(t * double(kDay)); }
// Inverse of secondsOf, giving a date-time in days as the live values and civil conversions
// expect.
double atSeconds(int64_t s) { return double(s) / double(kDay); }

struct Ymd {
    int year, month, day;
};
// A day number of the same epoch passed as a date-time of midnight.
Ymd ymd(int64_t dayNo)
{
    const CivilTime c = civilFromDateTime(double(dayNo));
    return {c.year, c.month, c.day};
}
// Months counted without a year break, so stepping one back from January lands on December of the
// year before: year 100, month 3 gives 1202, and yearOf(1202) = 100, monthOf(1202) = 2 + 1 = 3.
int64_t monthIndex(int year, int month) { return int64_t(year) * 12 + (month - 1); }
int yearOf(int64_t mi) { return int(floorDiv(mi, 12)); }
int monthOf(int64_t mi) { return int(floorMod(mi, 12)) + 1; }
int monthDays(int64_t mi) { return daysInMonth(yearOf(mi), monthOf(mi)); }
int64_t dayOf(int64_t mi, int day) { return daysFromCivil(yearOf(mi), monthOf(mi), day); }

// The heat point's quantities the archives record, by their pipeline parameter code: the
// first eight in every archive kind, the second eight in the daily and monthly archives from 32
// on. A counter's archive keeps its reading at the end of each period, any other its mean.
struct Quantity {
    uint8_t code;
    const char* name;
    bool integer;
    bool counter;
};
constexpr Quantity kQuantities[16] = {
    {0x01, "Температура подачи, °С", false, false},
    {0x02, "Температура обратной воды, °С", false, false},
    {0x09, "Тепловая мощность, Гкал/ч", false, false},
    {0x07, "Массовый расход подачи, т/ч", false, false},
    {0x32, "Тепловая энергия нарастающим итогом", true, true},
    {0x1E, "Объем нарастающим итогом, м3", true, true},
    {0x03, "Давление в подающем трубопроводе", false, false},
    {0x37, "Время наработки нарастающим итогом", false, true},
    {0x04, "Давление в обратном трубопроводе", false, false},
    {0x08, "Массовый расход обратной воды, т/ч", false, false},
    {0x1F, "Масса нарастающим итогом, т", false, true},
    {0x0A, "Разность температур, °С", false, false},
    {0x0D, "Расход подпитки, т/ч", false, false},
    {0x05, "Объемный расход подачи, м3/ч", false, false},
    {0x0B, "Температура холодной воды, °С", false, false},
    {0x38, "Время отказа нарастающим итогом", false, true},
};

ArchiveDef quantityOf(int q, int pipeline)
{
    ArchiveDef d;
    // The class bits 0x80 with the pipeline as index; liveValueOf splits it again, e.g. 0x83 into
    // class 0x80 and index 3.
    d.addressHigh = uint8_t(0x80 + pipeline);
    d.code = kQuantities[q].code;
    d.integer = kQuantities[q].integer;
    d.counter = kQuantities[q].counter;
    return d;
}

// The archives the simulated controller is set up with. The quantities run over the pipelines,
// eight archives to a pipeline; hourly 0 and 4 (supply temperature and heat energy of
// pipeline 0) are extended; hourly 24 and 28 head chains of three continuations (16 days of
// heat power and heat energy of pipeline 3); daily 28 and 30 each have a continuation holding
// the previous month.
ArchiveDef layout(ArchiveKind kind, int n)
{
    // Hourly 24..27 share head 24 (heat power), 28..31 head 28 (heat energy), both of pipeline 3;
    // e.g. n = 26 gives head 24, level 2. count caps hourly archives at 32, so no higher number
    // reaches here.
    if (kind == ArchiveKind::Hourly && n >= 24) {
        const int head = n < 28 ? 24 : 28;
        ArchiveDef d = quantityOf(head == 24 ? 2 : 4, 3);
        if (n != head) {
            d.head = head;
            d.level = n - head;
        }
        return d;
    }
    // Daily 28, 29 record heat energy and 30, 31 supply temperature of pipeline 3, the odd one
    // being the level-1 continuation.
    if (kind == ArchiveKind::Daily && n >= 28 && n < 32) {
        const int head = n < 30 ? 28 : 30;
        ArchiveDef d = quantityOf(head == 28 ? 4 : 0, 3);
        if (n != head) {
            d.head = head;
            d.level = 1;
        }
        return d;
    }
    // Quantity n % 8, shifted to the second eight from 32 on, and pipeline (n / 8) % 4: daily 45
    // gives quantity 5 + 8 = 13 (supply volume flow) of pipeline 5 % 4 = 1.
    ArchiveDef d = quantityOf(n % 8 + (n >= 32 ? 8 : 0), (n / 8) % 4);
    d.extended = kind == ArchiveKind::Hourly && (n == 0 || n == 4);
    return d;
}

PlausibleValue liveValueOf(const ArchiveDef& d, int q, const std::vector<ParamDef>& params)
{
    // The first parameter of the controller with the same class and code whose index range covers
    // this pipeline wins.
    const uint8_t cls = d.addressHigh & 0xC0;
    const int index = d.addressHigh - cls;
    for (const ParamDef& p : params)
        if (p.cls == cls && p.code == d.code && index <= p.maxIndex)
            return plausibleQuantity(p, index);
    // With no such parameter a definition of its own is made from the quantity's name, allowing
    // indexes up to 15, its last field being 2 for integer quantities and 8 otherwise.
    const ParamDef own{kQuantities[q].name, cls, d.code, 15, uint8_t(d.integer ? 2 : 8)};
    return plausibleQuantity(own, index);
}

// The table's codes are all distinct, so a definition made by quantityOf maps back to the quantity
// it came from; an unknown code falls back to quantity 0.
int quantityIndex(const ArchiveDef& d)
{
    for (int q = 0; q < 16; ++q)
        if (kQuantities[q].code == d.code)
            return q;
    return 0;
}

// A two-byte cell over storage the archives keep; the CAN-BUS side sees the bytes swapped.
// `accept` checks a written pair (in serial order).
Cell storedPair(std::array<uint8_t, 2>* store, std::function<bool(uint8_t, uint8_t)> accept)
{
    Cell c;
    c.length = 2;
    // The read captures only the pointer, so the storage must outlive the cell; here it lives in
    // Archives members.
    c.read = [store](const Access& a) {
        if (a.face == Face::Can)
            return std::vector<uint8_t>{(*store)[1], (*store)[0]};
        return std::vector<uint8_t>{(*store)[0], (*store)[1]};
    };
    // A write of any other length, or one `accept` rejects, leaves the storage unchanged and
    // reports failure.
    c.write = [store, accept](std::span<const uint8_t> v, const Access& a) {
        if (v.size() != 2)
            return false;
        const std::array<uint8_t, 2> p = a.face == Face::Can ? std::array<uint8_t, 2>{v[1], v[0]}
                                                             : std::array<uint8_t, 2>{v[0], v[1]};
        if (!accept(p[0], p[1]))
            return false;
        *store = p;
        return true;
    };
    return c;
}

// The controller's display shows Latin letters, digits and a few Cyrillic letters at codes of
// its own; Cyrillic capitals that look like Latin ones are written as those.
std::vector<uint8_t> toDisplayCode(const std::string& utf8)
{
    struct Letter {
        const char* text;
        std::vector<uint8_t> code;
    };
    static const Letter map[] = {
        {"А", {'A'}}, {"В", {'B'}}, {"Е", {'E'}}, {"К", {'K'}}, {"М", {'M'}}, {"Н", {'H'}},
        {"О", {'O'}}, {"Р", {'P'}}, {"С", {'C'}}, {"Т", {'T'}}, {"Х", {'X'}}, {"а", {'a'}},
        {"е", {'e'}}, {"о", {'o'}}, {"р", {'p'}}, {"с", {'c'}}, {"у", {'y'}}, {"х", {'x'}},
        {"г", {0x00}}, {"з", {0x01}}, {"л", {0x02}}, {"н", {0x03}}, {"т", {0x04}}, {"щ", {0x05}},
        {"ь", {0x06}}, {"я", {0x07}}, {"э", {0xAE}}, {"У", {0xBF}}, {"ч", {0xD1}}, {"Э", {0xD6}},
        {"б", {0xE5}}, {"ф", {0xEC}}, {"й", {0xF5}}, {"ц", {0xF9}}, {"в", {0xE2}},
        {"Ы", {'b', '|'}}, {"ы", {0x06, '|'}}};
    std::vector<uint8_t> out;
    // At each position the map is tried in order and the first UTF-8 spelling that matches is
    // taken: "Тыл" gives 'T', 0x06, '|', 0x02, four bytes for three letters.
    for (std::size_t i = 0; i < utf8.size();) {
        const Letter* found = nullptr;
        for (const Letter& l : map)
            if (utf8.compare(i, std::strlen(l.text), l.text) == 0) {
                found = &l;
                break;
            }
        if (found) {
            out.insert(out.end(), found->code.begin(), found->code.end());
            i += std::strlen(found->text);
        } else {
            // An unmatched byte is kept if ASCII, otherwise it becomes a space, so an unmapped
            // Cyrillic letter, being two UTF-8 bytes, shows as two spaces.
            const auto b = uint8_t(utf8[i++]);
            out.push_back(b < 0x80 ? b : uint8_t(' '));
        }
    }
    return out;
}

} // namespace

// model_ is held by reference, so the ModelInfo must outlive this object.
Archives::Archives(const ModelInfo& model) : model_(model)
{
    // The heat points this controller's interval archives count for; the rest are unnamed
    // (16 blanks) and read as "Архив " + their number.
    intervalNames_ = {"Котел 1", "Котел 2", "Насос 1", "Насос 2", "Сетевой", "Тыл", "Выбег 7"};
}

std::vector<uint8_t> Archives::intervalNameBlock(uint8_t low) const
{
    std::vector<uint8_t> out(64, ' ');
    // Each block holds four 16-byte names: low 0x40 gives names 4..7, and with seven names the
    // fourth field stays blank, as do all of blocks 0x80 and 0xC0.
    const int first = low / 16;
    for (int j = first; j < first + 4; ++j) {
        if (std::size_t(j) >= intervalNames_.size())
            break;
        std::vector<uint8_t> code = toDisplayCode(intervalNames_[std::size_t(j)]);
        // Two-byte letters can push a name's code past 16 bytes; the excess is cut off.
        code.resize(std::min<std::size_t>(code.size(), 16));
        std::copy(code.begin(), code.end(), out.begin() + 16 * (j - first));
    }
    return out;
}

ExtendedIntervals::Link Archives::intervalLink(int n) const
{
    // Out-of-range numbers get a default link, which install writes as a not-described archive.
    if (n < 0 || n >= intervalCount() || n >= 64)
        return {};
    // 0..9 are level 0, 10 level 1, 11 level 2; 12 and up would exceed the two continuations and
    // get the default link.
    const int level = n < 10 ? 0 : n - 10 + 1;
    if (level > kIntervalContinuations)
        return {};
    // Archive 1 and its continuations report the chain's length of 2, every other described
    // archive 0.
    const bool chained = n == kIntervalHead || level > 0;
    return {level, chained ? kIntervalContinuations : 0};
}

uint8_t Archives::eventDescriptor(int n) const
{
    // Events 0..11 (door, power, pumps, ...) and the two flow alarms 64, 65 are archived.
    return (n >= 0 && n < 12) || n == 64 || n == 65 ? uint8_t(0x01 + n % 3) : 0;
}

int Archives::count(ArchiveKind kind) const
{
    switch (kind) {
    // resolve carries an hourly archive number in five bits and a daily or monthly one in six, so
    // larger model counts could not be addressed.
    case ArchiveKind::Hourly: return std::min(model_.hourlyArchives, 32);
    case ArchiveKind::Daily: return std::min(model_.dailyArchives, 64);
    case ArchiveKind::Monthly: return std::min(model_.monthlyArchives, 64);
    }
    return 0;
}

const ArchiveDef* Archives::def(ArchiveKind kind, int n) const
{
    // entries_ is empty until install, so every number gives nullptr before then.
    const auto& list = entries_[int(kind)];
    return n >= 0 && std::size_t(n) < list.size() ? &list[std::size_t(n)].def : nullptr;
}

void Archives::install(ParamMemory& mem, const std::vector<ParamDef>& params)
{
    for (int k = 0; k < 3; ++k) {
        const auto kind = ArchiveKind(k);
        auto& list = entries_[std::size_t(k)];
        // install can be repeated; the lists are rebuilt and the cells defined again.
        list.clear();
        for (int n = 0; n < count(kind); ++n) {
            const ArchiveDef d = layout(kind, n);
            list.push_back({d, liveValueOf(d, quantityIndex(d), params)});
            // Descriptor: an extended archive, a continuation (level × 16, head) or a
            // described archive with its parameter at the format address.
            uint8_t b0 = 0x00, b1 = 0x40;
            // Hourly 26, say, gets 0x20 and 24; an extended archive gets 0x80, 0x40 and a plain
            // one 0x00, 0x40.
            if (d.head >= 0) {
                b0 = uint8_t(d.level * 16);
                b1 = uint8_t(d.head);
            } else if (d.extended) {
                b0 = 0x80;
            }
            // The descriptor cells' high bytes run 0x40..0x7F, below the 0xC0 from which resolve
            // takes over.
            mem.define(ParamMemory::addr(uint8_t(0x40 + n), uint8_t(0x0A + k)), Cell::pair(b0, b1, false));
            mem.define(ParamMemory::addr(uint8_t(0x40 + n), uint8_t(0x33 + k)),
                       Cell::pair(d.addressHigh, d.code, false));
        }
    }

    // Interval archives: 0..7 count the time a heat point's supply temperature stays in its
    // band (floating), 8 and 9 its heat energy counter (integer) and are extended, the rest
    // are not described.
    for (int n = 0; n < intervalCount() && n < 64; ++n) {
        const ExtendedIntervals::Link link = intervalLink(n);
        uint8_t b0 = 0x00, b1 = 0x40;
        // Not described gives 0xFF, 0x00; archive 11 gives 0x20 and head 1; 8 and 9 get 0x80 as
        // extended.
        if (link.level < 0)
            b0 = 0xFF, b1 = 0x00;
        else if (link.level > 0)
            b0 = uint8_t(link.level * 16), b1 = kIntervalHead;
        else if (n >= 8)
            b0 = 0x80;
        mem.define(ParamMemory::addr(uint8_t(n), 0x2D), Cell::pair(b0, b1, false));
        const uint8_t code = n >= 8 ? 0x32 : 0x01;
        // Interval archive n takes its parameter from pipeline n % 4: heat energy for the extended
        // ones, supply temperature otherwise.
        mem.define(ParamMemory::addr(uint8_t(n), 0x2E), Cell::pair(uint8_t(0x80 + n % 4), code, false));
    }

    // The callback captures this, so the interval records ask this object for each archive's
    // chain.
    extended_.install(mem, [this](int n) { return intervalLink(n); });

    mem.define(ParamMemory::addr(0x40, 0x02), storedPair(&reportingBytes_, [](uint8_t h, uint8_t d) {
                   // Hour and day are taken as BCD: the pair 0x23, 0x31 is accepted, 0x24 for the
                   // hour is rejected and the stored pair kept.
                   const int hour = fromBcd(h), day = fromBcd(d);
                   return hour >= 0 && hour <= 23 && day >= 1 && day <= 31;
               }));
    mem.define(ParamMemory::addr(0x43, 0x02), storedPair(&flagBytes_, [](uint8_t, uint8_t) { return true; }));
    {
        Cell c;
        c.length = 2;
        c.read = [this](const Access& a) {
            // Worked out from the access time on every read, so the pointer steps on at midnight
            // without any stored state.
            const auto p = uint8_t(extendedPointer(a.dateTime));
            return a.face == Face::Can ? std::vector<uint8_t>{0, p} : std::vector<uint8_t>{p, 0};
        };
        mem.define(ParamMemory::addr(0x41, 0x14), c);
    }
    // Addresses resolve does not cover come back empty from it.
    mem.addResolver([this](uint16_t address, Face) { return resolve(address); });
}

ReportingSettingsSim Archives::reporting() const
{
    ReportingSettingsSim s;
    // Clamped, so a stored pair that somehow lies out of range still gives a usable hour and day.
    s.hour = std::clamp(fromBcd(reportingBytes_[0]), 0, 23);
    s.day = std::clamp(fromBcd(reportingBytes_[1]), 1, 31);
    s.flagA = (flagBytes_[0] & 0xF0) == 0;
    s.flagB = (flagBytes_[0] & 0x0F) == 0;
    return s;
}

void Archives::setReporting(const ReportingSettingsSim& s)
{
    reportingBytes_ = {toBcd(std::clamp(s.hour, 0, 23)), toBcd(std::clamp(s.day, 1, 31))};
    // Only the flags' first byte is written, the second kept: flag A cleared and flag B set give
    // 0x50.
    flagBytes_[0] = uint8_t((s.flagA ? 0x00 : 0x50) | (s.flagB ? 0x00 : 0x05));
}

int Archives::extendedPointer(double t) const
{
    // The ring's newest day is four days before today's: at day number 88, (88 - 4) mod 42 = 0;
    // floorMod keeps it in 0..41 before the epoch too.
    return int(floorMod(floorDiv(secondsOf(t), kDay) - 4, kExtendedSlots));
}

// ---- periods ------------------------------------------------------------------------------

// The end of the month labelled `mi`: the reporting day and hour of that month with flag B,
// of the month before without it.
int64_t Archives::monthEndSeconds(int64_t mi) const
{
    const ReportingSettingsSim r = reporting();
    const int64_t m = r.flagB ? mi : mi - 1;
    // A reporting day past the month's length moves the end to the 1st of the next month, still at
    // the reporting hour: day 31 in a 30-day month ends on the 1st.
    const int64_t day = r.day <= monthDays(m) ? dayOf(m, r.day) : dayOf(m + 1, 1);
    return day * kDay + r.hour * kHour;
}

int64_t Archives::newestDay(int64_t nowSec) const
{
    const ReportingSettingsSim r = reporting();
    // A day's period ends at its label's reporting hour, plus a day with flag A; this solves end +
    // kCloseDelay <= now for the label. With flag A and hour 0, at 00:01:00 of day D the newest is
    // D - 1, at 00:00:30 still D - 2.
    return floorDiv(nowSec - kCloseDelay - r.hour * kHour - (r.flagA ? kDay : 0), kDay);
}

int64_t Archives::newestMonth(int64_t nowSec) const
{
    const Ymd today = ymd(floorDiv(nowSec, kDay));
    // Without flag B month mi + 1 ends within today's month, so the search starts two above and
    // steps back to the first month that has closed.
    int64_t mi = monthIndex(today.year, today.month) + 2;
    while (monthEndSeconds(mi) + kCloseDelay > nowSec)
        --mi;
    return mi;
}

std::pair<double, double> Archives::period(ArchiveKind kind, double label) const
{
    const int64_t s = secondsOf(label);
    int64_t from = 0, to = 0;
    switch (kind) {
    case ArchiveKind::Hourly:
        from = floorDiv(s, kHour) * kHour;
        to = from + kHour;
        break;
    case ArchiveKind::Daily: {
        const ReportingSettingsSim r = reporting();
        // Keep in step with labelValue, which works the same periods from integer labels: with
        // flag A and hour 9, day D runs from D 09:00 to D + 1 09:00.
        from = floorDiv(s, kDay) * kDay + r.hour * kHour - (r.flagA ? 0 : kDay);
        to = from + kDay;
        break;
    }
    case ArchiveKind::Monthly: {
        const Ymd d = ymd(floorDiv(s, kDay));
        const int64_t mi = monthIndex(d.year, d.month);
        // A month runs from the end of the month before to its own end, both under the present
        // reporting settings.
        from = monthEndSeconds(mi - 1);
        to = monthEndSeconds(mi);
        break;
    }
    }
    return {atSeconds(from), atSeconds(to)};
}

// ---- values -------------------------------------------------------------------------------

double Archives::labelValue(ArchiveKind kind, int n, int64_t label) const
{
    // The label is an hour number, a day number or a month index, as value works it out.
    const Entry& e = entry(kind, n);
    int64_t from = 0, to = 0;
    switch (kind) {
    case ArchiveKind::Hourly:
        from = label * kHour;
        to = from + kHour;
        break;
    case ArchiveKind::Daily: {
        const ReportingSettingsSim r = reporting();
        from = label * kDay + r.hour * kHour - (r.flagA ? 0 : kDay);
        to = from + kDay;
        break;
    }
    case ArchiveKind::Monthly:
        from = monthEndSeconds(label - 1);
        to = monthEndSeconds(label);
        break;
    }
    if (e.def.integer)
        return std::clamp(std::floor(e.live.at(atSeconds(to))), 0.0, 255999999.0);
    if (e.def.counter)
        return e.live.at(atSeconds(to));
    // Samples sit at the middle of each five-minute step: an hour gives first = from + 150 and
    // (3600 - 150 + 299) / 300 = 12 samples, the last at from + 3450; a day gives 288.
    const int64_t first = from + kSample / 2;
    const int64_t samples = first < to ? (to - first + kSample - 1) / kSample : 0;
    // A period with no sample point gives 0.
    if (samples == 0)
        return 0.0;
    // The waves give the sum in one call with the step in days; otherwise the live value is
    // sampled point by point.
    if (e.live.waves)
        return e.live.waves->sampledSum(atSeconds(first), double(kSample) / double(kDay), samples) / double(samples);
    double sum = 0;
    for (int64_t i = 0; i < samples; ++i)
        sum += e.live.at(atSeconds(first + i * kSample));
    return sum / double(samples);
}

double Archives::value(ArchiveKind kind, int n, double label) const
{
    if (!def(kind, n))
        return kInvalidValue;
    // Any time inside the hour, day or month selects it.
    const int64_t s = secondsOf(label);
    switch (kind) {
    case ArchiveKind::Hourly: return labelValue(kind, n, floorDiv(s, kHour));
    case ArchiveKind::Daily: return labelValue(kind, n, floorDiv(s, kDay));
    case ArchiveKind::Monthly: {
        const Ymd d = ymd(floorDiv(s, kDay));
        return labelValue(kind, n, monthIndex(d.year, d.month));
    }
    }
    return kInvalidValue;
}

std::array<uint8_t, 4> Archives::encode(const ArchiveDef& d, double v, Face face, bool gateway)
{
    // The CAN-BUS side gets an IEEE single unless a gateway hands on an integer counter, which
    // keeps the serial form.
    if (face == Face::Can && !(d.integer && gateway))
        return encodeIeeeLE(v);
    return d.integer ? encodeControllerInt(uint32_t(v)) : encodeControllerReal(v);
}

std::array<uint8_t, 4> Archives::record(ArchiveKind kind, int n, double label, Face face, bool gateway) const
{
    const ArchiveDef* d = def(kind, n);
    if (!d)
        return kNoRecord;
    return encode(*d, value(kind, n, label), face, gateway);
}

void Archives::put(std::vector<uint8_t>& out, ArchiveKind kind, int n, std::optional<int64_t> label,
                   const Access& a) const
{
    std::array<uint8_t, 4> r = kNoRecord;
    // Each call appends exactly four bytes, which the cell lengths in resolve rely on.
    if (label)
        r = encode(entry(kind, n).def, labelValue(kind, n, *label), a.face, a.gateway);
    out.insert(out.end(), r.begin(), r.end());
}

std::vector<std::array<uint8_t, 4>> Archives::slotRecords(ArchiveKind kind, int n, double now) const
{
    std::vector<std::array<uint8_t, 4>> out;
    if (!def(kind, n))
        return out;
    // Read as on a serial line at time `now`, so the bytes are those of the serial form.
    const Access a{Face::Serial, now, 0};
    std::vector<uint8_t> bytes;
    switch (kind) {
    case ArchiveKind::Hourly:
        for (int slot = 0; slot < kHourlySlots; ++slot) {
            const std::vector<uint8_t> day = hourlyRecords(n, slot, 0, 23, a);
            bytes.insert(bytes.end(), day.begin(), day.end());
        }
        break;
    case ArchiveKind::Daily: bytes = dailyRecords(n, 0, 30, a); break;
    case ArchiveKind::Monthly:
        for (int m = 1; m <= 12; ++m) {
            const std::vector<uint8_t> r = monthlyRecord(n, m, a);
            bytes.insert(bytes.end(), r.begin(), r.end());
        }
        break;
    }
    // Split into 4-byte records: 96 hourly, 31 daily, 12 monthly.
    for (std::size_t i = 0; i + kRecord <= bytes.size(); i += kRecord)
        out.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    return out;
}

std::string Archives::quantityName(ArchiveKind kind, int n) const
{
    const ArchiveDef* d = def(kind, n);
    return d ? kQuantities[quantityIndex(*d)].name : std::string();
}

// ---- the archive memory -------------------------------------------------------------------

std::vector<uint8_t> Archives::hourlyRecords(int n, int slot, int fromHour, int toHour, const Access& a) const
{
    const int64_t now = secondsOf(a.dateTime);
    const ArchiveDef& d = entry(ArchiveKind::Hourly, n).def;
    // Slot 3 of the head is the controller's day; a continuation of level L holds the 4 days
    // before those of level L - 1.
    const int64_t newest = floorDiv(now, kHour) - 1;
    // Slot s of level L holds the day 4 × L + (3 - s) before today: level 1, slot 3 is four days
    // back.
    const int64_t day = floorDiv(now, kDay) - 4 * d.level - (kHourlySlots - 1 - slot);
    std::vector<uint8_t> out;
    for (int h = fromHour; h <= toHour; ++h) {
        const int64_t hour = day * 24 + h;
        put(out, ArchiveKind::Hourly, n, hour <= newest ? std::optional(hour) : std::nullopt, a);
    }
    return out;
}

std::vector<uint8_t> Archives::extendedRecords(int n, int slot, const Access& a) const
{
    const int64_t lastDay = floorDiv(secondsOf(a.dateTime), kDay) - 4;
    const int64_t pointer = floorMod(lastDay, kExtendedSlots);
    // Slot s holds the day (pointer - s) mod 42 before the newest: with pointer 5, slot 5 is the
    // newest day and slot 6 the oldest, 41 days before it. Every hour here has ended, so none is
    // invalid.
    const int64_t day = lastDay - floorMod(pointer - slot, kExtendedSlots);
    std::vector<uint8_t> out;
    for (int h = 0; h < 24; ++h)
        put(out, ArchiveKind::Hourly, n, day * 24 + h, a);
    return out;
}

std::vector<uint8_t> Archives::dailyRecords(int n, int fromSlot, int toSlot, const Access& a) const
{
    const int64_t x = newestDay(secondsOf(a.dateTime));
    const Ymd xd = ymd(x);
    const int64_t xm = monthIndex(xd.year, xd.month);
    const ArchiveDef& d = entry(ArchiveKind::Daily, n).def;
    // A continuation holds the month(s) before; with flag A it takes over a month as soon as
    // the month's last day is complete.
    const int64_t copied = xm - d.level + (reporting().flagA && xd.day == monthDays(xm) ? 1 : 0);
    std::vector<uint8_t> out;
    for (int slot = fromSlot; slot <= toSlot; ++slot) {
        const int dom = slot + 1;
        std::optional<int64_t> label;
        if (d.level == 0) {
            // Days of month beyond the newest day's come from the month before, and stepping back
            // goes on past months too short for the day: slot 30 skips back over 30-day months.
            int64_t m = dom <= xd.day ? xm : xm - 1;
            while (monthDays(m) < dom)
                --m;
            label = dayOf(m, dom);
        } else if (dom <= monthDays(copied)) {
            label = dayOf(copied, dom);
        }
        put(out, ArchiveKind::Daily, n, label, a);
    }
    return out;
}

std::vector<uint8_t> Archives::monthlyRecord(int n, int month, const Access& a) const
{
    const int64_t newest = newestMonth(secondsOf(a.dateTime));
    // A month after the newest one's is last year's: with the newest in May, July is last year's
    // and May this year's.
    const int year = yearOf(newest) - (month > monthOf(newest) ? 1 : 0);
    std::vector<uint8_t> out;
    put(out, ArchiveKind::Monthly, n, monthIndex(year, month), a);
    return out;
}

std::optional<Cell> Archives::resolve(uint16_t address) const
{
    const int hi = address >> 8, lo = address & 0xFF;
    if (hi < 0xC0)
        return std::nullopt;
    // Bit 0x20 of the high byte asks for a run; its low five bits are the first hour, day - 1,
    // month - 1 or part of a ring slot.
    const bool run = hi >= 0xE0;   // from the addressed hour or day on to the end
    const int first = hi & 0x1F;
    Cell c;
    if (lo < 0x80) {
        // Example: 0xE5 0x63 is slot 3, archive 3, hours 5..23, 19 records or 76 bytes.
        const int slot = lo / 32, n = lo % 32;
        const int last = run ? 23 : first;
        if (first > 23 || n >= count(ArchiveKind::Hourly))
            return std::nullopt;
        c.length = (last - first + 1) * kRecord;
        c.read = [this, n, slot, first, last](const Access& a) { return hourlyRecords(n, slot, first, last, a); };
    } else if (lo < 0xC0 && run) {
        // The slot's sixth bit comes from the low byte: 0xE9 0xA4 gives slot 9 | 32 = 41 of
        // archive 4; slots 42..63 are refused.
        const int slot = first | (lo & 0x20), n = lo & 0x1F;
        if (slot >= kExtendedSlots || n >= count(ArchiveKind::Hourly) || !entry(ArchiveKind::Hourly, n).def.extended)
            return std::nullopt;
        c.length = 24 * kRecord;
        c.read = [this, n, slot](const Access& a) { return extendedRecords(n, slot, a); };
    } else if (lo < 0xC0) {
        // Monthly addresses have no run form; a run in this range always means the extended ring.
        const int n = lo - 0x80;
        if (first > 11 || n >= count(ArchiveKind::Monthly))
            return std::nullopt;
        c.length = kRecord;
        c.read = [this, n, first](const Access& a) { return monthlyRecord(n, first + 1, a); };
    } else {
        const int n = lo - 0xC0;
        const int last = run ? 30 : first;
        if (first > 30 || n >= count(ArchiveKind::Daily))
            return std::nullopt;
        // Lengths match what dailyRecords returns, four bytes per day.
        c.length = (last - first + 1) * kRecord;
        c.read = [this, n, first, last](const Access& a) { return dailyRecords(n, first, last, a); };
    }
    return c;
}

} // namespace kv::sim
