#pragma once
// Time as the core sees it: injected, so tests run hours of waiting in microseconds.

namespace kv {

class Clock {
public:
    virtual ~Clock() = default;
    // Date-time now: days since 1899-12-30, the fraction being the time of day (local time).
    virtual double now() const = 0;
    // Waits ms milliseconds; a virtual clock simply advances.
    virtual void sleepMs(int ms) = 0;

    // Work that runs on several threads at once (a collection with one worker per line) says
    // so: `workersStart` before the threads start, then each worker calls `workerBegins` with
    // its own number (0..count-1) first and `workerEnds` last. Real time needs nothing of
    // this; a virtual clock lets the workers take turns in its own time, so such a run stays
    // one reproducible course.
    virtual void workersStart(int /*count*/) {}
    virtual void workerBegins(int /*number*/) {}
    virtual void workerEnds() {}
};

} // namespace kv
