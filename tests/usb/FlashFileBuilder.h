/*
 * Assembles flash archive files in memory so each test spells out the bytes it relies on. A
 * FlashFileBuilder holds the header fields and a list of ChannelSpec. bytes() writes a 32-byte
 * header and then, for each channel, an 88-byte block followed by 8 bytes per record, all
 * little-endian. numberedChannel fills a channel whose values reveal their slot, and Drive writes
 * such byte vectors into a temporary folder tree.
 */
#pragma once
// Flash archive files put together byte by byte, so each test shows the layout it relies on.
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "protocol/ControllerReal.h"

namespace kv::usb::testing {

// One channel block: its number, a name, the eight code bytes and one four-byte value per record,
// every record carrying the same status.
struct ChannelSpec {
    uint16_t number = 1;
    std::string name = "T1";
    std::array<uint8_t, 8> code{};   // c0..c3, s0..s3
    std::vector<std::array<uint8_t, 4>> values;  // each record's value bytes
    uint16_t status = 0;
    int32_t claimedRecords = -1;     // -1: the real count
};

class FlashFileBuilder {
public:
    // Written as the first double unless useBcd is set. In that case -1.0 is written there and
    // bcdDate and bcdTime replace the stamp double.
    double mark = -0.0;   // a zero mark: plain double time stamps
    double stamp = 0;
    uint32_t bcdDate = 0, bcdTime = 0;
    bool useBcd = false;
    uint16_t version = 3;
    int32_t claimedChannels = -1;   // -1: the real count
    std::vector<ChannelSpec> channels;

    static std::array<uint8_t, 4> real(double v) { return encodeControllerReal(v); }

    // Worked size: the header is 8 + 4 + 2 + 2, then 8 for the stamp or the two BCD words, then 4
    // + 2 + 2, 32 bytes in either form. One channel of 96 records adds 88 + 96 × 8 = 856 bytes,
    // 888 in all.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> b;
        putDouble(b, useBcd ? -1.0 : mark);
        put32(b, 0x01020304);
        put16(b, 0);
        put16(b, 0);
        if (useBcd) {
            put32(b, bcdDate);
            put32(b, bcdTime);
        } else {
            putDouble(b, stamp);
        }
        put32(b, uint32_t(claimedChannels >= 0 ? claimedChannels : int32_t(channels.size())));
        put16(b, version);
        put16(b, 0);
        for (const ChannelSpec& c : channels) {
            const std::size_t at = b.size();
            put16(b, c.number);
            put16(b, 7);
            b.push_back(uint8_t(c.name.size()));
            b.insert(b.end(), c.name.begin(), c.name.end());
            // Padding puts the length byte 8 and the code at offset 55 of every block, whatever
            // the name's length. Names of up to 50 bytes fit.
            b.resize(at + 55, 0);
            b.push_back(8);
            b.insert(b.end(), c.code.begin(), c.code.end());
            putDouble(b, stamp);
            put32(b, 0);
            put32(b, 0);
            put32(b, uint32_t(c.claimedRecords >= 0 ? c.claimedRecords : int32_t(c.values.size())));
            put32(b, 0);
            for (const auto& v : c.values) {
                put16(b, c.status);
                put16(b, 0);
                b.insert(b.end(), v.begin(), v.end());
            }
        }
        return b;
    }

    // Low byte first: 0x1A2B is written as 0x2B, 0x1A.
    static void put16(std::vector<uint8_t>& b, uint16_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    static void put32(std::vector<uint8_t>& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    // memcpy copies the IEEE bits into an integer, and the low word is written first, so the
    // double is little-endian in the file whatever the host's order.
    static void putDouble(std::vector<uint8_t>& b, double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put32(b, uint32_t(bits));
        put32(b, uint32_t(bits >> 32));
    }
};

// A channel whose slot i holds the value base + i.
inline ChannelSpec numberedChannel(uint16_t number, std::array<uint8_t, 8> code, int count, int base = 0)
{
    ChannelSpec c;
    c.number = number;
    c.code = code;
    for (int i = 0; i < count; ++i)
        c.values.push_back(FlashFileBuilder::real(base + i));
    return c;
}

// A folder standing for a flash drive, removed with its files at the end.
class Drive {
public:
    explicit Drive(const std::string& name = "kv_usbsrc") : root_(name) {}
    // Creates any missing parent folders inside the temporary root before writing the bytes as a
    // binary file.
    void put(const std::string& rel, const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::create_directories((root_ / rel).parent_path());
        std::ofstream((root_ / rel), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string root() const { return root_.string(); }

private:
    test::TempFolder root_;
};

} // namespace kv::usb::testing
