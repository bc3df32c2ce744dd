#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/TraceLog.h"

// The archive files a ЗЕНТАР-20 copies to a USB flash drive: one file per controller and
// archive kind, a 32-byte header, then each channel as an 88-byte header followed by its
// 8-byte records. The files come from the field, so every byte is untrusted: every count is
// checked against the bytes actually present before anything is allocated or read.
//
// Each operation exists twice: over a file (opened read-only, read and closed in the call) and
// over the file's bytes in memory, which is what the file form uses and what the fuzz target
// drives.

namespace kv::usb {

enum FileKind : int {
    kNoKind = -1,
    kHourly = 0,    // .HNS
    kDaily = 1,     // .SNS
    kMonthly = 2,   // .MNS
    kInterval = 3,  // .INS
    kPns = 4,       // .PNS
};

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kChannelHeaderSize = 88;
inline constexpr std::size_t kRecordSize = 8;

// The kind of a path by the extension its upper-cased form contains (kNoKind for none).
int fileKindOf(std::string_view path);

// Slots of one archive of a kind: hourly 96 (or the extended count when above 96),
// daily 31, monthly 12, interval 1440; 0 for any other kind.
int slotsPerArchive(int kind, int extendedCount = 0);

// Date-time of a BCD pair (first word: day, month, year − 2000 in bytes 1..3; second word:
// second, minute, hour in bytes 1..3). 0 when the month or day is out of range or the date
// does not exist (the latter is written to `diag`); the time of day is left out when it is
// not a time.
double bcdDateTime(uint32_t dateWord, uint32_t timeWord, TraceLog* diag = nullptr);

struct FlashHeader {
    std::string error;      // one of the three header messages; empty when the header is fine
    int kind = kNoKind;     // kNoKind: the path has no known extension (no error then)
    int version = 0;
    double stamp = 0;       // the file's time stamp (BCD pairs converted); 0 when not a date
    int channelCount = 0;
    bool bcd = false;       // time stamps in the file are BCD pairs
    bool ok() const { return error.empty() && kind != kNoKind; }
};

// The header of a file at `path`. `head` holds the file's first bytes (up to 32), `fileSize`
// its full size; `path` goes into the messages and decides the kind.
FlashHeader parseHeader(std::span<const uint8_t> head, uint64_t fileSize, const std::string& path,
                        TraceLog* diag = nullptr);
FlashHeader readHeader(const std::string& path, TraceLog* diag = nullptr);

// Archive code c0..c3 and reporting settings s0..s3, as the channel header holds them.
struct ArchiveCode {
    std::array<uint8_t, 8> bytes{};
    int level() const { return bytes[0] >> 4; }           // 0 head, 1..7 continuation, 8 extended
    int headReference() const { return bytes[1]; }
    bool isInteger() const;
    int reportingDay() const;                             // s0 as BCD
    int reportingHour() const;                            // s1 as BCD
    bool dayShift() const { return bytes[6] <= 15; }
    bool monthShift() const { return (bytes[6] & 0x0F) == 0; }
};

// One channel of the list: the eight texts in their order plus what the reader needs.
struct ChannelEntry {
    std::string number;      // decimal
    std::string word;        // the word at offset 2, decimal
    std::string name;        // UTF-8
    std::string codeText;    // the 8 raw code and settings bytes as characters (UTF-8)
    std::string timeText;
    std::string floatText;
    std::string descriptor;  // "F;0;", "L;0;5,", "F;96;" …; empty for a continuation
    std::string recordCount; // decimal
    int channel = 0;
    int records = 0;
    ArchiveCode code;
};

struct ChannelList {
    std::string error;       // the read failure message when the channels run past the file
    std::vector<ChannelEntry> entries;
    int count() const { return int(entries.size()); }
};

ChannelList parseChannels(std::span<const uint8_t> file, const std::string& path,
                          bool dropContinuations, TraceLog* diag = nullptr);
ChannelList listChannels(const std::string& path, bool dropContinuations, TraceLog* diag = nullptr);

// A descriptor text taken apart: the format, the extended count and the archives it names
// (the requested one first). `ok` is false when it cannot be parsed.
struct Descriptor {
    bool ok = false;
    bool floating = false;
    int extended = 0;
    std::vector<int> continuations;
};
Descriptor parseDescriptor(std::string_view text);

// Slots per archive × archives named; −1 when the descriptor cannot be parsed.
int64_t expectedValueCount(std::string_view descriptor, int kind);

// A run of slots of one storage area whose dates follow each other from `start`.
struct SlotBlock {
    int first = 0;
    int last = -1;
    double start = 0;
    int area = 0;
};

// Blocks of a file stamped `stamp`, oldest first. `archives` is the number of storage areas,
// `extended` the extended count of the archive (0 when not extended).
std::vector<SlotBlock> slotBlocks(int kind, double stamp, const ArchiveCode& settings, int archives,
                                  int extended, TraceLog* diag = nullptr);

struct DatedValue {
    double time = 0;
    double value = 0;
    int status = -1;
};

// Values of archive `archive` (and the continuations its descriptor names) whose dates t
// satisfy start ≤ t and (end = 0 or t ≤ end), in date order. Slots the file does not fill
// hold the invalid-value marker 3.0E38 with status −1.
std::vector<DatedValue> parseChannelValues(std::span<const uint8_t> file, int archive, int kind,
                                           std::string_view descriptor, double start, double end,
                                           TraceLog* diag = nullptr);
std::vector<DatedValue> readChannelValues(const std::string& path, int archive, int kind,
                                          std::string_view descriptor, double start, double end,
                                          TraceLog* diag = nullptr);

// The newest file of `kind` for the serial number under `root` (breadth first; the scan ends
// with the first directory that gives a file); empty when there is none.
std::string findFile(const std::string& root, unsigned serial, int kind, TraceLog* diag = nullptr);

// Diagnostic lines of the reader: "hh:nn:ss:zzz : text", appended (cp1251, CR LF) to the file
// "dd_mm_yy.Txt" of today in `folder`. A line that cannot be written is dropped.
class DatedFileLog final : public TraceLog {
public:
    DatedFileLog(Clock& clock, std::string folder) : clock_(clock), folder_(std::move(folder)) {}
    void debugLog(const std::string& line) override;
    std::string fileNameFor(double dateTime) const;

private:
    Clock& clock_;
    std::string folder_;
};

} // namespace kv::usb
