#pragma once
#include <functional>
#include <memory>
#include <string>

#include "collection/ArchiveStore.h"

struct pg_conn;
struct pg_result;

namespace kv {

// The shared store: a PostgreSQL database that several dispatchers' machines write at once.
// The same tables and the same rules as the embedded file: the program creates the schema and
// brings an older one up to date (one program at a time, under a server-wide lock), each
// controller's values go in one transaction, a rewritten value changes nothing.
class PostgresArchiveStore final : public ArchiveStore {
public:
    static constexpr int kSchemaVersion = 2;

    // `uri` is a libpq connection URI (postgresql://…); a password may also come from
    // PGPASSWORD or ~/.pgpass. Null with the reason in `status` when the server cannot be
    // reached or its database is not such a store.
    // `snapshot`: a read-only session in one repeatable-read transaction (StoreAccess::Snapshot).
    static std::unique_ptr<PostgresArchiveStore> open(const std::string& uri, StoreStatus& status,
                                                      bool snapshot = false);
    ~PostgresArchiveStore() override;
    // The URI as messages show it, its password replaced by "***".
    static std::string shown(const std::string& uri);
    PostgresArchiveStore(const PostgresArchiveStore&) = delete;
    PostgresArchiveStore& operator=(const PostgresArchiveStore&) = delete;

    StoreStatus write(const StoredController& controller, const std::vector<StoredValue>& values) override;
    StoreStatus read(const StoredController& controller, StoredKind kind, int archive, double from, double to,
                     std::vector<StoredValue>& out) override;
    StoreStatus newest(const StoredController& controller, StoredKind kind, int archive, double& out) override;
    StoreStatus logCollection(const StoredController& controller, const StoredCollection& run) override;
    StoreStatus collections(const StoredController& controller, std::vector<StoredCollection>& out) override;
    StoreStatus controllers(std::vector<StoredController>& out) override;
    StoreStatus span(const StoredController& controller, StoredKind kind, double& first, double& last) override;

private:
    PostgresArchiveStore(pg_conn* db, const std::string& uri) : db_(db), uri_(uri), shown_(shown(uri)) {}
    StoreStatus migrate();
    StoreStatus failure(const std::string& what, const std::string& reason) const;
    // A failed statement's status; its SQLSTATE is kept to tell a conflict worth retrying.
    StoreStatus failed(const std::string& what, pg_result* r);
    StoreStatus controllerId(const StoredController& c, bool create, long long& id);
    StoreStatus inTransaction(const std::function<StoreStatus()>& body);

    pg_conn* db_;
    std::string uri_;
    std::string shown_;   // the URI without its password
    std::string lastState_;
};

} // namespace kv
