#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The controller's failure records turned into text: the failure store that the failure
// window and the failure report fill, the period text of a record, and the failure decoder
// that looks every set failure bit up in the lines of Error.txt.
//
// A record as read is 128 bytes: the accumulated failure bits 0..47, the period stamp 48..51,
// the current failure bits 56..103. A store entry keeps only what is shown: the accumulated
// area, the current area and the stamp, 100 bytes.

namespace kv {

class Operator;

inline constexpr std::size_t kFailureAreaSize = 48;
inline constexpr std::size_t kFailureEntrySize = 100;
inline constexpr std::size_t kFailureStampOffset = 96;   // in a store entry
inline constexpr int kFailureStoreEntries = 8;

using FailureEntry = std::array<uint8_t, kFailureEntrySize>;

// The failure groups of both areas: block failures, pipeline failures, sensor failures.
inline constexpr int kFailureGroupBlock = 0;
inline constexpr int kFailureGroupPipeline = 1;
inline constexpr int kFailureGroupSensor = 2;
inline const std::array<std::string, 3> kFailureGroupNames{"Отказы блока", "Отказы трубопровода",
                                                           "Отказы датчиков"};
inline constexpr const char* kNoFailuresLine = "Отказы отсутствуют";

// The eight entries shared by the failure window and the failure report.
class FailureStore {
public:
    // Keeps a 128-byte record as entry k (0..7); a shorter record or another k is ignored.
    void store(int k, std::span<const uint8_t> record);
    const FailureEntry& entry(int k) const { return entries_[std::size_t(k) & 7]; }
    FailureEntry& entry(int k) { return entries_[std::size_t(k) & 7]; }

private:
    std::array<FailureEntry, kFailureStoreEntries> entries_{};
};

// The failure texts of the work folder (lines of Error.txt, UTF-8) and the records last read by
// the failure window or the failure report.
struct Failures {
    std::vector<std::string> texts;
    FailureStore store;
};

// The stamp as b0 ":" b1 "  " b2 "." b3, each byte two upper-case hexadecimal digits.
std::string failurePeriodText(const FailureEntry& e);
// The bytes of `bytes`, each as two hexadecimal digits and a blank.
std::string failureHexBytes(std::span<const uint8_t> bytes);

// The key of a failure bit: model digit, "0", byte digit, bit digit for the block and
// pipeline groups; model digit, byte in two places, "0" for sensor bytes.
std::string failureKey(int group, int model, int areaByte, int bit);
// The text of the first line whose part before its first "=" is `key`; empty when none.
std::string findFailureText(const std::vector<std::string>& lines, const std::string& key);
// A sensor text with its start number: the part before the first "," followed by the start
// number (the digits after that comma) + bit; a text without "," unchanged.
std::string sensorFailureText(const std::string& text, int bit);
// The part of Error.txt meant for a model's lines, named in the missing-text message.
std::string failureFileSection(int model);
// The message box text for a failure bit without a text.
std::string missingFailureTextMessage(int model, int areaByte, int bit);

// One line per set bit of `group` in `area` (0 accumulated, 1 current) of entry `e`. A bit
// without a text is reported to the operator and gives "отказ <key>" with the placeholder
// on, an empty line with it off.
std::vector<std::string> decodeFailures(const FailureEntry& e, int area, int group, int model, bool placeholder,
                                        const std::vector<std::string>& texts, Operator& op);

} // namespace kv
