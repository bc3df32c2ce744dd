#pragma once

// Printed lengths are given on a virtual page 4672 units wide and 6752 high and scaled to the
// device; on screen every factor is 1 and a length is pixels. Halves round to even.

namespace kv {

int roundHalfEven(double value);

struct PageUnits {
    static constexpr int VirtualWidth = 4672;
    static constexpr int VirtualHeight = 6752;

    double fx = 1.0;
    double fy = 1.0;

    static PageUnits screen() { return {}; }
    static PageUnits forPage(int deviceWidth, int deviceHeight);

    int h(double length) const { return roundHalfEven(length * fx); }                // horizontal
    int v(double length) const { return roundHalfEven(length * fy); }                // vertical
    int m(double length) const { return roundHalfEven(length * (fx + fy) / 2.0); }   // both ways
};

} // namespace kv
