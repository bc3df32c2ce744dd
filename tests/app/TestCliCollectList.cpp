// kvarnik-cli collect CONTROLLERS.ini: three simulated controllers on three kinds of line,
// collected in turn into a store from what it holds up to now: the SQLite file, and a
// PostgreSQL database on a server the test program starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "SimFor.h"
#include "SourceDir.h"
#include "app/CliStoreFixture.h"
#include "collection/ControllerList.h"
#include "collection/SqliteArchiveStore.h"
#include "sim/Archives.h"
#include "store/PostgresServer.h"
#include "text/Cp1251.h"
#include "text/Files.h"

using namespace kv;

namespace {

// One simulated controller per network number, made when its number is first called and kept
// across calls as a controller in the field keeps its memory. A port whose "Ports" value is not
// one of the fleet's lines ("sim" unless told) is not opened, so a list's own value for its port
// is seen to be used. A worker of its own line opens through `forConfiguration`.
class SimFleet final : public PortOpener {
public:
    SimFleet(Workspace& ws, sim::VirtualClock& clock, std::filesystem::path folder)
        : ws_(ws), clock_(clock), folder_(std::move(folder))
    {
    }
    std::unique_ptr<SerialPort> open(const std::string& portName) override { return openAs(ws_.settings(), portName); }
    std::unique_ptr<PortOpener> forConfiguration(Configuration& config)
    {
        class Worker final : public PortOpener {
        public:
            Worker(SimFleet& fleet, Configuration& config) : fleet_(fleet), config_(config) {}
            std::unique_ptr<SerialPort> open(const std::string& portName) override
            {
                return fleet_.openAs(config_.settings(), portName);
            }

        private:
            SimFleet& fleet_;
            Configuration& config_;
        };
        return std::make_unique<Worker>(*this, config);
    }
    sim::Station& station(int setNumber) { return stations_.at(setNumber)->station(); }
    int opens(int setNumber) { return opens_[setNumber]; }
    std::set<std::string> lines{"sim"};
    std::set<int> silent;   // network numbers whose controller never answers

private:
    std::unique_ptr<SerialPort> openAs(const ChannelSettings& s, const std::string& portName)
    {
        if (!lines.count(s.ports.device[s.port]))
            return nullptr;
        auto& station = stations_[s.setNumber];
        if (!station) {
            station = std::make_unique<sim::SimPortOpener>(test::simFor(s, folder_), &clock_);
            if (silent.count(s.setNumber))
                station->station().faults().always(sim::Fault::NoAnswer);
        }
        ++opens_[s.setNumber];
        return station->open(portName);
    }

