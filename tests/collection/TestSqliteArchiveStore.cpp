/*
 * Opens the SQLite archive store on real files in a per-test temporary folder. It covers schema
 * creation in WAL mode on an empty or new file, migration of a version-one file with its rows
 * kept, refusal with a reason for files that are not a store, an error rather than a crash on a
 * damaged file, and read-only snapshot readers beside a writer. After the store acts, most checks
 * ask the file directly with a separate SQLite query, so the store's own answers are not the only
 * evidence.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "StoreRows.h"
#include "TempFolder.h"
#include "collection/SqliteArchiveStore.h"
#include "text/DateTime.h"

namespace fs = std::filesystem;
using namespace kv;
using kv::test::hourly;

namespace {

class SqliteStore : public ::testing::Test {
protected:
    std::string path(const std::string& name = "Archives.db") const { return (dir_ / name).string(); }

    // Opens through the store and records a failure with the status message when the open fails.
    // The caller still receives the null pointer and decides whether to stop.
    std::unique_ptr<SqliteArchiveStore> open(const std::string& p)
    {
        StoreStatus s;
        auto store = SqliteArchiveStore::open(p, s);
        EXPECT_TRUE(s.ok) << s.message;
        EXPECT_TRUE(store);
        return store;
    }

    // What the file says about itself, asked without the store.
    static std::string ask(const std::string& p, const char* sql) { return test::askSqlite(p, sql); }

    const test::TempFolder dir_ = test::TempFolder::forTest("kv_sqlite");
    const double day_ = text::encodeDate(2026, 11, 1);
    const StoredController boiler_{"Котельная 1", "12345"};
};

TEST_F(SqliteStore, AnEmptyFileGetsTheWholeSchemaInWalMode)
{
    // Creates a zero-byte file. The loop then opens that empty file and a file that does not exist
    // yet, and both must get the full schema.
    std::ofstream(path()).flush();
    for (const std::string& p : {path(), path("new.db")}) {
        ASSERT_TRUE(open(p)) << p;
        EXPECT_EQ(ask(p, "SELECT version FROM schema_version"), std::to_string(SqliteArchiveStore::kSchemaVersion));
        EXPECT_EQ(ask(p, "PRAGMA journal_mode"), "wal");
        EXPECT_EQ(ask(p, "SELECT count(*) FROM sqlite_master WHERE name IN ('controllers', 'archive_values', 'collections')"),
                  "3");
    }
    // Opening again migrates nothing and keeps one version row.
    ASSERT_TRUE(open(path()));
    // A second open of the same file must neither re-create the schema nor add another version
    // row.
    EXPECT_EQ(ask(path(), "SELECT count(*) FROM schema_version"), "1");
}

TEST_F(SqliteStore, AVersionOneFileIsBroughtUpToDateWithItsValues)
{
    // A store as the first schema left it: values, no log of collections.
    sqlite3* db = nullptr;
    // The version-one file is built with raw SQLite calls, so none of the store's own code takes
    // part. It has values but no collections table.
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);"
                           "CREATE TABLE controllers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, identity TEXT NOT NULL,"
                           " UNIQUE (name, identity));"
                           "CREATE TABLE archive_values (controller INTEGER NOT NULL REFERENCES controllers (id),"
                           " kind INTEGER NOT NULL, archive INTEGER NOT NULL, stamp INTEGER NOT NULL, value REAL,"
                           " format INTEGER NOT NULL, read_time REAL NOT NULL, source INTEGER NOT NULL,"
                           " PRIMARY KEY (controller, kind, archive, stamp)) WITHOUT ROWID;"
                           "INSERT INTO controllers VALUES (1, 'Котельная 1', '12345');"
                           "INSERT INTO archive_values VALUES (1, 1, 3, 3964204800, 42.5, 0, 46327.0, 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto store = open(path());
    ASSERT_TRUE(store);
    // Opening the file migrates it to version 2. The stamp is stored in seconds and read back in
    // days, so 3964204800 / 86400 gives day 45882.
    EXPECT_EQ(ask(path(), "SELECT version FROM schema_version"), "2");
    std::vector<StoredValue> back;
    ASSERT_TRUE(store->read(boiler_, StoredKind::Hourly, 3, 0, 1e6, back).ok);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_DOUBLE_EQ(back[0].value, 42.5);
    EXPECT_NEAR(back[0].time, 3964204800 / 86400.0, 1e-9);

    // The collections log must exist after the migration; this logs a failed run and reads it
    // back.
    ASSERT_TRUE(store->logCollection(boiler_, {day_ + 1, day_ + 1.01, false, "Нет связи с ЗЕНТАР"}).ok);
    std::vector<StoredCollection> runs;
    ASSERT_TRUE(store->collections(boiler_, runs).ok);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].ok);
    EXPECT_EQ(runs[0].message, "Нет связи с ЗЕНТАР");
}

TEST_F(SqliteStore, AFileThatIsNoSuchStoreIsRefusedWithTheReason)
{
    struct Case {
        const char* what;
        std::string file;
        std::string reason;
    };
    // A text file with a few thousand bytes of non-database content, which SQLite must refuse to
    // open as a database.
    std::ofstream(path("text.db")) << "[Parametr]\r\nPort=Com1\r\n" << std::string(2000, 'x');
    const Case cases[] = {
        {"a text file", path("text.db"), "not a database"},
        {"a missing folder", path("nowhere/Archives.db"), "unable to open"},
        {"a folder", dir_.string(), "Хранилище архивов"},
    };
    for (const Case& c : cases) {
        StoreStatus s;
        EXPECT_FALSE(SqliteArchiveStore::open(c.file, s)) << c.what;
        EXPECT_FALSE(s.ok) << c.what;
        // Every refusal must name the file and carry a reason. For the text file and the missing
        // folder the reason is SQLite's own wording; for the folder it is the store's own name.
        EXPECT_NE(s.message.find(c.file), std::string::npos) << c.what << ": " << s.message;
        EXPECT_NE(s.message.find(c.reason), std::string::npos) << c.what << ": " << s.message;
    }
}

TEST_F(SqliteStore, ADamagedFileGivesAnErrorNotACrash)
{
    {
        // The 5000 hourly rows spread over many pages. The scope closes the store before the file
        // is damaged.
        auto store = open(path());
        std::vector<StoredValue> rows;
        for (int h = 0; h < 5000; ++h)
            rows.push_back(hourly(1, day_ + h / 24.0, h, day_));
        ASSERT_TRUE(store->write(boiler_, rows).ok);
    }
    {
        // Overwrites eight 4096-byte pages with 0xA5 bytes, starting at offset 3 × 4096.
        std::fstream f(path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 * 3);
        const std::string junk(4096 * 8, '\xA5');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    StoreStatus s;
    auto store = SqliteArchiveStore::open(path(), s);
    // The damage may show at open or only at the first read. In either case the status must fail
    // and name the store's path.
    if (store) {
        std::vector<StoredValue> back;
        s = store->read(boiler_, StoredKind::Hourly, 1, day_, day_ + 365, back);
    }
    EXPECT_FALSE(s.ok);
    EXPECT_NE(s.message.find("Хранилище архивов " + path()), std::string::npos) << s.message;
}

} // namespace

TEST_F(SqliteStore, ASnapshotReaderWritesNothingAndSeesOneStateWhileACollectionCommits)
{
    StoreStatus s;
    // The third argument opens the store as a reader. On a missing file it fails and creates
    // nothing.
    EXPECT_FALSE(SqliteArchiveStore::open(path("none.db"), s, true));
    EXPECT_FALSE(fs::exists(path("none.db"))) << "a reader creates no store";

    auto writer = open(path());
    ASSERT_TRUE(writer->write(boiler_, {hourly(0, day_, 1.0, day_)}).ok);
    auto reader = SqliteArchiveStore::open(path(), s, true);
    ASSERT_TRUE(reader) << s.message;
    std::vector<StoredValue> got;
    // The reader's first read fixes the state it sees from then on.
    ASSERT_TRUE(reader->read(boiler_, StoredKind::Hourly, 0, day_, day_ + 1, got).ok);
    ASSERT_EQ(got.size(), 1u);

    // The collection goes on; the reader still sees the state of its first read, a new one the new.
    ASSERT_TRUE(writer->write(boiler_, {hourly(0, day_ + 1.0 / 24, 2.0, day_), hourly(1, day_, 3.0, day_)}).ok);
    // After the writer commits two more rows, the reader still sees one row, and its span still
    // ends at day_. A reader opened later sees the new last hour.
    ASSERT_TRUE(reader->read(boiler_, StoredKind::Hourly, 0, day_, day_ + 1, got).ok);
    EXPECT_EQ(got.size(), 1u);
    double first = 0, last = 0;
    ASSERT_TRUE(reader->span(boiler_, StoredKind::Hourly, first, last).ok);
    EXPECT_DOUBLE_EQ(last, day_);
    auto later = SqliteArchiveStore::open(path(), s, true);
    ASSERT_TRUE(later->span(boiler_, StoredKind::Hourly, first, last).ok);
    EXPECT_NEAR(last, day_ + 1.0 / 24, 1e-9);
    EXPECT_DOUBLE_EQ(first, day_);

    // Whatever tries to write through it is refused.
    EXPECT_FALSE(reader->write(boiler_, {hourly(0, day_ + 2, 9.0, day_)}).ok);
    EXPECT_FALSE(reader->logCollection(boiler_, {day_, day_, true, ""}).ok);
}
