/*
 * Keeps the archive descriptor table as one fixed byte area that is loaded from a file, saved
 * atomically and edited in place, and turns one slot into display texts. Each slot's first byte
 * tells whether it is described. The name sits at offset 10 of a slot. describeSlot reads head and
 * continuation links to classify a slot as simple, extended, head or continuation.
 */
#include "archives/ArchiveDescriptors.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "text/Files.h"
#include "text/ShortString.h"

namespace kv {

std::string descriptorFileName(ArchiveKind kind, const std::string& suffix)
{
    static const char* const stems[] = {"Ar_Hour", "Ar_Day", "Ar_Mes", "Ar_Int"};
    // A kind outside the four stems is clamped to the nearest one; kind 1 with suffix "X" gives
    // "Ar_DayX.Fil".
    return std::string(stems[std::clamp(int(kind), 0, 3)]) + suffix + ".Fil";
}

void ArchiveDescriptorTable::clear()
{
    // Zeroes the whole area, then marks the first byte of each of the 2 * kDescriptorSlots slots
    // as not described.
    bytes_.fill(0);
    for (std::size_t s = 0; s < 2 * kDescriptorSlots; ++s)
        bytes_[s * kDescriptorSlotSize] = kNotDescribed;
}

bool ArchiveDescriptorTable::load(const std::string& path)
{
    // Clearing first means that a failed or short read leaves an empty table, never one with stale
    // slots.
    clear();
    std::string data;
    // A damaged short file would describe archives that do not exist: it is ignored whole.
    if (!text::readFileBytes(path, data) || data.size() < kDescriptorAreaSize)
        return false;
    // Only the first kDescriptorAreaSize bytes are taken; anything after them in the file is
    // ignored.
    std::memcpy(bytes_.data(), data.data(), kDescriptorAreaSize);
    return true;
}

bool ArchiveDescriptorTable::save(const std::string& path, std::string* error) const
{
    return text::writeFileAtomic(path, std::string(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()),
                                 error);
}

std::string ArchiveDescriptorTable::name(int n) const
{
    // The span covers the name's capacity plus one byte, starting at offset 10 of the slot.
    return text::readShortString(std::span<const uint8_t>(slot(n) + 10, kArchiveNameCapacity + 1),
                                 kArchiveNameCapacity);
}

void ArchiveDescriptorTable::setName(int n, const std::string& utf8)
{
    text::writeShortString(std::span<uint8_t>(slot(n) + 10, kArchiveNameCapacity + 1), kArchiveNameCapacity, utf8);
}

bool ArchiveDescriptorTable::empty() const
{
    // True only when no slot is described, as right after clear or after a failed load.
    for (std::size_t s = 0; s < 2 * kDescriptorSlots; ++s)
        if (bytes_[s * kDescriptorSlotSize] != kNotDescribed)
            return false;
    return true;
}

SlotDescription describeSlot(const ArchiveDescriptorTable& t, int n)
{
    SlotDescription d;
    // An invalid number or an undescribed slot sets only the kind text.
    if (n < 0 || n >= kDescriptorSlots || !t.described(n)) {
        d.kind = "Архив не описан";
        return d;
    }
    d.format = t.format(n) == kFormatFloating ? "Тип формата: плавающий"
                                              : "Тип формата: целый с удвоенной точностью";
    const int h = t.head(n);
    // A slot that is its own head is extended, a head with continuations, or simple; with
    // continuations 5 and 7 the link reads "Архивы продолжения :5, 7".
    if (h == n) {
        if (t.extended(n)) {
            d.kind = "Расширенный архив ";
        } else if (const int c = t.continuationCount(n); c > 0) {
            d.kind = "Головной  архив ";
            d.link = "Архивы продолжения :";
            for (int level = 1; level <= c; ++level)
                d.link += (level > 1 ? ", " : "") + std::to_string(t.continuation(n, level));
        } else {
            d.kind = "Простой архив ";
        }
        return d;
    }
    // A continuation: its level is its place in the head's list.
    int level = 0;
    if (h < kDescriptorSlots) {
        // Uses the low three bits of byte 8 of the head's slot as its continuation count, zero for
        // an extended head; a head number of kDescriptorSlots or above, or a slot missing from the
        // list, leaves the level at 0.
        const int c = t.extended(h) ? 0 : t.slot(h)[8] & 0x07;
        for (int l = 1; l <= c; ++l)
            if (t.continuation(h, l) == n) {
                level = l;
                break;
            }
    }
    d.kind = "Архив продолжения уровень " + std::to_string(level);
    d.link = "Головной архив    " + std::to_string(h);
    return d;
}

} // namespace kv
