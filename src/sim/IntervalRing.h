#pragma once
#include <array>
#include <cstdint>

#include "sim/Memory.h"

// The controller's interval archive: 256 five-minute records of the quantity its descriptor
// names, kept as a ring whose newest record is the last five minutes the controller's clock
// has completed. The records are not stored: each is worked out from its moment when read,
// so the ring moves on with the clock and costs nothing while the line is quiet.
//
// Cells: the descriptor 00 27 00 (4 bytes, the first two choose the quantity), the ring
// position 41 14 (the newest record's number in the second byte, the first over CAN; the
// other byte is the extended archives' ring pointer) and the
// 16 blocks n 28 (n = 0..15) of 16 records of a real, the hour and the minute.

namespace kv::sim {

class IntervalRing {
public:
    static constexpr int kRecords = 256;
    static constexpr int kMinutes = 5;

    void install(ParamMemory& memory);

    // The descriptor bytes; the quantity follows the first two.
    const std::array<uint8_t, 4>& descriptor() const { return descriptor_; }
    void setDescriptor(std::array<uint8_t, 4> d) { descriptor_ = d; }

    // The newest record's number at a controller date-time.
    static int newest(double dateTime);
    // The record `n` at a controller date-time: its moment (a date-time) and its value
    // (kInvalidValue for the records the controller could not measure).
    double moment(int n, double dateTime) const;
    double value(int n, double dateTime) const;

private:
    std::array<uint8_t, 4> descriptor_{0x80, 0x16, 0x00, 0x00};
};

} // namespace kv::sim
