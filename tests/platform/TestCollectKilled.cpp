// A collection killed in the middle: the real kvarnik-cli on simulated controllers, stopped at
// a known row of a write's transaction and killed there; the store then holds every controller
// written before it whole and nothing of the one being written.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DemoFolder.h"
#include "TempFolder.h"
#include "collection/SqliteArchiveStore.h"
#include "text/Cp1251.h"
#include "text/Files.h"

using namespace kv;

namespace {

namespace fs = std::filesystem;

// Three controllers on simulated lines, a few daily archives each: enough rows that a write
// can be stopped inside its transaction.
const char* const kList =
    "[Первый]\r\nPort=Com1\r\nPorts=sim:quiet,19200\r\nSpeed= 19200 бод\r\nSetNumber=1\r\nBlok1=3\r\n"
    "Hourly=none\r\nDaily=0-2\r\nMonthly=none\r\nInterval=none\r\n"
    "[Второй]\r\nPort=Com1\r\nPorts=sim:quiet,19200\r\nSpeed= 19200 бод\r\nSetNumber=2\r\nBlok1=3\r\n"
    "Hourly=none\r\nDaily=0-2\r\nMonthly=none\r\nInterval=none\r\n"
    "[Третий]\r\nPort=Com1\r\nPorts=sim:quiet,19200\r\nSpeed= 19200 бод\r\nSetNumber=3\r\nBlok1=3\r\n"
    "Hourly=none\r\nDaily=0-2\r\nMonthly=none\r\nInterval=none\r\n";
const StoredController kControllers[] = {{"Первый", "1"}, {"Второй", "2"}, {"Третий", "3"}};

using Rows = std::map<std::tuple<int, long long>, double>;   // archive, second -> value

class CollectKilled : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::copyDemoFolder(dir_);
        list_ = (dir_ / "CONTROLLERS.ini").string();
        ASSERT_TRUE(text::writeFileAtomic(list_, text::toCp1251(kList)));
    }

    // Starts the collection into `store`; `stopAt` ("N:M") stops it inside a write.
    pid_t start(const std::string& store, const std::string& stopAt)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (!stopAt.empty())
                setenv("KV_TEST_STOP_IN_WRITE", stopAt.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            const std::string dataDir = dir_.string();
            const std::string storeArg = "sqlite:" + store;
            // The first collection of each archive goes three days back.
            execl(KV_CLI_PATH, KV_CLI_PATH, "--data-dir", dataDir.c_str(), "collect", "--store", storeArg.c_str(),
                  "--since", since_.c_str(), list_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    int runToEnd(const std::string& store)
    {
        int status = 0;
        waitpid(start(store, ""), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Rows rows(const std::string& store, const StoredController& c)
    {
        StoreStatus s;
        auto st = SqliteArchiveStore::open(store, s);
        EXPECT_TRUE(st) << s.message;
        Rows out;
        for (int a = 0; a < 64 && st; ++a) {
            std::vector<StoredValue> got;
            EXPECT_TRUE(st->read(c, StoredKind::Daily, a, 0, 1e6, got).ok);
            for (const StoredValue& v : got)
                out[{a, std::llround(v.time * 86400)}] = v.value;
        }
        return out;
    }
    std::size_t runs(const std::string& store, const StoredController& c)
    {
        StoreStatus s;
        auto st = SqliteArchiveStore::open(store, s);
        std::vector<StoredCollection> r;
        EXPECT_TRUE(st && st->collections(c, r).ok);
        return r.size();
    }

    const test::TempFolder dir_{"kv_collect_killed"};
    std::string list_;
    std::string since_ = [] {
        const std::time_t t = std::time(nullptr) - 3 * 86400;
        char buf[16];
        std::strftime(buf, sizeof buf, "%Y-%m-%d", std::localtime(&t));
        return std::string(buf);
    }();
};

TEST_F(CollectKilled, LeavesEachControllerAbsentOrWhole)
{
    // What an uninterrupted collection stores; it also leaves the descriptors read.
    const std::string full = (dir_ / "full.db").string();
    ASSERT_EQ(runToEnd(full), 0);
    for (const StoredController& c : kControllers)
        ASSERT_GE(rows(full, c).size(), 6u) << c.name;

    const struct {
        const char* stopAt;   // the write (one per controller) and its row
        int whole;            // controllers stored before it
    } cases[] = {{"1:4", 0}, {"2:5", 1}, {"3:6", 2}};
    for (const auto& k : cases) {
        const std::string store = (dir_ / (std::string("killed-") + k.stopAt[0] + k.stopAt[2] + ".db")).string();
        const pid_t pid = start(store, k.stopAt);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << k.stopAt << ": the collection ended before the stop, status " << status;
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        for (int i = 0; i < 3; ++i) {
            const StoredController& c = kControllers[i];
            if (i < k.whole) {
                EXPECT_EQ(rows(store, c), rows(full, c)) << k.stopAt << " " << c.name;
                EXPECT_EQ(runs(store, c), 1u) << k.stopAt << " " << c.name;
            } else {
                EXPECT_TRUE(rows(store, c).empty()) << k.stopAt << " " << c.name;
                EXPECT_EQ(runs(store, c), 0u) << k.stopAt << " " << c.name;
            }
        }
        // The next night's collection completes what the killed one left (its margin may
        // reach a day before where the first one began).
        ASSERT_EQ(runToEnd(store), 0) << k.stopAt;
        for (const StoredController& c : kControllers) {
            const Rows after = rows(store, c);
            for (const auto& [key, value] : rows(full, c)) {
                const auto got = after.find(key);
                ASSERT_NE(got, after.end()) << k.stopAt << " " << c.name;
                EXPECT_EQ(got->second, value) << k.stopAt << " " << c.name;
            }
        }
    }
}

} // namespace
