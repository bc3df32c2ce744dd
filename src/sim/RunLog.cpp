/*
 * Keeps a controller's working-life log. Hours of correct and faulty work are worked out on each
 * read from the requested date-time and a fixed per-mille faulty share per item. Power losses add
 * up, and key changes fill a 32-record ring. install() binds parameter cells to these members
 * through lambdas that capture this, so the RunLog must outlive the memory's use of those cells.
 */
#include "sim/RunLog.h"

#include <algorithm>
#include <cmath>

#include "sim/Values.h"

namespace kv::sim {

namespace {

uint16_t A(uint8_t hi, uint8_t lo) { return ParamMemory::addr(hi, lo); }

double monthStart(int year, int month) { return dateTimeFromCivil(CivilTime{year, month, 1, 0, 0, 0}); }

// Hours of the month of `dateTime` up to it, or of the whole month before it.
double monthHours(double dateTime, bool previousMonth)
{
    const CivilTime c = civilFromDateTime(dateTime);
    const double start = monthStart(c.year, c.month);
    // This month counts from its first midnight up to dateTime and never goes below zero; the
    // previous month gives its full length, e.g. 744 hours before an April date.
    if (!previousMonth)
        return std::max(0.0, (dateTime - start) * 24.0);
    // January's previous month is December of the year before.
    const int py = c.month == 1 ? c.year - 1 : c.year;
    const int pm = c.month == 1 ? 12 : c.month - 1;
    return (start - monthStart(py, pm)) * 24.0;
}

double thousandths(double v) { return std::round(v * 1000.0) / 1000.0; }

} // namespace

RunLog::RunLog()
{
    for (std::size_t i = 0; i < faultyShare_.size(); ++i)
        faultyShare_[i] = i == 0 ? 4 : int(8 + (i * 13) % 40);
    countsLastMonth_.fill(true);
    // A fresh controller: the first pipeline works, the others are not set up.
    states_.fill(kStateUnused);
    states_[0] = kStateOn;
}

double RunLog::correctHours(int item, double dateTime, bool previousMonth) const
{
    // Items beyond the last pipeline fall on item 16, and negative items fall on item 0.
    const auto i = std::size_t(std::clamp(item, 0, kPipelines));
    if (previousMonth && !countsLastMonth_[i])
        return kInvalidValue;
    const double all = monthHours(dateTime, previousMonth);
    // Ten days into a month the controller has 240 hours, 0.96 of them faulty at 4 per mille, so
    // this returns 239.04.
    return thousandths(all - faultyHours(item, dateTime, previousMonth));
}

double RunLog::faultyHours(int item, double dateTime, bool previousMonth) const
{
    const auto i = std::size_t(std::clamp(item, 0, kPipelines));
    if (previousMonth && !countsLastMonth_[i])
        return kInvalidValue;
    return thousandths(monthHours(dateTime, previousMonth) * faultyShare_[i] / 1000.0);
}

bool RunLog::pipelineOn(int k) const
{
    // Only the high nibble counts: 0x13 gives 0x10 and reads as on, while 0xF3 and the unused 0x00
    // read as off.
    const uint8_t s = pipelineState(k) & 0xF0;
    return s != 0x00 && s != 0xF0;
}

void RunLog::powerLoss(double seconds)
{
    powerOffHours_ = thousandths(powerOffHours_ + seconds / 3600.0);
    lastLossSeconds_ = seconds;
}

bool RunLog::isKeyAddress(uint16_t address)
{
    const int hi = address >> 8;
    if (hi < 0x40 || hi >= 0x80)
        return true;
    return address >= A(0x40, 0x15) && address <= A(0x40, 0x17);
}

void RunLog::keyChanged(uint16_t address, double dateTime)
{
    const CivilTime c = civilFromDateTime(dateTime);
    // The pointer moves before the write, so it always names the newest record and the first
    // change lands in slot 1.
    keyPtr_ = (keyPtr_ + 1) % kKeyChanges;
    keys_[std::size_t(keyPtr_)] = {uint8_t(address >> 8), uint8_t(address), uint8_t(c.day), uint8_t(c.month)};
}

void RunLog::seedDemo(double now)
{
    states_.fill(kStateUnused);
    states_[0] = kStateOn;
    states_[1] = kStateOn;
    states_[2] = kStateOn;
    states_[3] = kStateOff;
    countsLastMonth_[1 + 2] = false;   // pipeline 2 went into service this month
    powerLoss(3.5 * 3600);
    powerLoss(47 * 60);
    powerLoss(184);
    // A year of settings work: lower and upper bounds of sensors, the cold-water temperature
    // of the pipelines and twice the clock.
    static const uint16_t addresses[] = {0x0004, 0x0105, 0x800B, 0x4016, 0x0204, 0x810B, 0x0305, 0x4015};
    // Thirty-six changes overrun the 32-record ring, so the first four are overwritten; they are
    // spread about ten days apart over the year before now.
    for (int n = 0; n < kKeyChanges + 4; ++n)
        keyChanged(addresses[n % 8], now - 370 + n * 10.1 + (n % 3) * 0.2);
}

void RunLog::install(ParamMemory& memory)
{
    for (int i = 0; i < 4; ++i)
        memory.define(A(uint8_t(0x40 + i), 0x3D), Cell::real([this, i](double t) {
            // Cells at 40..43 3D: i 0 and 1 give correct hours this month and last, 2 and 3 give
            // faulty hours this month and last.
            return i < 2 ? correctHours(0, t, i == 1) : faultyHours(0, t, i == 3);
        }, false));
    for (int k = 0; k < kPipelines; ++k) {
        for (int i = 0; i < 4; ++i)
            memory.define(A(uint8_t(0x80 + k), uint8_t(0x33 + i)), Cell::real([this, k, i](double t) {
                return i < 2 ? correctHours(1 + k, t, i == 1) : faultyHours(1 + k, t, i == 3);
            }, false));
        Cell s;
        s.length = 2;
        s.read = [this, k](const Access& a) {
            const uint8_t b = pipelineState(k);
            // Over CAN the state byte comes second; over any other face it comes first.
            return a.face == Face::Can ? std::vector<uint8_t>{0, b} : std::vector<uint8_t>{b, 0};
        };
        memory.define(A(uint8_t(0x80 + k), 0x00), s);
    }
    memory.define(A(0x40, 0x1C), Cell::real([this](double) { return powerOffHours_; }, false));
    memory.define(A(0x41, 0x1C), Cell::real([this](double) { return lastLossSeconds_; }, false));
    for (int r = 0; r < kKeyChanges; ++r) {
        Cell c;
        c.length = 4;
        c.read = [this, r](const Access&) {
            const auto& k = keyRecord(r);
            return std::vector<uint8_t>(k.begin(), k.end());
        };
        memory.define(A(uint8_t(0x40 + r), 0x1D), c);
    }
}

} // namespace kv::sim
