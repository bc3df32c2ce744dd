#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/Clock.h"

namespace kv::sim {

// The time the simulated line and controller live in. Besides the date-time of `Clock` it
// gives a microsecond count, fine enough for one byte at 115200 baud, and a way to wait until
// a given moment of that count.
class SimClock : public Clock {
public:
    virtual int64_t nowUs() const = 0;
    // Returns at `us` (at once when `us` has passed).
    virtual void waitUntilUs(int64_t us) = 0;

    // The date-time that belongs to a moment of the microsecond count.
    double dateTimeAtUs(int64_t us) const { return now() + double(us - nowUs()) / kUsPerDay; }

    static constexpr double kUsPerDay = 86400.0e6;
};

// Time that moves only when someone waits: sleeping advances it at once, and the simulated
// line advances it by the time its bytes need. Tests run hours of polling in milliseconds.
//
// Workers on several threads (see `Clock`) take turns: one runs while the others wait, and
// when it waits the one due first goes on (on a tie the lower number), the clock moving to
// its moment. So several lines run side by side in one virtual time, the same way every run,
// and the time they take together is that of the longest, as on real lines.
class VirtualClock final : public SimClock {
public:
    explicit VirtualClock(double start = 46000.5) : nowUs_(toUs(start)) {}

    double now() const override { return double(nowUs_) / kUsPerDay; }
    void sleepMs(int ms) override { if (ms > 0) waitUntilUs(nowUs_ + int64_t(ms) * 1000); }

    int64_t nowUs() const override { return nowUs_; }
    void waitUntilUs(int64_t us) override
    {
        if (us <= nowUs_)
            return;
        if (worker() < 0)
            nowUs_ = us;
        else
            takeTurn(us);
    }

    void advanceMs(int64_t ms) { if (ms > 0) waitUntilUs(nowUs_ + ms * 1000); }
    void advanceUs(int64_t us) { if (us > 0) waitUntilUs(nowUs_ + us); }
    void set(double dateTime) { nowUs_ = toUs(dateTime); }
    int64_t elapsedMsSince(double earlier) const { return (nowUs_ - toUs(earlier)) / 1000; }
    int64_t nowMs() const { return nowUs_ / 1000; }

    void workersStart(int count) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        workers_ = count;
        waiting_.clear();
    }
    void workerBegins(int number) override
    {
        worker() = number;
        // Nobody runs before every worker has come in: the first turn is the lowest number's.
        takeTurn(nowUs_);
    }
    void workerEnds() override
    {
        worker() = -1;
        const std::lock_guard<std::mutex> lock(mutex_);
        --workers_;
        turn_.notify_all();
    }

private:
    static int64_t toUs(double d) { return int64_t(d * kUsPerDay + (d >= 0 ? 0.5 : -0.5)); }
    // The worker the running thread is, or -1 outside the workers.
    static int& worker()
    {
        thread_local int number = -1;
        return number;
    }
    // A worker's turn: back when every running worker waits and this one is due first.
    void takeTurn(int64_t us)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const int me = worker();
        waiting_.push_back({us, me});
        turn_.notify_all();
        const auto first = [this] {
            return std::min_element(waiting_.begin(), waiting_.end(), [](const Waiting& a, const Waiting& b) {
                return a.us != b.us ? a.us < b.us : a.number < b.number;
            });
        };
        turn_.wait(lock, [&] { return int(waiting_.size()) == workers_ && first()->number == me; });
        waiting_.erase(first());
        if (us > nowUs_)
            nowUs_ = us;
    }

    int64_t nowUs_;   // whole microseconds, so sums of waits never drift

    struct Waiting {
        int64_t us;
        int number;
    };
    std::mutex mutex_;
    std::condition_variable turn_;
    int workers_ = 0;   // started and not ended
    std::vector<Waiting> waiting_;
};

} // namespace kv::sim
