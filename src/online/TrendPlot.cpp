#include "online/TrendPlot.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kv {

namespace {

constexpr double kSecondsPerDay = 86400;
// Spans and the round steps of their axis labels, seconds.
struct Rung {
    int span, tick;
};
constexpr Rung kLadder[] = {{60, 10},       {120, 20},      {180, 30},      {360, 60},      {720, 120},
                            {1800, 300},    {3600, 600},    {7200, 1200},   {10800, 1800},  {21600, 3600},
                            {43200, 7200},  {64800, 10800}, {86400, 14400}, {108000, 10800}};
constexpr double kRoom = 0.9;   // the polls fill at most this much of a new span

constexpr long long kBefore = -1;
constexpr long long kAfter = LLONG_MAX;

bool holdsAll(const TrendRange& r, double first, double last) { return r.from <= first && last <= r.to; }

} // namespace

TrendRange followRange(double first, double last, double width, const std::optional<TrendRange>& shown)
{
    if (shown && (width > 0 ? shown->contains(last) && std::abs(shown->width() - width) * kSecondsPerDay < 1e-3
                            : holdsAll(*shown, first, last)))
        return *shown;
    if (width > 0) {
        const double to = last + width / 10;
        return {to - width, to, width / 6};
    }
    const double firstSec = first * kSecondsPerDay;
    const double lastSec = last * kSecondsPerDay;
    for (const Rung& r : kLadder) {
        const double from = std::floor(firstSec / r.tick) * r.tick;
        if (lastSec - from <= kRoom * r.span)
            return {from / kSecondsPerDay, (from + r.span) / kSecondsPerDay, r.tick / kSecondsPerDay};
    }
    // More than a day of polls (the clock jumped on): whole days, labelled every six hours.
    const double from = std::floor(firstSec / 21600) * 21600;
    const double span = std::ceil((lastSec - from) / kRoom / 86400) * 86400;
    return {from / kSecondsPerDay, (from + span) / kSecondsPerDay, 21600 / kSecondsPerDay};
}

TrendThinner::TrendThinner(TrendRange range, double column, std::optional<std::pair<double, double>> bounds,
                           double valueStep)
    : range_(range), column_(column > 0 ? column : range.width() > 0 ? range.width() : 1), bounds_(bounds),
      valueStep_(valueStep > 0 ? valueStep : 0)
{
}

bool TrendThinner::visiblyMoved() const
{
    auto below = [&](const TrendPoint& p) { return bounds_ && p.value < bounds_->first; };
    auto above = [&](const TrendPoint& p) { return bounds_ && p.value > bounds_->second; };
    // A mark that comes is never held back, however small the step.
    return std::abs(low_.value - shownLow_.value) >= valueStep_ || std::abs(high_.value - shownHigh_.value) >= valueStep_ ||
           below(low_) != below(shownLow_) || above(high_) != above(shownHigh_);
}

long long TrendThinner::columnOf(double time) const
{
    if (time < range_.from)
        return kBefore;
    if (time > range_.to)
        return kAfter;
    return static_cast<long long>(std::floor((time - range_.from) / column_));
}

void TrendThinner::add(double time, double value)
{
    if (std::isnan(value)) {
        open_ = false;
        return;
    }
    const long long c = columnOf(time);
    const TrendPoint p{time, value};
    if (!open_) {
        if (c == kAfter)
            return;   // a piece wholly beyond the range shows nothing
        // A piece that never reached the range is one point no one sees: the next takes its place.
        if (!pieces_.empty() && pieces_.back().size() == 1 && pieces_.back().front().time < range_.from) {
            pieces_.pop_back();
            changedPiece_ = std::min(changedPiece_, pieces_.size());
        }
        pieces_.emplace_back();
        changedPiece_ = std::min(changedPiece_, pieces_.size() - 1);
        open_ = true;
        pastEnd_ = false;
        col_ = c;
        low_ = high_ = p;
        colPoints_ = colMarks_ = 0;
        emit();
        return;
    }
    if (pastEnd_)
        return;   // the piece already leaves the right edge
    if (c == col_) {
        if (c == kBefore) {
            low_ = high_ = p;   // only the one nearest to the range matters
        } else if (value < low_.value) {
            low_ = p;
        } else if (value > high_.value) {
            high_ = p;
        } else {
            return;   // within what the column shows already: nothing to draw
        }
        if (c != kBefore && !visiblyMoved())
            return;
        // The column's points and marks are laid out again.
        std::vector<TrendPoint>& piece = pieces_.back();
        piece.resize(piece.size() - colPoints_);
        marks_.resize(marks_.size() - colMarks_);
        changedPiece_ = std::min(changedPiece_, pieces_.size() - 1);
        changedMark_ = std::min(changedMark_, marks_.size());
        emit();
        return;
    }
    col_ = c;
    low_ = high_ = p;
    pastEnd_ = c == kAfter;
    emit();
}

void TrendThinner::emit()
{
    std::vector<TrendPoint>& piece = pieces_.back();
    changedPiece_ = std::min(changedPiece_, pieces_.size() - 1);
    const bool one = low_.time == high_.time && low_.value == high_.value;
    const bool lowFirst = low_.time <= high_.time;
    const TrendPoint& a = lowFirst ? low_ : high_;
    const TrendPoint& b = lowFirst ? high_ : low_;
    piece.push_back(a);
    if (!one)
        piece.push_back(b);
    colPoints_ = one ? 1 : 2;
    shownLow_ = low_;
    shownHigh_ = high_;

    colMarks_ = 0;
    if (!bounds_ || col_ == kBefore || col_ == kAfter)
        return;
    auto out = [&](const TrendPoint& m) {
        return (&m == &low_ || one) && m.value < bounds_->first ? true
               : (&m == &high_ || one) && m.value > bounds_->second;
    };
    const std::size_t before = marks_.size();
    if (out(a))
        marks_.push_back(a);
    if (!one && out(b))
        marks_.push_back(b);
    colMarks_ = marks_.size() - before;
}

void TrendThinner::settle()
{
    changedPiece_ = pieces_.size();
    changedMark_ = marks_.size();
}

} // namespace kv
