#include "sim/HeatPoint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::sim {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kColdest = 44941.0;   // mid-January: the heating season's peak
constexpr double kHour = 1.0 / 24.0;

} // namespace

Waves& Waves::wave(double amp, double periodDays, double phase)
{
    terms_.push_back({amp, kTwoPi / periodDays, phase});
    return *this;
}

double Waves::at(double t) const
{
    double v = c_;
    for (const Term& w : terms_)
        v += w.amp * std::sin(w.omega * t + w.phase);
    return v;
}

double Waves::integral(double from, double to) const
{
    double v = c_ * (to - from);
    for (const Term& w : terms_)
        v += w.amp / w.omega * (std::cos(w.omega * from + w.phase) - std::cos(w.omega * to + w.phase));
    return v;
}

void Waves::merge()
{
    // Waves of one frequency add up to one wave: a sin(x + p) + b sin(x + q) = A sin(x + P),
    // with A e^(iP) = a e^(ip) + b e^(iq). Fewer terms make every value cheaper.
    std::vector<Term> out;
    for (Term w : terms_) {
        if (w.omega < 0) {   // sin(-x + p) = sin(x + π - p)
            w.omega = -w.omega;
            w.phase = std::numbers::pi - w.phase;
        }
        auto same = std::find_if(out.begin(), out.end(), [&](const Term& o) { return std::fabs(o.omega - w.omega) < 1e-12; });
        if (same == out.end()) {
            out.push_back(w);
            continue;
        }
        const double re = same->amp * std::cos(same->phase) + w.amp * std::cos(w.phase);
        const double im = same->amp * std::sin(same->phase) + w.amp * std::sin(w.phase);
        same->amp = std::hypot(re, im);
        same->phase = std::atan2(im, re);
    }
    std::erase_if(out, [](const Term& w) { return std::fabs(w.amp) < 1e-12; });
    terms_ = std::move(out);
}

double Waves::sampledSum(double first, double step, long long n) const
{
    // sin(a) + sin(a + d) + ... + sin(a + (n - 1) d) = sin(a + (n - 1) d / 2) sin(n d / 2) / sin(d / 2)
    double v = c_ * double(n);
    for (const Term& w : terms_) {
        const double a = w.omega * first + w.phase, d = w.omega * step;
        const double s = std::sin(d / 2);
        v += std::fabs(s) < 1e-12 ? w.amp * double(n) * std::sin(a)
                                  : w.amp * std::sin(a + double(n - 1) * d / 2) * std::sin(double(n) * d / 2) / s;
    }
    return v;
}

Waves Waves::operator+(const Waves& o) const
{
    Waves r = *this;
    r.c_ += o.c_;
    r.terms_.insert(r.terms_.end(), o.terms_.begin(), o.terms_.end());
    r.merge();
    return r;
}

Waves Waves::operator*(double k) const
{
    Waves r = *this;
    r.c_ *= k;
    for (Term& w : r.terms_)
        w.amp *= k;
    return r;
}

Waves Waves::operator*(const Waves& o) const
{
    // sin a × sin b = (cos(a - b) - cos(a + b)) / 2, and cos x = sin(x + π/2).
    Waves r(c_ * o.c_);
    for (const Term& w : terms_)
        r.terms_.push_back({w.amp * o.c_, w.omega, w.phase});
    for (const Term& w : o.terms_)
        r.terms_.push_back({w.amp * c_, w.omega, w.phase});
    const double quarter = std::numbers::pi / 2;
    for (const Term& a : terms_)
        for (const Term& b : o.terms_) {
            const double half = a.amp * b.amp / 2;
            if (std::fabs(a.omega - b.omega) < 1e-12)
                r.c_ += half * std::cos(a.phase - b.phase);
            else
                r.terms_.push_back({half, a.omega - b.omega, a.phase - b.phase + quarter});
            r.terms_.push_back({-half, a.omega + b.omega, a.phase + b.phase + quarter});
        }
    r.merge();
    return r;
}

Waves heatingLoad()
{
    // The season peaks in mid-January; the weather comes and goes about weekly.
    return Waves()
        .wave(0.65, 365.2425, std::numbers::pi / 2 - kTwoPi * kColdest / 365.2425)
        .wave(0.35, 6.3, -kTwoPi * kCountersStart / 6.3);
}

HeatPoint::HeatPoint(int index) : index_(index)
{
    const double phase = 1.1 * index;
    const int size = index % 4;   // the first of every four pipelines is the largest
    const Waves load = heatingLoad();
    // The supply follows the outdoor weather and the time of day; the return lags behind and
    // moves less. A meter's readings also wander a little within the hour.
    supplyT_ = (Waves(82.0 - size).wave(3.0, 1.0, phase).wave(0.4, 1.0 / 32, phase)) + load * 9.0;
    returnT_ = (Waves(54.0 - size).wave(1.5, 1.0, phase - 0.5).wave(0.2, 1.0 / 32, phase - 0.7)) + load * 2.0;
    // The pumps keep the pressures nearly constant. The flow is larger in the heating season
    // than in summer, when mostly the hot water is supplied.
    supplyP_ = Waves(0.62).wave(0.012, 1.0, phase + 1.5).wave(0.004, 1.0 / 72, phase) + load * 0.01;
    returnP_ = Waves(0.38).wave(0.008, 1.0, phase + 2.0).wave(0.003, 1.0 / 72, phase + 1.0) + load * 0.006;
    supplyFlow_ = Waves(30.0 - 5.0 * size).wave(0.4, 1.0, phase + 2.0).wave(0.2, 1.0 / 72, phase)
                + load * (8.0 - 1.5 * size);
    makeUp_ = Waves(0.12).wave(0.03, 1.0, phase).wave(0.01, 1.0 / 72, phase) + load * 0.03;
    // t/h × K = Mcal/h; the heat power is in Gcal/h.
    power_ = supplyFlow_ * temperatureDifference() * 0.001;
}

double HeatPoint::heatEnergy(double t) const
{
    return 1234.0 + 500.0 * index_ + heatBetween(kCountersStart, std::max(t, kCountersStart));
}

double HeatPoint::mass(double t) const
{
    return 56789.0 + 1000.0 * index_ + massBetween(kCountersStart, std::max(t, kCountersStart));
}

double HeatPoint::volume(double t) const { return mass(t) / kSupplyDensity; }

double HeatPoint::runHours(double t) const
{
    return 8760.0 + 10.0 * index_ + (std::max(t, kCountersStart) - kCountersStart) / kHour;
}

} // namespace kv::sim
