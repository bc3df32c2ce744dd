// kvarnik-cli collect: the described archives of the simulated controller into an SQLite store.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/CliStoreFixture.h"
#include "collection/SqliteArchiveStore.h"
#include "sim/Archives.h"

using namespace kv;

namespace {

class CliCollect : public test::CliStoreFixture {
protected:
    std::vector<std::string> collect()
    {
        return {"collect", "Котельная", "--from", "2026-12-09", "--to", "2026-12-10"};
    }
    const sim::Archives& simArchives() { return sim_->station().controller().archives(); }
    const StoredController boiler_{"Котельная", "1"};   // the demo controller's network number
};

TEST_F(CliCollect, StoresEveryDescribedArchiveAsTheControllerHoldsIt)
{
    EXPECT_EQ(run(collect()), kCliExchangeFailed);
    EXPECT_EQ(err_.str(), "Считайте, пожалуйста, описатели архивов !!!\n");
    ASSERT_EQ(run({"descriptors", "hourly"}), kCliOk);
    ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);

    ASSERT_EQ(run(collect()), kCliOk) << err_.str();
    auto st = store();
    ASSERT_TRUE(st);
    const double day = text::encodeDate(2026, 12, 9);
    const struct {
        StoredKind kind;
        sim::ArchiveKind simKind;
        int perArchive;
        double step;
    } kinds[] = {{StoredKind::Hourly, sim::ArchiveKind::Hourly, 48, 1.0 / 24}, {StoredKind::Daily, sim::ArchiveKind::Daily, 2, 1}};
    long total = 0;
    for (const auto& k : kinds) {
        int archives = 0;
        for (int a = 0; a < simArchives().count(k.simKind); ++a) {
            const sim::ArchiveDef* def = simArchives().def(k.simKind, a);
            if (!def || def->head >= 0)
                continue;
            std::vector<StoredValue> got;
            ASSERT_TRUE(st->read(boiler_, k.kind, a, day, day + 2, got).ok);
            ASSERT_EQ(int(got.size()), k.perArchive) << "archive " << a;
            ++archives;
            for (int i = 0; i < k.perArchive; ++i) {
                const StoredValue& v = got[std::size_t(i)];
                EXPECT_NEAR(v.time, day + i * k.step, 1e-6);
                const double held = simArchives().value(k.simKind, a, v.time);
                EXPECT_NEAR(v.value, held, 1e-5 * std::max(1.0, std::fabs(held))) << "archive " << a << " value " << i;
                EXPECT_EQ(v.format, def->integer ? StoredFormat::Integer : StoredFormat::Floating) << "archive " << a;
                EXPECT_EQ(v.source, StoredSource::Line);
            }
            total += k.perArchive;
        }
        EXPECT_GT(archives, 0);
    }
    EXPECT_EQ(out_.str(), "controller=Котельная values=" + std::to_string(total) + " changed=" + std::to_string(total)
                              + " ok\n");

    // An hour later the same period again: the store stays as it was.
    clock_.sleepMs(3600 * 1000);
    ASSERT_EQ(run(collect()), kCliOk) << err_.str();
    EXPECT_EQ(out_.str(), "controller=Котельная values=" + std::to_string(total) + " changed=0 ok\n");
    std::vector<StoredCollection> runs;
    ASSERT_TRUE(st->collections(boiler_, runs).ok);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].ok && runs[1].ok);
}

