/*
 * Checks the flash archive reader. It covers finding the newest usable file for a serial number
 * and kind, header parsing with its exact messages, BCD stamps, dating each slot from the stamp
 * and the first channel's reporting settings, continuations holding older slots, descriptor texts
 * and expected counts, the period filter, and logging of date failures. Files are built with
 * FlashFileBuilder, whose numbered channels store each record's slot index as its value, so a
 * parsed value shows the slot it came from. TempDir gives each test a folder of its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


#include "FlashFileBuilder.h"
#include "TempFolder.h"
#include "text/DateTime.h"
#include "usb/FlashFiles.h"

namespace fs = std::filesystem;
using namespace kv::usb;
using kv::usb::testing::ChannelSpec;
using kv::usb::testing::FlashFileBuilder;
using kv::usb::testing::numberedChannel;
using kv::test::nativePath;

namespace {

// Adds the date's day number and the time's day fraction, the same double form the builder writes
// as stamps.
double at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return kv::text::encodeDate(y, mo, d) + kv::text::encodeTime(h, mi, 0);
}

// Minute precision only, so expectations are written as text and seconds are never compared.
std::string show(double t)
{
    return kv::text::formatDateTime("yyyy-mm-dd hh:nn", t);
}

// Keeps every debug line so a test can check what a parse logged.
struct RecordingLog : kv::TraceLog {
    std::vector<std::string> lines;
    void debugLog(const std::string& line) override { lines.push_back(line); }
};

class TempDir {
public:
    std::string file(const std::string& rel, const std::vector<uint8_t>& bytes) const
    {
        const fs::path p = path_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    std::string root() const { return path_.string(); }

private:
    // A process-wide counter gives each TempDir a name of its own, so no two folders of one run
    // collide.
    static std::string next()
    {
        static std::atomic<int> n{0};
        return "kv_usb_" + std::to_string(n++);
    }
    const kv::test::TempFolder path_{next()};
};

// A floating head archive with the given reporting settings.
constexpr std::array<uint8_t, 8> head(uint8_t day = 0, uint8_t hour = 0, uint8_t shift = 0x11)
{
    // The parameters land in bytes 4, 5 and 6 of the channel code, which the dating cases vary.
    return {0x00, 0x01, 0x00, 0x00, day, hour, shift, 0};
}

// One channel numbered 5 whose record i holds i, so a parsed value names its slot.
FlashFileBuilder oneChannelFile(double stamp, std::array<uint8_t, 8> code, int slots, uint16_t version = 3)
{
    FlashFileBuilder f;
    f.stamp = stamp;
    f.version = version;
    f.channels.push_back(numberedChannel(5, code, slots));
    return f;
}

} // namespace

TEST(FlashFiles, NewestFileOfTheSerialNumberIsChosenAndTheScanEndsWithItsFolder)
{
    TempDir dir;
    const auto hourly = [](double stamp, uint16_t version = 3) { return oneChannelFile(stamp, head(), 96, version).bytes(); };
    dir.file("drive/1A2B/a.hns", hourly(at(2024, 3, 10, 10)));
    // Of the files in folder 1A2B, only b.HNS stays hourly and valid. The later c (version 4), e
    // (deeper folder), f (other serial), g (dot folder) and h (bad mark) are all passed over, and
    // d is daily.
    const std::string newest = dir.file("drive/1A2B/b.HNS", hourly(at(2024, 3, 10, 11)));
    dir.file("drive/1A2B/c.HNS", hourly(at(2024, 3, 10, 12), 4));            // version 4: skipped
    dir.file("drive/1A2B/d.SNS", hourly(at(2024, 3, 10, 13)));               // another kind
    dir.file("drive/1A2B/deeper/e.HNS", hourly(at(2024, 3, 10, 14)));        // beyond the folder chosen
    dir.file("drive/1A2C/f.HNS", hourly(at(2024, 3, 10, 15)));               // another controller
    dir.file("drive/.hidden/1A2B/g.HNS", hourly(at(2024, 3, 10, 16)));       // dot folders are not scanned
    {
        std::vector<uint8_t> broken = hourly(at(2024, 3, 10, 17));
        // The mark is the first double in little-endian order, so its top bytes are 6 and 7.
        // Writing 0xF0 and 0x3F there turns -0.0 into 1.0.
        broken[7] = 0x3F;                                                    // mark 1.0
        broken[6] = 0xF0;
        dir.file("drive/1A2B/h.HNS", broken);
    }
    EXPECT_EQ(nativePath(findFile(dir.root(), 0x1A2B, kHourly)), nativePath(newest));
    // The kind comes from the extension, so the daily search finds d.SNS although its contents
    // match the hourly files.
    EXPECT_EQ(nativePath(findFile(dir.root(), 0x1A2B, kDaily)), nativePath(dir.root() + "/drive/1A2B/d.SNS"));
    EXPECT_EQ(findFile(dir.root(), 0x1A2B, kMonthly), "");
    EXPECT_EQ(findFile(dir.root(), 0x0BAD, kHourly), "");
    EXPECT_EQ(findFile(dir.root() + "/missing", 0x1A2B, kHourly), "");
}

TEST(FlashFiles, AFileStampedZeroIsNeverChosen)
{
    TempDir dir;
    dir.file("1A2B/a.HNS", oneChannelFile(0, head(), 96).bytes());
    EXPECT_EQ(findFile(dir.root(), 0x1A2B, kHourly), "");
}

TEST(FlashFiles, HeaderTestsGiveTheirMessages)
{
    TempDir dir;
    FlashFileBuilder f = oneChannelFile(at(2024, 3, 10), head(), 4);
    f.mark = 1.0;
    const std::string marked = dir.file("m.HNS", f.bytes());
    EXPECT_EQ(readHeader(marked).error, "Структура файла " + marked + " не соответствует требуемой");

    const std::string missing = dir.root() + "/none.SNS";
    EXPECT_EQ(readHeader(missing).error, "Файл " + missing + " не существует");

    std::vector<uint8_t> shortFile = oneChannelFile(at(2024, 3, 10), head(), 4).bytes();
    // 20 bytes end inside the 32-byte header, before the channel count at offset 24, so the reader
    // runs past the end of the file.
    shortFile.resize(20);
    const std::string cut = dir.file("cut.MNS", shortFile);
    EXPECT_EQ(readHeader(cut).error,
              "Невозможно прочитать файл " + cut + " возможно повреждена структура файла Чтение за концом файла");

    // No known extension: no result and no message.
    const FlashHeader other = readHeader(dir.file("x.TXT", shortFile));
    EXPECT_EQ(other.kind, kNoKind);
    EXPECT_EQ(other.error, "");

    // The lowercase .sns extension is still read as daily.
    const FlashHeader good = readHeader(dir.file("g.sns", oneChannelFile(at(2024, 3, 10, 12), head(), 4).bytes()));
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(good.kind, kDaily);
    EXPECT_EQ(good.version, 3);
    EXPECT_EQ(good.channelCount, 1);
    EXPECT_DOUBLE_EQ(good.stamp, at(2024, 3, 10, 12));
}

TEST(FlashFiles, CountsThatTheFileCannotHoldAreRefusedBeforeAnythingIsRead)
{
    FlashFileBuilder f = oneChannelFile(at(2024, 3, 10, 5, 20), head(), 77);
    // The file holds one channel of 77 records, 32 + 88 + 616 = 736 bytes, far short of what
    // 0x7FFFFFFF channel blocks would need. The header, the channel list and the value parse must
    // all refuse it.
    f.claimedChannels = 0x7FFFFFFF;
    const auto huge = f.bytes();
    EXPECT_NE(parseHeader(huge, huge.size(), "a.HNS").error, "");
    EXPECT_NE(parseChannels(huge, "a.HNS", false).error, "");
    EXPECT_TRUE(parseChannelValues(huge, 5, kHourly, "F;0;", 0, 0).empty());

    f.claimedChannels = -1;
    f.channels[0].claimedRecords = 0x7FFFFFFF;
    const auto records = f.bytes();
    const ChannelList list = parseChannels(records, "a.HNS", false);
    EXPECT_EQ(list.error, "Невозможно прочитать файл a.HNS возможно повреждена структура файла Чтение за концом файла");
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(parseChannelValues(records, 5, kHourly, "F;0;", 0, 0).empty());

    // An extended count far beyond the file's records sizes nothing.
    f.channels[0].claimedRecords = -1;
    const auto fine = f.bytes();
    // Each record takes 8 bytes in the file, so a result longer than the size over 8 would mean
    // slots were made up from the descriptor's count.
    const auto values = parseChannelValues(fine, 5, kHourly, "F;2000000000;", 0, 0);
    EXPECT_LE(values.size(), fine.size() / 8);
}

TEST(FlashFiles, BcdPairs)
{
    // Each pair of hex digits is one decimal field: 0x24031000 is year 24, month 03, day 10, and
    // 0x05201500 is 05:20:15. An invalid date gives 0, and an invalid time leaves the date alone.
    struct Case {
        uint32_t date, time;
        double want;
    } cases[] = {
        {0x24031000, 0x05201500, at(2024, 3, 10, 5, 20) + kv::text::encodeTime(0, 0, 15)},
        {0x24131000, 0x05200000, 0},                 // month 13
        {0x24000100, 0x05200000, 0},                 // month 0
        {0x24033200, 0x05200000, 0},                 // day 32
        {0x24030000, 0x05200000, 0},                 // day 0
        {0x24031000, 0x24000000, at(2024, 3, 10)},   // hour 24: the date alone
        {0x24031000, 0x10600000, at(2024, 3, 10)},   // minute 60
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(bcdDateTime(c.date, c.time), c.want) << std::hex << c.date << " " << c.time;

    RecordingLog log;
    // The log gets two lines, and the second names the four fields, with year 0x23 read as 2023.
    EXPECT_EQ(bcdDateTime(0x23023000, 0, &log), 0);   // 2023-02-30
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "error T_Bsek w1=2023 w2=2 w3=30 w4=0");
}

TEST(FlashFiles, BcdStampedHeaderIsConverted)
{
    FlashFileBuilder f = oneChannelFile(0, head(), 4);
    // With useBcd the first double is -1.0 and the stamp is written as two BCD words, which the
    // parse must flag and convert.
    f.useBcd = true;
    f.bcdDate = 0x24031000;
    f.bcdTime = 0x11000000;
    const auto b = f.bytes();
    const FlashHeader h = parseHeader(b, b.size(), "x.HNS");
    EXPECT_TRUE(h.bcd);
    EXPECT_DOUBLE_EQ(h.stamp, at(2024, 3, 10, 11));
}

// One archive per file: the stamp and the first channel's reporting settings date the slots.
TEST(FlashFiles, SlotsAreDatedFromTheStampAndReportingSettings)
{
    // first and last hold the dates of the oldest and newest values, and firstSlot and lastSlot
    // hold their slot indices. In the hourly case a stamp at 05:20 gives the 72 hours of the three
    // days before plus hours 00 to 04: 77 values, from slots 0 to 76.
    struct Case {
        const char* what;
        int kind;
        double stamp;
        std::array<uint8_t, 8> code;
        const char* first;   // oldest value's date and the slot it comes from
        int firstSlot;
        const char* last;
        int lastSlot;
        int count;
    } cases[] = {
        {"hourly", kHourly, at(2024, 3, 10, 5, 20), head(), "2024-03-07 00:00", 0, "2024-03-10 04:00", 76, 77},
        {"daily, flags clear", kDaily, at(2024, 3, 10, 12), head(0, 0x10), "2024-02-11 00:00", 10, "2024-03-10 00:00", 9, 29},
        {"daily, day shift over the reporting hour", kDaily, at(2024, 3, 1, 8), head(0, 0x10, 0x00),
         "2024-01-29 00:00", 28, "2024-02-28 00:00", 27, 31},
        {"daily, the neighbour day in another month", kDaily, at(2024, 3, 1, 12), head(0, 0x10, 0x05),
         "2024-01-30 00:00", 29, "2024-02-29 00:00", 28, 31},
        {"daily, one day left of the previous month", kDaily, at(2024, 3, 28, 12), head(0, 0x10), "2024-02-29 00:00", 28,
         "2024-03-28 00:00", 27, 29},
        {"daily, nothing left of the previous month", kDaily, at(2024, 3, 29, 12), head(0, 0x10), "2024-03-01 00:00", 0,
         "2024-03-29 00:00", 28, 29},
        {"monthly, month shift clear", kMonthly, at(2024, 5, 20), head(0x25, 0x00), "2023-06-01 00:00", 5,
         "2024-05-01 00:00", 4, 12},
        {"monthly, month shift set", kMonthly, at(2024, 5, 20), head(0x25, 0x00, 0x10), "2023-05-01 00:00", 4,
         "2024-04-01 00:00", 3, 12},
        {"monthly, month shift set, reporting day on the stamp's day", kMonthly, at(2024, 5, 25), head(0x25, 0x00, 0x10),
         "2023-05-01 00:00", 4, "2024-04-01 00:00", 3, 12},
        {"monthly, month shift clear, reporting day on the stamp's day", kMonthly, at(2024, 5, 25), head(0x25, 0x00),
         "2023-07-01 00:00", 6, "2024-06-01 00:00", 5, 12},
        {"monthly, stamp before the reporting hour counts as the day before", kMonthly, at(2024, 5, 25, 5), head(0x25, 0x10),
         "2023-06-01 00:00", 5, "2024-05-01 00:00", 4, 12},
        {"monthly, reporting day passed in December", kMonthly, at(2024, 12, 28), head(0x25, 0x00),
         "2024-02-01 00:00", 1, "2025-01-01 00:00", 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Daily slots follow the day of the month. In the first daily case, days 1 to 10 come from
        // slots 0 to 9, and days 11 to 29 of the month before come from slots 10 to 28. Monthly
        // slot m − 1 holds month m.
        const auto b = oneChannelFile(c.stamp, c.code, kv::usb::slotsPerArchive(c.kind)).bytes();
        const auto v = parseChannelValues(b, 5, c.kind, "F;0;", 0, 0);
        ASSERT_EQ(int(v.size()), c.count);
        EXPECT_EQ(show(v.front().time), c.first);
        EXPECT_EQ(v.front().value, c.firstSlot);
        EXPECT_EQ(show(v.back().time), c.last);
        EXPECT_EQ(v.back().value, c.lastSlot);
        // Even across the wrap of the slot ring, the times must rise strictly.
        for (std::size_t i = 1; i < v.size(); ++i)
            EXPECT_LT(v[i - 1].time, v[i].time);
    }
}

TEST(FlashFiles, DailyBlocksSplitBetweenTheMonthAndThePreviousOne)
{
    const auto b = oneChannelFile(at(2024, 3, 10, 12), head(0, 0x10), 31).bytes();
    const auto v = parseChannelValues(b, 5, kDaily, "F;0;", 0, 0);
    // The month before has 29 days, so v[18] is its last day from slot 28 and v[19] is the 1st
    // from slot 0: 19 + 10 = 29 values.
    ASSERT_EQ(v.size(), 29u);
    EXPECT_EQ(show(v[18].time), "2024-02-29 00:00");
    EXPECT_EQ(v[18].value, 28);
    EXPECT_EQ(show(v[19].time), "2024-03-01 00:00");
    EXPECT_EQ(v[19].value, 0);
}

TEST(FlashFiles, ContinuationsHoldTheOlderSlots)
{
    // Hourly head 5 with its first continuation 6: four more days before the head's days.
    FlashFileBuilder h;
    h.stamp = at(2024, 3, 10, 5, 20);
    h.channels.push_back(numberedChannel(5, head(), 96));
    // The continuation's values start at 1000 so they cannot be mistaken for the head's. It
    // supplies 96 hours ending where the head's 77 begin, 173 values in all.
    h.channels.push_back(numberedChannel(6, {0x18, 5, 0, 0, 0, 0, 0x11, 0}, 96, 1000));
    const auto hb = h.bytes();
    const ChannelList list = parseChannels(hb, "x.HNS", true);
    ASSERT_EQ(list.count(), 1);
    // The head's descriptor lists its continuation, and the continuation is not listed as a head
    // of its own.
    EXPECT_EQ(list.entries[0].descriptor, "F;0;6,");
    const auto hv = parseChannelValues(hb, 5, kHourly, list.entries[0].descriptor, 0, 0);
    ASSERT_EQ(hv.size(), 96u + 77u);
    EXPECT_EQ(show(hv[0].time), "2024-03-03 00:00");
    EXPECT_EQ(hv[0].value, 1000);
    EXPECT_EQ(show(hv[96].time), "2024-03-07 00:00");
    EXPECT_EQ(hv[96].value, 0);

    // Daily head with a continuation: the whole previous month comes from the continuation.
    FlashFileBuilder d;
    d.stamp = at(2024, 3, 10, 12);
    d.channels.push_back(numberedChannel(5, head(0, 0x10), 31));
    d.channels.push_back(numberedChannel(6, {0x10, 5, 0, 0, 0, 0x10, 0x11, 0}, 31, 1000));
    // The continuation gives the whole previous month of 29 days, and the head gives the 10 days
    // of the stamp's month, 39 values.
    const auto dv = parseChannelValues(d.bytes(), 5, kDaily, "F;0;6,", 0, 0);
    ASSERT_EQ(dv.size(), 29u + 10u);
    EXPECT_EQ(show(dv[0].time), "2024-02-01 00:00");
    EXPECT_EQ(dv[0].value, 1000);
    EXPECT_EQ(show(dv[29].time), "2024-03-01 00:00");
    EXPECT_EQ(dv[29].value, 0);

    // Day shift with the neighbour day in another month: one block, read from the continuation.
    d.stamp = at(2024, 3, 1, 12);
    // With byte 6 of the head's code set to 0x05 and a stamp on the 1st, the head adds nothing.
    // All 29 values come from the continuation.
    d.channels[0].code[6] = 0x05;
    const auto sv = parseChannelValues(d.bytes(), 5, kDaily, "F;0;6,", 0, 0);
    ASSERT_EQ(sv.size(), 29u);
    EXPECT_EQ(show(sv[0].time), "2024-02-01 00:00");
    EXPECT_EQ(sv[0].value, 1000);
}

TEST(FlashFiles, ExtendedHourlyArchives)
{
    // Fewer than 96 slots: one block of E hours from midnight E div 24 days back.
    FlashFileBuilder f = oneChannelFile(at(2024, 3, 10, 5, 20), {0x80, 0, 0, 0, 0, 0, 0x11, 0}, 48);
    // E = 48 gives 48 div 24 = 2, so the block starts at midnight two days back and ends at 23:00
    // of the day before, not at the stamp's hour.
    auto v = parseChannelValues(f.bytes(), 5, kHourly, "F;48;", 0, 0);
    ASSERT_EQ(v.size(), 48u);
    EXPECT_EQ(show(v.front().time), "2024-03-08 00:00");
    EXPECT_EQ(show(v.back().time), "2024-03-09 23:00");

    // More than 96: the head block widens by whole days and still ends the hour before the stamp.
    f.channels[0] = numberedChannel(5, {0x80, 0, 0, 0, 0, 0, 0x11, 0}, 200);
    // Beyond the usual 77 there is room in 200 slots for 5 whole days of 24. That makes 197
    // values, the newest taken from slot 196.
    v = parseChannelValues(f.bytes(), 5, kHourly, "F;200;", 0, 0);
    ASSERT_EQ(v.size(), 77u + 5u * 24u);
    EXPECT_EQ(show(v.front().time), "2024-03-02 00:00");
    EXPECT_EQ(show(v.back().time), "2024-03-10 04:00");
    EXPECT_EQ(v.back().value, 196);
}

TEST(FlashFiles, ChannelListAndDescriptorTexts)
{
    FlashFileBuilder f;
    f.stamp = at(2024, 3, 10, 5, 20);
    f.channels.push_back(numberedChannel(5, head(), 96));
    f.channels.push_back(numberedChannel(9, {0x28, 5, 0, 0, 0, 0, 0x11, 0}, 96));   // level 2 of 5
    f.channels.push_back(numberedChannel(12, {0x00, 0x40, 0x85, 30, 0, 0, 0x11, 0}, 96));
    f.channels.push_back(numberedChannel(14, {0x80, 0, 0, 0, 0, 0, 0x11, 0}, 120));
    f.channels.push_back(numberedChannel(15, head(), 0));                              // no records
    f.channels.push_back(numberedChannel(16, {0x10, 5, 0, 0, 0, 0, 0x11, 0}, 96));   // no 8: not counted hourly
    f.channels[0].name = "\xD2\xE5\xEF\xEB\xEE";                                         // "Тепло" in cp1251
    const auto b = f.bytes();

    const ChannelList all = parseChannels(b, "x.HNS", false);
    ASSERT_EQ(all.count(), 5);
    EXPECT_EQ(all.entries[0].number, "5");
    EXPECT_EQ(all.entries[0].name, "Тепло");
    EXPECT_EQ(all.entries[0].word, "7");
    EXPECT_EQ(all.entries[0].recordCount, "96");
    // A descriptor is a letter, the extended count and a comma list of continuations. Channel 9
    // shows up in channel 5's list and has no descriptor of its own.
    EXPECT_EQ(all.entries[0].descriptor, "F;0;255,9,");
    EXPECT_EQ(all.entries[1].descriptor, "");
    // Channel 12's values are integers, hence L, and channel 14's 120 records show as the extended
    // count.
    EXPECT_EQ(all.entries[2].descriptor, "L;0;");
    EXPECT_EQ(all.entries[3].descriptor, "F;120;");

    // With heads only, three channels remain, the third being channel 14.
    const ChannelList heads = parseChannels(b, "x.HNS", true);
    ASSERT_EQ(heads.count(), 3);
    EXPECT_EQ(heads.entries[2].number, "14");

    // The same channels in a monthly file have no continuations at all.
    EXPECT_EQ(parseChannels(b, "x.MNS", false).entries[0].descriptor, "F;0;");
}

TEST(FlashFiles, ExpectedValueCounts)
{
    struct Case {
        const char* descriptor;
        int kind;
        int64_t want;
    } cases[] = {
        {"F;0;", kHourly, 96},       {"F;0;6,7,", kHourly, 288}, {"F;0;6,255,", kHourly, 192},
        {"F;48;", kHourly, 96},      {"F;200;", kHourly, 200},   {"L;0;", kDaily, 31},
        {"F;0;", kMonthly, 12},      {"F;0;", kInterval, 1440},  {"F;0;1,2,3,4,5,6,7,", kHourly, 768},
        {"F;0;1,2,3,4,5,6,7,8,", kHourly, -1}, {"F0", kHourly, -1}, {"F;x;", kHourly, -1},
        {"F;0;6,z,", kHourly, -1},
    };
    // Each continuation adds one 96-slot block: "6,7," gives 3 × 96 = 288 and seven continuations
    // give 8 × 96 = 768, while an eighth gives -1. 255 in the list adds no block. An extended
    // count below 96 still expects 96, and one above it expects the count itself.
    for (const Case& c : cases)
        EXPECT_EQ(expectedValueCount(c.descriptor, c.kind), c.want) << c.descriptor;
}

TEST(FlashFiles, ValuesKeepTheirStatusAndFormatAndPassThePeriodFilter)
{
    FlashFileBuilder f;
    f.stamp = at(2024, 3, 10, 5, 20);
    ChannelSpec integer;
    integer.number = 12;
    integer.code = {0x00, 0x40, 0x85, 50, 0, 0, 0x11, 0};
    for (int i = 0; i < 96; ++i)
        integer.values.push_back({0x01, 0x00, 0x01, uint8_t(i)});   // 1000000 + 256 + i
    integer.status = 0x8001;
    f.channels.push_back(integer);
    const auto b = f.bytes();

    // Both bounds are inclusive, so 22:00 and 23:00 of the day before plus 00:00 and 01:00 give
    // four values. With slot 0 at midnight three days back, 22:00 two days later is slot 48 + 22 =
    // 70.
    const auto v = parseChannelValues(b, 12, kHourly, "L;0;", at(2024, 3, 9, 22), at(2024, 3, 10, 1));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(show(v[0].time), "2024-03-09 22:00");
    EXPECT_EQ(v[0].value, 1000256 + 70);
    EXPECT_EQ(v[0].status, 0x8001);
    EXPECT_EQ(show(v[3].time), "2024-03-10 01:00");

    // A channel that is not in the file gives its slots as invalid values.
    const auto missing = parseChannelValues(b, 77, kHourly, "F;0;", at(2024, 3, 10), 0);
    ASSERT_EQ(missing.size(), 5u);
    EXPECT_EQ(missing[0].value, kv::kInvalidValue);
    EXPECT_EQ(missing[0].status, -1);

    // Interval files and unparsable descriptors give nothing.
    EXPECT_TRUE(parseChannelValues(b, 12, kInterval, "L;0;", 0, 0).empty());
    EXPECT_TRUE(parseChannelValues(b, 12, kHourly, "L0", 0, 0).empty());
}

TEST(FlashFiles, FileFormsReadTheSameAsTheBytes)
{
    TempDir dir;
    const std::string p = dir.file("1A2B/x.HNS", oneChannelFile(at(2024, 3, 10, 5, 20), head(), 96).bytes());
    const ChannelList list = listChannels(p, true);
    ASSERT_EQ(list.count(), 1);
    // The path-based calls must yield the same 77 values as parsing the bytes directly.
    EXPECT_EQ(readChannelValues(p, 5, kHourly, list.entries[0].descriptor, 0, 0).size(), 77u);
    EXPECT_NE(listChannels(dir.root() + "/gone.HNS", true).error, "");
}

TEST(FlashFiles, DateFailuresGoToTheDatedDiagnosticFile)
{
    struct FixedClock : kv::Clock {
        // A fixed clock makes the log file's name and the line's time known in advance.
        double now() const override { return at(2024, 3, 10, 9, 15) + kv::text::encodeTime(0, 0, 7, 250); }
        void sleepMs(int) override {}
    } clock;
    TempDir dir;
    DatedFileLog log(clock, dir.root());
    // A daily stamp at the first calendar day leaves no previous month to date.
    const auto b = oneChannelFile(-693593.0, head(), 31).bytes();
    EXPECT_TRUE(parseChannelValues(b, 5, kDaily, "F;0;", 0, 0, &log).empty());
    // The file is named from the clock's day, month and two-digit year. Each line starts with the
    // time to milliseconds, so 7 s and 250 ms appear as 09:15:07:250, and it ends in CR LF.
    std::ifstream in(log.fileNameFor(clock.now()), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(nativePath(log.fileNameFor(clock.now())), nativePath(dir.root() + "/10_03_24.Txt"));
    EXPECT_NE(text.find("09:15:07:250 : error T_MinusM\r\n"), std::string::npos) << text;
}
