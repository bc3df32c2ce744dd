#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/Archives.h"

// The files the controller copies to a USB flash drive: for each of the hourly, daily and
// monthly archives one file of its own, a 32-byte header stamped with the controller's time,
// then every archive as a channel (an 88-byte header and its 8-byte records: status word, an
// unused word, the 4 value bytes as the controller keeps them).

namespace kv::sim {

struct FlashChannel {
    uint16_t number = 0;
    std::string name;                        // UTF-8, written in cp1251 (at most 50 bytes)
    std::array<uint8_t, 8> code{};           // archive code c0..c3, reporting settings s0..s3
    std::vector<std::array<uint8_t, 4>> records;
};

// The bytes of one file: plain date-time stamps, format version 3.
std::vector<uint8_t> flashFileBytes(double stamp, uint32_t controllerData, const std::vector<FlashChannel>& channels);

// The channels of the archives of a kind at controller time `now`: each archive with its code
// (head, continuation of its level, or extended), the reporting settings of the controller.
std::vector<FlashChannel> flashChannels(const Archives& archives, ArchiveKind kind, double now);

// Writes the three files under `dir`/SSSS (SSSS the serial number as four upper-case
// hexadecimal digits), named by the time stamp yymmddhh with the extensions .HNS, .SNS and
// .MNS. False with `error` when a file cannot be written.
bool exportFlashFiles(const Archives& archives, double now, unsigned serial, const std::string& dir,
                      std::vector<std::string>& written, std::string& error);

} // namespace kv::sim
