// kvarnik-cli report --controller and usb --store: reports built from the values kept in the
// store, against the same reports built over the line and from the flash drive's files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "app/CliFixture.h"
#include "collection/SqliteArchiveStore.h"
#include "reports/ReportBlank.h"

using namespace kv;

namespace {

// The line of a controller that is switched off: its port does not open.
class NoPort final : public PortOpener {
public:
    // Returns null for every name, so the workspace finds no port to open.
    std::unique_ptr<SerialPort> open(const std::string&) override { return nullptr; }
};

// One report to request: the blank's name and the period bounds as the command takes them.
struct Period {
    const char* blank;
    const char* from;
    const char* to;
};

class CliStoreReport : public test::CliFixture {
protected:
    // The SQLite file that collect fills, and that forget edits directly.
    std::string storePath() const { return (dir_ / "Archives.db").string(); }
    // Runs the collect command for controller "Котельная" over the given dates and fails the test
    // unless it succeeds.
    void collect(const char* from, const char* to)
    {
        ASSERT_EQ(run({"collect", "Котельная", "--from", from, "--to", to}), kCliOk) << err_.str();
    }
    // The opener is swapped first, then the simulator is destroyed, so any use of the line fails
    // and only the store can answer.
    void switchOff()
    {
        ws_->setPortOpener(&noPort_);
        sim_.reset();
    }
    // Splits CSV text into rows and ';'-separated cells. A trailing empty cell after the last ';'
    // is not kept.
    static std::vector<std::vector<std::string>> cells(const std::string& csv)
    {
        std::vector<std::vector<std::string>> rows;
        std::istringstream in(csv);
        for (std::string line; std::getline(in, line);) {
            rows.emplace_back();
            std::istringstream l(line);
            for (std::string cell; std::getline(l, cell, ';');)
                rows.back().push_back(cell);
        }
        return rows;
    }
    // Removes the stored rows of daily archives at `day`, as a collection that missed them.
    void forget(const std::vector<int>& archives, double day)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
        for (int a : archives) {
            const std::string sql = "DELETE FROM archive_values WHERE kind = 2 AND archive = " + std::to_string(a)
                                  + " AND stamp = " + std::to_string(std::llround(day * 86400.0));
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            EXPECT_EQ(sqlite3_changes(db), 1) << a;
        }
        sqlite3_close(db);
    }

    // Held by the fixture, because the workspace keeps only a pointer to it after switchOff.
    NoPort noPort_;
};

TEST_F(CliStoreReport, ReportsFromTheStoreEqualTheControllersAndOutliveIt)
{
    // A year of months first (the hours and days are not described yet, so not collected),
    // then the days and hours of the last twelve days.
    ASSERT_EQ(run({"descriptors", "monthly"}), kCliOk);
    collect("2025-12-01", "2026-12-11");
    ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);
    ASSERT_EQ(run({"descriptors", "hourly"}), kCliOk);
    collect("2026-11-29", "2026-12-11");

    const Period cases[] = {
        {"Месячный отчет за год", "2025-12-01 00:00", "2026-11-01 00:00"},
        {"Месячный отчет за год", "2026-06-01 00:00", "2026-12-01 00:00"},
        {"Суточный отчет за месяц", "2026-12-01 00:00", "2026-12-11 00:00"},
        {"Часовой отчет за сутки", "2026-12-09 00:00", "2026-12-09 00:00"},
        {"Часовой отчет за сутки", "2026-12-09 09:00", "2026-12-09 09:00"},
        {"Часовой отчет за сутки", "2026-12-11 00:00", "2026-12-11 00:00"},
    };
    std::vector<std::string> line;
    // Reports built over the live line are kept as the reference for the store-built ones.
    for (const Period& p : cases) {
        ASSERT_EQ(run({"report", p.blank, "--from", p.from, "--to", p.to}), kCliOk) << p.blank << " " << err_.str();
        line.push_back(out_.str());
        EXPECT_GT(cells(line.back()).size(), 3u) << p.blank;
    }

    // After switching off, a report without --controller still tries the port and fails with the
    // port message.
    switchOff();
    op_.expectMessage("Неверный номер СОМ-порта Com1");
    EXPECT_EQ(run({"report", cases[0].blank, "--from", cases[0].from, "--to", cases[0].to}), kCliExchangeFailed);
    // With --controller each report must come from the store byte for byte equal to its line-built
    // reference.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Period& p = cases[i];
        ASSERT_EQ(run({"report", p.blank, "--controller", "Котельная", "--from", p.from, "--to", p.to}), kCliOk)
            << p.blank << " " << err_.str();
        EXPECT_EQ(out_.str(), line[i]) << p.blank << " " << p.from;
    }
    // The store named, and the controller told by its identity.
    ASSERT_EQ(run({"report", cases[2].blank, "--store", "sqlite:" + storePath(), "--controller", "Котельная",
                   "--identity", "1", "--from", cases[2].from, "--to", cases[2].to}),
              kCliOk)
        << err_.str();
    EXPECT_EQ(out_.str(), line[2]);
}