    Workspace& ws_;
    sim::VirtualClock& clock_;
    std::filesystem::path folder_;
    std::map<int, std::unique_ptr<sim::SimPortOpener>> stations_;
    std::map<int, int> opens_;
};

// The list: a traditional controller on the work folder's own port, an FT1.2 one behind a
// Hayes modem on a port the list maps itself, and one on the CAN-BUS.
const char* const kList =
    "; collected every night\r\n"
    "[Котельная]\r\n"
    "Port=Com1\r\nChannelType=Rs 232\r\nSpeed=  9600 бод\r\nSetNumber=1\r\nProt=Традиционный\r\nBlok1=3\r\n"
    "Identity=0451\r\nHourly=0-3\r\nDaily=all\r\nMonthly=all\r\nInterval=1,8\r\n"
    "[ЦТП-2]\r\n"
    "Port=Com2\r\nPorts=sim\r\nChannelType=Hayes-модем \r\nSpeed=  9600 бод\r\nSetNumber=2\r\nModem=Yes\r\n"
    "Phone=123\r\nSimbol=Yes\r\nInimod=AT V1 E0 S7=60\r\nProt=FT1.2\r\nBlok1=3\r\n"
    "Hourly=0,2\r\nDaily=0-2\r\nMonthly=none\r\nInterval=none\r\n"
    "[Школа]\r\n"
    "Port=Com1\r\nChannelType=Can-Bus\r\nSetNumber=3\r\nProt=Традиционный\r\nBlok1=3\r\nSpeedPC=100\r\n"
    "Hourly=1\r\nDaily=none\r\nMonthly=0\r\nInterval=none\r\n";

using RowKey = std::tuple<int, int, long long>;   // kind, archive, second

class CliCollectList : public test::CliStoreFixture {
protected:
    void SetUp() override
    {
        CliStoreFixture::SetUp();
        fleet_ = std::make_unique<SimFleet>(*ws_, clock_, dir_);
        ws_->setPortOpener(fleet_.get());
        ws_->setPortOpenerFactory([this](Configuration& config) { return fleet_->forConfiguration(config); });
        listPath_ = (dir_ / "CONTROLLERS.ini").string();
        writeList(kList);
    }
    void TearDown() override
    {
        ws_->setPortOpener(nullptr);
        CliStoreFixture::TearDown();
    }
    void writeList(const std::string& utf8) { ASSERT_TRUE(text::writeFileAtomic(listPath_, text::toCp1251(utf8))); }
    // Every row the store holds of a controller, with its value; the test's store unless told.
    std::map<RowKey, StoredValue> rows(const StoredController& c, ArchiveStore* other = nullptr)
    {
        std::map<RowKey, StoredValue> out;
        std::unique_ptr<ArchiveStore> own = other ? nullptr : store();
        ArchiveStore* st = other ? other : own.get();
        for (StoredKind kind : {StoredKind::Hourly, StoredKind::Daily, StoredKind::Monthly, StoredKind::Interval})
            for (int a = 0; a < 64; ++a) {
                std::vector<StoredValue> got;
                EXPECT_TRUE(st->read(c, kind, a, 0, 1e6, got).ok);
                for (const StoredValue& v : got)
                    out[{int(kind), a, std::llround(v.time * 86400)}] = v;
            }
        return out;
    }
    // Whether a stored row holds what the controller of network number `n` holds. An
    // interval chain's older records come from its continuation archives.
    ::testing::AssertionResult holds(int n, const StoredValue& v)
    {
        const sim::Archives& a = fleet_->station(n).controller().archives();
        std::vector<double> held;
        if (v.kind == StoredKind::Interval) {
            held.push_back(a.extendedIntervals().value(v.archive, v.time));
            for (int c = 0; c < a.intervalCount(); ++c)
                if (a.intervalLink(c).level > 0 && a.intervalLink(v.archive).continuations > 0)
                    held.push_back(a.extendedIntervals().value(c, v.time));
        } else {
            held.push_back(a.value(sim::ArchiveKind(int(v.kind) - 1), v.archive, v.time));
        }
        for (double h : held)
            if ((std::isnan(h) && std::isnan(v.value)) || std::fabs(v.value - h) <= 1e-5 * std::max(1.0, std::fabs(h)))
                return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "stored " << v.value << ", held " << held.front();
    }
    // The archives of network number `n` a list's choices ask for that the controller keeps.
    std::set<std::pair<int, int>> wanted(int n, const std::array<const char*, 4>& choices)
    {
        const sim::Archives& a = fleet_->station(n).controller().archives();
        std::set<std::pair<int, int>> out;
        for (int kind = 1; kind <= 4; ++kind) {
            ArchiveChoice choice;
            EXPECT_TRUE(parseArchiveChoice(choices[std::size_t(kind - 1)], choice));
            for (int k = 0; k < 64; ++k) {
                bool kept;
                if (kind == 4) {
                    kept = k < a.intervalCount() && a.intervalLink(k).level == 0;
                } else {
                    const sim::ArchiveDef* def = k < a.count(sim::ArchiveKind(kind - 1)) ? a.def(sim::ArchiveKind(kind - 1), k) : nullptr;
                    kept = def && def->head < 0;
                }
                if (kept && choice.wants(k))
                    out.insert({kind, k});
            }
        }
        return out;
    }
    std::set<std::pair<int, int>> archivesOf(const std::map<RowKey, StoredValue>& r)
    {
        std::set<std::pair<int, int>> out;
        for (const auto& [k, v] : r)
            out.insert({std::get<0>(k), std::get<1>(k)});
        return out;
    }

