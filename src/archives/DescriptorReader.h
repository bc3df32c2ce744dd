#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "archives/ArchiveDescriptors.h"
#include "archives/EventDescriptors.h"
#include "protocol/ExchangeResult.h"

// Reading the archive descriptors of one kind from the controller into its table, as the
// descriptor window does in its read mode (and the command-line tool without a window).

namespace kv {

class Commands;
class Exchange;
class EventPump;
class Operator;
class SerialPort;

constexpr int kIntervalNameCount = 13;

// Everything the program keeps about the controller's archives for the whole run: the four
// descriptor tables, the event descriptors and the interval names read from the controller.
struct ArchiveDescriptorStore {
    std::array<ArchiveDescriptorTable, 4> tables;
    EventDescriptorTable events;
    std::array<std::string, kIntervalNameCount> intervalNames;

    ArchiveDescriptorStore();
    ArchiveDescriptorTable& table(ArchiveKind k) { return tables[std::size_t(k)]; }
    const ArchiveDescriptorTable& table(ArchiveKind k) const { return tables[std::size_t(k)]; }
};

// "Архив " + n: the name of an interval archive the controller has no name for.
std::string defaultIntervalName(int n);
// One 16-byte name field of the controller's interval names, as text.
std::string convertControllerName(const uint8_t* field, std::size_t size);

// Kind names of the window's texts.
const char* pluralGenitive(ArchiveKind k);     // "часовых", ..., "интервалов"
const char* singularGenitive(ArchiveKind k);   // "часового", "суточного", "месячного"

struct DescriptorCounts {
    int described = 0;
    int linked = 0;
    int extended = 0;
};

class DescriptorReader {
public:
    struct Context {
        Commands* commands = nullptr;
        Exchange* engine = nullptr;
        SerialPort* port = nullptr;
        Operator* op = nullptr;
        EventPump* pump = nullptr;
        int channelType = 0;
        int modelIndex = 1;
        // The catalog's format of a parameter code (class-and-index byte, number).
        std::function<std::optional<uint8_t>(uint8_t, uint8_t)> formatOf;
        // The access password check with the open password, without message: -1 refused.
        std::function<ExchangeResult()> openPasswordCheck;
        std::function<void(int percent)> progress;
    };

    enum class Outcome { Done, Failed, PortFailed };

    DescriptorReader(Context ctx, ArchiveDescriptorStore& store) : ctx_(std::move(ctx)), store_(store) {}

    // Reads archives 0 .. count - 1 of `kind` (interval names first for kind 3). Exchange
    // errors ask "... Продолжить ?": Yes reads the same archive again, No ends with Failed.
    // A write failure on the port shows its message and ends with PortFailed; the caller
    // closes the port. Only a read that is Done changes the table and the interval names.
    Outcome read(ArchiveKind kind, int count);
    // The names of the interval archives (defaults on CAN-BUS and behind a password).
    void readIntervalNames();

    // Decodes the reply (b0, b1) to archive n into its slot; a format read may follow.
    void decode(ArchiveKind kind, int n, int count, uint8_t b0, uint8_t b1);

private:
    Outcome readInto(ArchiveKind kind, int count);
    ExchangeResult readPair(uint8_t high, uint8_t low, uint8_t& b0, uint8_t& b1);

    Context ctx_;
    ArchiveDescriptorStore& store_;
};

// The counts shown after a filling; continuation slots take their head's format.
DescriptorCounts countDescriptors(ArchiveDescriptorTable& table, int count);

} // namespace kv
