// The USB-flash archive file, fed arbitrary bytes as each of the five kinds: the header, the
// channel list and every channel's values must come out within what the bytes can hold —
// no crash, no read past the end, no storage sized by a count the file does not back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "usb/FlashFiles.h"

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kNames[] = {"F/1A2B/A.HNS", "F/1A2B/A.SNS", "F/1A2B/A.MNS", "F/1A2B/A.INS", "F/1A2B/A.PNS"};
    const std::span<const uint8_t> file(data, size);
    kv::NullTraceLog diag;
    // The kind comes from the name, so let the input's last byte pick it.
    const int kind = size > 0 ? data[size - 1] % 5 : 0;
    const std::string path = kNames[kind];

    const kv::usb::FlashHeader h = kv::usb::parseHeader(file, size, path, &diag);
    check(h.kind == kind);
    if (h.ok())
        check(uint64_t(h.channelCount) * kv::usb::kChannelHeaderSize <= size - kv::usb::kHeaderSize);

    for (bool drop : {false, true}) {
        const kv::usb::ChannelList list = kv::usb::parseChannels(file, path, drop, &diag);
        check(list.error.empty() || list.entries.empty());
        check(uint64_t(list.count()) <= size / kv::usb::kChannelHeaderSize);
        if (drop)
            continue;
        for (const kv::usb::ChannelEntry& e : list.entries) {
            const int64_t expected = kv::usb::expectedValueCount(e.descriptor, kind);
            const auto values = kv::usb::parseChannelValues(file, e.channel, kind, e.descriptor, 0, 0, &diag);
            check(int64_t(values.size()) <= std::max<int64_t>(expected, 0));
            for (std::size_t i = 1; i < values.size(); ++i)
                check(values[i - 1].time < values[i].time);
        }
    }
    // Descriptors are texts a caller may hand in from anywhere: the input itself as one.
    const std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
    const auto values = kv::usb::parseChannelValues(file, 1, kind, text, 0, 0, &diag);
    check(int64_t(values.size()) <= std::max<int64_t>(kv::usb::expectedValueCount(text, kind), 0));
    return 0;
}
