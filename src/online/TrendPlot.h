#pragma once
#include <cstddef>
#include <optional>
#include <vector>

// What a trend window draws of a history ring, decided without the window: the time span a
// following chart shows, and each curve thinned to what its pixel columns can show.
//
// Times are days, as the trend history keeps them.

namespace kv {

struct TrendRange {
    double from = 0;
    double to = 0;
    double tick = 0;   // the step of the axis labels; 0: none chosen
    double width() const { return to - from; }
    bool contains(double t) const { return from <= t && t <= to; }
    bool operator==(const TrendRange&) const = default;
};

// The span a chart that follows the polls shows, given the oldest and newest poll held.
// Redrawing the axis, its labels and every curve at every poll costs far more than adding the
// new points, so the span moves in steps: `shown` is kept for as long as the newest poll lies
// within it.
//  - `width` 0 (everything): the shortest of 1, 2, 3, 6, 12, 30 minutes, 1, 2, 3, 6, 12, 18, 24,
//    30 hours that holds all polls with a tenth of it to spare, starting on a round label step
//    (10 s, 20 s, ... 4 h; 3 h for the 30 hours of a full day's history); a longer history
//    (the clock jumped on) gets whole days labelled every six hours.
//  - `width` > 0 (the operator zoomed while following): that width, with the newest poll a tenth
//    of it from the right edge when it has to move, labelled in sixths.
// `shown` is also replaced when its width is not the one asked for, or when it has grown
// too wide for everything (a history that starts afresh).
TrendRange followRange(double first, double last, double width, const std::optional<TrendRange>& shown);

struct TrendPoint {
    double time = 0;
    double value = 0;
};

// One curve of a chart, thinned for columns of `column` days counted from range.from: a column
// keeps its lowest and its highest value, in their order, so a curve never holds more than two
// points per pixel column however long the history, and the picture is the one all polls give.
// A gap ends a piece of the curve; the next value starts another, in the same column or not.
// Beyond the range a piece keeps one point on each side, the one nearest to it, so that lines
// leave the edges as they should.
//
// With bounds, the points outside them are marks: per column the lowest value below the lower
// bound and the highest above the upper one (those that stand out in the column).
//
// Values come in oldest first (`add`); a window adds new polls as they come and redraws what
// changed since it last looked (`changedPiece`, `changedMark`, then `settle`). With a
// `valueStep` (the value a pixel row stands for) a poll that moves a column's lowest or highest
// point by less than that changes nothing yet: redrawing a long history costs a great deal,
// and a change no one can see is not worth it. A mark that comes is always drawn at once.
class TrendThinner {
public:
    TrendThinner(TrendRange range, double column, std::optional<std::pair<double, double>> bounds = std::nullopt,
                 double valueStep = 0);

    void add(double time, double value);   // NaN: a gap

    const std::vector<std::vector<TrendPoint>>& pieces() const { return pieces_; }
    const std::vector<TrendPoint>& marks() const { return marks_; }
    // The first piece and mark that changed or came since the last `settle`; pieces() and
    // marks() sizes when nothing did.
    std::size_t changedPiece() const { return changedPiece_; }
    std::size_t changedMark() const { return changedMark_; }
    void settle();

private:
    long long columnOf(double time) const;
    bool visiblyMoved() const;
    void emit();

    TrendRange range_;
    double column_;
    std::optional<std::pair<double, double>> bounds_;
    double valueStep_;
    std::vector<std::vector<TrendPoint>> pieces_;
    std::vector<TrendPoint> marks_;
    std::size_t changedPiece_ = 0;
    std::size_t changedMark_ = 0;

    // The column the open piece's last points belong to.
    bool open_ = false;
    long long col_ = 0;
    TrendPoint low_, high_;
    TrendPoint shownLow_, shownHigh_;   // what its points show of them
    std::size_t colPoints_ = 0;   // points of that column at the end of the open piece
    std::size_t colMarks_ = 0;    // marks of it at the end of marks_
    bool pastEnd_ = false;        // the open piece already has its point beyond the range
};

} // namespace kv
