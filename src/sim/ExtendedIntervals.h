#pragma once
#include <cstdint>
#include <functional>

#include "sim/Memory.h"

// The controller's extended interval archives: each keeps 1440 records of one quantity, one
// record per interval (a number of minutes the controller is set to), so an archive spans as
// many days as the interval has minutes. A head archive continues into its continuation
// archives: the archive at level l spans the interval's days that end interval × l days
// before today, the head those ending today, so a chain runs back without gap or overlap.
// A simple archive at a one-minute interval is a ring of the last 24 hours instead: record
// m holds the latest completed minute m of the day.
//
// Nothing is stored: a record is worked out from the controller's clock when it is read, so
// the archives move on with it. Records of intervals that have not ended yet hold the
// invalid marker.
//
// Cells: the interval length 40/02/2 (address 42 02: minutes in the first byte, the second
// on the CAN-BUS side), and block b (0..44) of archive n at address (b, 0x30 + n): 32 records
// of 4 bytes (controller reals; IEEE singles on the CAN-BUS side).

namespace kv::sim {

class ExtendedIntervals {
public:
    static constexpr int kRecords = 1440;
    static constexpr int kBlocks = 45;
    static constexpr int kMaxArchives = 64;

    // Where archive n sits: its chain level, and how many continuations its head has
    // (-1: not described).
    struct Link {
        int level = -1;
        int continuations = 0;
    };
    using LinkOf = std::function<Link(int n)>;

    void install(ParamMemory& memory, LinkOf linkOf);

    int interval() const { return interval_; }
    // 1..255 minutes; other values are refused.
    bool setInterval(int minutes);

    // The value archive n keeps for the interval that starts at `moment`.
    static double value(int n, double moment);
    // Record k (0..1439) of archive n at controller date-time `now`: the moment its interval
    // starts; the value is the invalid marker while the interval has not ended.
    double recordMoment(int n, int k, double now) const;
    double record(int n, int k, double now) const;

private:
    LinkOf linkOf_;
    uint8_t interval_ = 15;
};

} // namespace kv::sim
