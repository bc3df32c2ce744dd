#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// What the polls of online work brought, kept for the trend windows: per group a bounded ring
// of polls, each with its time and one value per entry. A window opened at any moment draws
// everything polled since online work began, as far back as the ring reaches.
//
// A value the controller marked invalid ("    ..."), a value that is no number (texts, dates,
// codes) and every value of a failed read are gaps (NaN): the curve breaks there instead of
// falling to zero or bridging the silence.
//
// Bound and memory: a group keeps one day of polls at its period (86400 / period polls, the
// period taken as at least one second). A poll costs 8 bytes for its time and 4 per entry
// (the controller sends single-precision values, so a float loses nothing of a real). The
// rings grow with the polls up to their bound and then wrap:
//   - 12 entries every 10 s: 8640 polls × 56 B ≈ 0.5 MB after a day;
//   - the largest case, seven groups of 64 entries every second:
//     7 × 86400 × (8 + 64 × 4) B ≈ 160 MB after a day, and never more.

namespace kv {

struct TrendSample {
    double time = 0;    // the poll's time, days as the program's clock counts them
    double value = 0;   // NaN: a gap
    bool gap() const { return value != value; }
};

class TrendRing {
public:
    TrendRing() = default;
    TrendRing(std::size_t capacity, int entries);

    std::size_t capacity() const { return capacity_; }
    int entries() const { return entries_; }
    // Polls held, at most the capacity.
    std::size_t size() const { return times_.size() < capacity_ ? times_.size() : capacity_; }
    // Polls ever recorded: a window that drew `total` of them knows how many are new.
    uint64_t total() const { return total_; }

    // Appends one poll; `values` holds a value per entry (missing ones are gaps, extra
    // ones are dropped). The oldest poll goes when the ring is full.
    void push(double time, std::span<const double> values);
    // A poll without values (a failed read): a gap in every curve.
    void pushGap(double time);

    // The i-th poll held, oldest first (i < size()).
    double time(std::size_t i) const;
    TrendSample sample(std::size_t i, int entry) const;
    // The polls of one entry, oldest first.
    std::vector<TrendSample> series(int entry) const;
    // The polls a chart of the times [from, to] needs, as positions [first, last): those within,
    // and the one on each side that leads a line to the edge. All of them when the times are not
    // in order (the computer's clock was set back).
    std::pair<std::size_t, std::size_t> within(double from, double to) const;

private:
    std::size_t slot(std::size_t i) const;

    std::size_t capacity_ = 0;
    int entries_ = 0;
    std::size_t next_ = 0;          // where the next poll goes once the ring is full
    uint64_t total_ = 0;
    std::vector<double> times_;
    std::vector<float> values_;     // entries_ per poll
};

class TrendHistory {
public:
    static constexpr int kSpanSeconds = 86400;

    // Polls a day at `periodSeconds` (at least one second).
    static std::size_t capacityFor(int periodSeconds);

    // Online work begins: one empty ring per group, sized by its period and entry count.
    struct GroupShape {
        int period = 1;
        int entries = 0;
    };
    void start(const std::vector<GroupShape>& groups);
    void clear()
    {
        rings_.clear();
        clockOffset_.reset();
    }

    // The polls are stamped by the program's clock as the replies come; the charts and the
    // saved data show the controller's clock, this much ahead of the program's (days), once
    // it has been read. Unknown until then, and afresh for each online work.
    const std::optional<double>& clockOffset() const { return clockOffset_; }
    void setClockOffset(double days) { clockOffset_ = days; }
    // The offset from one reading of the controller's clock `controller` at the program's
    // `program`: the clock gives whole units of `resolutionSeconds` (a minute on the serial
    // lines, a second on CAN-BUS), and the controller's part of a unit is taken to be the
    // program's, which leaves a whole number of units.
    static double offsetFromReading(double controller, double program, int resolutionSeconds);

    int groupCount() const { return int(rings_.size()); }
    // nullptr for a group that is not kept.
    const TrendRing* ring(int group) const;
    TrendRing* ring(int group);

private:
    std::vector<TrendRing> rings_;
    std::optional<double> clockOffset_;
};

// The saved data of a trend window: a header line, then per poll and per chosen entry
// "dd.mm.yyyy hh:nn:ss;name;value" (an empty value for a gap), oldest first, the times moved
// by `clockOffset` days; UTF-8 with a byte-order mark for a spreadsheet, CR LF, ready for
// writeFileAtomic. `entries` pairs an entry position with its name.
struct TrendCsvEntry {
    int entry = 0;
    std::string name;
};
std::string trendCsv(const TrendRing& ring, const std::vector<TrendCsvEntry>& entries, char decimal,
                     double clockOffset = 0);

} // namespace kv
