/*
 * Keeps the archive store in one SQLite file. open either begins a read-only transaction and
 * checks that the schema is current, or switches the file to WAL, turns on foreign keys and runs
 * the migrations in one write transaction, retrying while the file is busy. Writes run through
 * inTransaction under BEGIN IMMEDIATE. Reads first look up the controller's id without creating
 * it, and return empty results with an ok status for a controller the file does not know. failure
 * records the primary result code, which open uses to decide whether to try again.
 */
#include "collection/SqliteArchiveStore.h"

#include "collection/StoredRows.h"

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>

namespace kv {

namespace {

using stored::stampOf;
using stored::timeOf;

// One statement, finalized on every path.
class Statement {
public:
    // A length of -1 reads the SQL up to its terminating NUL; when preparing fails, st_ stays
    // null, and finalizing null does nothing.
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Call this before the first step(): step() overwrites the code it reads.
    bool prepared() const { return rc_ == SQLITE_OK; }
    void bind(int i, long long v) { sqlite3_bind_int64(st_, i, v); }
    void bind(int i, int v) { sqlite3_bind_int(st_, i, v); }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away right after binding.
    void bind(int i, const std::string& v) { sqlite3_bind_text(st_, i, v.c_str(), int(v.size()), SQLITE_TRANSIENT); }
    // SQLite keeps no NaN: a real that is not a number (a controller's failed value) is NULL.
    void bindReal(int i, double v)
    {
        // This NULL is read back as NaN by real(), so a failed value survives the round trip.
        if (std::isnan(v))
            sqlite3_bind_null(st_, i);
        else
            sqlite3_bind_double(st_, i, v);
    }
    int step() { return rc_ = sqlite3_step(st_); }
    // Resetting keeps the earlier bindings; write rebinds all eight parameters for every row
    // anyway.
    void reset() { sqlite3_reset(st_); }
    long long integer(int c) { return sqlite3_column_int64(st_, c); }
    double real(int c)
    {
        return sqlite3_column_type(st_, c) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                            : sqlite3_column_double(st_, c);
    }
    std::string text(int c)
    {
        const auto* p = sqlite3_column_text(st_, c);
        // A NULL text column reads as an empty string.
        return p ? reinterpret_cast<const char*>(p) : "";
    }

private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_OK;
};

// Each step brings the schema from the version before it to its own; a file is never left
// between two versions, as all steps run in one transaction.
const char* const kMigrations[] = {
    // 1: controllers and their archive values.
    "CREATE TABLE controllers ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " identity TEXT NOT NULL,"
    " UNIQUE (name, identity));"
    "CREATE TABLE archive_values ("
    " controller INTEGER NOT NULL REFERENCES controllers (id),"
    " kind INTEGER NOT NULL,"
    " archive INTEGER NOT NULL,"
    " stamp INTEGER NOT NULL,"
    " value REAL,"
    " format INTEGER NOT NULL,"
    " read_time REAL NOT NULL,"
    " source INTEGER NOT NULL,"
    " PRIMARY KEY (controller, kind, archive, stamp)) WITHOUT ROWID;",
    // 2: the log of collections, so a controller that failed tonight can be told from one
    // that had nothing new.
    "CREATE TABLE collections ("
    " controller INTEGER NOT NULL REFERENCES controllers (id),"
    " started REAL NOT NULL,"
    " finished REAL NOT NULL,"
    " ok INTEGER NOT NULL,"
    " message TEXT NOT NULL);"
    "CREATE INDEX collections_by_controller ON collections (controller, started);",
};
// Step v+1 is kMigrations[v], so the array must hold exactly one entry per version: migrate's loop
// would read past its end otherwise.
static_assert(std::size(kMigrations) == SqliteArchiveStore::kSchemaVersion);

// A test of an interrupted collection kills the process at a known point inside a write's
// transaction: KV_TEST_STOP_IN_WRITE=N:M stops the process (SIGSTOP) after the M-th row of
// its N-th write, for the test to kill it there. Unset, nothing happens.
void stopIfAsked(long write, long row)
{
    // Parsed once, on the first call. Unset or malformed gives {0, 0}, which never matches, as
    // write and row counts start at 1. For example, "3:5" stops the process after the fifth row of
    // its third write.
    static const std::pair<long, long> at = [] {
        long n = 0, m = 0;
        const char* e = std::getenv("KV_TEST_STOP_IN_WRITE");
        if (!e || std::sscanf(e, "%ld:%ld", &n, &m) != 2)
            return std::pair<long, long>{0, 0};
        return std::pair<long, long>{n, m};
    }();
#ifdef SIGSTOP
    // Only where the platform has SIGSTOP; elsewhere the request is ignored.
    if (at.first == write && at.second == row)
        std::raise(SIGSTOP);
#else
    (void)at;
    (void)write;
    (void)row;
#endif
}

} // namespace

std::unique_ptr<SqliteArchiveStore> SqliteArchiveStore::open(const std::string& path, StoreStatus& status, bool snapshot)
{
    sqlite3* db = nullptr;
    // A snapshot never creates the file, so a missing file fails here; a writer creates it.
    const int flags = snapshot ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The handle is closed even on failure, since open may return one along with its error.
        status = StoreStatus::failed("Хранилище архивов " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close(db);
        return nullptr;
    }
    // The store owns the handle from here, so its destructor closes it on every later return.
    std::unique_ptr<SqliteArchiveStore> store(new SqliteArchiveStore(db, path));
    // A collection at night and a report by day may meet: the later one waits a while
    // instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    // Extended codes make the messages more exact; failure masks them back to primary codes.
    sqlite3_extended_result_codes(db, 1);
    if (snapshot) {
        // One read transaction from the first read to the end: in WAL mode a reader keeps the
        // state of its first read while a collection commits.
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // snapshot_ is still false here, so the destructor does not roll back a transaction
            // that never began.
            status = store->failure("");
            return nullptr;
        }
        store->snapshot_ = true;
        status = store->checkSchema();
        return status.ok ? std::move(store) : nullptr;
    }
    // Several programs opening a new store at once meet on its first steps in ways the busy
    // handler does not wait for (SQLite gives up at once where waiting could deadlock), so those
    // steps are tried again for a while before the store is refused.
    for (int attempt = 0;; ++attempt) {
        // Up to 501 attempts with 20 ms sleeps between them, about ten seconds in all. Any error
        // other than busy or locked gives up at once.
        status = store->prepare();
        if (status.ok)
            return store;
        if ((store->lastError_ != SQLITE_BUSY && store->lastError_ != SQLITE_LOCKED) || attempt >= 500)
            return nullptr;
        sqlite3_sleep(20);
    }
}

