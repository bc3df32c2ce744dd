#pragma once
#include <vector>

// One heat point of a small boiler house as the controller measures it: supply and return
// temperatures, pressures, flows, heat power, and the counters that add them up. All of them
// come from one model, so they agree with each other as a meter's figures do: the heat power
// is the flow times the temperature difference, a counter grows by exactly what the flow or
// the power adds, the hours of work by one an hour. Times are date-time values (days).

namespace kv::sim {

// A constant plus sine waves: cheap to evaluate, to multiply and to add up exactly over any
// span, which a counter needs to stay the sum of its power over years of running.
class Waves {
public:
    Waves() = default;
    explicit Waves(double constant) : c_(constant) {}
    // Adds amp × sin(2π t / periodDays + phase).
    Waves& wave(double amp, double periodDays, double phase);

    double at(double t) const;
    // The integral over [from, to] in value × days.
    double integral(double from, double to) const;
    // at(first) + at(first + step) + ... , n values.
    double sampledSum(double first, double step, long long n) const;

    Waves operator+(const Waves& o) const;
    Waves operator-(const Waves& o) const { return *this + o * -1.0; }
    Waves operator*(double k) const;
    Waves operator*(const Waves& o) const;

private:
    struct Term {
        double amp, omega, phase;   // amp × sin(omega t + phase)
    };
    void merge();

    double c_ = 0;
    std::vector<Term> terms_;
};

// The heating load over the seasons and the passing weather: about 1 on the coldest days, -1
// on the mildest.
Waves heatingLoad();

class HeatPoint {
public:
    // Pipeline `index` of the controller: of every four the first is the largest.
    explicit HeatPoint(int index);

    const Waves& supplyTemperature() const { return supplyT_; }   // °C
    const Waves& returnTemperature() const { return returnT_; }   // °C
    Waves temperatureDifference() const { return supplyT_ - returnT_; }
    const Waves& supplyPressure() const { return supplyP_; }      // MPa
    const Waves& returnPressure() const { return returnP_; }      // MPa
    const Waves& supplyFlow() const { return supplyFlow_; }       // t/h
    const Waves& makeUp() const { return makeUp_; }               // t/h lost and made up
    Waves returnFlow() const { return supplyFlow_ - makeUp_; }    // t/h
    const Waves& power() const { return power_; }                 // Gcal/h
    static constexpr double kSupplyDensity = 0.970;               // t/m3 at the supply's heat
    static constexpr double kReturnDensity = 0.986;

    // Counter readings: what has passed since the counters were started.
    double heatEnergy(double t) const;   // Gcal
    double mass(double t) const;         // t
    double volume(double t) const;       // m3
    double runHours(double t) const;     // h
    // What passed over [from, to].
    double heatBetween(double from, double to) const { return 24.0 * power_.integral(from, to); }
    double massBetween(double from, double to) const { return 24.0 * supplyFlow_.integral(from, to); }

private:
    int index_;
    Waves supplyT_, returnT_, supplyP_, returnP_, supplyFlow_, makeUp_, power_;
};

// The day count the counters start from.
inline constexpr double kCountersStart = 45000.0;

} // namespace kv::sim
