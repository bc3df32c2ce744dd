#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The local copy of the controller's archive descriptors, one table per archive kind, so that
// reports and archive windows work without reading them again, and interval archives keep the
// names the operator gave them.
//
// A table is 5888 bytes: two blocks of 64 slots of 46 bytes. Block 0 describes the controller;
// block 1 has the same layout and travels with the file unused. A slot:
//
//   0       255: not described; else the number of the archive's head (its own number for a
//           simple, head or extended archive)
//   1..7    a head archive's continuation archives, level 1 at offset 1, level 2 at 2, ...
//   8       bit 7: extended archive; else the number of continuations (0 simple, 1..7 head)
//   9       value format: 8 floating, 2 double-precision integer
//   10..45  name (length byte and cp1251 characters, up to 35), used for interval archives

namespace kv {

enum class ArchiveKind { Hourly = 0, Daily = 1, Monthly = 2, Interval = 3 };

constexpr std::size_t kDescriptorAreaSize = 5888;
constexpr std::size_t kDescriptorBlockSize = 2944;
constexpr std::size_t kDescriptorSlotSize = 46;
constexpr int kDescriptorSlots = 64;
constexpr uint8_t kNotDescribed = 255;
constexpr uint8_t kFormatFloating = 8;
constexpr uint8_t kFormatInteger = 2;
constexpr std::size_t kArchiveNameCapacity = 35;

// "Ar_Hour", "Ar_Day", "Ar_Mes", "Ar_Int" + configuration suffix + ".Fil".
std::string descriptorFileName(ArchiveKind kind, const std::string& suffix);

class ArchiveDescriptorTable {
public:
    ArchiveDescriptorTable() { clear(); }

    // Every slot of both blocks not described, with an empty name.
    void clear();
    // Clears, then takes the file's first 5888 bytes when it holds at least that many; a
    // missing or short file leaves the table cleared. True when the file was taken.
    bool load(const std::string& path);
    // The whole table as the file's only record (temporary file, then rename).
    bool save(const std::string& path, std::string* error = nullptr) const;

    std::array<uint8_t, kDescriptorAreaSize>& bytes() { return bytes_; }
    const std::array<uint8_t, kDescriptorAreaSize>& bytes() const { return bytes_; }
    // Slot n (0..63) of block 0.
    uint8_t* slot(int n) { return bytes_.data() + std::size_t(n) * kDescriptorSlotSize; }
    const uint8_t* slot(int n) const { return bytes_.data() + std::size_t(n) * kDescriptorSlotSize; }

    uint8_t head(int n) const { return slot(n)[0]; }
    bool described(int n) const { return head(n) != kNotDescribed; }
    // Described as its own head: a simple, head or extended archive.
    bool ownHead(int n) const { return head(n) == n; }
    bool extended(int n) const { return (slot(n)[8] & 0x80) != 0; }
    // 0..7 for a slot that is not extended.
    int continuationCount(int n) const { return extended(n) ? 0 : slot(n)[8] & 0x07; }
    // Continuation archive of `level` (1..7).
    int continuation(int n, int level) const { return slot(n)[level]; }
    uint8_t format(int n) const { return slot(n)[9]; }
    std::string name(int n) const;
    void setName(int n, const std::string& utf8);
    // True when no slot of either block is described.
    bool empty() const;

private:
    std::array<uint8_t, kDescriptorAreaSize> bytes_{};
};

// What the descriptor window shows for a slot.
struct SlotDescription {
    std::string kind;     // "Архив не описан", "Простой архив ", ...
    std::string link;     // the continuations of a head, or the head of a continuation
    std::string format;   // empty for an archive that is not described
};
SlotDescription describeSlot(const ArchiveDescriptorTable& table, int n);

} // namespace kv
