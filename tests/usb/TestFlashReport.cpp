/*
 * Tests buildFlashReport, which fills a ReportTable for an archive report blank and period from a
 * controller's archive file on a flash drive. Each test writes synthetic files with
 * FlashFileBuilder into a temporary Drive, in a folder named by the controller serial in
 * upper-case hex. It then builds a report and checks the FlashBuild outcome, the message, the
 * chosen file and the trimmed cell texts. The tests cover choosing the file by report kind,
 * counter columns, operand columns, monthly rows and files whose headers overrun the data. The
 * first test covers serialKeyChar and parseSerial, which turn typed keys into a serial.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlashFileBuilder.h"
#include "document/ReportTable.h"
#include "reports/ArchiveReport.h"
#include "text/DateTime.h"
#include "usb/FlashReport.h"

using namespace kv::usb;
using kv::ArchiveReportBlank;
using kv::ReportPeriod;
using kv::ReportTable;
using kv::usb::testing::Drive;
using kv::usb::testing::FlashFileBuilder;
using kv::usb::testing::numberedChannel;

namespace {

// Adds the hour as a fraction of a day to the encoded date, so day(2024, 3, 10, 12) is March 10
// plus 0.5.
double day(int y, int m, int d, int h = 0) { return kv::text::encodeDate(y, m, d) + h / 24.0; }

// Reporting day 1, hour 0, both shift flags clear.
constexpr std::array<uint8_t, 8> kFloating{0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x11, 0x00};
constexpr std::array<uint8_t, 8> kCounter{0x00, 0x40, 0x80, 30, 0x01, 0x00, 0x11, 0x00};

// The channel is numbered 5, and its slots count up from 100 by slot index: slot 0 holds 100 and
// slot 8 holds 108, as the monthly test's expectations bear out.
std::vector<uint8_t> oneChannelFile(double stamp, int slots, std::array<uint8_t, 8> code = kFloating)
{
    FlashFileBuilder f;
    f.stamp = stamp;
    f.channels.push_back(numberedChannel(5, code, slots, 100));
    return f.bytes();
}

// Column entries list the title and channel first; ColumnsWhoseChannelsAreMissingOrDoNotMatch
// shows that the third and fourth numbers are the operation and the operand's channel.
ArchiveReportBlank blankOf(int type, std::vector<kv::ArchiveReportColumn> columns)
{
    ArchiveReportBlank b;
    b.name = "Бланк";
    b.type = type;
    b.columns = std::move(columns);
    return b;
}

// Strips spaces only at both ends; an empty or all-space cell becomes an empty string because
// find_first_not_of returns npos.
std::string trimmed(const std::string& s)
{
    const auto a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// cell takes the column first and the row second; the texts are trimmed so that padding in the
// table never affects the comparisons.
std::vector<std::string> column(const ReportTable& t, int c)
{
    std::vector<std::string> out;
    for (int r = 0; r < t.rowCount; ++r)
        out.push_back(trimmed(t.cell(c, r)));
    return out;
}

// A path shorter than four characters, such as the empty path of a failed build, is returned
// whole.
std::string extensionOf(const std::string& path) { return path.size() < 4 ? path : path.substr(path.size() - 4); }

} // namespace

// Russian letters map to A–F and latin a–f are upper-cased, in both cases; a space passes through
// unchanged.
TEST(SerialNumberKeys, TakeHexadecimalDigitsAndTheRussianLettersOnTheirKeys)
{
    const struct {
        const char* key;
        char becomes;   // 0: refused
    } cases[] = {{"ф", 'A'}, {"и", 'B'}, {"с", 'C'}, {"в", 'D'}, {"у", 'E'}, {"а", 'F'}, {"Ф", 'A'}, {"В", 'D'},
                 {"a", 'A'}, {"f", 'F'}, {"7", '7'}, {" ", ' '},  {"g", 0},   {"я", 0},   {"G", 0},   {"-", 0}};
    for (const auto& c : cases) {
        const auto got = serialKeyChar(c.key);
        EXPECT_EQ(got.value_or(0), c.becomes) << c.key;
    }
    // Hex digits in mixed case parse to one number, while an inner space or a fifth digit is
    // refused.
    EXPECT_EQ(parseSerial("1a2B").value_or(0), 0x1A2Bu);
    EXPECT_FALSE(parseSerial("12 3"));
    EXPECT_FALSE(parseSerial("12345"));
}

// The drive is empty, yet the result is SerialError rather than NoFile, so the serial field is
// judged first: an empty field gets one message and a malformed field another.
TEST(FlashReport, TheSerialNumberFieldDecidesTheMessage)
{
    Drive drive("kv_usbrep");
    ReportTable table;
    ArchiveReportBlank blank = blankOf(2, {{"T", 5, 0, 0, 0, 2}});
    const ReportPeriod p{day(2024, 3, 1), day(2024, 3, 2)};
    const auto empty = buildFlashReport(blank, p, drive.root(), "", table);
    EXPECT_EQ(empty.build, FlashBuild::SerialError);
    EXPECT_EQ(empty.message, kNoSerialMessage);
    const auto blank2 = buildFlashReport(blank, p, drive.root(), "1 2", table);
    EXPECT_EQ(blank2.build, FlashBuild::SerialError);
    EXPECT_EQ(blank2.message, kSerialErrorMessage);
}

// The blank's type and the period choose the kind of file, and only that kind is looked for.
TEST(FlashReport, SearchesTheFileOfTheReportsKindOnly)
{
    // One drive holds both an hourly and a daily file, and the other holds only the daily file, so
    // each case shows which extension was sought.
    Drive both("kv_usbboth"), dailyOnly("kv_usbdaily");
    both.put("1A2B/0310.HNS", oneChannelFile(day(2024, 3, 10, 5), 96));
    both.put("1A2B/0310.SNS", oneChannelFile(day(2024, 3, 10, 12), 31));
    dailyOnly.put("1A2B/0310.SNS", oneChannelFile(day(2024, 3, 10, 12), 31));
    const struct {
        const Drive& drive;
        int type;
        ReportPeriod period;
        const char* found;   // "" nothing
    } cases[] = {
        {both, 1, {day(2024, 3, 8, 9), day(2024, 3, 8, 9)}, ".HNS"},
        {dailyOnly, 1, {day(2024, 3, 8, 9), day(2024, 3, 8, 9)}, ""},
        {both, 0, {day(2024, 3, 8, 9), day(2024, 3, 8, 9)}, ".HNS"},    // "Общий" over one day
        {both, 0, {day(2024, 3, 7), day(2024, 3, 8)}, ".SNS"},          // "Общий" over two days
        {dailyOnly, 2, {day(2024, 3, 7), day(2024, 3, 8)}, ".SNS"},
        {both, 3, {day(2024, 1, 1), day(2024, 3, 1)}, ""},
    };
    for (const auto& c : cases) {
        ArchiveReportBlank blank = blankOf(c.type, {{"T", 5, 0, 0, 0, 2}});
        ReportTable table;
        // The serial is passed in lower case while the folder is named 1A2B, so the lookup has to
        // upper-case the serial.
        const auto out = buildFlashReport(blank, c.period, c.drive.root(), "1a2b", table);
        if (*c.found) {
            EXPECT_EQ(out.build, FlashBuild::Built) << c.type;
            EXPECT_EQ(extensionOf(out.path), c.found) << c.type;
            EXPECT_GT(table.rowCount, 0);
        } else {
            EXPECT_EQ(out.build, FlashBuild::NoFile) << c.type;
            // What was looked for, and where.
            const char* wanted = c.type == 1 ? "HNS" : c.type == 2 ? "SNS" : "MNS";
            // The message names the extension, the serial in upper case and the drive root that
            // was searched.
            EXPECT_EQ(out.message, std::string("Нет файлов *.") + wanted + " контроллера с заводским номером 1A2B в "
                                       + c.drive.root());
        }
    }
}

// A counter column over March 5..7 reads from the 4th: the 4th's reading is what the 5th's
// increment is taken against.
TEST(FlashReport, OperatingTimeTakesTheDayBeforeThePeriodAsItsPreviousValue)
{
    Drive drive("kv_usbcount");
    FlashFileBuilder f;
    f.stamp = day(2024, 3, 8, 12);   // block 0: March 1..8 in slots 0..7
    // A base of 0 makes each slot hold its own index, apart from the four slots overwritten below.
    f.channels.push_back(numberedChannel(5, kFloating, 31, 0));
    const double readings[] = {100, 110, 125, 145};   // March 4..7
    for (int i = 0; i < 4; ++i)
        f.channels[0].values[std::size_t(3 + i)] = FlashFileBuilder::real(readings[i]);
    drive.put("1A2B/0308.SNS", f.bytes());

    ArchiveReportBlank blank = blankOf(2, {{"Наработка", 5, 0, 0, 2, 1}});
    ReportTable table;
    const auto out = buildFlashReport(blank, {day(2024, 3, 5), day(2024, 3, 7)}, drive.root(), "1A2B", table);
    ASSERT_EQ(out.build, FlashBuild::Built);
    EXPECT_EQ(column(table, 0), (std::vector<std::string>{"05.03.24", "06.03.24", "07.03.24", "За 3 дня :"}));
    // Each value is the day's reading minus the previous day's reading: 110−100=10, 125−110=15,
    // 145−125=20, and the total row is 45.
    EXPECT_EQ(column(table, 1), (std::vector<std::string>{"10.0", "15.0", "20.0", "45.0"}));

    // The file's oldest day is February 9 (slot 8, reading 8): without the reading before it
    // the 9th's only starts the count, and the column has no total.
    const auto early = buildFlashReport(blank, {day(2024, 2, 9), day(2024, 2, 11)}, drive.root(), "1A2B", table);
    ASSERT_EQ(early.build, FlashBuild::Built);
    // The same table is rebuilt, and exactly four rows come back, so nothing from the March build
    // remains.
    EXPECT_EQ(column(table, 1), (std::vector<std::string>{"...", "1.0", "1.0", "..."}));
}

TEST(FlashReport, ColumnsWhoseChannelsAreMissingOrDoNotMatch)
{
    Drive drive("kv_usbops");
    FlashFileBuilder f;
    f.stamp = day(2024, 3, 8, 12);
    f.channels.push_back(numberedChannel(5, kFloating, 31, 100));
    f.channels.push_back(numberedChannel(6, kCounter, 31, 0));
    f.channels[1].values.assign(31, {0, 0, 0, 7});   // the counter's integer 7 in every slot
    f.channels.push_back(numberedChannel(8, kFloating, 31, 0));
    drive.put("1A2B/0308.SNS", f.bytes());

    ArchiveReportBlank blank = blankOf(2, {
        {"Сумма", 5, 1, 8, 0, 1},      // the same kind of channel: added
        {"Счетчик", 5, 1, 6, 0, 1},    // a counter added to a real: dropped
        {"Разность", 5, 2, 9, 0, 1},   // operand missing: dropped, own values shown
        {"Нет", 7, 0, 0, 0, 1},        // channel missing: placeholders, a total of 0 would pass for no consumption
    });
    ReportTable table;
    // March 2..3 are slots 1..2, so channel 5 gives 101 and 102.
    const auto out = buildFlashReport(blank, {day(2024, 3, 2), day(2024, 3, 3)}, drive.root(), "1A2B", table);
    ASSERT_EQ(out.build, FlashBuild::Built);
    // Channel 8 adds 1 and 2, giving 102 and 104, with a total of 206.
    EXPECT_EQ(column(table, 1), (std::vector<std::string>{"102.0", "104.0", "206.0"}));
    EXPECT_EQ(column(table, 2), (std::vector<std::string>{"101.0", "102.0", "203.0"}));
    EXPECT_EQ(column(table, 3), (std::vector<std::string>{"101.0", "102.0", "203.0"}));
    EXPECT_EQ(column(table, 4), (std::vector<std::string>{"...", "...", "..."}));
    // buildFlashReport writes the outcome back into the blank: the valid sum keeps operation 1,
    // and both dropped operations become 0.
    EXPECT_EQ(blank.columns[0].operation, 1);
    EXPECT_EQ(blank.columns[1].operation, 0);
    EXPECT_EQ(blank.columns[2].operation, 0);
}

// A monthly report asked from the middle of February starts with February's row, and each
// month's value stands in its own row.
TEST(FlashReport, MonthlyReportFromMidMonthKeepsEachMonthInItsRow)
{
    Drive drive("kv_usbmonth");
    drive.put("1A2B/0520.MNS", oneChannelFile(day(2024, 5, 20), 12));   // slot m - 1: month m, 100 + m - 1
    ArchiveReportBlank blank = blankOf(3, {{"T", 5, 0, 0, 0, 1}});
    ReportTable table;
    // The period runs from February 15 to April 1, which gives a row for each of February, March
    // and April.
    const auto out = buildFlashReport(blank, {day(2024, 2, 15), day(2024, 4, 1)}, drive.root(), "1A2B", table);
    ASSERT_EQ(out.build, FlashBuild::Built);
    EXPECT_EQ(column(table, 0), (std::vector<std::string>{"02.2024", "03.2024", "04.2024", "3"}));
    // 101+102+103=306; the total row's first cell holds the number of months.
    EXPECT_EQ(column(table, 1), (std::vector<std::string>{"101.0", "102.0", "103.0", "306.0"}));
}

TEST(FlashReport, AFileWhoseChannelsRunPastItsEndIsReported)
{
    Drive drive("kv_usbbad");
    FlashFileBuilder f;
    f.stamp = day(2024, 3, 8, 12);
    f.channels.push_back(numberedChannel(5, kFloating, 31, 100));
    f.channels.push_back(numberedChannel(6, kFloating, 2, 0));
    // The second channel claims far more records than the two slots written, so its data would run
    // past the end of the file.
    f.channels[1].claimedRecords = 1 << 30;
    drive.put("1A2B/0308.SNS", f.bytes());
    ArchiveReportBlank blank = blankOf(2, {{"T", 5, 0, 0, 0, 1}});
    ReportTable table;
    const auto out = buildFlashReport(blank, {day(2024, 3, 2), day(2024, 3, 3)}, drive.root(), "1A2B", table);
    EXPECT_EQ(out.build, FlashBuild::FileError);
    // rfind with position 0 checks that the message starts with the text and the path.
    EXPECT_EQ(out.message.rfind("Невозможно прочитать файл " + out.path, 0), 0u) << out.message;
}
