/*
 * Keeps a bounded ring of poll times and float values for each polled group, and turns a ring into
 * CSV text. TrendHistory::start builds one TrendRing per group, sized to a day of polls at that
 * group's period. push appends until the ring is full and afterwards overwrites the oldest slot,
 * while slot() maps an oldest-first index onto storage. within() narrows a chart's time window by
 * binary search. trendCsv walks the ring oldest first, shifting the times by the clock offset.
 */
#include "online/TrendHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/NumberFormat.h"

namespace kv {

namespace {
// NaN stays NaN when stored as a float, so TrendSample::gap still detects it after the round trip
// through values_.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
}

TrendRing::TrendRing(std::size_t capacity, int entries) : capacity_(capacity), entries_(std::max(0, entries)) {}

std::size_t TrendRing::slot(std::size_t i) const
{
    // Before the ring fills, polls lie in order; afterwards the oldest is the one `next_`
    // is about to overwrite.
    return times_.size() < capacity_ ? i : (next_ + i) % capacity_;
}

void TrendRing::push(double time, std::span<const double> values)
{
    // A zero-capacity ring keeps nothing; capacityFor yields zero once the period exceeds 86400 s.
    if (capacity_ == 0)
        return;
    const auto n = std::size_t(entries_);
    std::size_t at;
    if (times_.size() < capacity_) {
        at = times_.size();
        times_.push_back(time);
        // While the ring grows, values_ gains one row of `n` floats so that the writes below land
        // in row `at`.
        values_.resize(values_.size() + n);
    } else {
        // Once full, the oldest slot is overwritten: with capacity 3, after four pushes next_ is
        // 1, so slot() reads the slots in the order 1, 2, 0.
        at = next_;
        times_[at] = time;
        next_ = (next_ + 1) % capacity_;
    }
    for (std::size_t e = 0; e < n; ++e)
        values_[at * n + e] = e < values.size() ? float(values[e]) : float(kGap);
    ++total_;
}

void TrendRing::pushGap(double time) { push(time, {}); }

double TrendRing::time(std::size_t i) const { return i < size() ? times_[slot(i)] : 0; }

TrendSample TrendRing::sample(std::size_t i, int entry) const
{
    if (i >= size() || entry < 0 || entry >= entries_)
        return {0, kGap};
    const std::size_t at = slot(i);
    return {times_[at], double(values_[at * std::size_t(entries_) + std::size_t(entry)])};
}

std::vector<TrendSample> TrendRing::series(int entry) const
{
    std::vector<TrendSample> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        out.push_back(sample(i, entry));
    return out;
}

std::pair<std::size_t, std::size_t> TrendRing::within(double from, double to) const
{
    const std::size_t n = size();
    // Any drop in time breaks the sorted order the binary search needs, so every held poll is
    // returned instead.
    for (std::size_t i = 1; i < n; ++i)
        if (time(i) < time(i - 1))
            return {0, n};
    // The first poll at or after `from`, and the first after `to`.
    auto firstAtLeast = [&](double t, bool strictly) {
        std::size_t lo = 0, hi = n;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (strictly ? time(mid) <= t : time(mid) < t)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    const std::size_t first = firstAtLeast(from, false);
    const std::size_t after = firstAtLeast(to, true);
    // With times 10, 20, 30, 40 and a window of 25 to 35, first is 2 and after is 3, so {1, 4} is
    // returned, covering 20 to 40 so that the lines reach both edges.
    return {first > 0 ? first - 1 : 0, after < n ? after + 1 : n};
}

std::size_t TrendHistory::capacityFor(int periodSeconds)
{
    // A period of 10 gives 8640 polls; a zero or negative period counts as one second, giving
    // 86400.
    return std::size_t(kSpanSeconds / std::max(1, periodSeconds));
}

void TrendHistory::start(const std::vector<GroupShape>& groups)
{
    rings_.clear();
    for (const GroupShape& g : groups)
        rings_.emplace_back(capacityFor(g.period), g.entries);
}

const TrendRing* TrendHistory::ring(int group) const
{
    return group >= 0 && group < groupCount() ? &rings_[std::size_t(group)] : nullptr;
}

TrendRing* TrendHistory::ring(int group)
{
    return group >= 0 && group < groupCount() ? &rings_[std::size_t(group)] : nullptr;
}

double TrendHistory::offsetFromReading(double controller, double program, int resolutionSeconds)
{
    // The controller's time lies in [controller, controller + unit): the one whole number of
    // units in the offsets that allows.
    const double unit = std::max(1, resolutionSeconds) / 86400.0;
    // With 60 s units, a controller reading of 12:00 taken at program time 11:58:30 differs by 1.5
    // units, and ceil gives 2 units, which is 120 s. The 1e-6 keeps an exact whole difference from
    // being rounded up to the next unit.
    return std::ceil((controller - program) / unit - 1e-6) * unit;
}

std::string trendCsv(const TrendRing& ring, const std::vector<TrendCsvEntry>& entries, char decimal,
                     double clockOffset)
{
    std::string out = std::string(text::kUtf8Bom) + "Время;Параметр;Значение\r\n";
    std::vector<std::string> names;
    for (const TrendCsvEntry& e : entries) {
        std::string n = e.name;
        std::replace(n.begin(), n.end(), ';', ',');   // a name must not split its line
        names.emplace_back(text::trimBlanks(n));
    }
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // The offset moves program-clock stamps onto the controller's clock.
        const std::string when = text::formatDateTime("dd.mm.yyyy hh:nn:ss", ring.time(i) + clockOffset);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const TrendSample s = ring.sample(i, entries[k].entry);
            out += when + ';' + names[k] + ';';
            // A gap leaves the value cell empty after the second semicolon.
            if (!s.gap())
                out += text::trimBlanks(text::formatReal("%.3f", s.value, decimal));
            out += "\r\n";
        }
    }
    return out;
}

} // namespace kv