    std::unique_ptr<SimFleet> fleet_;
    std::string listPath_;
    const StoredController boiler_{"Котельная", "0451"}, substation_{"ЦТП-2", "2"}, school_{"Школа", "3"};
};

// The same collection into either kind of store.
class CliCollectInto : public CliCollectList, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        CliCollectList::SetUp();
        if (std::string(GetParam()) != "postgresql")
            return;
        storeSpec_ = newDatabase();
    }
    // Another store of the same kind, empty.
    std::string anotherStore()
    {
        return storeSpec_.empty() ? "sqlite:" + (dir_ / "another.db").string() : newDatabase();
    }
    static std::string newDatabase()
    {
        std::string why;
        test::PostgresServer* server = test::PostgresServer::get(why);
        EXPECT_TRUE(server) << why;
        const std::string spec = server ? server->newDatabase(why) : std::string();
        EXPECT_FALSE(spec.empty()) << why;
        return spec;
    }
};

INSTANTIATE_TEST_SUITE_P(Stores, CliCollectInto, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(CliCollectInto, EveryControllerAsItHoldsItThenOnlyWhatIsNew)
{
    const std::string config = [&] {
        std::string b;
        text::readFileBytes(ws_->filePath("kvarnik.ini"), b);
        return b;
    }();
    ASSERT_EQ(run(storeArgs({"collect", "--since", "2026-11-01", listPath_})), kCliOk) << err_.str();

    const struct {
        const StoredController* controller;
        int network;
        std::array<const char*, 4> choices;   // as the list has them
    } expected[] = {
        {&boiler_, 1, {"0-3", "all", "all", "1,8"}},
        {&substation_, 2, {"0,2", "0-2", "none", "none"}},
        {&school_, 3, {"1", "none", "0", "none"}},
    };
    const double now = clock_.now();
    std::map<std::string, std::map<RowKey, StoredValue>> first;
    for (const auto& e : expected) {
        const auto r = rows(*e.controller);
        first[e.controller->name] = r;
        // The archives the list asks for that the controller keeps, each as the controller holds it.
        const auto archives = wanted(e.network, e.choices);
        EXPECT_EQ(archivesOf(r), archives) << e.controller->name;
        for (const auto& [k, v] : r) {
            EXPECT_TRUE(holds(e.network, v)) << e.controller->name << " kind " << std::get<0>(k) << " archive "
                                             << std::get<1>(k) << " at " << text::formatDateTime("yyyy-mm-dd hh:nn", v.time);
            EXPECT_GE(v.time, text::encodeDate(2026, 11, 1) - 1e-9);
            EXPECT_LE(v.time, now);
        }
        // The hours of the period up to the last one that has ended: 10:00 is still running.
        for (const auto& [kind, a] : archives) {
            if (kind != 1)
                continue;
            const auto last = r.find({1, a, std::llround((text::encodeDate(2026, 12, 11) + 9.0 / 24) * 86400)});
            EXPECT_NE(last, r.end()) << e.controller->name << " hourly " << a;
            EXPECT_EQ(r.count({1, a, std::llround((text::encodeDate(2026, 12, 11) + 10.0 / 24) * 86400)}), 0u);
        }
        std::vector<StoredCollection> runs;
        ASSERT_TRUE(store()->collections(*e.controller, runs).ok);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(runs[0].ok) << runs[0].message;
    }
    std::string summary;
    for (const auto& e : expected) {
        const std::string n = std::to_string(first[e.controller->name].size());
        summary += "controller=" + e.controller->name + " values=" + n + " changed=" + n + " ok\n";
    }
    EXPECT_EQ(out_.str(), summary + "controllers=3 ok=3 failed=0\n");
    // The descriptors read tonight are kept per controller for the next night.
    EXPECT_TRUE(text::fileExists(text::pathText(dir_ / "Collect" / text::fsPath("ЦТП-2") / "Ar_Hour.Fil")));
    EXPECT_FALSE(text::fileExists(text::pathText(dir_ / "Collect" / text::fsPath("ЦТП-2") / "Ar_Mes.Fil")));
    // The work folder's own configuration is left as it was.
    std::string after;
    text::readFileBytes(ws_->filePath("kvarnik.ini"), after);
    EXPECT_EQ(after, config);

    // An hour later: only the hour that has ended since, and the intervals in it.
    clock_.sleepMs(3600 * 1000);
    ASSERT_EQ(run(storeArgs({"collect", listPath_})), kCliOk) << err_.str();
    for (const auto& e : expected) {
        const auto before = first[e.controller->name];
        const auto r = rows(*e.controller);
        long added = 0;
        for (const auto& [k, v] : r) {
            const auto old = before.find(k);
            if (old != before.end()) {
                EXPECT_EQ(v.readTime, old->second.readTime) << "rewritten: " << std::get<0>(k) << "/" << std::get<1>(k);
                continue;
            }
            ++added;
            EXPECT_TRUE(std::get<0>(k) == 1 || std::get<0>(k) == 4) << e.controller->name << " kind " << std::get<0>(k);
            EXPECT_GE(v.time, now - 1.0 / 24 - 1e-6) << e.controller->name;
        }
        int hourly = 0;
        for (const auto& ka : wanted(e.network, e.choices))
            hourly += ka.first == 1 ? 1 : 0;
        EXPECT_GE(added, hourly) << e.controller->name;
        EXPECT_NE(out_.str().find("controller=" + e.controller->name + " "), std::string::npos);
        EXPECT_NE(out_.str().find(" changed=" + std::to_string(added) + " ok"), std::string::npos) << out_.str();
    }
    EXPECT_NE(out_.str().find("controllers=3 ok=3 failed=0\n"), std::string::npos);
}

// Five controllers on four lines (four USB adapters), the first line shared by two addressed
// controllers, one controller silent.
const char* const kFourLines =
    "[Котельная]\r\n"
    "Port=Com1\r\nPorts=/dev/ttyUSB0\r\nChannelType=Rs 232\r\nSpeed=  9600 бод\r\nSetNumber=1\r\n"
    "Prot=Традиционный\r\nBlok1=3\r\nIdentity=0451\r\nHourly=0-3\r\nDaily=all\r\nMonthly=all\r\nInterval=1,8\r\n"
    "[ЦТП-2]\r\n"
    "Port=Com2\r\nPorts=/dev/ttyUSB1\r\nChannelType=Hayes-модем \r\nSpeed=  9600 бод\r\nSetNumber=2\r\nModem=Yes\r\n"
    "Phone=123\r\nSimbol=Yes\r\nInimod=AT V1 E0 S7=60\r\nProt=FT1.2\r\nBlok1=3\r\n"
    "Hourly=0,2\r\nDaily=0-2\r\nMonthly=none\r\nInterval=none\r\n"
    "[Школа]\r\n"
    "Port=Com3\r\nPorts=/dev/ttyUSB2\r\nChannelType=Can-Bus\r\nSetNumber=3\r\nProt=Традиционный\r\nBlok1=3\r\n"
    "SpeedPC=100\r\nHourly=1\r\nDaily=none\r\nMonthly=0\r\nInterval=none\r\n"
    "[Баня]\r\n"
    "Port=Com4\r\nPorts=/dev/ttyUSB3\r\nChannelType=Rs 232\r\nSpeed=  9600 бод\r\nSetNumber=4\r\n"
    "Prot=Традиционный\r\nBlok1=3\r\nHourly=0\r\n"
    "[Насосная]\r\n"
    "Port=Com1\r\nPorts=/dev/ttyUSB0\r\nChannelType=Rs 232\r\nSpeed=  9600 бод\r\nSetNumber=5\r\n"
    "Prot=Традиционный\r\nBlok1=3\r\nHourly=4-5\r\nDaily=none\r\nMonthly=none\r\nInterval=none\r\n";

TEST_P(CliCollectInto, EveryLineAtOnceStoresAndTellsWhatCollectingInTurnDoes)
{
    writeList(kFourLines);
    fleet_->lines = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3"};
    fleet_->silent = {4};
    const StoredController bath{"Баня", "4"}, pumps{"Насосная", "5"};
    const StoredController* const all[] = {&boiler_, &substation_, &school_, &bath, &pumps};

    // In turn into a store of its own, then from the same moment every line at once.
    const double start = clock_.now();
    const std::string inTurnStore = anotherStore();
    const int inTurnStatus = run({"collect", "--store", inTurnStore, "--since", "2026-12-10", listPath_});
    const std::string inTurnOut = out_.str(), inTurnErr = err_.str();
    const double inTurnTook = clock_.now() - start;
    // Each run reads the controllers' descriptors anew.
    std::filesystem::remove_all(dir_ / "Collect");
    clock_.set(start);
    const int atOnceStatus = run(storeArgs({"collect", "--parallel", "--since", "2026-12-10", listPath_}));
    const double atOnceTook = clock_.now() - start;

    // The same summary in the order of the list, the same status; the silent one fails alone.
    EXPECT_EQ(inTurnStatus, kCliExchangeFailed) << inTurnErr;
    EXPECT_EQ(atOnceStatus, kCliExchangeFailed) << err_.str();
    EXPECT_EQ(out_.str(), inTurnOut);
    EXPECT_NE(out_.str().find("controller=Баня values=0 changed=0 failed: "), std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("controllers=5 ok=4 failed=1\n"), std::string::npos) << out_.str();
    EXPECT_EQ(err_.str(), inTurnErr);

    // Every value stored as collecting in turn stores it, each as its controller holds it.
    StoreStatus opened;
    const std::unique_ptr<ArchiveStore> inTurn = openArchiveStore(inTurnStore, "", opened);
    ASSERT_TRUE(inTurn) << opened.message;
    for (const StoredController* c : all) {
        const auto mine = rows(*c), theirs = rows(*c, inTurn.get());
        EXPECT_EQ(mine.size(), theirs.size()) << c->name;
        EXPECT_EQ(mine.empty(), c == &bath) << c->name;
        for (const auto& [k, v] : mine) {
            const auto t = theirs.find(k);
            ASSERT_NE(t, theirs.end()) << c->name;
            EXPECT_TRUE(v.value == t->second.value || (std::isnan(v.value) && std::isnan(t->second.value))) << c->name;
            EXPECT_EQ(v.format, t->second.format) << c->name;
        }
    }

    // The lines began together; the controllers of the shared line came in turn, in the
    // order of the list; and the night took as long as its longest line.
    std::map<std::string, StoredCollection> log;
    for (const StoredController* c : all) {
        std::vector<StoredCollection> runs;
        ASSERT_TRUE(store()->collections(*c, runs).ok);
        ASSERT_EQ(runs.size(), 1u) << c->name;
        EXPECT_EQ(runs[0].ok, c != &bath) << c->name << ": " << runs[0].message;
        log[c->name] = runs[0];
    }
    for (const char* first : {"Котельная", "ЦТП-2", "Школа", "Баня"})
        EXPECT_NEAR(log[first].started, start, 1e-3 / 86400) << first;
    EXPECT_GE(log["Насосная"].started, log["Котельная"].finished);
    double longest = 0;
    for (const char* last : {"Насосная", "ЦТП-2", "Школа", "Баня"})
        longest = std::max(longest, log[last].finished - start);
    EXPECT_NEAR(atOnceTook, longest, 1.0 / 86400);
    EXPECT_LT(atOnceTook, inTurnTook * 0.8) << "in turn " << inTurnTook * 86400 << " s, at once " << atOnceTook * 86400 << " s";
}

TEST_F(CliCollectList, AControllerThatDoesNotAnswerIsReportedAndTheOthersCollected)
{
    ASSERT_EQ(run({"collect", "--since", "2026-12-10", listPath_}), kCliOk) << err_.str();
    clock_.sleepMs(3600 * 1000);
    fleet_->station(2).faults().always(sim::Fault::NoAnswer);
    EXPECT_EQ(run({"collect", listPath_}), kCliExchangeFailed);
    const std::string out = out_.str();
    EXPECT_NE(out.find("controller=Котельная values="), std::string::npos) << out;
    EXPECT_NE(out.find("controller=ЦТП-2 values=0 changed=0 failed: "), std::string::npos) << out;
    EXPECT_NE(out.find("controller=Школа values="), std::string::npos) << out;
    EXPECT_NE(out.find("controllers=3 ok=2 failed=1\n"), std::string::npos) << out;
    EXPECT_NE(err_.str().find("ЦТП-2: "), std::string::npos) << err_.str();
    const struct {
        const StoredController* controller;
        bool ok;
    } cases[] = {{&boiler_, true}, {&substation_, false}, {&school_, true}};
    for (const auto& c : cases) {
        std::vector<StoredCollection> runs;
        ASSERT_TRUE(store()->collections(*c.controller, runs).ok);
        ASSERT_EQ(runs.size(), 2u) << c.controller->name;
        EXPECT_EQ(runs[1].ok, c.ok) << c.controller->name;
        EXPECT_EQ(runs[1].message.empty(), c.ok) << c.controller->name << ": " << runs[1].message;
    }
    // The silent controller's call was hung up: the next controller's line was free.
    EXPECT_EQ(fleet_->opens(3), 2);
}

TEST_F(CliCollectList, RefusesABadListBeforeAnyLineIsOpened)
{
    const struct {
        const char* list;
        const char* why;
    } cases[] = {
        {"[Котельная]\r\nHourly=0-70\r\n", "Hourly=0-70"},
        {"[Котельная]\r\nDaily=3-1\r\n", "Daily=3-1"},
        {"[Котельная]\r\nMonthly=первый\r\n", "Monthly="},
        {"; nothing\r\n", "no controller"},
    };
    for (const auto& c : cases) {
        writeList(c.list);
        EXPECT_EQ(run({"collect", listPath_}), kCliUsage) << c.list;
        EXPECT_NE(err_.str().find(c.why), std::string::npos) << err_.str();
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"collect", (dir_ / "missing.ini").string()},
          {"collect", "--margin", "hourly=x", listPath_}, {"collect", "--margin", "weekly=2", listPath_},
          {"collect", "--since", "2026-13-01", listPath_}, {"collect", "--store", "", listPath_},
          {"collect", listPath_, "--bogus"}})
        EXPECT_EQ(run(args), kCliUsage) << args[1];
    EXPECT_EQ(fleet_->opens(1), 0);
    EXPECT_FALSE(text::fileExists(storePath()));
}

