// Report reads served from the store: the kind's steps, the rows the store lacks, the
// controller a report names.
#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolder.h"
#include "collection/SqliteArchiveStore.h"
#include "collection/StoreValueSource.h"
#include "protocol/ExchangeResult.h"
#include "text/DateTime.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

class StoreSource : public ::testing::Test {
protected:
    // Each test starts with a fresh store file in its own temporary folder.
    void SetUp() override
    {
        StoreStatus s;
        store_ = SqliteArchiveStore::open((dir_ / "Archives.db").string(), s);
        ASSERT_TRUE(store_) << s.message;
    }
    // Closes the store before the fixture's members, including the temporary folder, are
    // destroyed.
    void TearDown() override { store_.reset(); }
    // Each value is its 1-based position in the list, so a shown result such as "1 2 - 4" tells
    // which stored row landed on which step.
    void put(const StoredController& c, StoredKind kind, int archive, const std::vector<double>& times,
             StoredFormat format = StoredFormat::Floating)
    {
        std::vector<StoredValue> v;
        for (double t : times)
            v.push_back({kind, archive, t, double(v.size() + 1), format, 0, StoredSource::Line});
        ASSERT_TRUE(store_->write(c, v).ok);
    }
    // The values of a read as text: "-" for a missing one.
    static std::string shown(const ArchiveReadResult& r)
    {
        std::string s;
        for (std::size_t i = 0; i < r.values.size(); ++i) {
            s += s.empty() ? "" : " ";
            s += i < r.missing.size() && r.missing[i] ? "-" : std::to_string(int(r.values[i]));
        }
        return s;
    }

    const test::TempFolder dir_ = test::TempFolder::forTest("kv_storesrc");
    std::unique_ptr<SqliteArchiveStore> store_;
    const StoredController boiler_{"Котельная", "1"};
    const double day_ = text::encodeDate(2026, 11, 10);
};

TEST_F(StoreSource, ReadsOnTheKindsStepsAndMarksTheRowsTheStoreLacks)
{
    // One hour as a fraction of a day.
    const double h = 1.0 / 24;
    // Hours 2, 3 and 5 (and a stamp off the hours); days 1, 2 and 4; months 1, 2 and 4.
    put(boiler_, StoredKind::Hourly, 3, {day_ + 2 * h, day_ + 3 * h, day_ + 3.5 * h, day_ + 5 * h});
    put(boiler_, StoredKind::Daily, 1,
        {text::encodeDate(2026, 11, 1), text::encodeDate(2026, 11, 2), text::encodeDate(2026, 11, 4)});
    put(boiler_, StoredKind::Monthly, 0,
        {text::encodeDate(2026, 1, 1), text::encodeDate(2026, 2, 1), text::encodeDate(2026, 4, 1)});
    const struct {
        int kind, archive;
        double from, to;
        ExchangeResult code;
        double first;
        const char* values;
    } cases[] = {
        // Nothing stored before: the archive begins at its first value, as on the controller.
        {1, 3, day_, day_ + 23 * h, 0, day_ + 2 * h, "1 2 - 4"},
        {1, 3, day_ + 2 * h, day_ + 23 * h, 0, day_ + 2 * h, "1 2 - 4"},
        // Values before the period: the hour at its start was missed.
        {1, 3, day_ + 4 * h, day_ + 23 * h, 0, day_ + 4 * h, "- 4"},
        {1, 3, day_ + 2.5 * h, day_ + 23 * h, 0, day_ + 3 * h, "2 - 4"},
        {1, 3, day_ + 6 * h, day_ + 23 * h, xr::NoDataForPeriod, day_ + 6 * h, ""},
        {1, 4, day_, day_ + 23 * h, xr::NoDataForPeriod, day_, ""},
        // A daily period may begin at the reporting hour: the rows keep the store's steps.
        {2, 1, text::encodeDate(2026, 10, 31) + 9 * h, text::encodeDate(2026, 11, 30), 0, text::encodeDate(2026, 11, 1),
         "1 2 - 3"},
        {3, 0, text::encodeDate(2025, 12, 1), text::encodeDate(2026, 12, 1), 0, text::encodeDate(2026, 1, 1),
         "1 2 - 3"},
        {3, 0, text::encodeDate(2026, 3, 1), text::encodeDate(2026, 12, 1), 0, text::encodeDate(2026, 3, 1), "- 3"},
    };
    StoreValueSource source(*store_, boiler_);
    // Starts the report before the reads; the source's newest-read time is reset here.
    source.beginReport();
    for (const auto& c : cases) {
        ArchiveReadRequest rq;
        rq.kind = c.kind;
        rq.archives = {c.archive};
        rq.start = c.from;
        rq.end = c.to;
        const ArchiveReadResult r = source.read(rq);
        EXPECT_EQ(r.code, c.code) << c.kind << "/" << c.archive;
        EXPECT_EQ(shown(r), c.values) << c.kind << "/" << c.archive << " from " << text::formatDateTime("dd.mm.yy hh:nn", c.from);
        if (r.code == 0) {
            EXPECT_NEAR(r.firstTime, c.first, 1e-6) << c.kind << "/" << c.archive;
        }
    }
    // None of the reads, including those with no data, may leave the source's status in error.
    EXPECT_TRUE(source.status().ok);
}

