#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Report blanks: the operator's definitions of archive reports, and the file they are kept in.
//
// Blank file "Report" + suffix + ".fil": 64-byte records, no file header. Per blank a header
// record, then its column records, then its merged-group records:
//   header: 0 name (length byte 0..56 and cp1251 characters, 57 bytes), 57..58 first-column
//           width (16 bits, little-endian), 59 records that follow (columns + groups),
//           60 report type, 61 side byte, 62 title index, 63 signature index
//   column: 0 name (57 bytes, never starting with "&"), 57 width, 58 zero, 59 decimals,
//           60 operation, 61 total kind, 62 archive number, 63 operand archive
//   group:  0 "&" + name (57 bytes, so a group name keeps 55 characters), 57..61 zero,
//           62 first column, 63 last column (columns counted from 1)
//
// Reading never goes past what the file holds: a record cut short at the end is not read,
// column records beyond 19 and group records beyond 18 are passed over (they still count as
// the blank's records), and the side byte is always read as 0.

namespace kv {

constexpr int kMaxBlankColumns = 19;
constexpr int kMaxMergedGroups = 18;
constexpr int kMaxBlanks = 100;
constexpr std::size_t kBlankRecordSize = 64;
constexpr std::size_t kBlankNameChars = 56;

enum class ReportType : uint8_t { General = 0, Hourly = 1, Daily = 2, Monthly = 3 };
enum class ColumnOperation : uint8_t { None = 0, Add = 1, Subtract = 2, RunningTotal = 3 };
enum class TotalKind : uint8_t { Sum = 0, Average = 1, RunningTime = 2, LastValue = 3 };

struct BlankColumn {
    std::string name;       // up to 56 characters
    uint8_t width = 0;      // preview pixels; 0 computed
    uint8_t decimals = 0;   // 0..4
    uint8_t operation = 0;  // ColumnOperation
    uint8_t totalKind = 0;  // TotalKind
    uint8_t archive = 0;    // 0..63 (0..31 in an hourly blank)
    uint8_t operand = 0;    // second archive for operations 1 and 2
    bool operator==(const BlankColumn&) const = default;
};

struct MergedGroup {
    std::string name;       // up to 56 characters in the blank
    uint8_t first = 0;      // 1-based, first < last
    uint8_t last = 0;
    bool operator==(const MergedGroup&) const = default;
};

// One blank (R_CL).
struct ReportBlank {
    uint8_t modified = 0;   // the preview changed stored widths: the file gets rewritten
    std::array<BlankColumn, kMaxBlankColumns> columns{};
    std::string name;
    uint16_t firstColumnWidth = 0;
    uint8_t columnCount = 0;
    uint8_t type = 0;       // ReportType
    uint8_t titleIndex = 0;     // 0 none, 1 customer heading, k + 2 title file entry k
    uint8_t signatureIndex = 0; // 0 none, k + 1 title file entry k
    uint8_t side = 0;       // BlfBl: always 0 in memory
    std::array<MergedGroup, kMaxMergedGroups> groups{};
    uint8_t groupCount = 0;

    bool operator==(const ReportBlank&) const = default;
    // Highest archive number the blank's type allows.
    int maxArchive() const { return type == uint8_t(ReportType::Hourly) ? 31 : 63; }
};

// The blanks of a configuration, in file order, with the current one.
class BlankList {
public:
    int size() const { return int(blanks_.size()); }
    bool empty() const { return blanks_.empty(); }
    ReportBlank& at(int pos) { return *blanks_.at(std::size_t(pos)); }
    const ReportBlank& at(int pos) const { return *blanks_.at(std::size_t(pos)); }
    // Puts a blank at pos (appended for pos < 0 or beyond the end); returns it.
    ReportBlank* insert(int pos, std::unique_ptr<ReportBlank> blank);
    ReportBlank* append(std::unique_ptr<ReportBlank> blank) { return insert(-1, std::move(blank)); }
    void remove(int pos);
    int indexOf(const ReportBlank* b) const;
    void clear() { blanks_.clear(); current_ = nullptr; }

    ReportBlank* current() const { return current_; }
    void setCurrent(ReportBlank* b) { current_ = b; }

private:
    std::vector<std::unique_ptr<ReportBlank>> blanks_;
    ReportBlank* current_ = nullptr;
};

// ---- whole file as bytes ----
BlankList blanksFromBytes(std::span<const uint8_t> bytes);
std::string blanksToBytes(const BlankList& list);

// ---- files ----
std::string blankFileName(const std::string& suffix);   // "Report" + suffix + ".fil"
// Clears the list and reads the file; false (list empty) when it cannot be read.
bool loadBlanks(BlankList& list, const std::string& path);
// Writes the file (atomically) when forced or when a blank is marked modified; clears the
// marks. False when writing failed (the old file stays).
bool saveBlanks(BlankList& list, const std::string& path, bool forced, std::string* error = nullptr);

} // namespace kv
