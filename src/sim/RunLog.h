#pragma once
#include <array>
#include <cstdint>

#include "sim/Memory.h"

// What the controller keeps about its own working life: the hours of correct and of faulty
// work of the controller and of each pipeline (this month and the month before), the
// power-off durations, the log of key parameter changes and the pipeline states. The hours
// are worked out from the controller's clock when read, so they move on with it.
//
// Cells: run times 40 3D 00..03 and, per pipeline k, 8k 33..36 (reals: correct this month,
// correct last month, faulty this month, faulty last month); power-off 40 1C 00 (total hours)
// and 40 1C 01 (the last loss, seconds); key changes 40 1D r (r = 0..31, 4 bytes: the
// address, the day, the month); pipeline state 8k 00 (the state byte first, second over CAN).
// The number of the newest key change shares 40 14 with the failure history pointer.

namespace kv::sim {

class RunLog {
public:
    static constexpr int kPipelines = 16;
    static constexpr int kKeyChanges = 32;
    static constexpr uint8_t kStateOn = 0x13;    // high four bits: the pipeline works
    static constexpr uint8_t kStateOff = 0xF3;   // switched off by the operator
    static constexpr uint8_t kStateUnused = 0x00;

    RunLog();
    void install(ParamMemory& memory);

    // Hours of correct (faulty) work of item 0 (the controller) or 1 + pipeline, in the month
    // of `dateTime` up to it, or in the month before; the invalid-value marker when the item
    // was not counting then.
    double correctHours(int item, double dateTime, bool previousMonth) const;
    double faultyHours(int item, double dateTime, bool previousMonth) const;

    uint8_t pipelineState(int k) const { return states_[std::size_t(k & 15)]; }
    void setPipelineState(int k, uint8_t state) { states_[std::size_t(k & 15)] = state; }
    bool pipelineOn(int k) const;

    // A power loss of `seconds` adds to the total and becomes the last one.
    void powerLoss(double seconds);
    double powerOffHours() const { return powerOffHours_; }
    double lastPowerLossSeconds() const { return lastLossSeconds_; }

    // A key parameter at `address` was changed at `dateTime`: the next record of the ring.
    void keyChanged(uint16_t address, double dateTime);
    // Whether a write to `address` is a key change (sensor and pipeline settings, the clock).
    static bool isKeyAddress(uint16_t address);
    int keyPointer() const { return keyPtr_; }
    const std::array<uint8_t, 4>& keyRecord(int r) const { return keys_[std::size_t(r & 31)]; }

    // The demo's past: a pipeline brought into service this month (no hours last month),
    // one switched off, a few power losses and a year of key changes.
    void seedDemo(double now);

private:
    // Share of the month's hours that item spent faulty (per mille).
    std::array<int, 1 + kPipelines> faultyShare_{};
    std::array<bool, 1 + kPipelines> countsLastMonth_{};
    std::array<uint8_t, kPipelines> states_{};
    double powerOffHours_ = 0;
    double lastLossSeconds_ = 0;
    std::array<std::array<uint8_t, 4>, kKeyChanges> keys_{};
    int keyPtr_ = 0;
};

} // namespace kv::sim
