// What every store of collected archive values must do, the embedded SQLite file and the
// shared PostgreSQL database alike; the PostgreSQL one on a real server the test starts.
#include <gtest/gtest.h>
#ifndef KV_WITHOUT_POSTGRESQL
#include <libpq-fe.h>
#endif
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "StoreRows.h"
#include "TempFolder.h"
#include "collection/OpenStore.h"
#include "store/PostgresServer.h"
#include "text/DateTime.h"

namespace fs = std::filesystem;
using namespace kv;
using kv::test::hourly;

namespace {

enum class Backend { Sqlite, Postgres };

std::string nameOf(const ::testing::TestParamInfo<Backend>& p) { return p.param == Backend::Sqlite ? "Sqlite" : "Postgres"; }

class Store : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { spec_ = fresh(); }

    // A new empty store of the backend under test.
    std::string fresh()
    {
        if (GetParam() == Backend::Sqlite)
            return "sqlite:" + (dir_ / ("Archives" + std::to_string(++files_) + ".db")).string();
        std::string why;
        test::PostgresServer* server = test::PostgresServer::get(why);
        EXPECT_TRUE(server) << why;
        if (!server)
            return "postgresql://kv@/none?host=/nonexistent";
        const std::string uri = server->newDatabase(why);
        EXPECT_FALSE(uri.empty()) << why;
        return uri;
    }

    std::unique_ptr<ArchiveStore> open(const std::string& spec)
    {
        StoreStatus s;
        auto store = openArchiveStore(spec, "", s);
        EXPECT_TRUE(s.ok) << s.message;
        EXPECT_TRUE(store) << spec;
        return store;
    }
    std::unique_ptr<ArchiveStore> open() { return open(spec_); }

