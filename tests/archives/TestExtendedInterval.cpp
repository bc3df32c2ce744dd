/*
 * Covers reading the extended interval archive: picking the head archives to offer, working out
 * which levels of a continuation chain to read and how many records each holds, the block requests
 * for a one-minute ring over the last day, grouping records into days and hours, and laying them
 * out in a report table. The pure functions run on a hand-made descriptor table; ExtendedRead then
 * does the whole read against the simulated controller on each line kind, checking record counts,
 * days, values, progress calls, and the result codes at midnight and when the line stops
 * answering.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "OnSimulator.h"
#include "archives/ArchiveDescriptors.h"
#include "archives/ExtendedInterval.h"
#include "document/ReportTable.h"
#include "text/DateTime.h"

using namespace kv;

namespace {

double at(int year, int month, int day, int hour, int minute)
{
    // Dates are day counts and times fractions of a day, so the two add into one moment.
    return text::encodeDate(year, month, day) + text::encodeTime(hour, minute, 0);
}

// A table like the simulated controller's: 0 simple, 1 a head with the continuations 10 and
// 11, 8 extended, the rest not described; names as given.
ArchiveDescriptorTable chainTable()
{
    ArchiveDescriptorTable t;
    t.slot(0)[0] = 0;
    t.setName(0, "Котел 1");
    t.slot(1)[0] = 1;
    t.slot(1)[1] = 10;
    t.slot(1)[2] = 11;
    t.slot(1)[8] = 2;
    t.setName(1, "   ");
    t.slot(10)[0] = 1;
    t.slot(11)[0] = 1;
    t.slot(8)[0] = 8;
    t.slot(8)[8] = 0x80;
    return t;
}

// Doubles are compared through the same printf rounding rather than exactly.
std::string fmt(const char* f, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

} // namespace

TEST(ExtendedInterval, ListsTheHeadArchivesWithTheirNames)
{
    const std::vector<ExtendedArchive> list = extendedArchives(chainTable());
    ASSERT_EQ(list.size(), 3u) << "continuations are read with their head";
    EXPECT_EQ(list[0].name, "Котел 1");
    EXPECT_EQ(list[1].number, 1);
    EXPECT_EQ(list[1].name, "Архив интервалов 1") << "a blank name";
    EXPECT_EQ(list[2].number, 8);
}

TEST(ExtendedInterval, HeadCountsTheRecordsUpToTheCurrentTime)
{
    struct Case {
        int interval, hour, minute, count;
    };
    // At 1 minute every minute since midnight is a record: 10 × 60 + 20 = 620. At 15 minutes
    // today's part is the intervals already ended, 620 / 15 = 41 and 1439 / 15 = 95, added to the
    // same 1344 for the earlier days.
    for (const Case c : {Case{1, 10, 20, 620}, Case{15, 10, 20, 41 + 1344}, Case{15, 23, 59, 95 + 1344},
                         Case{7, 10, 20, 85 + 2 + 1234}, Case{60, 0, 59, 0 + 0 + 1416}}) {
        EXPECT_EQ(extendedHeadCount(c.interval, at(2026, 12, 11, c.hour, c.minute)), c.count)
            << c.interval << " min at " << c.hour << ":" << c.minute;
    }
}

TEST(ExtendedInterval, ChainIsReadFromTheDeepestLevelUp)
{
    const ArchiveDescriptorTable t = chainTable();
    const double now = at(2026, 12, 11, 10, 20);
    // Levels come back deepest first: continuation 11, then 10, then head 1.
    const std::vector<ExtendedLevel> levels = extendedLevels(t, 1, 15, now);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].archive, 11);
    EXPECT_EQ(levels[1].archive, 10);
    EXPECT_EQ(levels[2].archive, 1);
    // Each level spans 15 days; the head the 15 ending today.
    EXPECT_EQ(levels[2].first, text::encodeDate(2026, 11, 27));
    EXPECT_EQ(levels[1].first, text::encodeDate(2026, 11, 12));
    EXPECT_EQ(levels[0].first, text::encodeDate(2026, 10, 28));
    // The deepest level is full, 15 days of 96 quarter-hours being 1440 records; the head holds
    // only what has ended, the same 41 + 1344 extendedHeadCount gives.
    EXPECT_EQ(levels[0].count, 1440);
    EXPECT_EQ(levels[2].count, 41 + 1344);

    // At one minute each level is one day; a simple archive is read as the ring instead.
    const auto oneMinute = extendedLevels(t, 1, 1, now);
    EXPECT_EQ(oneMinute[0].first, text::encodeDate(2026, 12, 9));
    EXPECT_EQ(oneMinute[2].first, text::encodeDate(2026, 12, 11));
    // At one minute a chained head is read as levels, while simple archive 0 and extended archive
    // 8 are read as the ring; at 15 minutes none is.
    EXPECT_FALSE(extendedIsRing(t, 1, 1));
    EXPECT_TRUE(extendedIsRing(t, 0, 1));
    EXPECT_TRUE(extendedIsRing(t, 8, 1));
    EXPECT_FALSE(extendedIsRing(t, 0, 15));

    // A descriptor file naming an archive beyond 63 does not make a request of it.
    ArchiveDescriptorTable bad = t;
    bad.slot(1)[2] = 200;
    const auto skipped = extendedLevels(bad, 1, 15, now);
    // 200 is beyond 63, so only continuation 10 and the head remain.
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0].archive, 10);
    EXPECT_TRUE(extendedLevels(t, 1, 0, now).empty()) << "no interval, nothing to read";
}

TEST(ExtendedInterval, RingStartsAMinuteAfterThisTimeYesterday)
{
    struct Case {
        int hour, minute;
        int requests, firstBlock, firstRecord, lastRecord, records;
    };
    // 10:20: the start 10:21 is minute 621 = block 19, record 13; 23:59: the start 00:00.
    // 00:00: the start 00:01 is record 1, and the last request uses none of its records.
    for (const Case c : {Case{10, 20, 46, 19, 13, 11, 1439}, Case{23, 59, 45, 0, 0, 31, 1440},
                         Case{0, 0, 46, 0, 1, -1, 1439}}) {
        double start = 0;
        // start receives the first moment the ring covers.
        const auto q = ringRequests(at(2026, 12, 11, c.hour, c.minute), start);
        ASSERT_EQ(int(q.size()), c.requests) << c.hour << ":" << c.minute;
        EXPECT_EQ(q.front().block, c.firstBlock);
        EXPECT_EQ(q.front().first, c.firstRecord);
        EXPECT_EQ(q.back().last, c.lastRecord);
        EXPECT_EQ(q.back().block, (c.firstBlock + c.requests - 1) % 45);
        int records = 0, wraps = 0;
        // 32 records a block and 45 blocks make the day's 1440 minutes, so block numbers wrap from
        // 44 back to 0 at most once.
        for (std::size_t i = 0; i < q.size(); ++i) {
            records += std::max(0, q[i].last - q[i].first + 1);
            if (i > 0 && q[i].block < q[i - 1].block) {
                ++wraps;
                EXPECT_EQ(q[i - 1].block, 44);
                EXPECT_EQ(q[i].block, 0);
            }
        }
        EXPECT_EQ(records, c.records);
        EXPECT_LE(wraps, 1);
        // The start is one day back plus one minute, compared to the minute.
        EXPECT_EQ(text::formatDateTime("dd/mm/yyyy hh:nn", start),
                  text::formatDateTime("dd/mm/yyyy hh:nn", at(2026, 12, 11, c.hour, c.minute) - 1 + 1.0 / 1440));
    }
}

TEST(ExtendedInterval, TreeGroupsRecordsByDateAndHour)
{
    ExtendedTree tree;
    // Every 7 minutes from 23:52: 23:52, 23:59, then 00:06 of the next day, ..., 00:55, 01:02.
    for (int k = 0; k < 11; ++k)
        tree.add(at(2026, 12, 10, 23, 52) + k * 7 / 1440.0, k);
    ASSERT_EQ(tree.days.size(), 2u);
    EXPECT_EQ(extendedDayText(tree.days[0]), "10/12/2026");
    EXPECT_EQ(extendedDayText(tree.days[1]), "11/12/2026");
    ASSERT_EQ(tree.days[0].hours.size(), 1u);
    EXPECT_EQ(extendedHourText(tree.days[0].hours[0]), "23 час.");
    ASSERT_EQ(tree.days[1].hours.size(), 2u) << "an hour node where the hour changes, not only at :00";
    EXPECT_EQ(tree.days[1].hours[1].records.size(), 1u);
    // Hour 0 gets 00:06 to 00:55, eight records; 01:02 opens hour 1 alone, so its record holds
    // value 10.
    EXPECT_EQ(tree.days[1].hours[0].records.size(), 8u);
    EXPECT_EQ(extendedRecordText(tree.days[1].hours[1].records[0]), "02 мин.   10.000");
    // Values print with three decimals, rounded.
    EXPECT_EQ(extendedRecordText({5, 12.3456}), "05 мин.   12.346");
    EXPECT_EQ(tree.records(), 11);
}

TEST(ExtendedInterval, PrintFillsRowsOfAnHourAndLeavesTheRestBlank)
{
    ExtendedDay day{text::encodeDate(2026, 12, 11), {}};
    day.hours.push_back({8, {{0, 1}, {15, 2}, {30, 3}, {45, 4}}});
    day.hours.push_back({9, {{0, 5}}});

    ReportTable t;
    // 15 minutes: 5 columns, 3 records a row; the hour's fourth record starts a new row.
    fillExtendedTable(t, "Котел 1", 15, day);
    EXPECT_EQ(t.title, "Котел 1");
    EXPECT_EQ(t.subtitle, "Расширенный архив интервалов");
    ASSERT_EQ(t.columnCount, 5);
    EXPECT_EQ(t.columns[0].header, "Дата ");
    EXPECT_EQ(t.columns[1].header, "Время ");
    EXPECT_EQ(t.columns[4].header, "Минуты/Значение ");
    // Three rows: 00, 15 and 30 of hour 8; 45 with padding; then hour 9.
    ASSERT_EQ(t.rowCount, 3);
    EXPECT_EQ(t.cell(0, 0), "11/12/2026");
    EXPECT_EQ(t.cell(1, 0), "08 час.");
    EXPECT_EQ(t.cell(4, 0), "30 мин.    3.000");
    EXPECT_EQ(t.cell(0, 1), "");
    EXPECT_EQ(t.cell(1, 1), "");
    EXPECT_EQ(t.cell(2, 1), "45 мин.    4.000");
    EXPECT_EQ(t.cell(3, 1), "") << "the hour's last row is padded";
    EXPECT_EQ(t.cell(0, 2), "") << "a day's date only in its first row";
    EXPECT_EQ(t.cell(1, 2), "09 час.");
    EXPECT_TRUE(t.consistent());

    // One hour of the day, at 10 minutes: 6 columns, the date in its first row.
    fillExtendedTable(t, "Котел 1", 10, day, 1);
    EXPECT_EQ(t.columnCount, 6);
    ASSERT_EQ(t.rowCount, 1);
    EXPECT_EQ(t.cell(0, 0), "11/12/2026");
    EXPECT_EQ(t.cell(1, 0), "09 час.");
    EXPECT_EQ(t.cell(5, 0), "");
}

class ExtendedRead : public test::OnSimulator {
protected:
    void SetUp() override
    {
        OnSimulator::SetUp();
        // After activation the interval table is replaced by the chain table, so reads follow it
        // rather than the demo folder's descriptors.
        ws_->descriptorTable(ArchiveKind::Interval) = chainTable();
    }
};

TEST_F(ExtendedRead, ReadsTheChainAndTheRingOnEveryKindOfLine)
{
    for (auto [prot, type] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 11}}) {
        SCOPED_TRACE("protocol " + std::to_string(prot) + " type " + std::to_string(type));
        connect(prot, type);
        controller().setDateTime(at(2026, 12, 11, 10, 20));
        ExtendedIntervalReading reading(*ws_, ws_->descriptorTable(ArchiveKind::Interval));
        int interval = 0;
        // readInterval() returns 0 and the controller's interval, 15 minutes.
        ASSERT_EQ(reading.readInterval(interval), 0);
        EXPECT_EQ(interval, 15);

        // The chain of archive 1: 3 levels of 15 days, the head's records up to 10:00.
        ExtendedTree tree;
        int calls = 0, lastDone = 0, lastTotal = 0;
        ASSERT_EQ(reading.read(1, interval, tree, [&](int done, int total) {
            ++calls;
            lastDone = done;
            lastTotal = total;
        }), 0);
        // Two full levels of 1440 and the head's 1385 make 4265 records.
        EXPECT_EQ(tree.records(), 2 * 1440 + 1385);
        EXPECT_EQ(lastDone, lastTotal);
        // 4265 / 90 is 47 in integer division; one more call brings done up to total.
        EXPECT_EQ(calls, 4265 / 90 + 1);
        ASSERT_EQ(tree.days.size(), 45u);
        EXPECT_EQ(extendedDayText(tree.days.front()), "28/10/2026");
        const ExtendedDay& today = tree.days.back();
        EXPECT_EQ(extendedDayText(today), "11/12/2026");
        ASSERT_EQ(today.hours.size(), 11u);
        EXPECT_EQ(today.hours.back().records.size(), 1u) << "10:00 is the last interval ended by 10:20";
        // The values are the controller's: an hour of the deepest level.
        const ExtendedRecord& r = tree.days.front().hours[3].records[2];
        EXPECT_EQ(r.minute, 30);
        EXPECT_EQ(fmt("%7.3f", r.value),
                  fmt("%7.3f", sim::ExtendedIntervals::value(11, at(2026, 10, 28, 3, 30))));

        // At one minute the simple archive 0 is the ring of the last day.
        ASSERT_TRUE(controller().archives().extendedIntervals().setInterval(1));
        ASSERT_EQ(reading.readInterval(interval), 0);
        controller().setDateTime(at(2026, 12, 11, 10, 20));
        ASSERT_EQ(interval, 1);
        ASSERT_EQ(reading.read(0, interval, tree), 0);
        // The ring runs from 10:21 yesterday to 10:19 today: 1439 one-minute records over two
        // days.
        EXPECT_EQ(tree.records(), 1439);
        ASSERT_EQ(tree.days.size(), 2u);
        EXPECT_EQ(tree.days[0].hours.front().hour, 10);
        EXPECT_EQ(tree.days[0].hours.front().records.front().minute, 21);
        const ExtendedRecord& newest = tree.days[1].hours.back().records.back();
        EXPECT_EQ(tree.days[1].hours.back().hour, 10);
        EXPECT_EQ(newest.minute, 19);
        EXPECT_EQ(fmt("%7.3f", newest.value),
                  fmt("%7.3f", sim::ExtendedIntervals::value(0, at(2026, 12, 11, 10, 19))));
        const ExtendedRecord& oldest = tree.days[0].hours.front().records.front();
        EXPECT_EQ(fmt("%7.3f", oldest.value),
                  fmt("%7.3f", sim::ExtendedIntervals::value(0, at(2026, 12, 10, 10, 21))));
        ASSERT_TRUE(controller().archives().extendedIntervals().setInterval(15));

        // Exactly midnight: refused before any record is asked for.
        controller().setDateTime(at(2026, 12, 12, 0, 0));
        EXPECT_EQ(reading.read(1, 15, tree), xr::PassingDay);
        // The tree still held the ring from the previous read; its being empty shows the read
        // clears it before refusing at midnight.
        EXPECT_TRUE(tree.days.empty());
        // Closed so the next pass opens a port on its own simulator.
        ws_->closePort();
    }
}

TEST_F(ExtendedRead, AFailedRequestEndsTheReadWithWhatCameBefore)
{
    connect(0, 0);
    controller().setDateTime(at(2026, 12, 11, 10, 20));
    ExtendedIntervalReading reading(*ws_, ws_->descriptorTable(ArchiveKind::Interval));
    ExtendedTree tree;
    // The line falls silent after the first 90 records (in the third block).
    auto& faults = sim_->station().faults();
    // The progress callback switches the fault on at its first call.
    EXPECT_EQ(reading.read(1, 15, tree, [&](int, int) { faults.always(sim::Fault::NoAnswer); }), xr::NoAnswer);
    faults.clearAll();
    // 3 × 32 = 96 records are kept, the whole blocks received before the failed request, starting
    // from the deepest level's first day.
    EXPECT_EQ(tree.records(), 3 * 32);
    EXPECT_EQ(extendedDayText(tree.days.front()), "28/10/2026");
}
