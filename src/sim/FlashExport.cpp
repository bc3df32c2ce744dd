#include "sim/FlashExport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "sim/Values.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace kv::sim {

namespace {

// The extended hourly archive goes out whole: the 4 days of the head and the 42 of the ring.
constexpr int kExtendedRecords = 24 * 46;
constexpr std::array<uint8_t, 4> kNoRecord{0xFF, 0xFF, 0xFF, 0xFF};

void put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void putDouble(std::vector<uint8_t>& b, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(b, uint32_t(bits));
    put32(b, uint32_t(bits >> 32));
}

// The extended archive of a floating quantity as one run of hours: the file's reader dates
// it back from the stamp's hour, so the run starts as many whole days before the head's
// 4 days as the records beyond the head's fill.
std::vector<std::array<uint8_t, 4>> extendedRun(const Archives& archives, int n, double now)
{
    const int h = text::decodeDateTime(now).hour;
    const int extraDays = (kExtendedRecords - (h + 71)) / 24;
    const double first = std::floor(now) - 3 - extraDays;
    const double newest = std::floor(now * 24.0 + 1e-7) / 24.0;   // the hour under way
    std::vector<std::array<uint8_t, 4>> out;
    for (int i = 0; i < kExtendedRecords; ++i) {
        const double label = first + double(i) / 24.0;
        out.push_back(label < newest - 1e-7 ? archives.record(ArchiveKind::Hourly, n, label, Face::Serial) : kNoRecord);
    }
    return out;
}

} // namespace

std::vector<uint8_t> flashFileBytes(double stamp, uint32_t controllerData, const std::vector<FlashChannel>& channels)
{
    std::vector<uint8_t> b;
    putDouble(b, 0.0);   // the format mark: plain date-time stamps
    put32(b, controllerData);
    put16(b, 0);
    put16(b, 0);
    putDouble(b, stamp);
    put32(b, uint32_t(channels.size()));
    put16(b, 3);
    put16(b, 0);
    for (const FlashChannel& c : channels) {
        const std::size_t at = b.size();
        put16(b, c.number);
        put16(b, 0);
        std::string name = text::toCp1251(c.name);
        name.resize(std::min<std::size_t>(name.size(), 50));
        b.push_back(uint8_t(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        b.resize(at + 55, 0);
        b.push_back(8);
        b.insert(b.end(), c.code.begin(), c.code.end());
        putDouble(b, stamp);
        put32(b, 0);
        put32(b, 0);
        put32(b, uint32_t(c.records.size()));
        put32(b, 0);
        for (const auto& r : c.records) {
            put16(b, 0);
            put16(b, 0);
            b.insert(b.end(), r.begin(), r.end());
        }
    }
    return b;
}

std::vector<FlashChannel> flashChannels(const Archives& archives, ArchiveKind kind, double now)
{
    const ReportingSettingsSim rs = archives.reporting();
    const std::array<uint8_t, 4> settings{toBcd(rs.day), toBcd(rs.hour),
                                          uint8_t((rs.flagA ? 0x00 : 0x50) | (rs.flagB ? 0x00 : 0x05)), 0};
    std::vector<FlashChannel> out;
    for (int n = 0; n < archives.count(kind); ++n) {
        const ArchiveDef* d = archives.def(kind, n);
        if (!d)
            continue;
        FlashChannel c;
        c.number = uint16_t(n);
        c.name = archives.quantityName(kind, n);
        // A head: level 0, the parameter's address and code (counters are recognised by them).
        uint8_t c0 = 0x00, c1 = 0x40;
        if (d->head >= 0) {
            // Hourly continuations carry 8 in the low bits, as the controller marks its chains.
            c0 = uint8_t(d->level << 4 | (kind == ArchiveKind::Hourly ? 0x08 : 0x00));
            c1 = uint8_t(d->head);
        } else if (d->extended && !d->integer && kind == ArchiveKind::Hourly) {
            // An extended archive is always read as reals: a counter one goes out as its head.
            c0 = 0x80;
        }
        c.code = {c0, c1, d->addressHigh, d->code, settings[0], settings[1], settings[2], settings[3]};
        c.records = c0 == 0x80 ? extendedRun(archives, n, now) : archives.slotRecords(kind, n, now);
        out.push_back(std::move(c));
    }
    return out;
}

bool exportFlashFiles(const Archives& archives, double now, unsigned serial, const std::string& dir,
                      std::vector<std::string>& written, std::string& error)
{
    char key[8];
    std::snprintf(key, sizeof key, "%04X", serial & 0xFFFFu);
    const std::filesystem::path folder = text::fsPath(dir) / key;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = text::pathText(folder) + ": " + ec.message();
        return false;
    }
    static const char* const kExtensions[] = {".HNS", ".SNS", ".MNS"};
    for (int k = 0; k < 3; ++k) {
        const auto kind = ArchiveKind(k);
        const std::vector<uint8_t> bytes = flashFileBytes(now, serial, flashChannels(archives, kind, now));
        const text::CivilDateTime t = text::decodeDateTime(now);
        char name[16];
        std::snprintf(name, sizeof name, "%02d%02d%02d%02d", t.year % 100, t.month, t.day, t.hour);
        const std::string path = text::pathText(folder / (std::string(name) + kExtensions[k]));
        if (!text::writeFileAtomic(path, std::string(bytes.begin(), bytes.end()), &error)) {
            error = path + ": " + error;
            return false;
        }
        written.push_back(path);
    }
    return true;
}

} // namespace kv::sim