    // Statements and questions to the database itself, past the store.
    bool exec(const std::string& sql)
    {
        if (GetParam() == Backend::Sqlite) {
            sqlite3* db = nullptr;
            sqlite3_open(spec_.substr(7).c_str(), &db);
            const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
            EXPECT_TRUE(ok) << sql << ": " << sqlite3_errmsg(db);
            sqlite3_close(db);
            return ok;
        }
#ifdef KV_WITHOUT_POSTGRESQL
        ADD_FAILURE() << "this build has no PostgreSQL client";
        return false;
#else
        PGconn* db = PQconnectdb(spec_.c_str());
        PGresult* r = PQexec(db, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        EXPECT_TRUE(ok) << sql << ": " << PQerrorMessage(db);
        PQclear(r);
        PQfinish(db);
        return ok;
#endif
    }
    std::string ask(const std::string& sql)
    {
        if (GetParam() == Backend::Sqlite)
            return test::askSqlite(spec_.substr(7), sql);
        std::string answer = "?";
#ifndef KV_WITHOUT_POSTGRESQL
        PGconn* db = PQconnectdb(spec_.c_str());
        PGresult* r = PQexec(db, sql.c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            answer = PQgetvalue(r, 0, 0);
        PQclear(r);
        PQfinish(db);
#endif
        return answer;
    }

    const test::TempFolder dir_ = test::TempFolder::forTest("kv_store");
    std::string spec_;
    int files_ = 0;
    const double day_ = text::encodeDate(2026, 11, 1);
    const StoredController boiler_{"Котельная 1", "12345"};
};

TEST_P(Store, RereadingTheSameValuesChangesNothing)
{
    auto store = open();
    ASSERT_TRUE(store);
    std::vector<StoredValue> rows;
    for (int h = 0; h < 3; ++h)
        rows.push_back(hourly(1, day_ + h / 24.0, 60.5 + h, day_ + 1));
    EXPECT_EQ(store->write(boiler_, rows).changed, 3);

    // The same hours computed another way and read a day later.
    std::vector<StoredValue> again = rows;
    for (auto& v : again) {
        v.time = day_ + text::encodeTime(int(std::lround((v.time - day_) * 24)), 0, 0);
        v.readTime = day_ + 2;
    }
    const StoreStatus s = store->write(boiler_, again);
    EXPECT_TRUE(s.ok) << s.message;
    EXPECT_EQ(s.changed, 0);

    // A value the controller now holds differently replaces the stored one; so does the same
    // number held in another format.
    again[1].value = 99;
    again[2].format = StoredFormat::Integer;
    EXPECT_EQ(store->write(boiler_, again).changed, 2);
    EXPECT_EQ(store->write(boiler_, again).changed, 0);

    std::vector<StoredValue> back;
    ASSERT_TRUE(store->read(boiler_, StoredKind::Hourly, 1, day_, day_ + 1, back).ok);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_DOUBLE_EQ(back[0].readTime, day_ + 1);
    EXPECT_DOUBLE_EQ(back[1].value, 99);
    EXPECT_DOUBLE_EQ(back[1].readTime, day_ + 2);
    EXPECT_EQ(back[2].format, StoredFormat::Integer);
    EXPECT_EQ(ask("SELECT count(*) FROM archive_values"), "3");
}

TEST_P(Store, ReadsBackOneControllersArchiveOverAPeriodOldestFirst)
{
    auto store = open();
    ASSERT_TRUE(store);
    const StoredController elsewhere{"Котельная 1", "777"};
    std::vector<StoredValue> rows;
    for (int h = 0; h < 48; ++h)
        rows.push_back(hourly(1, day_ + h / 24.0, h, day_ + 3));
    rows.push_back(hourly(2, day_ + 5 / 24.0, 1000, day_ + 3));
    StoredValue daily = hourly(1, day_, 1234567, day_ + 3);
    daily.kind = StoredKind::Daily;
    daily.format = StoredFormat::Integer;
    daily.source = StoredSource::Flash;
    rows.push_back(daily);
    rows.push_back(hourly(1, day_ + 6 / 24.0, std::numeric_limits<double>::quiet_NaN(), day_ + 3));
    rows.erase(rows.begin() + 6);
    // Written newest first: the store orders what it gives back.
    std::reverse(rows.begin(), rows.end());
    ASSERT_TRUE(store->write(boiler_, rows).ok);
    ASSERT_TRUE(store->write(elsewhere, {hourly(1, day_ + 5 / 24.0, -1, day_ + 3)}).ok);

    std::vector<StoredValue> back;
    ASSERT_TRUE(store->read(boiler_, StoredKind::Hourly, 1, day_ + 4 / 24.0, day_ + 7 / 24.0, back).ok);
    ASSERT_EQ(back.size(), 4u);
    const double expected[] = {4, 5, std::nan(""), 7};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(back[i].time, day_ + (4 + i) / 24.0, 1e-9);
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(back[i].value)) << "a failed value stays a failed value";
        else
            EXPECT_DOUBLE_EQ(back[i].value, expected[i]);
        EXPECT_EQ(back[i].kind, StoredKind::Hourly);
        EXPECT_EQ(back[i].source, StoredSource::Line);
        EXPECT_DOUBLE_EQ(back[i].readTime, day_ + 3);
    }

    ASSERT_TRUE(store->read(boiler_, StoredKind::Daily, 1, day_, day_ + 31, back).ok);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_DOUBLE_EQ(back[0].value, 1234567);
    EXPECT_EQ(back[0].format, StoredFormat::Integer);
    EXPECT_EQ(back[0].source, StoredSource::Flash);