TEST_F(CliStoreReport, RowsTheStoreLacksShowThePlaceholderAndNoTotal)
{
    BlankList list;
    auto daily = std::make_unique<ReportBlank>();
    daily->name = "Суточная";
    daily->type = uint8_t(ReportType::Daily);
    daily->columnCount = 3;
    daily->columns[0] = {"Т подачи", 0, 1, 0, 1, 0, 0};
    daily->columns[1] = {"Энергия", 0, 0, 0, 2, 4, 0};
    daily->columns[2] = {"Т обратки", 0, 1, 0, 1, 1, 0};
    list.append(std::move(daily));
    ASSERT_TRUE(saveBlanks(list, ws_->reportFile(), true));
    ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);
    collect("2026-11-29", "2026-12-10");
    const std::vector<std::string> args = {"Суточная", "--from", "2026-12-01 00:00", "--to", "2026-12-06 00:00"};
    ASSERT_EQ(run({"report", args[0], args[1], args[2], args[3], args[4]}), kCliOk) << err_.str();
    auto expected = cells(out_.str());
    // Eight rows: the header, the six days 01.12 to 06.12, and the total.
    ASSERT_EQ(expected.size(), 8u);

    // The first day and the third are gone from archives 0 and 4 (the counter of column 2),
    // archive 1 is whole.
    forget({0, 4}, text::encodeDate(2026, 12, 1));
    forget({0, 4}, text::encodeDate(2026, 12, 3));
    // Row r (1 for 01.12) and column c: the missing days, the counter's increments after them
    // and the totals of both columns.
    for (const auto& [r, c] : std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 2}, {3, 1}, {3, 2}, {4, 2}, {7, 1}, {7, 2}})
        expected[std::size_t(r)][std::size_t(c)] = "...";
    switchOff();
    ASSERT_EQ(run({"report", args[0], "--controller", "Котельная", args[1], args[2], args[3], args[4]}), kCliOk)
        << err_.str();
    EXPECT_EQ(cells(out_.str()), expected) << out_.str();
}