// 150 stored days, but one read returns at most 100 values.
TEST_F(StoreSource, GivesAtMostWhatOneControllerReadGives)
{
    std::vector<double> days;
    for (int d = 0; d < 150; ++d)
        days.push_back(day_ + d);
    put(boiler_, StoredKind::Daily, 2, days);
    StoreValueSource source(*store_, boiler_);
    ArchiveReadRequest rq;
    rq.kind = 2;
    rq.archives = {2};
    rq.start = day_;
    rq.end = day_ + 200;
    EXPECT_EQ(source.read(rq).count(), 100);
}

TEST_F(StoreSource, DescribesEveryArchiveInTheFormatItIsStoredIn)
{
    put(boiler_, StoredKind::Daily, 4, {day_}, StoredFormat::Integer);
    put(boiler_, StoredKind::Daily, 5, {day_}, StoredFormat::Floating);
    StoreValueSource source(*store_, boiler_);
    ArchiveReportContext ctx;
    // prepare fills a descriptor table for each of the three kinds and points the context back at
    // this source.
    ASSERT_TRUE(source.prepare(ctx).ok);
    EXPECT_EQ(ctx.source, &source);
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(ctx.tables[k]);
        for (int a = 0; a < kDescriptorSlots; ++a) {
            const ColumnRead plan = planRead(k + 1, *ctx.tables[k], a, ctx.channelType);
            EXPECT_TRUE(plan.described && plan.request.shape == ReadShape::Simple) << k << "/" << a;
            // Every slot is described as a simple read. Only the daily kind's archive 4, stored as
            // integers, is planned as an integer read.
            EXPECT_EQ(plan.request.integer, k == 1 && a == 4) << k << "/" << a;
        }
    }
}

TEST_F(StoreSource, FindsTheNamedControllerOrSaysWhyNot)
{
    put({"Котельная", "1"}, StoredKind::Daily, 0, {day_});
    put({"Котельная", "2"}, StoredKind::Daily, 0, {day_});
    put({"ЦТП", "7"}, StoredKind::Daily, 0, {day_});
    const struct {
        const char* name;
        const char* identity;
        // The checks use an exact match on identity for a found controller and a substring search
        // in the message for a refusal.
        const char* found;     // the identity found, or a part of the refusal
        bool ok;
    } cases[] = {
        {"ЦТП", "", "7", true},
        {"Котельная", "2", "2", true},
        {"Котельная", "", "несколько контроллеров Котельная, укажите идентификатор: 1, 2", false},
        {"Котельная", "3", "нет контроллера Котельная (3)", false},
        {"Баня", "", "нет контроллера Баня", false},
    };
    for (const auto& c : cases) {
        StoredController got;
        const StoreStatus st = findStoredController(*store_, c.name, c.identity, got);
        EXPECT_EQ(st.ok, c.ok) << c.name << " " << c.identity;
        if (c.ok) {
            EXPECT_EQ(got.identity, c.found) << c.name;
        } else {
            EXPECT_NE(st.message.find(c.found), std::string::npos) << st.message;
        }
    }
    std::vector<StoredController> all;
    ASSERT_TRUE(store_->controllers(all).ok);
    ASSERT_EQ(all.size(), 3u);
    // The listing gives the two Котельная controllers, identities 1 then 2, before ЦТП.
    EXPECT_EQ(all[0].identity + all[1].identity + all[2].name, "12ЦТП");
}

} // namespace

// A report from the store is made when its newest figures were read: the values it shows count,
// those outside its period do not, and each report starts afresh.
TEST_F(StoreSource, AReportIsAsOfTheNewestValueItShows)
{
    // Day 2 was read at read2, day 4 at later, and the other days at read1.
    const double read1 = day_ + 0.1, read2 = day_ + 0.2, later = day_ + 5;
    std::vector<StoredValue> v;
    for (int d = 1; d <= 4; ++d)
        v.push_back({StoredKind::Daily, 1, text::encodeDate(2026, 11, d), double(d), StoredFormat::Floating,
                     d == 2 ? read2 : d == 4 ? later : read1, StoredSource::Line});
    ASSERT_TRUE(store_->write(boiler_, v).ok);
    StoreValueSource source(*store_, boiler_);
    ArchiveReadRequest rq;
    rq.kind = 2;
    rq.archives = {1};
    rq.start = text::encodeDate(2026, 11, 1);
    rq.end = text::encodeDate(2026, 11, 3);
    source.beginReport();
    // The period runs from 1 to 3 November, so day 4 is outside it. The newest read among the
    // shown values is read2.
    ASSERT_EQ(source.read(rq).code, 0);
    EXPECT_DOUBLE_EQ(source.newestRead(), read2);
    rq.end = text::encodeDate(2026, 11, 4);
    // A new report resets the newest read to 0. The period now reaches 4 November, so that day's
    // later read counts.
    source.beginReport();
    EXPECT_DOUBLE_EQ(source.newestRead(), 0);
    ASSERT_EQ(source.read(rq).code, 0);
    EXPECT_DOUBLE_EQ(source.newestRead(), later);
}
