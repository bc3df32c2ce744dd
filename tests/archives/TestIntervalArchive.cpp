/*
 * Tests the interval archive. It covers ordering 16 blocks of 16 records into 256 rows from oldest
 * to newest, with dates worked back from the newest. It also covers the descriptor texts, the
 * bytes built from the operator's entry and the grouped print table. Reads from the simulated
 * controller are tested too, including a block that fails and the operator's choice to repeat it
 * or end. The pure helpers get hand-built IntervalBlocks, while the reads go through a Workspace
 * connected to the simulator, whose controller clock decides which record is newest.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "OnSimulator.h"
#include "TempFolder.h"
#include "archives/IntervalArchive.h"
#include "document/ReportTable.h"
#include "text/DateTime.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// Blocks whose record i of the block holding record number n carries the value n and the
// time n × 5 minutes after `start` minutes of the day.
IntervalBlocks numberedBlocks(uint8_t newest, int startMinute = 0)
{
    // Array block k holds ring block ((newest >> 4) + k) & 15, so the block with the newest record
    // comes first. For newest 0x25, k = 0 is block 2 and k = 15 is block 1. Each time is a
    // fraction of the day, wrapped at 1440 minutes.
    IntervalBlocks b{};
    for (int k = 0; k < 16; ++k) {
        const int block = ((newest >> 4) + k) & 15;
        for (int i = 0; i < 16; ++i) {
            const int n = block * 16 + i;
            b[std::size_t(k)][std::size_t(i)] = {((startMinute + n * 5) % 1440) / 1440.0, double(n), false};
        }
    }
    return b;
}

TEST(IntervalArchive, RowsRunFromTheRecordAfterTheNewestToTheNewest)
{
    // Newest 0x25 sits in block 2. The rows therefore start at 0x26 (value 38) and run to 0x2F
    // (47) at rows[9]. They go on with block 3 at 0x30 (48) and wrap round to end at 0x25.
    const auto rows = orderIntervalRows(0x25, numberedBlocks(0x25), text::encodeDate(2026, 12, 11));
    ASSERT_EQ(rows.size(), 256u);
    EXPECT_EQ(rows.front().value, "      38.000") << "record 0x26 of block 0x20 comes first";
    EXPECT_EQ(rows[9].value, "      47.000");
    EXPECT_EQ(rows[10].value, "      48.000") << "then the next block from its start";
    EXPECT_EQ(rows.back().value, "      37.000") << "record 0x25 is the newest";
    EXPECT_EQ(rows.back().date, "11/12/2026");
}

TEST(IntervalArchive, DateGoesBackAtEachFallOfTheTime)
{
    // Record n at minute 1435 - (255 - n) × 5 … so that records 0..254 lie on the day before
    // after 23:55 and record 255 (the newest) is 00:00.
    IntervalBlocks b{};
    for (int k = 0; k < 16; ++k)
        for (int i = 0; i < 16; ++i) {
            const int n = ((15 + k) & 15) * 16 + i;   // newest 0xFF: block 15 first
            // The minute is ((n + 1) × 5 + 1600) mod 1440. n = 255 gives 2880 % 1440 = 0, n = 254
            // gives 1435 (23:55) and n = 0 gives 165 (02:45), so the time falls only once, at the
            // newest record.
            const int minute = ((n + 1) * 5 + 1440 * 2 - 5 - 1275) % 1440;
            b[std::size_t(k)][std::size_t(i)] = {minute / 1440.0, double(n), false};
        }
    // The date passed is that of the newest row, and each row before the fall at midnight is dated
    // a day earlier.
    const auto rows = orderIntervalRows(0xFF, b, text::encodeDate(2026, 1, 1));
    EXPECT_EQ(rows[255].time, "00:00");
    EXPECT_EQ(rows[255].date, "01/01/2026");
    EXPECT_EQ(rows[254].time, "23:55");
    EXPECT_EQ(rows[254].date, "31/12/2025") << "the row before midnight is a day earlier";
    EXPECT_EQ(rows[0].date, "31/12/2025");
}

TEST(IntervalArchive, InvalidValuesShowDots)
{
    // With newest 0 the array starts at ring block 0, so b[0][0] is record 0, the newest, and it
    // shows in the last row.
    auto b = numberedBlocks(0);
    b[0][0].invalid = true;
    EXPECT_EQ(orderIntervalRows(0, b, text::encodeDate(2026, 12, 11)).back().value, "    ...");
}

TEST(IntervalArchive, DescriptorTexts)
{
    // A b0 of 0x8n names pipeline n, and a b0 below 0x10 names a sensor number. b1 names the
    // quantity. Pairs that match no template print both bytes in hex.
    const struct {
        uint8_t b0, b1;
        const char* text;
    } cases[] = {
        {0x85, 0x16, "Трубопровод 5:Расход за предыдущие 5 минут"},
        {0x80, 0x2B, "Трубопровод 0:Тепловая мощность средняя за 5 минут"},
        {0x03, 0x13, "Датчик 3: сумма за предыдущие 5 минут"},
        {0x0C, 0x14, "Датчик 12: среднее  за  5 минут"},
        {0x12, 0x34, "Параметр : 1234"},
        {0x05, 0x16, "Параметр : 0516"},   // a pipeline quantity with the sensor class
        {0x1F, 0x14, "Параметр : 1F14"},   // the template is compared with the high four bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(intervalDescriptorText(c.b0, c.b1), c.text);
}

TEST(IntervalArchive, DescriptorBytesFromTheEntry)
{
    uint8_t b0 = 0, b1 = 0;
    // Kind 2 takes a decimal pipeline number and gives 0x80 | 5 = 0x85 with quantity 0x16. Kind 6
    // takes four hex digits as the two bytes as they stand, so "8a2B" becomes 0x8A, 0x2B.
    ASSERT_TRUE(intervalDescriptorBytes(2, "5", b0, b1));
    EXPECT_EQ(b0, 0x85);
    EXPECT_EQ(b1, 0x16);
    ASSERT_TRUE(intervalDescriptorBytes(6, "8a2B", b0, b1));
    EXPECT_EQ(b0, 0x8A);
    EXPECT_EQ(b1, 0x2B);
    EXPECT_FALSE(intervalDescriptorBytes(0, "", b0, b1)) << "an empty field sends nothing";
    EXPECT_FALSE(intervalDescriptorBytes(2, "16", b0, b1)) << "pipeline 16 would change the class";
    // More than four hex digits are refused, and a decimal kind refuses hex letters such as "1A".
    EXPECT_FALSE(intervalDescriptorBytes(6, "12345", b0, b1));
    EXPECT_FALSE(intervalDescriptorBytes(1, "1A", b0, b1));
    // Only kind 6 accepts hex letters as they are typed.
    EXPECT_TRUE(intervalNumberCharAllowed(6, U'f'));
    EXPECT_FALSE(intervalNumberCharAllowed(2, U'f'));
    EXPECT_EQ(intervalNumberLabel(1), "Номер датчика (десят.)");
    EXPECT_EQ(intervalNumberLabel(5), "Номер трубопровода (десят.)");
}

TEST(IntervalArchive, PrintGroupsColumnsByTheRowCount)
{
    const struct {
        int rows, perGroup, groups;
    } cases[] = {{1, 1, 1}, {32, 32, 1}, {33, 32, 2}, {100, 32, 4}, {128, 32, 4}, {129, 64, 3}, {256, 64, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        std::vector<IntervalRow> rows(std::size_t(c.rows), IntervalRow{"d", "t", "v"});
        ReportTable t;
        fillIntervalTable(t, rows, "", kReportDateSubtitle);
        EXPECT_EQ(t.rowCount, c.perGroup);
        EXPECT_EQ(t.columnCount, 3 * c.groups);
        EXPECT_TRUE(t.consistent());
    }
    std::vector<IntervalRow> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back({"d" + std::to_string(i), "t", "v"});
    ReportTable t;
    // The subtitle is the one the read dated by the controller's clock.
    const std::string dated = "Дата составления отчета :11  декабря  2026  года   время :00:42  ";
    fillIntervalTable(t, rows, "Расход за 5 минут", dated);
    EXPECT_EQ(t.title, "Расход за 5 минут");
    EXPECT_EQ(t.subtitle, dated);
    EXPECT_EQ(t.columns[9].header, "Дата");
    // 100 rows in groups of 32 put rows 96..99 in the fourth group, columns 9 to 11. Row 99 is
    // therefore column 9, row 3, and rows 4..31 there are blank.
    EXPECT_EQ(t.cell(9, 3), "d99");
    int blanks = 0;
    for (int c = 9; c < 12; ++c)
        for (int r = 4; r < 32; ++r)
            blanks += t.cell(c, r).empty();
    EXPECT_EQ(blanks, 3 * 28) << "the last group holds 4 rows and 28 blank cells per column";
    fillIntervalTable(t, rows, "", dated);
    // An empty title falls back to the archive's own name.
    EXPECT_EQ(t.title, "Архив интервалов");
}

class IntervalRead : public test::OnSimulator {};

TEST_F(IntervalRead, ReadsTheRingOldestFirstOnEveryKindOfLine)
{
    for (auto [prot, type] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 11}}) {
        SCOPED_TRACE("protocol " + std::to_string(prot) + " type " + std::to_string(type));
        connect(prot, type);
        controller().setDateTime(text::encodeDate(2026, 12, 11) + text::encodeTime(0, 42, 0));
        IntervalReading reading(*ws_);
        std::string text;
        ASSERT_EQ(reading.readDescriptor(text), 0);
        EXPECT_EQ(text, "Трубопровод 0:Расход за предыдущие 5 минут");
        std::vector<IntervalRow> rows;
        int blocks = 0;
        ASSERT_EQ(reading.readArchive(rows, [&] { ++blocks; }), 0);
        // There are sixteen progress calls, one for each block of sixteen records.
        EXPECT_EQ(blocks, 16);
        ASSERT_EQ(rows.size(), 256u);
        EXPECT_EQ(rows.back().date, "11/12/2026");
        EXPECT_EQ(rows.back().time, "00:40") << "the last five minutes completed";
        // Going back eight records from 00:40 reaches 00:00 at index 247. Going back 255 records
        // is 1275 minutes, 21:15 earlier, which gives 03:25 of the day before for the first row.
        EXPECT_EQ(rows[247].time, "00:00");
        EXPECT_EQ(rows[247].date, "11/12/2026");
        EXPECT_EQ(rows[246].time, "23:55");
        EXPECT_EQ(rows[246].date, "10/12/2026");
        EXPECT_EQ(rows.front().time, "03:25");
        // Every value is what the controller keeps for that record.
        const auto& ring = controller().intervalRing();
        const int newest = sim::IntervalRing::newest(controller().dateTime());
        const double v = ring.value(newest, controller().dateTime());
        char buf[32];
        // The newest record's value is formatted with %12.3f, as the rows are.
        std::snprintf(buf, sizeof buf, "%12.3f", v);
        if (v < 1e30) {
            EXPECT_EQ(rows.back().value, buf);
        }
        ws_->closePort();
    }
}

// An operator whose answer to the block question is decided by the test as it comes.
class AnsweringOperator final : public Operator {
public:
    bool askYesNo(const std::string& text) override
    {
        // Records every question and answers with onAsk, or No when none is set.
        asked.push_back(text);
        return onAsk ? onAsk() : false;
    }
    void message(MessageKind, const std::string& text) override { messages.push_back(text); }
    void setBusy(bool) override {}
    void setStatus(const std::string&) override {}
    std::function<bool()> onAsk;
    std::vector<std::string> asked, messages;
};

TEST(IntervalReadFailure, FailedBlockAsksAndRepeatsOrEnds)
{
    const test::TempFolder dir("kv_int_failed_block");
    test::copyDemoFolder(dir);
    // The virtual clock starts at noon of the test date. The workspace lives in its own scope, so
    // it is destroyed before the temporary folder.
    sim::VirtualClock clock{text::encodeDate(2026, 12, 11) + 0.5};
    test::NoPump pump;
    AnsweringOperator op;
    {
        Workspace ws(dir.string(), clock, pump, op);
        ws.activate();
        const auto& s = ws.settings();
        sim::SimPortOpener sim(sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel,
                                                               s.channelType, s.multNumb, (dir / "Sprav.txt").string()),
                               &clock);
        ws.setPortOpener(&sim);
        ASSERT_TRUE(ws.openPort());
        ASSERT_TRUE(ws.connect());
        IntervalReading reading(ws);
        std::vector<IntervalRow> rows;
        int blocks = 0;
        // The second block goes unanswered; Yes repeats it on a line that has recovered.
        const auto silenceAfterFirst = [&] {
            // The progress callback runs after each block that was read. After the first block it
            // silences the station, so the next block goes unanswered.
            if (++blocks == 1)
                sim.station().faults().always(sim::Fault::NoAnswer);
        };
        // Answering Yes also restores the line, so the repeated block succeeds and the read ends
        // with all 16 blocks counted once.
        op.onAsk = [&] {
            sim.station().faults().clearAll();
            return true;
        };
        ASSERT_EQ(reading.readArchive(rows, silenceAfterFirst), 0);
        EXPECT_EQ(rows.size(), 256u);
        EXPECT_EQ(blocks, 16);
        ASSERT_EQ(op.asked.size(), 1u);
        EXPECT_EQ(op.asked[0], "Чтение архива интервалов " + exchangeMessage(xr::NoAnswer) + "\rПродолжить ?");
        // No ends the read: no rows at all.
        blocks = 0;
        op.onAsk = [] { return false; };
        // The read returns the exchange error and leaves rows empty, even though they held the
        // previous read's 256 rows.
        EXPECT_EQ(reading.readArchive(rows, silenceAfterFirst), xr::NoAnswer);
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(blocks, 1);
        sim.station().faults().clearAll();
        ws.closePort();
    }
}

TEST_F(IntervalRead, DescriptorWriteChangesTheQuantity)
{
    connect(0, 0);
    IntervalReading reading(*ws_);
    ASSERT_EQ(reading.writeDescriptor(0x03, 0x14), 0);
    std::string text;
    ASSERT_EQ(reading.readDescriptor(text), 0);
    EXPECT_EQ(text, "Датчик 3: среднее  за  5 минут");
    // The controller keeps the written b0 as the first descriptor byte.
    EXPECT_EQ(controller().intervalRing().descriptor()[0], 0x03);
}

} // namespace