TEST(ControllerList, ArchiveChoicesAndFolderNames)
{
    const struct {
        const char* text;
        bool ok;
        bool all;
        std::vector<int> numbers;
    } cases[] = {
        {"all", true, true, {}},   {" ALL ", true, true, {}},      {"none", true, false, {}},
        {"0,2,5-7", true, false, {0, 2, 5, 6, 7}}, {"63", true, false, {63}}, {"1, 1-2", true, false, {1, 2}},
        {"64", false, false, {}},  {"", false, false, {}},          {"1,", false, false, {}},
        {"-3", false, false, {}},  {"2-", false, false, {}},        {"a", false, false, {}},
    };
    for (const auto& c : cases) {
        ArchiveChoice choice;
        EXPECT_EQ(parseArchiveChoice(c.text, choice), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(choice.all, c.all) << c.text;
            EXPECT_EQ(choice.numbers, c.numbers) << c.text;
        }
    }
    // The example list shipped for operators is one the program takes, line by line.
    ControllerList list;
    std::string error;
    ASSERT_TRUE(loadControllerList(kv::test::sourceDir().string() + "/data/collect/CONTROLLERS.ini", list, error)) << error;
    const struct {
        const char* name;
        int channelType, protocol, port;
        const char* ports;
    } shipped[] = {{"Котельная 1", 0, 0, 0, nullptr},
                   {"ЦТП-2", 6, 1, 1, "/dev/ttyUSB0"},
                   {"Насосная 3", 8, 0, 2, "/dev/ttyUSB1"},
                   {"Школа 5", 11, 0, 3, "rfc2217://10.0.0.15:4001"},
                   {"Мультиплексор, канал 6", 7, 0, 4, "tcp://10.0.0.16:4001"}};
    ASSERT_EQ(list.controllers.size(), std::size(shipped));
    for (std::size_t i = 0; i < std::size(shipped); ++i) {
        const ListedController& c = list.controllers[i];
        EXPECT_EQ(c.section, shipped[i].name);
        ChannelSettings s;
        readParametr(list.ini, s, c.section);
        EXPECT_EQ(int(s.channelType), shipped[i].channelType) << c.section;
        EXPECT_EQ(int(s.prot), shipped[i].protocol) << c.section;
        EXPECT_EQ(int(s.port), shipped[i].port) << c.section;
        EXPECT_EQ(c.hasPorts, shipped[i].ports != nullptr) << c.section;
        if (shipped[i].ports) {
            EXPECT_EQ(c.ports, shipped[i].ports);
        }
    }
    EXPECT_EQ(list.controllers[0].identity, "0451");
    EXPECT_EQ(list.controllers[1].archives[0].numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(list.controllers[4].archives[3].all);

    EXPECT_EQ(controllerFolderName("ЦТП-2"), "ЦТП-2");
    EXPECT_EQ(controllerFolderName("../a/b"), ".._a_b");
    EXPECT_EQ(controllerFolderName(".."), "_..");
    EXPECT_EQ(controllerFolderName("a:b*c"), "a_b_c");
}

} // namespace