    // Reals keep every digit.
    const double awkward[] = {0.1, 1.0 / 3, -2.5e-300, 6.02214076e23, 123456789.123456789};
    std::vector<StoredValue> exact;
    for (int i = 0; i < int(std::size(awkward)); ++i)
        exact.push_back(hourly(9, day_ + i / 24.0, awkward[i], day_ + 0.123456789));
    ASSERT_TRUE(store->write(boiler_, exact).ok);
    ASSERT_TRUE(store->read(boiler_, StoredKind::Hourly, 9, day_, day_ + 1, back).ok);
    ASSERT_EQ(back.size(), std::size(awkward));
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].value, awkward[i]);
        EXPECT_EQ(back[i].readTime, day_ + 0.123456789);
    }

    double newest = 0;
    ASSERT_TRUE(store->newest(boiler_, StoredKind::Hourly, 1, newest).ok);
    EXPECT_NEAR(newest, day_ + 47 / 24.0, 1e-9);
    // An older hour written later does not move it back.
    ASSERT_TRUE(store->write(boiler_, {hourly(1, day_ - 1, 5, day_ + 4)}).ok);
    ASSERT_TRUE(store->newest(boiler_, StoredKind::Hourly, 1, newest).ok);
    EXPECT_NEAR(newest, day_ + 47 / 24.0, 1e-9);
    ASSERT_TRUE(store->newest(elsewhere, StoredKind::Hourly, 1, newest).ok);
    EXPECT_NEAR(newest, day_ + 5 / 24.0, 1e-9);
    ASSERT_TRUE(store->newest(boiler_, StoredKind::Monthly, 1, newest).ok);
    EXPECT_EQ(newest, 0);
    ASSERT_TRUE(store->newest({"Котельная 2", "12345"}, StoredKind::Hourly, 1, newest).ok);
    EXPECT_EQ(newest, 0);
    ASSERT_TRUE(store->read({"Котельная 2", "12345"}, StoredKind::Hourly, 1, day_, day_ + 2, back).ok);
    EXPECT_TRUE(back.empty()) << "an unknown controller has nothing stored";
}

TEST_P(Store, AWriteThatFailsLeavesNothingOfIt)
{
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->write(boiler_, {hourly(1, day_, 0.5, day_ + 1)}).ok);
    // The database refuses a value twice: the failing row comes last, after thousands of good
    // ones and a change of the stored one.
    ASSERT_TRUE(exec("CREATE UNIQUE INDEX one_of_each_value ON archive_values (value)"));
    std::vector<StoredValue> rows;
    for (int h = 0; h < 12000; ++h)
        rows.push_back(hourly(1, day_ + h / 24.0, h + 1.5, day_ + 2));
    rows.push_back(hourly(1, day_ + 12000 / 24.0, 2.5, day_ + 2));
    for (const StoredController& who : {boiler_, StoredController{"Котельная 2", "9"}}) {
        const StoreStatus s = store->write(who, rows);
        EXPECT_FALSE(s.ok) << who.name;
        EXPECT_EQ(s.changed, 0) << who.name;
        EXPECT_EQ(s.message.rfind("Хранилище архивов ", 0), 0u) << s.message;
    }
    EXPECT_EQ(ask("SELECT count(*) FROM archive_values"), "1");
    EXPECT_EQ(ask("SELECT count(*) FROM controllers"), "1") << "the failed write's new controller is gone too";
    std::vector<StoredValue> back;
    ASSERT_TRUE(store->read(boiler_, StoredKind::Hourly, 1, day_, day_ + 1000, back).ok);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_DOUBLE_EQ(back[0].value, 0.5);
    EXPECT_DOUBLE_EQ(back[0].readTime, day_ + 1);

    // The store goes on working after it.
    rows.pop_back();
    const StoreStatus s = store->write(boiler_, rows);
    EXPECT_TRUE(s.ok) << s.message;
    EXPECT_EQ(s.changed, 12000);
}