StoreStatus SqliteArchiveStore::prepare()
{
    // Cleared so that a refusal not made by failure(), such as an unknown schema version, is not
    // taken for a busy file and retried.
    lastError_ = 0;
    {
        Statement wal(db_, "PRAGMA journal_mode=WAL");
        if (!wal.prepared() || wal.step() != SQLITE_ROW)
            return failure("");
    }
    // Foreign keys are a setting of the connection, not of the file, so every open turns them on.
    if (sqlite3_exec(db_, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure("");
    return migrate();
}

SqliteArchiveStore::~SqliteArchiveStore()
{
    // Ends the read transaction begun in open.
    if (snapshot_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

StoreStatus SqliteArchiveStore::schemaVersion(int& version, int& rows)
{
    // With several rows, version is the last one read. A file without this table fails to prepare
    // here, which is how a snapshot refuses a file that is not a store.
    version = rows = 0;
    Statement q(db_, "SELECT version FROM schema_version");
    if (!q.prepared())
        return failure("");
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        version = int(q.integer(0));
        ++rows;
    }
    if (rc != SQLITE_DONE)
        return failure("");
    if (const std::string refusal = stored::versionRefusal(path_, rows, version, kSchemaVersion); !refusal.empty())
        return StoreStatus::failed(refusal);
    return {};
}

StoreStatus SqliteArchiveStore::checkSchema()
{
    int version = 0, rows = 0;
    if (StoreStatus s = schemaVersion(version, rows); !s.ok)
        return s;
    // A reader changes nothing, not even an older schema: a collection brings it up to date.
    if (version != kSchemaVersion)
        return StoreStatus::failed("Хранилище архивов " + path_ + ": версия схемы " + std::to_string(version)
                                   + "; откройте его для записи (сбором архивов), чтобы обновить схему");
    return {};
}

StoreStatus SqliteArchiveStore::failure(const std::string& what) const
{
    // The mask turns an extended code into its primary one: SQLITE_BUSY_SNAPSHOT (517) becomes
    // SQLITE_BUSY (5).
    lastError_ = sqlite3_errcode(db_) & 0xff;
    std::string m = "Хранилище архивов " + path_ + ": ";
    if (!what.empty())
        m += what + ": ";
    return StoreStatus::failed(m + sqlite3_errmsg(db_));
}

StoreStatus SqliteArchiveStore::inTransaction(const std::function<StoreStatus()>& body)
{
    // IMMEDIATE takes the write lock up front, so two writers wait for each other instead of
    // one failing half-way.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure("");
    // The body must not begin a transaction of its own. A failed body or a failed commit rolls
    // back; the result of the rollback is ignored.
    StoreStatus s = body();
    if (s.ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        s = failure("");
    if (!s.ok)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return s;
}

StoreStatus SqliteArchiveStore::migrate()
{
    return inTransaction([this]() -> StoreStatus {
        // Created inside the write transaction, so two programs opening a new file cannot both run
        // the migrations.
        if (sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", nullptr, nullptr,
                         nullptr)
            != SQLITE_OK)
            return failure("");
        int version = 0;
        int rows = 0;
        if (StoreStatus s = schemaVersion(version, rows); !s.ok)
            return s;
        const bool hasRow = rows == 1;
        if (version == kSchemaVersion)
            return {};
        // Only the missing steps run: a version 1 file gets step 2 and an UPDATE, and a new file
        // (no row, version 0) gets both steps and an INSERT.
        for (int v = version; v < kSchemaVersion; ++v)
            if (sqlite3_exec(db_, kMigrations[v], nullptr, nullptr, nullptr) != SQLITE_OK)
                return failure("переход к версии схемы " + std::to_string(v + 1));
        Statement set(db_, hasRow ? "UPDATE schema_version SET version = ?" : "INSERT INTO schema_version VALUES (?)");
        set.bind(1, kSchemaVersion);
        if (!set.prepared() || set.step() != SQLITE_DONE)
            return failure("");
        return {};
    });
}

StoreStatus SqliteArchiveStore::controllerId(const StoredController& c, bool create, long long& id)
{
    id = 0;
    if (create) {
        // The UNIQUE (name, identity) constraint makes this a no-op for a known controller; the
        // SELECT then finds the id either way.
        Statement ins(db_, "INSERT OR IGNORE INTO controllers (name, identity) VALUES (?, ?)");
        ins.bind(1, c.name);
        ins.bind(2, c.identity);
        if (!ins.prepared() || ins.step() != SQLITE_DONE)
            return failure("");
    }
    Statement q(db_, "SELECT id FROM controllers WHERE name = ? AND identity = ?");
    q.bind(1, c.name);
    q.bind(2, c.identity);
    if (!q.prepared())
        return failure("");
    const int rc = q.step();
    // No row with `create` false leaves id 0 and an ok status, which callers take as nothing
    // stored.
    if (rc == SQLITE_ROW)
        id = q.integer(0);
    else if (rc != SQLITE_DONE)
        return failure("");
    return {};
}

StoreStatus SqliteArchiveStore::write(const StoredController& controller, const std::vector<StoredValue>& values)
{
    long changed = 0;
    // Counted across every store in the process, and used only by stopIfAsked.
    static std::atomic<long> writes = 0;
    const long write = ++writes;
    long row = 0;
    StoreStatus result = inTransaction([&]() -> StoreStatus {
        long long id = 0;
        if (StoreStatus s = controllerId(controller, true, id); !s.ok)
            return s;
        // A row read again with the same value and format stays as it was, its first read
        // time included; a differing one is replaced by the newer read.
        Statement up(db_,
                     "INSERT INTO archive_values (controller, kind, archive, stamp, value, format, read_time, source)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                     " ON CONFLICT (controller, kind, archive, stamp) DO UPDATE SET"
                     " value = excluded.value, format = excluded.format, read_time = excluded.read_time,"
                     " source = excluded.source"
                     " WHERE archive_values.value IS NOT excluded.value OR archive_values.format <> excluded.format");
        // IS NOT compares NULLs as equal, so a failed value read again stays, while a value that
        // became NULL or stopped being NULL is replaced.
        if (!up.prepared())
            return failure("");
        for (const StoredValue& v : values) {
            up.reset();
            up.bind(1, id);
            up.bind(2, int(v.kind));
            up.bind(3, v.archive);
            up.bind(4, stampOf(v.time));
            up.bindReal(5, v.value);
            up.bind(6, int(v.format));
            up.bindReal(7, v.readTime);
            up.bind(8, int(v.source));
            if (up.step() != SQLITE_DONE)
                return failure("");
            // 1 for an inserted or replaced row, 0 when the conflict's WHERE keeps the old one.
            // For example, 10 values of which 3 are new, 2 differ and 5 match give 5.
            changed += sqlite3_changes(db_);
            // Called after the row's step, inside the open transaction, so a process killed here
            // leaves the row uncommitted.
            stopIfAsked(write, ++row);
        }
        return {};
    });
    // Set only on success; a rolled-back write kept nothing.
    if (result.ok)
        result.changed = changed;
    return result;
}

StoreStatus SqliteArchiveStore::read(const StoredController& controller, StoredKind kind, int archive, double from,
                                     double to, std::vector<StoredValue>& out)
{
    out.clear();
    long long id = 0;
    if (StoreStatus s = controllerId(controller, false, id); !s.ok || id == 0)
        return s;
    // BETWEEN includes both ends.
    Statement q(db_,
                "SELECT stamp, value, format, read_time, source FROM archive_values"
                " WHERE controller = ? AND kind = ? AND archive = ? AND stamp BETWEEN ? AND ? ORDER BY stamp");
    q.bind(1, id);
    q.bind(2, int(kind));
    q.bind(3, archive);
    q.bind(4, stampOf(from));
    q.bind(5, stampOf(to));
    if (!q.prepared())
        return failure("");
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        out.push_back(stored::valueOf(kind, archive, q.integer(0), q.real(1), q.integer(2), q.real(3), q.integer(4)));
    // A failure part-way through discards the rows already read.
    if (rc != SQLITE_DONE) {
        out.clear();
        return failure("");
    }
    return {};
}

StoreStatus SqliteArchiveStore::newest(const StoredController& controller, StoredKind kind, int archive, double& out)
{
    out = 0;
    long long id = 0;
    if (StoreStatus s = controllerId(controller, false, id); !s.ok || id == 0)
        return s;
    Statement q(db_, "SELECT max(stamp) FROM archive_values WHERE controller = ? AND kind = ? AND archive = ?");
    q.bind(1, id);
    q.bind(2, int(kind));
    q.bind(3, archive);
    // With no rows, max() returns one NULL row; the column then reads as 0, and out becomes
    // timeOf(0).
    if (!q.prepared() || q.step() != SQLITE_ROW)
        return failure("");
    out = timeOf(q.integer(0));
    return {};
}

StoreStatus SqliteArchiveStore::logCollection(const StoredController& controller, const StoredCollection& run)
{
    return inTransaction([&]() -> StoreStatus {
        long long id = 0;
        // The controller's row is created here too, so a controller whose first collection fails
        // still has its run logged.
        if (StoreStatus s = controllerId(controller, true, id); !s.ok)
            return s;
        Statement ins(db_, "INSERT INTO collections (controller, started, finished, ok, message) VALUES (?, ?, ?, ?, ?)");
        ins.bind(1, id);
        ins.bindReal(2, run.started);
        ins.bindReal(3, run.finished);
        ins.bind(4, run.ok ? 1 : 0);
        ins.bind(5, run.message);
        if (!ins.prepared() || ins.step() != SQLITE_DONE)
            return failure("");
        return {};
    });
}

StoreStatus SqliteArchiveStore::collections(const StoredController& controller, std::vector<StoredCollection>& out)
{
    out.clear();
    long long id = 0;
    if (StoreStatus s = controllerId(controller, false, id); !s.ok || id == 0)
        return s;
    Statement q(db_, "SELECT started, finished, ok, message FROM collections WHERE controller = ? ORDER BY started");
    q.bind(1, id);
    if (!q.prepared())
        return failure("");
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        out.push_back({q.real(0), q.real(1), q.integer(2) != 0, q.text(3)});
    if (rc != SQLITE_DONE) {
        out.clear();
        return failure("");
    }
    return {};
}

StoreStatus SqliteArchiveStore::controllers(std::vector<StoredController>& out)
{
    out.clear();
    // Lists every controller in the file, values or not.
    Statement q(db_, "SELECT name, identity FROM controllers ORDER BY name, identity");
    if (!q.prepared())
        return failure("");
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        out.push_back({q.text(0), q.text(1)});
    if (rc != SQLITE_DONE) {
        out.clear();
        return failure("");
    }
    return {};
}

StoreStatus SqliteArchiveStore::span(const StoredController& controller, StoredKind kind, double& first, double& last)
{
    first = last = 0;
    long long id = 0;
    if (StoreStatus s = controllerId(controller, false, id); !s.ok || id == 0)
        return s;
    Statement q(db_, "SELECT min(stamp), max(stamp), count(*) FROM archive_values WHERE controller = ? AND kind = ?");
    q.bind(1, id);
    q.bind(2, int(kind));
    if (!q.prepared() || q.step() != SQLITE_ROW)
        return failure("");
    // min and max of no rows are NULL, so the count decides; without rows, first and last stay 0.
    if (q.integer(2) > 0) {
        first = timeOf(q.integer(0));
        last = timeOf(q.integer(1));
    }
    return {};
}

} // namespace kv