TEST_F(CliStoreReport, FlashImportIntoTheStoreGivesTheFlashReports)
{
    // The drive folder lies in the test directory, and the line is switched off, so the reports
    // come from its files alone.
    const std::string drive = (dir_ / "usb-flash").string();
    const Period cases[] = {
        {"Часовой отчет за сутки", "2026-03-14 00:00", "2026-03-14 00:00"},
        {"Суточный отчет за месяц", "2026-02-15 00:00", "2026-03-14 00:00"},
        {"Месячный отчет за год", "2025-04-01 00:00", "2026-03-01 00:00"},
    };
    switchOff();
    std::vector<std::string> flash;
    for (const Period& p : cases) {
        ASSERT_EQ(run({"usb", "--dir", drive, "--serial", "1a2b", p.blank, "--from", p.from, "--to", p.to}), kCliOk)
            << err_.str();
        flash.push_back(out_.str());
    }
    // The report is the same with the import; the import once more changes nothing.
    for (const char* changed : {"changed=[1-9][0-9]* stored\n", "changed=0 stored\n"}) {
        ASSERT_EQ(run({"usb", "--dir", drive, "--serial", "1a2b", "--store", storePath(), cases[1].blank, "--from",
                       cases[1].from, "--to", cases[1].to}),
                  kCliOk)
            << err_.str();
        EXPECT_EQ(out_.str(), flash[1]);
        // std::regex: GoogleTest's own expressions on Windows know no brackets.
        EXPECT_TRUE(std::regex_match(err_.str(), std::regex(std::string("controller=1A2B values=[1-9][0-9]* ") + changed)))
            << err_.str();
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Period& p = cases[i];
        // The serial was given as "1a2b" but is stored and named in capitals, as the import's
        // message shows.
        ASSERT_EQ(run({"report", p.blank, "--controller", "1A2B", "--from", p.from, "--to", p.to}), kCliOk) << err_.str();
        EXPECT_EQ(out_.str(), flash[i]) << p.blank;
    }
    StoreStatus st;
    auto store = SqliteArchiveStore::open(storePath(), st);
    ASSERT_TRUE(store);
    std::vector<StoredValue> days;
    ASSERT_TRUE(store->read({"1A2B", "1A2B"}, StoredKind::Daily, 0, text::encodeDate(2026, 3, 1),
                            text::encodeDate(2026, 3, 10), days)
                    .ok);
    // 1 to 10 March inclusive gives ten daily values, each marked as read from the flash drive.
    ASSERT_EQ(days.size(), 10u);
    EXPECT_EQ(days[0].source, StoredSource::Flash);

    // Under a name and identity of the operator's.
    ASSERT_EQ(run({"usb", "--dir", drive, "--serial", "1A2B", "--store", storePath(), "--controller", "ЦТП-3",
                   "--identity", "ул. Лесная", cases[2].blank, "--from", cases[2].from, "--to", cases[2].to}),
              kCliOk)
        << err_.str();
    ASSERT_EQ(run({"report", cases[2].blank, "--controller", "ЦТП-3", "--from", cases[2].from, "--to", cases[2].to}),
              kCliOk)
        << err_.str();
    EXPECT_EQ(out_.str(), flash[2]);
}

TEST_F(CliStoreReport, RefusesWhatCannotNameAStoredController)
{
    ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);
    collect("2026-12-09", "2026-12-10");
    // A second collection under identity 2 leaves two stored controllers named "Котельная", which
    // the ambiguous case needs.
    ASSERT_EQ(run({"collect", "Котельная", "--identity", "2", "--from", "2026-12-09", "--to", "2026-12-10"}), kCliOk);
    const std::string b = "Суточный отчет за месяц";
    // Each case gives the arguments, the expected code and the error text checked for exchange
    // failures. --store or --identity without --controller, an empty --store, and usb with
    // --controller but no --store are usage errors.
    const struct {
        std::vector<std::string> args;
        int rc;
        const char* message;
    } cases[] = {
        {{"report", b, "--controller", "Баня"}, kCliExchangeFailed, "В хранилище архивов нет контроллера Баня\n"},
        {{"report", b, "--controller", "Котельная"},
         kCliExchangeFailed,
         "В хранилище архивов несколько контроллеров Котельная, укажите идентификатор: 1, 2\n"},
        {{"report", b, "--store", "other.db"}, kCliUsage, ""},
        {{"report", b, "--identity", "1"}, kCliUsage, ""},
        {{"report", b, "--controller", "Котельная", "--store", ""}, kCliUsage, ""},
        {{"usb", "--dir", "x", "--serial", "1A2B", b, "--controller", "Котельная"}, kCliUsage, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Every case gets the same period appended, so only the options under test differ.
        for (const char* a : {"--from", "2026-12-09 00:00", "--to", "2026-12-10 00:00"})
            args.push_back(a);
        EXPECT_EQ(run(args), c.rc) << args[2];
        if (c.rc == kCliExchangeFailed) {
            EXPECT_EQ(err_.str(), c.message);
        }
        // No case may write anything to standard output.
        EXPECT_EQ(out_.str(), "");
    }
}

} // namespace