TEST_P(Store, AnOlderSchemaIsBroughtUpToDateAndANewerOneRefused)
{
    {
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->write(boiler_, {hourly(3, day_, 42.5, day_ + 1)}).ok);
    }
    EXPECT_EQ(ask("SELECT version FROM schema_version"), "2");
    // The first schema had no log of collections.
    ASSERT_TRUE(exec("DROP TABLE collections; UPDATE schema_version SET version = 1"));
    {
        auto store = open();
        ASSERT_TRUE(store);
        EXPECT_EQ(ask("SELECT version FROM schema_version"), "2");
        EXPECT_EQ(ask("SELECT count(*) FROM schema_version"), "1");
        std::vector<StoredValue> back;
        ASSERT_TRUE(store->read(boiler_, StoredKind::Hourly, 3, day_, day_, back).ok);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_DOUBLE_EQ(back[0].value, 42.5);

        ASSERT_TRUE(store->logCollection(boiler_, {day_ + 1, day_ + 1.01, false, "Нет связи с ЗЕНТАР"}).ok);
        ASSERT_TRUE(store->logCollection(boiler_, {day_ + 2, day_ + 2.01, true, ""}).ok);
        std::vector<StoredCollection> runs;
        ASSERT_TRUE(store->collections(boiler_, runs).ok);
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_FALSE(runs[0].ok);
        EXPECT_EQ(runs[0].message, "Нет связи с ЗЕНТАР");
        EXPECT_DOUBLE_EQ(runs[0].finished, day_ + 1.01);
        EXPECT_TRUE(runs[1].ok);
        ASSERT_TRUE(store->collections({"Котельная 2", "1"}, runs).ok);
        EXPECT_TRUE(runs.empty());
    }

    ASSERT_TRUE(exec("UPDATE schema_version SET version = 7"));
    StoreStatus s;
    EXPECT_FALSE(openArchiveStore(spec_, "", s));
    EXPECT_FALSE(s.ok);
    // The file by its path, the server by its address.
    const std::string shown = GetParam() == Backend::Sqlite ? spec_.substr(7) : shownStoreSpec(spec_);
    EXPECT_EQ(s.message, "Хранилище архивов " + shown + ": версия схемы 7, эта программа знает версии до 2");
    EXPECT_EQ(ask("SELECT version FROM schema_version"), "7") << "a newer store is left as it is";
}

TEST_P(Store, ListsItsControllersByNameThenIdentity)
{
    auto store = open();
    ASSERT_TRUE(store);
    for (const StoredController& c : std::vector<StoredController>{{"ЦТП", "7"}, {"Котельная", "2"}, {"Котельная", "1"}})
        ASSERT_TRUE(store->write(c, {hourly(1, day_, 1, day_)}).ok);
    // A controller that never answered is one too: its failed collection names it.
    ASSERT_TRUE(store->logCollection({"Баня", ""}, {day_, day_, false, "Нет связи с ЗЕНТАР"}).ok);
    std::vector<StoredController> all;
    ASSERT_TRUE(store->controllers(all).ok);
    std::string listed;
    for (const StoredController& c : all)
        listed += c.name + "/" + c.identity + ";";
    EXPECT_EQ(listed, "Баня/;Котельная/1;Котельная/2;ЦТП/7;");
}

TEST_P(Store, TwoDispatchersShareOneStore)
{
    // Several programs starting at once on a new store: each finds the schema made once.
    constexpr int kPrograms = 4;
    std::vector<std::unique_ptr<ArchiveStore>> stores(kPrograms);
    std::vector<StoreStatus> opened(kPrograms);
    {
        std::vector<std::thread> starting;
        for (int i = 0; i < kPrograms; ++i)
            starting.emplace_back([&, i] { stores[i] = openArchiveStore(spec_, "", opened[i]); });
        for (auto& t : starting)
            t.join();
    }
    for (int i = 0; i < kPrograms; ++i)
        ASSERT_TRUE(stores[i]) << opened[i].message;
    EXPECT_EQ(ask("SELECT count(*) FROM schema_version"), "1");

    // Then they collect at once: each its own controller, and all of them the same shared one
    // (a controller on two dispatchers' lists), over and over.
    const StoredController shared{"Общий узел", "1"};
    constexpr int kRows = 500;
    std::vector<long> sharedChanged(kPrograms, 0);
    std::vector<std::string> failures(kPrograms);
    {
        std::vector<std::thread> collecting;
        for (int i = 0; i < kPrograms; ++i)
            collecting.emplace_back([&, i] {
                const StoredController own{"Узел " + std::to_string(i), std::to_string(i)};
                for (int round = 0; round < 5; ++round) {
                    std::vector<StoredValue> rows;
                    for (int h = 0; h < kRows; ++h)
                        rows.push_back(hourly(1, day_ + h / 24.0, h * 10 + i, day_ + round));
                    StoreStatus s = stores[i]->write(own, rows);
                    if (!s.ok)
                        failures[i] = s.message;
                    for (auto& v : rows)
                        v.value = std::floor(v.value / 10);
                    // Each program writes the shared hours in another order.
                    if (i % 2)
                        std::reverse(rows.begin(), rows.end());
                    s = stores[i]->write(shared, rows);
                    if (!s.ok)
                        failures[i] = s.message;
                    sharedChanged[i] += s.changed;
                    stores[i]->logCollection(own, {day_ + round, day_ + round, true, ""});
                }
            });
        for (auto& t : collecting)
            t.join();
    }
    for (int i = 0; i < kPrograms; ++i)
        EXPECT_EQ(failures[i], "") << i;
    long total = 0;
    for (long c : sharedChanged)
        total += c;
    EXPECT_EQ(total, kRows) << "every shared hour added once, then left as it was";
    EXPECT_EQ(ask("SELECT count(*) FROM archive_values"), std::to_string(kRows * (kPrograms + 1)));
    std::vector<StoredValue> back;
    for (int i = 0; i < kPrograms; ++i) {
        ASSERT_TRUE(stores[0]->read({"Узел " + std::to_string(i), std::to_string(i)}, StoredKind::Hourly, 1, day_,
                                    day_ + 100, back)
                        .ok);
        ASSERT_EQ(int(back.size()), kRows);
        EXPECT_DOUBLE_EQ(back[7].value, 70 + i);
        std::vector<StoredCollection> runs;
        ASSERT_TRUE(stores[(i + 1) % kPrograms]->collections({"Узел " + std::to_string(i), std::to_string(i)}, runs).ok);
        EXPECT_EQ(runs.size(), 5u);
    }
}

