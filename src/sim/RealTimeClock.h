#pragma once
#include "sim/VirtualClock.h"

namespace kv::sim {

// Wall time for the demo and the pseudo-terminal controller: the date-time is the local time
// of the computer, the microsecond count runs monotonically, and waits really wait.
class RealTimeClock final : public SimClock {
public:
    double now() const override;
    void sleepMs(int ms) override;
    int64_t nowUs() const override;
    void waitUntilUs(int64_t us) override;

    // The controller's clock may stand some minutes off the computer's, as a real one does.
    void setOffsetMinutes(int minutes) { offsetDays_ = minutes / 1440.0; }
    // Or stand at a given date-time now and run on from there: tests and demonstrations that
    // read fixed dates stay clear of the computer's calendar and its hour changes.
    void startAt(double dateTime) { offsetDays_ = dateTime - (now() - offsetDays_); }

private:
    double offsetDays_ = 0;
};

} // namespace kv::sim
