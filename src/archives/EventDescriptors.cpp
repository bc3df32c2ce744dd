/*
 * Keeps the event table as one 4096-byte record of 32 bytes per event and reads its descriptors
 * from the controller one event at a time. Names follow each descriptor byte, and the controller
 * read never touches them.
 */
#include "archives/EventDescriptors.h"

#include <cstring>
#include <span>

#include "protocol/Exchange.h"
#include "text/Files.h"
#include "text/ShortString.h"

namespace kv {

void EventDescriptorTable::clear()
{
    bytes_.fill(0);
}

bool EventDescriptorTable::load(const std::string& path)
{
    // Clearing first means a failed load leaves every byte zero rather than the table's previous
    // contents.
    clear();
    std::string data;
    if (!text::readFileBytes(path, data) || data.size() < kEventTableSize)
        return false;
    std::memcpy(bytes_.data(), data.data(), kEventTableSize);
    return true;
}

bool EventDescriptorTable::save(const std::string& path, std::string* error) const
{
    return text::writeFileAtomic(path, std::string(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()),
                                 error);
}

std::string EventDescriptorTable::name(int n) const
{
    // The name field is the 31 bytes after the descriptor: a length byte and up to 30 characters.
    return text::readShortString(std::span<const uint8_t>(bytes_.data() + std::size_t(n) * 32 + 1, 31),
                                 kEventNameCapacity);
}

bool EventDescriptorTable::setName(int n, const std::string& utf8)
{
    // Empty text is refused along with text of blanks only, since find_first_not_of finds nothing
    // in either.
    if (utf8.find_first_not_of(' ') == std::string::npos)
        return false;
    text::writeShortString(std::span<uint8_t>(bytes_.data() + std::size_t(n) * 32 + 1, 31), kEventNameCapacity,
                           utf8);
    return true;
}

int EventDescriptorTable::describedCount() const
{
    int c = 0;
    for (int n = 0; n < kEventSlots; ++n)
        c += descriptor(n) != 0;
    return c;
}

std::array<uint8_t, 5> eventDescriptorRequest(int n)
{
    // E.g. event 10 sends 03 01 4A 4C 00, and event 100 sends 03 01 64 4D 00.
    if (n < 64)
        return {0x03, 0x01, uint8_t(n + 0x40), 0x4C, 0x00};
    return {0x03, 0x01, uint8_t(n), 0x4D, 0x00};
}

EventReadOutcome readEventDescriptors(Exchange& engine, SerialPort& port, int channelType,
                                      EventDescriptorTable& table, const std::function<void(int)>& progress)
{
    EventReadOutcome out;
    // All descriptors are zeroed first, so after a failure at failedAt that event and every later
    // one read as not archived.
    for (int n = 0; n < kEventSlots; ++n)
        table.setDescriptor(n, 0);
    for (int n = 0; n < kEventSlots; ++n) {
        const auto body = eventDescriptorRequest(n);
        std::array<uint8_t, 2> reply{};
        const ExchangeResult r = engine.transact(port, body, reply, channelType, 2);
        if (r != 0) {
            out.result = r;
            out.failedAt = n;
            return out;
        }
        table.setDescriptor(n, reply[0]);
        if (progress)
            progress((n + 1) * 100 / kEventSlots);
    }
    return out;
}

} // namespace kv