// The web view's reader: one state from its first read to its end while a collection commits,
// and nothing written through it, on either backend.
TEST_P(Store, ASnapshotReaderSeesOneStateAndWritesNothing)
{
    auto writer = open();
    ASSERT_TRUE(writer->write(boiler_, {hourly(0, day_, 1.0, day_)}).ok);
    StoreStatus s;
    auto reader = openArchiveStore(spec_, "", s, StoreAccess::Snapshot);
    ASSERT_TRUE(reader) << s.message;
    std::vector<StoredValue> got;
    ASSERT_TRUE(reader->read(boiler_, StoredKind::Hourly, 0, day_, day_ + 1, got).ok);
    ASSERT_EQ(got.size(), 1u);

    ASSERT_TRUE(writer->write(boiler_, {hourly(0, day_ + 1.0 / 24, 2.0, day_), hourly(1, day_, 3.0, day_)}).ok);
    ASSERT_TRUE(writer->logCollection(boiler_, {day_, day_, true, ""}).ok);
    ASSERT_TRUE(reader->read(boiler_, StoredKind::Hourly, 0, day_, day_ + 1, got).ok);
    EXPECT_EQ(got.size(), 1u);
    ASSERT_TRUE(reader->read(boiler_, StoredKind::Hourly, 1, day_, day_ + 1, got).ok);
    EXPECT_TRUE(got.empty());
    std::vector<StoredCollection> runs;
    ASSERT_TRUE(reader->collections(boiler_, runs).ok);
    EXPECT_TRUE(runs.empty());

    auto later = openArchiveStore(spec_, "", s, StoreAccess::Snapshot);
    ASSERT_TRUE(later) << s.message;
    ASSERT_TRUE(later->read(boiler_, StoredKind::Hourly, 0, day_, day_ + 1, got).ok);
    EXPECT_EQ(got.size(), 2u);

    EXPECT_FALSE(reader->write(boiler_, {hourly(0, day_ + 2, 9.0, day_)}).ok);
    EXPECT_FALSE(later->logCollection(boiler_, {day_, day_, true, ""}).ok);
    EXPECT_EQ(ask("SELECT count(*) FROM archive_values"), "3");
}

INSTANTIATE_TEST_SUITE_P(Backends, Store, ::testing::Values(Backend::Sqlite, Backend::Postgres), nameOf);

// Naming a store.

// What a store names when its server is not there. A build without the PostgreSQL client refuses
// every server's address, saying so.
std::string noServer(const std::string& reason)
{
#ifdef KV_WITHOUT_POSTGRESQL
    (void)reason;
    return ": эта сборка программы не работает с PostgreSQL; укажите файл SQLite (sqlite:FILE)";
#else
    return reason;
#endif
}

