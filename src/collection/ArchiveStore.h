#pragma once
#include <string>
#include <utility>
#include <vector>

// The store of collected archive values: what the controllers' archives held, kept after the
// line is down, so reports can be built also on a day a controller does not answer. The store
// behind this interface may be an embedded file or a shared server; collection and reports
// see only this.

namespace kv {

enum class StoredKind { Hourly = 1, Daily = 2, Monthly = 3, Interval = 4 };
enum class StoredFormat { Floating = 0, Integer = 1 };
// Where a value came from: read over the line, or from a file the controller wrote to a
// USB flash drive.
enum class StoredSource { Line = 0, Flash = 1 };

// A controller as the operator names it, with its serial number or network identity: two
// controllers of one name at different places stay apart.
struct StoredController {
    std::string name;
    std::string identity;
};

struct StoredValue {
    StoredKind kind = StoredKind::Hourly;
    int archive = 0;
    double time = 0;       // the archive's time stamp (days since 1899-12-30)
    double value = 0;      // integers as reals, exactly
    StoredFormat format = StoredFormat::Floating;
    double readTime = 0;   // when it was read
    StoredSource source = StoredSource::Line;
};

// One controller's collection, as the log of collections keeps it.
struct StoredCollection {
    double started = 0;
    double finished = 0;
    bool ok = false;
    std::string message;   // the failure's text; empty when ok
};

// A failed store operation carries its reason; nothing is thrown.
struct StoreStatus {
    bool ok = true;
    std::string message;
    long changed = 0;      // rows a write added or replaced
    static StoreStatus failed(std::string m) { return {false, std::move(m), 0}; }
};

class ArchiveStore {
public:
    virtual ~ArchiveStore() = default;

    // Writes one controller's values as a whole: all of them or, on a failure, none. A value
    // already stored under the same controller, kind, archive and time stamp is replaced only
    // when it differs, so rereading a margin changes nothing.
    virtual StoreStatus write(const StoredController& controller, const std::vector<StoredValue>& values) = 0;

    // The values of one archive with from <= time <= to, oldest first.
    virtual StoreStatus read(const StoredController& controller, StoredKind kind, int archive, double from, double to,
                             std::vector<StoredValue>& out) = 0;

    // The newest time stamp stored for the archive; 0 when none.
    virtual StoreStatus newest(const StoredController& controller, StoredKind kind, int archive, double& out) = 0;

    virtual StoreStatus logCollection(const StoredController& controller, const StoredCollection& run) = 0;
    virtual StoreStatus collections(const StoredController& controller, std::vector<StoredCollection>& out) = 0;

    // Every controller the store knows, by name and then identity, so reports can offer them.
    // A store that cannot list them says so.
    virtual StoreStatus controllers(std::vector<StoredController>& out)
    {
        out.clear();
        return StoreStatus::failed("Хранилище архивов не перечисляет контроллеры");
    }

    // The oldest and newest time stamps stored of a kind, over all its archives; both 0 when
    // none is stored.
    virtual StoreStatus span(const StoredController& controller, StoredKind kind, double& first, double& last)
    {
        (void)controller;
        (void)kind;
        first = last = 0;
        return StoreStatus::failed("Хранилище архивов не сообщает, за какое время хранит архивы");
    }
};

} // namespace kv
