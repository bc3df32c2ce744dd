#pragma once
#include <functional>
#include <memory>
#include <string>

#include "collection/ArchiveStore.h"

struct sqlite3;

namespace kv {

// The embedded store: one SQLite file (by default `Archives.db` in the work folder) in WAL
// mode, so a report can read while a collection writes. Opening creates the schema or brings
// an older one up to date; a file that is not such a store is refused with the reason.
class SqliteArchiveStore final : public ArchiveStore {
public:
    // The schema this program writes; the table `schema_version` holds the file's.
    static constexpr int kSchemaVersion = 2;

    // Null with the reason in `status` when the file cannot be opened as a store. `snapshot`:
    // read only, in one read transaction from the first read to the end (StoreAccess::Snapshot).
    static std::unique_ptr<SqliteArchiveStore> open(const std::string& path, StoreStatus& status,
                                                    bool snapshot = false);
    ~SqliteArchiveStore() override;
    SqliteArchiveStore(const SqliteArchiveStore&) = delete;
    SqliteArchiveStore& operator=(const SqliteArchiveStore&) = delete;

    StoreStatus write(const StoredController& controller, const std::vector<StoredValue>& values) override;
    StoreStatus read(const StoredController& controller, StoredKind kind, int archive, double from, double to,
                     std::vector<StoredValue>& out) override;
    StoreStatus newest(const StoredController& controller, StoredKind kind, int archive, double& out) override;
    StoreStatus logCollection(const StoredController& controller, const StoredCollection& run) override;
    StoreStatus collections(const StoredController& controller, std::vector<StoredCollection>& out) override;
    StoreStatus controllers(std::vector<StoredController>& out) override;
    StoreStatus span(const StoredController& controller, StoredKind kind, double& first, double& last) override;

private:
    SqliteArchiveStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    StoreStatus migrate();
    // The version the file's schema_version table holds (0 without a row), and its rows; fails
    // on a table this program cannot read.
    StoreStatus schemaVersion(int& version, int& rows);
    // A snapshot reader's check that the file is a store of this program's schema.
    StoreStatus checkSchema();
    StoreStatus failure(const std::string& what) const;
    // Switches the file to WAL and brings its schema up to date.
    StoreStatus prepare();
    // The controller's row id: 0 when it has none and `create` is false.
    StoreStatus controllerId(const StoredController& c, bool create, long long& id);
    StoreStatus inTransaction(const std::function<StoreStatus()>& body);

    sqlite3* db_;
    std::string path_;
    mutable int lastError_ = 0;   // the primary result code of the last failure
    bool snapshot_ = false;       // opened for reading in one read transaction
};

} // namespace kv
