/*
 * Keeps the state of the 64 extremes in table_ and exposes each one through the cells that install
 * defines. Every read of a value or moment cell first calls update, which fetches the watched
 * parameter through valueAt_ and widens the maximum or minimum. As a result, the extremes move on
 * only as they are read. Writing a descriptor clears counting, so the next update seeds both
 * extremes from the current value. Writing the reset cell does the same at once through restart.
 */
#include "sim/Extremes.h"

#include "sim/Values.h"

namespace kv::sim {

namespace {

std::array<uint8_t, 4> momentBytes(double dateTime)
{
    const CivilTime c = civilFromDateTime(dateTime);
    // The moment is kept as four BCD bytes in the order hour, minute, day, month.
    return {toBcd(c.hour), toBcd(c.minute), toBcd(c.day), toBcd(c.month)};
}

std::vector<uint8_t> realBytes(double v, Face face)
{
    const auto b = face == Face::Can ? encodeIeeeLE(v) : encodeControllerReal(v);
    return {b.begin(), b.end()};
}

} // namespace

std::optional<uint16_t> ExtremeTable::watched(const Extreme& e)
{
    // A first byte of 0xFF, or both bytes zero, mark an extreme that has nothing to watch.
    if (e.b0 == 0xFF || (e.b0 == 0 && e.b1 == 0))
        return std::nullopt;
    return ParamMemory::addr(e.b0, e.b1);
}

void ExtremeTable::setDescriptor(int n, uint8_t b0, uint8_t b1)
{
    // The index wraps modulo 64. Clearing counting makes the next update start the count on the
    // new parameter.
    Extreme& e = table_[std::size_t(n) & 63];
    e.b0 = b0;
    e.b1 = b1;
    e.counting = false;
}

void ExtremeTable::seedDemo()
{
    setDescriptor(0, 0x80, 0x01);   // supply temperature, pipeline 0
    setDescriptor(1, 0x80, 0x02);   // return temperature, pipeline 0
    setDescriptor(2, 0x80, 0x05);   // flow, pipeline 0
    setDescriptor(3, 0x81, 0x01);   // supply temperature, pipeline 1
    setDescriptor(4, 0x00, 0x11);   // sensor 0
    setDescriptor(5, 0x83, 0x16);   // five-minute flow, pipeline 3
}

void ExtremeTable::restart(int n, const Access& a)
{
    Extreme& e = table_[std::size_t(n)];
    // If no value is available at this moment, counting stays off and the extreme reads as invalid
    // until a later read finds a value.
    e.counting = false;
    update(n, a);
}

void ExtremeTable::update(int n, const Access& a)
{
    Extreme& e = table_[std::size_t(n)];
    const auto addr = watched(e);
    if (!addr || !valueAt_)
        return;
    const auto v = valueAt_(*addr, a);
    // Missing values, and those at or above the invalid marker, are skipped and leave the extremes
    // unchanged.
    if (!v || *v >= kInvalidValue)
        return;
    // The first accepted value seeds both extremes and both moments.
    if (!e.counting) {
        e.counting = true;
        e.max = e.min = *v;
        e.maxAt = e.minAt = momentBytes(a.dateTime);
        return;
    }
    // The strict comparisons keep the moment of the first occurrence when a later value only
    // equals the current extreme.
    if (*v > e.max) {
        e.max = *v;
        e.maxAt = momentBytes(a.dateTime);
    }
    if (*v < e.min) {
        e.min = *v;
        e.minAt = momentBytes(a.dateTime);
    }
}

void ExtremeTable::install(ParamMemory& memory, ValueAt valueAt)
{
    valueAt_ = std::move(valueAt);
    for (int n = 0; n < kCount; ++n) {
        const auto hi = uint8_t(n);
        Cell d;
        d.length = 2;
        d.read = [this, n](const Access& a) {
            const Extreme& e = table_[std::size_t(n)];
            // The CAN-BUS side carries the two descriptor bytes in reverse order. Writes undo the
            // same swap and refuse any length other than 2.
            return a.face == Face::Can ? std::vector<uint8_t>{e.b1, e.b0} : std::vector<uint8_t>{e.b0, e.b1};
        };
        d.write = [this, n](std::span<const uint8_t> v, const Access& a) {
            if (v.size() != 2)
                return false;
            if (a.face == Face::Can)
                setDescriptor(n, v[1], v[0]);
            else
                setDescriptor(n, v[0], v[1]);
            return true;
        };
        memory.define(ParamMemory::addr(hi, 0x20), d);

        for (int which = 0; which < 2; ++which) {
            Cell r;
            r.length = 4;
            r.read = [this, n, which](const Access& a) {
                update(n, a);
                const Extreme& e = table_[std::size_t(n)];
                // Until a value has been counted, the maximum and minimum read as the invalid
                // marker.
                if (!e.counting)
                    return realBytes(kInvalidValue, a.face);
                return realBytes(which == 0 ? e.max : e.min, a.face);
            };
            memory.define(ParamMemory::addr(hi, uint8_t(0x21 + which)), r);

            Cell m;
            m.length = 4;
            m.read = [this, n, which](const Access& a) {
                update(n, a);
                // Moments are returned as stored even when nothing is counted: zeros at first, and
                // the previous ones after a descriptor change or an unsuccessful restart.
                const auto& b = which == 0 ? table_[std::size_t(n)].maxAt : table_[std::size_t(n)].minAt;
                return std::vector<uint8_t>(b.begin(), b.end());
            };
            memory.define(ParamMemory::addr(hi, uint8_t(0x23 + which)), m);
        }

        Cell reset;
        reset.length = 2;
        // The reset cell always reads as zeros. A write of any content or length restarts the
        // count.
        reset.read = [](const Access&) { return std::vector<uint8_t>{0, 0}; };
        reset.write = [this, n](std::span<const uint8_t>, const Access& a) {
            restart(n, a);
            return true;
        };
        memory.define(ParamMemory::addr(hi, 0x25), reset);
    }
}

} // namespace kv::sim
