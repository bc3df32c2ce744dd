#include "sim/IntervalRing.h"

#include <cmath>
#include <numbers>

#include "sim/Values.h"

namespace kv::sim {

namespace {
constexpr double kSlot = IntervalRing::kMinutes / 1440.0;   // five minutes in days
// The slot number of the last five minutes completed at a date-time.
int64_t lastSlot(double dateTime) { return int64_t(std::floor(dateTime / kSlot + 1e-9)) - 1; }
} // namespace

int IntervalRing::newest(double dateTime) { return int(lastSlot(dateTime) & 0xFF); }

double IntervalRing::moment(int n, double dateTime) const
{
    const int64_t last = lastSlot(dateTime);
    const int back = (int(last & 0xFF) - (n & 0xFF) + kRecords) % kRecords;
    return double(last - back + 1) * kSlot;   // the record is stamped at the end of its five minutes
}

double IntervalRing::value(int n, double dateTime) const
{
    const double t = moment(n, dateTime);
    const auto slot = int64_t(std::llround(t / kSlot));
    // Now and then a five-minute value is missing, as after a sensor fault.
    if (slot % 97 == 0)
        return kInvalidValue;
    const double dayPart = t - std::floor(t);
    const double base = 4.0 + (descriptor_[0] & 0x0F) + descriptor_[1] / 16.0;
    return std::round((base + 1.5 * std::sin(dayPart * 2 * std::numbers::pi) + 0.25 * std::sin(double(slot) * 0.7)) * 1000.0) / 1000.0;
}

void IntervalRing::install(ParamMemory& memory)
{
    Cell d;
    d.length = 4;
    d.read = [this](const Access&) { return std::vector<uint8_t>(descriptor_.begin(), descriptor_.end()); };
    d.write = [this](std::span<const uint8_t> v, const Access&) {
        if (v.size() != 4)
            return false;
        std::copy(v.begin(), v.end(), descriptor_.begin());
        return true;
    };
    memory.define(ParamMemory::addr(0x00, 0x27), d);

    // The position shares its parameter with the extended archives' ring pointer, which
    // keeps the other byte.
    Cell p;
    const auto shared = memory.find(ParamMemory::addr(0x41, 0x14), Face::Serial);
    p.length = 2;
    p.read = [shared](const Access& a) {
        std::vector<uint8_t> v = shared && shared->read ? shared->read(a) : std::vector<uint8_t>{};
        v.resize(2, 0);
        v[a.face == Face::Can ? 0 : 1] = uint8_t(newest(a.dateTime));
        return v;
    };
    memory.define(ParamMemory::addr(0x41, 0x14), p);

    for (int block = 0; block < 16; ++block) {
        Cell b;
        b.length = 96;
        b.read = [this, block](const Access& a) {
            std::vector<uint8_t> out;
            out.reserve(96);
            for (int i = 0; i < 16; ++i) {
                const int n = block * 16 + i;
                const double v = value(n, a.dateTime);
                const auto bytes = a.face == Face::Can ? encodeIeeeLE(v) : encodeControllerReal(v);
                out.insert(out.end(), bytes.begin(), bytes.end());
                const CivilTime c = civilFromDateTime(moment(n, a.dateTime) + 1e-7);
                out.push_back(uint8_t(c.hour));
                out.push_back(uint8_t(c.minute));
            }
            return out;
        };
        memory.define(ParamMemory::addr(uint8_t(block), 0x28), b);
    }
}

} // namespace kv::sim
