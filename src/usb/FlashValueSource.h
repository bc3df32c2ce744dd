#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "collection/ArchiveStore.h"
#include "reports/ArchiveReport.h"
#include "usb/FlashFiles.h"

// Archive values for a report taken from the files a controller copied to a flash drive instead
// of from the line: the newest file of the report's kind for the serial number, each archive
// read with the descriptor text its own file gives.

namespace kv::usb {

class FlashValueSource final : public ArchiveValueSource {
public:
    FlashValueSource(std::string root, unsigned serial, TraceLog* diag = nullptr)
        : root_(std::move(root)), serial_(serial), diag_(diag) {}

    // Files are looked for again at each report: the drive may have been changed meanwhile.
    void beginReport() override;
    // No file, a file the header test refuses and an archive the file does not hold all read
    // as nothing for the period; error() then tells which message the header test gave.
    ArchiveReadResult read(const ArchiveReadRequest& request) override;

    const std::string& error() const { return error_; }
    // The file the reads of a kind (1 hourly, 2 daily, 3 monthly) use; empty when none.
    const std::string& fileFor(int kind);
    // Every value the file of a kind holds, each channel with its continuations as the line
    // reads it, to be kept in the store (source Flash); empty when there is no such file or
    // error() refuses it.
    std::vector<StoredValue> storedValues(int kind, double readTime);

private:
    struct Found {
        bool looked = false;
        std::string path;
        std::vector<uint8_t> bytes;
        ChannelList channels;
    };
    Found& found(int kind);

    std::string root_;
    unsigned serial_;
    TraceLog* diag_;
    std::array<Found, 3> files_;
    std::string error_;
};

} // namespace kv::usb