class OpenStore : public ::testing::Test {
protected:
    const test::TempFolder dir_ = test::TempFolder::forTest("kv_store");
};

TEST_F(OpenStore, AFileByDefaultByNameOrWithItsPrefix)
{
    const std::string byDefault = (dir_ / "Archives.db").string();
    const std::string named = (dir_ / "named.db").string();
    const std::string prefixed = (dir_ / "prefixed.db").string();
    const struct {
        std::string spec;
        std::string file;
    } cases[] = {{"", byDefault}, {named, named}, {"sqlite:" + prefixed, prefixed}};
    for (const auto& c : cases) {
        StoreStatus s;
        EXPECT_TRUE(openArchiveStore(c.spec, byDefault, s)) << c.spec << ": " << s.message;
        EXPECT_TRUE(fs::exists(c.file)) << c.spec;
    }
}

TEST_F(OpenStore, RefusalsSayWhatIsWrongAndNeverShowAPassword)
{
    const std::string nowhere = (dir_ / "no-server").string();
    const struct {
        std::string spec;
        std::string message;   // its beginning
    } cases[] = {
        {"sqlite:", "Хранилище архивов sqlite:: не указан файл; укажите его после sqlite:"},
        {"mysql://h/db", "Хранилище архивов mysql://h/db: неизвестный вид хранилища; укажите файл SQLite (sqlite:FILE)"},
        {"sqlite:" + (dir_ / "nowhere" / "a.db").string(), "Хранилище архивов " + (dir_ / "nowhere" / "a.db").string()},
        {"postgresql://kv:Secret7@/kv?host=" + nowhere,
         "Хранилище архивов postgresql://kv:***@/kv?host=" + nowhere + noServer(": нет связи с сервером: ")},
        {"postgres://kv@/kv?host=" + nowhere + "&password=Secret7&connect_timeout=2",
         "Хранилище архивов postgres://kv@/kv?host=" + nowhere + "&password=***&connect_timeout=2" + noServer(": нет связи")},
        // libpq quotes what it could not decode: the password here.
        {"postgresql://kv:Secret7%zz@/kv?host=" + nowhere, "Хранилище архивов postgresql://kv:***@/kv?host="},
    };
    for (const auto& c : cases) {
        StoreStatus s;
        EXPECT_FALSE(openArchiveStore(c.spec, "unused.db", s)) << c.spec;
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.message.substr(0, c.message.size()), c.message) << s.message;
        EXPECT_EQ(s.message.find("Secret7"), std::string::npos) << s.message;
        EXPECT_EQ(s.message.find('\n'), std::string::npos) << s.message;
    }
    EXPECT_FALSE(fs::exists("unused.db"));
}

TEST_F(OpenStore, ShownNamesHideThePassword)
{
    const struct {
        const char* spec;
        const char* shown;
    } cases[] = {
        {"postgresql://kv:p%40ss@db.example:5433/archives", "postgresql://kv:***@db.example:5433/archives"},
        {"postgresql://kv@db/archives?password=x&sslmode=require", "postgresql://kv@db/archives?password=***&sslmode=require"},
        {"postgres://db:5432/archives", "postgres://db:5432/archives"},
        {"postgresql:///archives?host=/run/postgresql&user=kv", "postgresql:///archives?host=/run/postgresql&user=kv"},
        {"sqlite:a:b@c.db", "sqlite:a:b@c.db"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownStoreSpec(c.spec), c.shown);
}

TEST_F(OpenStore, AServerWithoutThatDatabaseIsRefused)
{
    std::string why;
    test::PostgresServer* server = test::PostgresServer::get(why);
    ASSERT_TRUE(server) << why;
    StoreStatus s;
    EXPECT_FALSE(openArchiveStore(server->uri("nosuchbase"), "", s));
    EXPECT_NE(s.message.find("Хранилище архивов " + server->uri("nosuchbase") + ": нет связи с сервером: "),
              std::string::npos)
        << s.message;
    EXPECT_NE(s.message.find("nosuchbase"), std::string::npos) << s.message;
}

} // namespace
