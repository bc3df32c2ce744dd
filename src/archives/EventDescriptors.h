#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "protocol/ExchangeResult.h"

// Which controller events are archived (one descriptor byte each, read from the controller)
// and the names the operator gives them: 128 slots of 32 bytes, byte 0 the descriptor
// (0: not archived), then the name (length byte and up to 30 cp1251 characters).

namespace kv {

class Exchange;
class SerialPort;

constexpr std::size_t kEventTableSize = 4096;
constexpr int kEventSlots = 128;
constexpr std::size_t kEventNameCapacity = 30;

class EventDescriptorTable {
public:
    EventDescriptorTable() { clear(); }

    // Descriptor 0 and an empty name in every slot.
    void clear();
    // Clears, then takes a whole 4096-byte record; a missing or short file leaves it cleared.
    bool load(const std::string& path);
    bool save(const std::string& path, std::string* error = nullptr) const;

    std::array<uint8_t, kEventTableSize>& bytes() { return bytes_; }
    const std::array<uint8_t, kEventTableSize>& bytes() const { return bytes_; }

    uint8_t descriptor(int n) const { return bytes_[std::size_t(n) * 32]; }
    void setDescriptor(int n, uint8_t v) { bytes_[std::size_t(n) * 32] = v; }
    std::string name(int n) const;
    // " Ввод имени события": a text of blanks only is refused (false); else cut to 30.
    bool setName(int n, const std::string& utf8);
    int describedCount() const;

private:
    std::array<uint8_t, kEventTableSize> bytes_{};
};

// The request body that reads event n's descriptor: 03 01 A P 00 with A = n + 0x40, P = 0x4C
// below 64, A = n, P = 0x4D from 64.
std::array<uint8_t, 5> eventDescriptorRequest(int n);

struct EventReadOutcome {
    ExchangeResult result = 0;
    int failedAt = -1;   // the event whose read failed
};

// Reads the 128 descriptors (names are kept); stops at the first failure, keeping what was
// read before it. `progress` gets the whole per cent after each event.
EventReadOutcome readEventDescriptors(Exchange& engine, SerialPort& port, int channelType,
                                      EventDescriptorTable& table, const std::function<void(int)>& progress = {});

} // namespace kv