// Over a CAN adapter the controller sends counters as IEEE singles, through a gateway as its
// integers: either way the store holds the counter reading as a whole number of an integer
// archive.
TEST_F(CliCollect, CanBusLinesStoreCountersAsTheControllerHoldsThem)
{
    const double day = text::encodeDate(2026, 12, 9);
    for (const int type : {11, 12}) {
        SCOPED_TRACE("channel type " + std::to_string(type));
        useLine(type);
        const std::string file = (dir_ / ("can" + std::to_string(type) + ".db")).string();
        ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);
        std::vector<std::string> args = collect();
        args.insert(args.end(), {"--store", file});
        ASSERT_EQ(run(args), kCliOk) << err_.str();
        StoreStatus status;
        auto st = openArchiveStore(file, storePath(), status);
        ASSERT_TRUE(st) << status.message;
        for (const int a : {0, 4, 5}) {   // a real archive and two counters
            const sim::ArchiveDef* def = simArchives().def(sim::ArchiveKind::Daily, a);
            std::vector<StoredValue> got;
            ASSERT_TRUE(st->read(boiler_, StoredKind::Daily, a, day, day + 1, got).ok);
            ASSERT_EQ(got.size(), 2u) << a;
            for (const StoredValue& v : got) {
                EXPECT_NEAR(v.value, simArchives().value(sim::ArchiveKind::Daily, a, v.time), 1e-3) << a;
                EXPECT_EQ(v.format, def->integer ? StoredFormat::Integer : StoredFormat::Floating) << a;
            }
        }
    }
}

TEST_F(CliCollect, AControllerThatDoesNotAnswerIsLoggedAsFailed)
{
    ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);
    sim_->station().faults().always(sim::Fault::NoAnswer);
    EXPECT_EQ(run(collect()), kCliExchangeFailed);
    EXPECT_NE(out_.str().find(" failed"), std::string::npos) << out_.str();
    std::vector<StoredCollection> runs;
    ASSERT_TRUE(store()->collections(boiler_, runs).ok);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].ok);
    EXPECT_FALSE(runs[0].message.empty());
}

TEST_F(CliCollect, RefusesABrokenStoreAndBadArguments)
{
    ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);
    std::ofstream(storePath(), std::ios::binary) << "[Parametr]\r\n" << std::string(4000, 'x');
    EXPECT_EQ(run(collect()), kCliExchangeFailed);
    EXPECT_NE(err_.str().find("Хранилище архивов " + storePath()), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"collect"}, {"collect", "--from", "2026-12-09", "--to", "2026-12-10"},
          {"collect", "К", "--from", "2026-12-09"}, {"collect", "К", "--from", "2026-12-10", "--to", "2026-12-09"},
          {"collect", "К", "--from", "2026-12-09", "--to", "2026-12-10", "--store", ""},
          {"collect", "К", "--from", "2026-12-09", "--to", "2026-12-10", "--bogus"}})
        EXPECT_EQ(run(args), kCliUsage) << args.size();
}

TEST_F(CliCollect, NamesItsStoreByFileOrServer)
{
    ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);
    const std::string nowhere = (dir_ / "no-server").string();
    const struct {
        std::string store;
        int status;
        std::string err;   // its beginning
    } cases[] = {
        {"sqlite:" + (dir_ / "named.db").string(), kCliOk, ""},
        {(dir_ / "plain.db").string(), kCliOk, ""},
        {"postgresql://kv:Secret7@/kv?host=" + nowhere, kCliExchangeFailed,
#ifdef KV_WITHOUT_POSTGRESQL
         // This build has no PostgreSQL client and says so.
         "Хранилище архивов postgresql://kv:***@/kv?host=" + nowhere + ": эта сборка программы не работает с PostgreSQL"},
#else
         "Хранилище архивов postgresql://kv:***@/kv?host=" + nowhere + ": нет связи с сервером: "},
#endif
        {"mysql://h/db", kCliExchangeFailed, "Хранилище архивов mysql://h/db: неизвестный вид хранилища"},
    };
    for (const auto& c : cases) {
        auto args = collect();
        args.push_back("--store");
        args.push_back(c.store);
        EXPECT_EQ(run(args), c.status) << c.store << ": " << err_.str();
        EXPECT_EQ(err_.str().substr(0, c.err.size()), c.err);
        EXPECT_EQ(err_.str().find("Secret7"), std::string::npos) << err_.str();
        EXPECT_EQ(out_.str().empty(), c.status != kCliOk) << "a store refused before the line is touched";
    }
    EXPECT_FALSE(std::filesystem::exists(storePath())) << "the default store stays untouched";
}

} // namespace
