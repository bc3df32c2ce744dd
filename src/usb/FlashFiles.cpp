/*
 * Reads the controller's flash archive files: a fixed header, then per channel a header followed
 * by its fixed-size records. The first double tells plain from BCD time stamps. listChannels lists
 * the channels and gives each archive head a descriptor text ("F;" or "L;", an extended count,
 * continuation channels). readChannelValues turns such a descriptor back into the channels to
 * read, then lays their records onto times through slotBlocks and a Cursor, filtered to a period.
 * findFile searches a drive for the newest file of a kind and serial. DatedFileLog keeps one debug
 * log file per day.
 */
#include "usb/FlashFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "protocol/ControllerReal.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace kv::usb {

namespace fs = std::filesystem;

namespace {

// A flash archive of a few hundred channels is well under a megabyte; anything far larger is
// not one of ours and is not read into memory.
constexpr std::size_t kMaxFileBytes = std::size_t(64) * 1024 * 1024;
constexpr const char* kReadPastEnd = "Чтение за концом файла";
constexpr const char* kTooLarge = "Файл слишком велик";
// Day numbers of 0001-01-01 and 9999-12-31.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;
// Slot times are built from whole days and hours; the tolerance only absorbs rounding in the
// caller's period bounds.
constexpr double kTimeTolerance = 1e-7;

// Little-endian reads at a byte offset. The span's operator[] does not check bounds, so callers
// first make sure the bytes are inside it, as the size checks in parseHeader and the channel walks
// do.
uint16_t u16(std::span<const uint8_t> b, std::size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}

uint32_t u32(std::span<const uint8_t> b, std::size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

int32_t i32(std::span<const uint8_t> b, std::size_t at)
{
    return int32_t(u32(b, at));
}

double f64(std::span<const uint8_t> b, std::size_t at)
{
    uint64_t bits = uint64_t(u32(b, at)) | (uint64_t(u32(b, at + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float f32(std::span<const uint8_t> b, std::size_t at)
{
    const uint32_t bits = u32(b, at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// One packed BCD byte: 0x23 gives 23. Nibbles above 9 are not rejected here; bcdDateTime checks
// the decoded ranges.
int bcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

void diagLine(TraceLog* diag, const std::string& line)
{
    if (diag)
        diag->debugLog(line);
}

// A date (and hour) from its fields; a date that does not exist is logged and gives nothing.
std::optional<double> dateHour(int year, int month, int day, int hour, TraceLog* diag)
{
    if (text::isValidDate(year, month, day) && hour >= 0 && hour < 24)
        return text::encodeDate(year, month, day) + hour / 24.0;
    diagLine(diag, "Неверная дата или час: " + std::to_string(year) + "." + std::to_string(month) + "." +
                       std::to_string(day) + " " + std::to_string(hour));
    diagLine(diag, "error T_Bsek w1=" + std::to_string(year) + " w2=" + std::to_string(month) +
                       " w3=" + std::to_string(day) + " w4=" + std::to_string(hour));
    return std::nullopt;
}

// A day number moved by whole days, when the result is still a date.
std::optional<double> shiftDays(double day, int64_t days, int hour, TraceLog* diag)
{
    // Inside the calendar the sum is the answer and `hour` is not used. Outside it, the decoded
    // fields go to dateHour, which logs them and gives nothing unless they form a date.
    const double v = day + double(days);
    if (v >= kFirstDay && v <= kLastDay)
        return v;
    const text::CivilDateTime c = text::decodeDateTime(day);
    return dateHour(c.year, c.month, c.day - int(std::clamp<int64_t>(days, -100000000, 100000000)), hour, diag);
}

// A double time stamp from the file; values that are not a date in the calendar's range
// count as no date.
double checkedStamp(double v)
{
    // NaN would pass both comparisons, so isfinite is tested first. The upper bound is the day
    // after the last, so any time on 9999-12-31 passes. A result of 0 never wins in findFile's
    // search for the newest stamp.
    if (!std::isfinite(v) || v < kFirstDay || v >= kLastDay + 1)
        return 0;
    return v;
}

double stampAt(std::span<const uint8_t> b, std::size_t at, bool isBcd, TraceLog* diag)
{
    return isBcd ? bcdDateTime(u32(b, at), u32(b, at + 4), diag) : checkedStamp(f64(b, at));
}

std::string readFailure(const std::string& path, const char* why)
{
    return "Невозможно прочитать файл " + path + " возможно повреждена структура файла" + " " + why;
}

std::string structureError(const std::string& path)
{
    return "Структура файла " + path + " не соответствует требуемой";
}

// readFileBytes fails both on an unreadable file and on one above kMaxFileBytes, so a false here
// does not say which; listChannels reports it as too large.
bool loadFile(const std::string& path, std::vector<uint8_t>& out)
{
    std::string bytes;
    if (!text::readFileBytes(path, bytes, kMaxFileBytes))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// Steps through slot times: an hour for hourly archives, a day for daily ones, a month for monthly
// ones, where the time is the first of the month. Example: hourly at hour 23, advance() gives hour
// 0 of the next day; monthly in December gives January of the next year.
struct Cursor {
    int kind;
    double day = 0;   // whole day number
    int hour = 0;
    int year = 0, month = 0;

    double time() const
    {
        if (kind == kMonthly)
            return text::encodeDate(year, month, 1);
        return day + hour / 24.0;
    }
    void advance()
    {
        if (kind == kHourly) {
            if (++hour == 24) {
                hour = 0;
                day += 1;
            }
        } else if (kind == kDaily) {
            day += 1;
        } else if (++month == 13) {
            month = 1;
            ++year;
        }
    }
};

} // namespace

// The uppercased path is searched anywhere for each extension in list order, and the index found
// is the kind; findFile uses the same list, so kind numbers agree. A path holding ".HNS" anywhere,
// even in a folder name, counts as the first kind.
int fileKindOf(std::string_view path)
{
    static const char* const kExt[] = {".HNS", ".SNS", ".MNS", ".INS", ".PNS"};
    const std::string up = text::asciiUpper(path);
    for (int k = 0; k < 5; ++k)
        if (up.find(kExt[k]) != std::string::npos)
            return k;
    return kNoKind;
}

// An hourly archive holds 96 hours unless its extended count is larger. Any kind without a case
// gives 0 slots.
int slotsPerArchive(int kind, int extendedCount)
{
    switch (kind) {
    case kHourly: return extendedCount > 96 ? extendedCount : 96;
    case kDaily: return 31;
    case kMonthly: return 12;
    case kInterval: return 1440;
    default: return 0;
    }
}

// Each word keeps its fields in its upper three bytes and the low byte is not read: dateWord
// 0x24031500 is day 15, month 3 of 2024. A month or day out of range gives 0 at once; a day the
// month lacks is logged by dateHour and gives 0; a time out of range keeps only the date.
double bcdDateTime(uint32_t dateWord, uint32_t timeWord, TraceLog* diag)
{
    const int day = bcd(uint8_t(dateWord >> 8));
    const int month = bcd(uint8_t(dateWord >> 16));
    const int year = bcd(uint8_t(dateWord >> 24)) + 2000;
    const int second = bcd(uint8_t(timeWord >> 8));
    const int minute = bcd(uint8_t(timeWord >> 16));
    const int hour = bcd(uint8_t(timeWord >> 24));
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return 0;
    const std::optional<double> date = dateHour(year, month, day, 0, diag);
    if (!date)
        return 0;
    if (hour < 24 && minute < 60 && second < 60)
        return *date + text::encodeTime(hour, minute, second);
    return *date;
}

// Integer ("L") channels are recognised by this exact pattern in the first four code bytes; any
// other code gets an "F" descriptor.
bool ArchiveCode::isInteger() const
{
    return bytes[0] == 0x00 && bytes[1] == 0x40 && (bytes[2] & 0xF0) == 0x80 && (bytes[3] == 30 || bytes[3] == 50);
}

// Reporting day and hour are BCD in code bytes 4 and 5; slotBlocks uses them to place daily and
// monthly periods.
int ArchiveCode::reportingDay() const
{
    return bcd(bytes[4]);
}

int ArchiveCode::reportingHour() const
{
    return bcd(bytes[5]);
}

// Header layout: a double at 0 that must be zero or negative (negative means BCD stamps), the file
// stamp at 16, the channel count at 24 and the version at 28. A positive first double is tested
// before the size, so it reads as a foreign structure rather than a short file. An unknown
// extension returns kNoKind with no error, which callers treat as not a flash file.
FlashHeader parseHeader(std::span<const uint8_t> head, uint64_t fileSize, const std::string& path, TraceLog* diag)
{
    FlashHeader h;
    h.kind = fileKindOf(path);
    if (h.kind == kNoKind)
        return h;
    if (head.size() >= 8 && f64(head, 0) > 0) {
        h.error = structureError(path);
        return h;
    }
    if (head.size() < kHeaderSize || fileSize < kHeaderSize) {
        h.error = readFailure(path, kReadPastEnd);
        return h;
    }
    h.bcd = f64(head, 0) < 0;
    h.stamp = stampAt(head, 16, h.bcd, diag);
    h.channelCount = i32(head, 24);
    h.version = u16(head, 28);
    // Every channel takes at least its header: a count the file cannot hold is a broken file,
    // found here before anyone sizes a list by it.
    if (h.channelCount < 0 || uint64_t(h.channelCount) > (fileSize - kHeaderSize) / kChannelHeaderSize)
        h.error = readFailure(path, kReadPastEnd);
    return h;
}

FlashHeader readHeader(const std::string& path, TraceLog* diag)
{
    FlashHeader h;
    h.kind = fileKindOf(path);
    if (h.kind == kNoKind)
        return h;
    std::error_code ec;
    if (!fs::exists(text::fsPath(path), ec)) {
        h.error = "Файл " + path + " не существует";
        return h;
    }
    std::ifstream in(text::fsPath(path), std::ios::binary);
    const uint64_t size = fs::is_regular_file(text::fsPath(path), ec) ? fs::file_size(text::fsPath(path), ec) : 0;
    // A folder gets no size and fails here as a structure error. A file shorter than the header is
    // read short, and parseHeader reports the shorter span.
    if (!in || ec || !fs::is_regular_file(text::fsPath(path), ec)) {
        h.error = structureError(path);
        return h;
    }
    uint8_t head[kHeaderSize] = {};
    in.read(reinterpret_cast<char*>(head), kHeaderSize);
    const std::size_t got = std::size_t(in.gcount());
    return parseHeader(std::span<const uint8_t>(head, got), size, path, diag);
}

// Channel header layout: number at 0, a word at 2, a name length at 4 capped at 50 with the name
// from 5, the code at 56, a stamp at 64, a float at 72 and the record count at 80; its records
// follow. A channel that runs past the end clears the whole list, so callers get every channel or
// an error. Channels without records are stepped over and not listed.
ChannelList parseChannels(std::span<const uint8_t> file, const std::string& path, bool dropContinuations,
                          TraceLog* diag)
{
    ChannelList list;
    const FlashHeader h = parseHeader(file, file.size(), path, diag);
    if (!h.error.empty()) {
        list.error = h.error;
        return list;
    }
    if (h.kind == kNoKind)
        return list;
    std::size_t pos = kHeaderSize;
    for (int i = 0; i < h.channelCount; ++i) {
        if (file.size() - pos < kChannelHeaderSize) {
            list.entries.clear();
            list.error = readFailure(path, kReadPastEnd);
            return list;
        }
        const auto ch = file.subspan(pos, kChannelHeaderSize);
        pos += kChannelHeaderSize;
        const int32_t records = i32(ch, 80);
        if (records < 0 || uint64_t(records) > (file.size() - pos) / kRecordSize) {
            list.entries.clear();
            list.error = readFailure(path, kReadPastEnd);
            return list;
        }
        pos += std::size_t(records) * kRecordSize;
        if (records < 1)
            continue;
        ChannelEntry e;
        e.channel = u16(ch, 0);
        e.records = records;
        e.number = std::to_string(e.channel);
        e.word = std::to_string(u16(ch, 2));
        const std::size_t nameLen = std::min<std::size_t>(ch[4], 50);
        e.name = text::fromCp1251(std::string_view(reinterpret_cast<const char*>(ch.data() + 5), nameLen));
        std::copy_n(ch.begin() + 56, 8, e.code.bytes.begin());
        e.codeText = text::fromCp1251(std::string_view(reinterpret_cast<const char*>(ch.data() + 56), 8));
        e.timeText = text::formatDateTime("dd.mm.yyyy hh:nn:ss", stampAt(ch, 64, h.bcd, diag));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", double(f32(ch, 72)));
        e.floatText = buf;
        e.recordCount = std::to_string(records);
        list.entries.push_back(std::move(e));
    }

    // Descriptors are built only after every channel is listed, because a head's continuations can
    // lie anywhere in the file. Dropping continuations has to wait until this pass has used them.
    for (ChannelEntry& e : list.entries) {
        const int level = e.code.level();
        const std::string format = e.code.isInteger() ? "L;" : "F;";
        if (level == 0) {
            // Continuations of this head, by level; in a monthly file none count.
            std::array<int, 8> byLevel;
            byLevel.fill(-1);
            int highest = 0;
            for (const ChannelEntry& c : list.entries) {
                const int cl = c.code.level();
                if (cl < 1 || cl > 7 || c.code.headReference() != e.channel)
                    continue;
                // Daily files count every continuation, and hourly and interval files count only
                // those whose first code byte has 8 in its low nibble. At each level the first
                // channel found wins.
                const bool counts = h.kind == kDaily ||
                                    ((h.kind == kHourly || h.kind == kInterval) && (c.code.bytes[0] & 0x0F) == 8);
                if (!counts)
                    continue;
                if (byLevel[std::size_t(cl)] < 0)
                    byLevel[std::size_t(cl)] = c.channel;
                highest = std::max(highest, cl);
            }
            // Levels up to the highest found are listed, with 255 marking a gap. Example: head 10
            // in a daily file with level 1 at channel 11 and level 3 at channel 13 gives
            // "F;0;11,255,13,".
            e.descriptor = format + "0;";
            for (int l = 1; l <= highest; ++l)
                e.descriptor += std::to_string(byLevel[std::size_t(l)] < 0 ? 255 : byLevel[std::size_t(l)]) + ",";
        } else if (level == 8) {
            // A level-8 channel carries its record count as the extended count, e.g. "L;200;".
            // Channels of other levels keep an empty descriptor.
            e.descriptor = format + std::to_string(e.records) + ";";
        }
    }
    if (dropContinuations)
        std::erase_if(list.entries, [](const ChannelEntry& e) { return e.code.level() >= 1 && e.code.level() <= 7; });
    return list;
}

ChannelList listChannels(const std::string& path, bool dropContinuations, TraceLog* diag)
{
    // The header is read alone first, so a missing, foreign or broken file is turned away before
    // the whole file is loaded. parseChannels then checks the header again from the loaded bytes.
    const FlashHeader h = readHeader(path, diag);
    ChannelList list;
    if (!h.error.empty() || h.kind == kNoKind) {
        list.error = h.error;
        return list;
    }
    std::vector<uint8_t> bytes;
    if (!loadFile(path, bytes)) {
        list.error = readFailure(path, kTooLarge);
        return list;
    }
    return parseChannels(bytes, path, dropContinuations, diag);
}

// Reads the text listChannels builds. 'F' first means floating, the part between the two
// semicolons is the extended count, and the list holds up to seven continuation channels, each at
// most 65535. A 255 ends the list and empty items are skipped, so "F;0;11,255,13," gives
// continuations {11}. ok stays false on anything else.
Descriptor parseDescriptor(std::string_view text)
{
    Descriptor d;
    const std::size_t semi = text.find(';');
    if (semi == std::string_view::npos)
        return d;
    d.floating = !text.empty() && text[0] == 'F';
    std::string_view rest = text.substr(semi + 1);
    const std::size_t semi2 = rest.find(';');
    const std::string_view ext = rest.substr(0, semi2);
    rest = semi2 == std::string_view::npos ? std::string_view() : rest.substr(semi2 + 1);

    auto number = [](std::string_view s, int64_t limit, int64_t& out) {
        if (s.empty() || s.size() > 10)
            return false;
        out = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
        }
        return out <= limit;
    };
    int64_t v = 0;
    if (!ext.empty()) {
        if (!number(ext, INT32_MAX, v))
            return d;
        d.extended = int(v);
    }
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (item.empty())
            continue;
        if (!number(item, 65535, v))
            return d;
        if (v == 255)
            break;
        if (d.continuations.size() == 7)
            return d;
        d.continuations.push_back(int(v));
    }
    d.ok = true;
    return d;
}

int64_t expectedValueCount(std::string_view descriptor, int kind)
{
    const Descriptor d = parseDescriptor(descriptor);
    if (!d.ok)
        return -1;
    // Example: hourly "F;0;11,12," gives 96 × 3 = 288; "L;200;" gives 200 × 1.
    const int64_t archives = d.extended > 0 ? 1 : 1 + int64_t(d.continuations.size());
    return int64_t(slotsPerArchive(kind, d.extended)) * archives;
}

// Each block covers slots first..last of one archive area, beginning at `start`. Blocks come
// oldest first, and parseChannelValues walks them with one cursor it never resets, so each block
// has to begin where the previous one ends.
std::vector<SlotBlock> slotBlocks(int kind, double stamp, const ArchiveCode& settings, int archives, int extended,
                                  TraceLog* diag)
{
    std::vector<SlotBlock> blocks;
    stamp = checkedStamp(stamp);
    archives = std::clamp(archives, 1, 8);
    const double day = std::floor(stamp);
    const text::CivilDateTime tc = text::decodeDateTime(stamp);
    const int h = tc.hour;
    const int H = settings.reportingHour();

    if (kind == kHourly) {
        // A short extended archive starts extended / 24 whole days back: 48 slots start two days
        // before the stamp's day.
        if (extended >= 1 && extended < 96) {
            if (auto start = shiftDays(day, -(extended / 24), 0, diag))
                blocks.push_back({0, extended - 1, *start, 0});
            return blocks;
        }
        // For one normal archive with the stamp at hour 10, slots 0..81 start three days before
        // the stamp's day, so slot 81 is hour 9 of that day, the hour before the stamp. Each older
        // area holds 96 hours starting four days before the next newer one, so it ends where that
        // one begins.
        std::vector<SlotBlock> newestFirst;
        double start = day;
        for (int i = 0; i < archives; ++i) {
            SlotBlock b;
            b.area = i;
            std::optional<double> s;
            if (i == 0) {
                b.last = h + 71;
                int64_t back = 3;
                if (extended >= 96 && archives == 1) {
                    // A longer extended archive adds whole days. Extended 200 at hour 10 gives f =
                    // (200 - 81) / 24 = 4, so slots 0..177 start seven days back and still end at
                    // hour 9.
                    const int64_t f = (int64_t(extended) - (h + 71)) / 24;
                    b.last = int(std::min<int64_t>(h + 71 + 24 * f, INT32_MAX));
                    back += f;
                }
                s = shiftDays(day, -back, 0, diag);
            } else {
                b.last = 95;
                s = shiftDays(start, -4, 0, diag);
            }
            if (!s)
                break;
            b.start = start = *s;
            newestFirst.push_back(b);
        }
        blocks.assign(newestFirst.rbegin(), newestFirst.rend());
        return blocks;
    }

    if (kind == kDaily) {
        // d is how many days back the last shown day lies: 2 when day shift is on and the
        // reporting hour is after the stamp's hour, 1 when only one of the two holds, 0 when
        // neither does.
        const bool later = H > h;
        const int d = settings.dayShift() && later ? 2 : (settings.dayShift() != later ? 1 : 0);
        const double x = day - d;
        if (x < kFirstDay + 62 || x > kLastDay - 1) {
            diagLine(diag, "Дата вне допустимого диапазона");
            diagLine(diag, "error T_MinusM");
            return blocks;
        }
        const text::CivilDateTime xc = text::decodeDateTime(x);
        const text::CivilDateTime nc = text::decodeDateTime(d > 0 ? x + 1 : x - 1);
        const bool sameMonth = nc.month == xc.month && nc.year == xc.year;
        const int Y = xc.year, M = xc.month, Dx = xc.day;
        const int Yp = M == 1 ? Y - 1 : Y, Mp = M == 1 ? 12 : M - 1;
        const int Lp = text::daysInMonth(Yp, Mp);

        // A block from its first to its last date; the slots are the days of month minus 1.
        auto block = [&](std::optional<double> from, std::optional<double> to, int area) -> std::optional<SlotBlock> {
            if (!from || !to)
                return std::nullopt;
            SlotBlock b;
            b.first = text::decodeDateTime(*from).day - 1;
            b.last = text::decodeDateTime(*to).day - 1;
            b.start = *from;
            b.area = area;
            return b;
        };
        std::optional<SlotBlock> b0, b1;
        // Example with one archive: stamp 2024-03-05 10:00, reporting hour 9 and no day shift give
        // d = 0 and x = 5 March. b0 is 1..5 March (slots 0..4) and b1 is 6..29 February (slots
        // 5..28); February is walked first.
        if (archives == 1) {
            b0 = block(dateHour(Y, M, 1, 0, diag), dateHour(Y, M, Dx, 0, diag), 0);
            if (sameMonth || (tc.day == 1 && !settings.dayShift())) {
                if (Dx + 1 <= Lp)
                    b1 = block(dateHour(Yp, Mp, Dx + 1, 0, diag), dateHour(Yp, Mp, Lp, 0, diag), 0);
            } else if (Dx != 31) {
                const std::optional<double> end = dateHour(Yp, Mp, Lp, 0, diag);
                // In this case b1 covers the last 31 - Dx days of the previous month, ending on
                // its last day.
                if (end)
                    b1 = block(*end - (30 - Dx), end, 0);
            }
        } else if (!sameMonth && settings.dayShift()) {
            b0 = block(dateHour(Y, M, 1, 0, diag), dateHour(Y, M, Dx, 0, diag), 1);
        } else {
            b0 = block(dateHour(Y, M, 1, 0, diag), dateHour(Y, M, Dx, 0, diag), 0);
            b1 = block(dateHour(Yp, Mp, 1, 0, diag), dateHour(Yp, Mp, Lp, 0, diag), 1);
        }
        // The older block goes first. b1 is dropped when it is empty or starts where b0 does.
        if (b1 && b0 && b1->first <= b1->last && b1->start != b0->start)
            blocks.push_back(*b1);
        if (b0 && b0->first <= b0->last)
            blocks.push_back(*b0);
        return blocks;
    }

    if (kind == kMonthly) {
        // The stamp counts as the day before while the reporting hour is still to come.
        const text::CivilDateTime base = H > h ? text::decodeDateTime(stamp - 1) : tc;
        int Y = base.year, M = base.month;
        const int D = settings.reportingDay();
        if (settings.monthShift()) {
            if (D >= base.day && --M == 0) {
                M = 12;
                --Y;
            }
        } else if (D <= base.day && ++M == 13) {
            M = 1;
            ++Y;
        }
        // Months are slots 0..11, January to December. Example: M = 3 in 2024 gives
        // April..December 2023 (slots 3..11), then January..March 2024 (slots 0..2); with M = 12
        // only the second block remains.
        if (M < 12)
            if (auto s = dateHour(Y - 1, M + 1, 1, 0, diag))
                blocks.push_back({M, 11, *s, 0});
        if (auto s = dateHour(Y, 1, 1, 0, diag))
            blocks.push_back({0, M - 1, *s, 0});
        return blocks;
    }
    return blocks;
}

// Takes the first channel with each wanted number in file order and at most S records from it; the
// first channel's code supplies the settings for slotBlocks. Slots outside 0..S-1 or outside
// start..end (an end of 0 means no upper bound) give no value. Slots without a record give
// kInvalidValue with status -1. Output stops at the descriptor's expected count.
std::vector<DatedValue> parseChannelValues(std::span<const uint8_t> file, int archive, int kind,
                                           std::string_view descriptor, double start, double end, TraceLog* diag)
{
    std::vector<DatedValue> out;
    if (kind != kHourly && kind != kDaily && kind != kMonthly)
        return out;
    Descriptor d = parseDescriptor(descriptor);
    if (!d.ok || file.size() < kHeaderSize)
        return out;
    // An extended archive holds its count in records, so a count beyond what the file can
    // hold is not believed: it would only size storage and walks that nothing fills.
    d.extended = int(std::min<uint64_t>(uint64_t(d.extended), file.size() / kRecordSize));
    const int64_t expected = expectedValueCount(descriptor, kind);
    std::vector<int> archives{archive};
    if (d.extended == 0)
        archives.insert(archives.end(), d.continuations.begin(), d.continuations.end());
    const int k = int(archives.size());
    const int S = slotsPerArchive(kind, d.extended);

    if (f64(file, 0) > 0)
        return out;
    const bool isBcd = f64(file, 0) < 0;
    const double stamp = stampAt(file, 16, isBcd, diag);
    const int32_t count = i32(file, 24);
    if (count < 1 || uint64_t(count) > (file.size() - kHeaderSize) / kChannelHeaderSize)
        return out;

    // Read the channels in file order until every archive of the list has its storage.
    std::vector<std::vector<DatedValue>> areas(static_cast<std::size_t>(k));
    std::vector<bool> found(static_cast<std::size_t>(k), false);
    ArchiveCode settings;
    std::size_t pos = kHeaderSize;
    int left = k;
    for (int32_t i = 0; i < count && left > 0; ++i) {
        if (file.size() - pos < kChannelHeaderSize)
            return out;
        const auto ch = file.subspan(pos, kChannelHeaderSize);
        pos += kChannelHeaderSize;
        if (i == 0)
            std::copy_n(ch.begin() + 56, 8, settings.bytes.begin());
        const int32_t records = i32(ch, 80);
        if (records < 0 || uint64_t(records) > (file.size() - pos) / kRecordSize)
            return out;   // a broken file gives nothing rather than dates over empty slots
        const std::size_t recPos = pos;
        pos += std::size_t(records) * kRecordSize;
        const int number = u16(ch, 0);
        for (int a = 0; a < k; ++a) {
            if (found[std::size_t(a)] || archives[std::size_t(a)] != number)
                continue;
            found[std::size_t(a)] = true;
            --left;
            // Records beyond S are never read; fewer records leave the later slots without a
            // value.
            const int take = std::min(records, S);
            auto& area = areas[std::size_t(a)];
            area.reserve(std::size_t(take));
            for (int r = 0; r < take; ++r) {
                // A record holds its status word at 0 and its value in bytes 4..7.
                const auto rec = file.subspan(recPos + std::size_t(r) * kRecordSize, kRecordSize);
                const std::span<const uint8_t, 4> vb(rec.data() + 4, 4);
                // Counter readings run past what a single-precision number holds exactly,
                // so integers are kept whole.
                const double v = d.floating ? double(float(decodeControllerReal(vb)))
                                            : double(decodeControllerInteger(vb));
                area.push_back({0, v, int(u16(rec, 0))});
            }
        }
    }

    const std::vector<SlotBlock> blocks = slotBlocks(kind, stamp, settings, k, d.extended, diag);
    if (blocks.empty())
        return out;
    Cursor t{kind};
    const text::CivilDateTime s0 = text::decodeDateTime(blocks.front().start);
    t.day = std::floor(blocks.front().start);
    t.hour = 0;
    t.year = s0.year;
    t.month = s0.month;
    for (const SlotBlock& b : blocks) {
        // Monthly files read area 0 only; otherwise an area past the last archive is read from the
        // last one.
        const int area = kind == kMonthly ? 0 : std::min(b.area, k - 1);
        const auto& values = areas[std::size_t(area)];
        // The cursor advances on every slot, skipped ones included, so times stay aligned with
        // slot positions.
        for (int64_t slot = b.first; slot <= b.last; ++slot, t.advance()) {
            if (slot < 0 || slot >= S)
                continue;
            const double when = t.time();
            if (when < start - kTimeTolerance || (end != 0 && when > end + kTimeTolerance))
                continue;
            if (int64_t(out.size()) >= expected)
                return out;
            DatedValue v{when, kInvalidValue, -1};
            if (std::size_t(slot) < values.size()) {
                v.value = values[std::size_t(slot)].value;
                v.status = values[std::size_t(slot)].status;
            }
            out.push_back(v);
        }
    }
    return out;
}

std::vector<DatedValue> readChannelValues(const std::string& path, int archive, int kind, std::string_view descriptor,
                                          double start, double end, TraceLog* diag)
{
    std::vector<uint8_t> bytes;
    if (!loadFile(path, bytes))
        return {};
    return parseChannelValues(bytes, archive, kind, descriptor, start, end, diag);
}

// Breadth-first from root, not entering folders whose names start with '.'. The first folder with
// a match returns, even if a deeper folder holds a newer file. A match needs the kind's extension
// and the serial's low 16 bits as four uppercase hex digits right after a separator: serial 0x12AB
// needs "\12AB" or "/12AB" in the uppercased path. The newest header stamp wins, ties keep the
// first in sorted order, and a stamp of 0 or below never wins.
std::string findFile(const std::string& root, unsigned serial, int kind, TraceLog* diag)
{
    static const char* const kExt[] = {".HNS", ".SNS", ".MNS", ".INS", ".PNS"};
    if (kind < 0 || kind > 4)
        return {};
    char key[8];
    std::snprintf(key, sizeof key, "%04X", serial & 0xFFFFu);
    // The drive may show its names in either case and with either separator.
    const std::string keyBack = std::string("\\") + key, keySlash = std::string("/") + key;

    std::deque<fs::path> dirs{text::fsPath(root)};
    std::error_code ec;
    while (!dirs.empty()) {
        const fs::path dir = dirs.front();
        dirs.pop_front();
        std::vector<fs::path> files;
        // An error while listing ends this folder quietly; ec is cleared afterwards so the next
        // folder is still listed.
        for (fs::directory_iterator it(dir, ec), endIt; !ec && it != endIt; it.increment(ec)) {
            const fs::path p = it->path();
            const std::string name = text::pathText(p.filename());
            std::error_code ec2;
            if (it->is_directory(ec2)) {
                // Links to folders are not followed: a link back up would scan forever.
                if (!name.empty() && name[0] != '.' && !it->is_symlink(ec2))
                    dirs.push_back(p);
            } else if (it->is_regular_file(ec2)) {
                files.push_back(p);
            }
        }
        ec.clear();
        std::sort(files.begin(), files.end());
        std::string best;
        double bestStamp = 0;
        for (const fs::path& p : files) {
            const std::string s = text::pathText(p);
            const std::string up = text::asciiUpper(s);
            if (up.find(kExt[kind]) == std::string::npos)
                continue;
            if (up.find(keyBack) == std::string::npos && up.find(keySlash) == std::string::npos)
                continue;
            const FlashHeader h = readHeader(s, diag);
            // Files of version 4 and above are passed over, as are those whose header fails.
            if (!h.error.empty() || h.kind == kNoKind || h.version >= 4)
                continue;
            if (h.stamp > bestStamp) {
                bestStamp = h.stamp;
                best = s;
            }
        }
        if (!best.empty())
            return best;
    }
    return {};
}

std::string DatedFileLog::fileNameFor(double dateTime) const
{
    return text::joinPath(folder_, text::formatDateTime("dd_mm_yy", dateTime) + ".Txt");
}

void DatedFileLog::debugLog(const std::string& line)
{
    const double now = clock_.now();
    text::appendFile(fileNameFor(now), text::toCp1251(text::formatDateTime("hh:nn:ss:zzz", now) + " : " + line) + "\r\n");
}

} // namespace kv::usb
