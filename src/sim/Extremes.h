#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "sim/Memory.h"

// The controller's 64 extremes: each watches one parameter (a sensor's or a pipeline's, named
// by its descriptor) and keeps its maximum and minimum since the start of counting, with the
// moments they occurred. The watched value is looked at whenever an extreme is read, so the
// extremes follow the parameter's course as the clock runs; writing the reset cell starts the
// count anew from the value of that moment.
//
// Cells of extreme n (class 0x00, index n): 20 the descriptor (kind and number, number byte of
// the watched parameter; 0xFF or 0/0 when not defined), 21 the maximum, 22 the minimum, 23 and
// 24 their moments (hour, minute, day, month in BCD), 25 the reset.

namespace kv::sim {

class ExtremeTable {
public:
    static constexpr int kCount = 64;
    // The watched parameter's value at a controller date-time, by address; none when the
    // controller has no such value.
    using ValueAt = std::function<std::optional<double>(uint16_t address, const Access& access)>;

    struct Extreme {
        uint8_t b0 = 0xFF, b1 = 0x00;
        double max = 0, min = 0;
        std::array<uint8_t, 4> maxAt{}, minAt{};
        bool counting = false;   // a value has been seen since the start of counting
    };

    void install(ParamMemory& memory, ValueAt valueAt);
    // A few extremes on the supply and return temperatures, a flow and a sensor, as a
    // configured controller has them.
    void seedDemo();

    const Extreme& extreme(int n) const { return table_[std::size_t(n) & 63]; }
    void setDescriptor(int n, uint8_t b0, uint8_t b1);
    // Watched address of a defined extreme: (kind + number) high, the number byte low.
    static std::optional<uint16_t> watched(const Extreme& e);

private:
    void update(int n, const Access& a);
    void restart(int n, const Access& a);

    std::array<Extreme, kCount> table_{};
    ValueAt valueAt_;
};

} // namespace kv::sim
