// The archive report build: row labels, periods, the fill of each column with its operation and
// total, and the operator's part when a read fails; values come from a scripted source.
#include <gtest/gtest.h>

#include <map>

#include "ScriptedOperator.h"
#include "base/TraceLog.h"
#include "reports/ArchiveReport.h"
#include "text/DateTime.h"
#include "text/NumberFormat.h"

using namespace kv;

namespace {

// Adds the encoded date to the encoded time of a whole hour, so at(2024, 3, 5, 9) is 5 March 2024
// at 09:00 and the hour defaults to midnight.
double at(int y, int m, int d, int h = 0) { return text::encodeDate(y, m, d) + text::encodeTime(h, 0, 0); }

// Answers each archive with its script; records every request.
class ScriptedSource final : public ArchiveValueSource {
public:
    // One scripted reply: the exchange code, the values handed back and the time of the first
    // value.
    struct Answer {
        ExchangeResult code = 0;
        std::vector<double> values;
        double firstTime = 0;
    };
    std::map<int, std::vector<Answer>> answers;   // per archive, used in turn (the last repeats)
    // Every request in arrival order, so tests can check the period, shape, archive list and
    // integer flag the report asked for.
    std::vector<ArchiveReadRequest> requests;

    // The script is looked up by the first archive of the request. With no script the reply is
    // NoDataForPeriod and no values. Otherwise the front answer is returned, and it is dropped
    // only while others remain, so a one-answer script serves every read of that archive.
    ArchiveReadResult read(const ArchiveReadRequest& rq) override
    {
        requests.push_back(rq);
        // operator[] inserts an empty list for an unscripted archive, which then takes the
        // NoDataForPeriod branch; at(0) throws if the request names no archive.
        auto& list = answers[rq.archives.at(0)];
        ArchiveReadResult r;
        if (list.empty()) {
            r.code = xr::NoDataForPeriod;
            return r;
        }
        // Copied before the erase, because erasing the front would leave a reference to it
        // dangling.
        const Answer a = list.front();
        if (list.size() > 1)
            list.erase(list.begin());
        r.code = a.code;
        r.values = a.values;
        r.firstTime = a.firstTime;
        return r;
    }
};

// Keeps each debug line whole so a test can compare the exact text that was logged.
class RecordingTrace final : public TraceLog {
public:
    void debugLog(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// Sets only the name, archive and decimals; operation, operand and total kind keep the values
// ArchiveReportColumn starts with.
ArchiveReportColumn column(const char* name, int archive, int decimals = 2)
{
    ArchiveReportColumn c;
    c.name = name;
    c.archive = archive;
    c.decimals = decimals;
    return c;
}

class ReportBuild : public ::testing::Test {
protected:
    // Each of the three descriptor tables gets 8 slots: byte 0 holds the slot number, byte 8 is
    // zero, and byte 9 marks slots 0 to 3 as floating and 4 to 7 as integer. The operand-format
    // and integer-archive tests rely on archive 4 being integer.
    void SetUp() override
    {
        for (auto& t : tables_)
            for (int n = 0; n < 8; ++n) {
                t.slot(n)[0] = uint8_t(n);
                t.slot(n)[8] = 0;
                t.slot(n)[9] = n >= 4 ? kFormatInteger : kFormatFloating;
            }
        ctx_.source = &source_;
        for (int k = 0; k < 3; ++k)
            ctx_.tables[k] = &tables_[k];
        ctx_.op = &op_;
        ctx_.debugLog = &trace_;
        // Counts every read, so a test can check that the step after a read also runs for a read
        // that fills no row.
        ctx_.afterRead = [this] { ++reads_; };
    }
    // Each problem the scripted operator reports becomes a failure of the test that just ran.
    void TearDown() override
    {
        for (const auto& p : op_.problems())
            ADD_FAILURE() << p;
    }
    // The type is set on every call and the result goes into the same table_, so a second build in
    // one test replaces what the first one left there.
    ArchiveReportOutcome build(int type, ReportPeriod p)
    {
        blank_.type = type;
        return buildArchiveReport(blank_, p, ctx_, table_);
    }
    std::vector<std::string> captions() const
    {
        std::vector<std::string> v;
        for (int c = 0; c < table_.columnCount; ++c)
            v.push_back(table_.columns[std::size_t(c)].header);
        return v;
    }
    // Cells are stored column by column: column c takes rowCount entries starting at c * rowCount,
    // so with 4 rows column 1 is cells 4 to 7.
    std::vector<std::string> columnCells(int c) const
    {
        return {table_.cells.begin() + c * table_.rowCount, table_.cells.begin() + (c + 1) * table_.rowCount};
    }

    ArchiveDescriptorTable tables_[3];
    ScriptedSource source_;
    test::ScriptedOperator op_;
    RecordingTrace trace_;
    ArchiveReportContext ctx_;
    // build sets the type before each run; the 1 and 2 come back in the table as its heading and
    // signature indexes.
    ArchiveReportBlank blank_{"Отчет котельной", 0, 1, 2, {}, {}};
    ReportTable table_;
    int reads_ = 0;
};

TEST(ReportRows, LabelsAndSubtitlesFollowTheKind)
{
    // Starting at 09:00 the 24 hour rows wrap past midnight: row 14 is 23-24, row 15 is 00-01 and
    // row 23 is 08-09, then the day's total row.
    const auto hourly = rowLabels(1, {at(2024, 3, 5, 9), at(2024, 3, 5, 9) + 0.99});
    ASSERT_EQ(hourly.size(), 25u);
    EXPECT_EQ(hourly[0], "  09-10 час");
    EXPECT_EQ(hourly[1], "  10-11 час");
    EXPECT_EQ(hourly[14], "  23-24 час");
    EXPECT_EQ(hourly[15], "  00-01 час");
    EXPECT_EQ(hourly[23], "  08-09 час");
    EXPECT_EQ(hourly[24], "За сутки:");
    // A day starting at midnight names one date; one starting at 09:00 runs into the next day, so
    // both dates are named.
    EXPECT_EQ(reportSubtitle(1, {at(2024, 3, 5, 0), at(2024, 3, 5, 0) + 0.99}), "за 05.03.2024 года ");
    EXPECT_EQ(reportSubtitle(1, {at(2024, 3, 5, 9), at(2024, 3, 5, 9) + 0.99}),
              "за период с 05.03.2024 года  по 06.03.2024 года");

    struct Case {
        int days;
        const char* total;
    } cases[] = {{1, "За 1 дня :"}, {5, "За 5 дней :"}, {12, "За 12 дня :"}, {20, "За 20 дней :"}, {31, "За 31 дня :"}};
    for (const Case& c : cases) {
        // Daily rows run one per day from 1 January to the given day, plus a total row, so 31 days
        // give 32 labels.
        const auto daily = rowLabels(2, {at(2024, 1, 1), at(2024, 1, c.days)});
        ASSERT_EQ(daily.size(), std::size_t(c.days + 1));
        EXPECT_EQ(daily.back(), c.total);
        EXPECT_EQ(daily.front(), "  01.01.24 ");
    }
    const auto monthly = rowLabels(3, {at(2024, 9, 1), at(2024, 12, 1)});
    EXPECT_EQ(monthly, (std::vector<std::string>{"  09.2024", "  10.2024", "  11.2024", "  12.2024", "     4"}));
    EXPECT_EQ(reportSubtitle(3, {at(2024, 9, 1), at(2024, 12, 1)}), "за период с сентября  2024 года  по декабрь  2024 года");
    EXPECT_EQ(reportSubtitle(3, {at(2024, 12, 1), at(2024, 12, 1)}), "за декабрь  2024 года");
    // November 2024 to February 2025 crosses a year and still gives four month rows plus the count
    // row.
    EXPECT_EQ(rowLabels(3, {at(2024, 11, 1), at(2025, 2, 1)}).size(), 5u);
}

TEST(ReportPeriods, TheDialogsRulesMakeThePeriod)
{
    ReportPeriod p;
    // Without a range only the first date counts: 13:00 is replaced by the chosen hour 9, and the
    // end equals the start.
    ASSERT_TRUE(periodFromDates(false, at(2024, 3, 5, 13), 0, 9, p));
    EXPECT_DOUBLE_EQ(p.start, at(2024, 3, 5, 9));
    EXPECT_DOUBLE_EQ(p.end, p.start);
    ASSERT_TRUE(periodFromDates(true, at(2024, 3, 5), at(2024, 3, 5), 7, p));   // equal dates: the hour
    EXPECT_DOUBLE_EQ(p.start, at(2024, 3, 5, 7));
    EXPECT_EQ(effectiveKind(0, p), 1);
    // Different dates are cut to whole days, so the 15:00 on 6 March is dropped, and a span of
    // more than one day makes a general blank daily (kind 2).
    ASSERT_TRUE(periodFromDates(true, at(2024, 3, 5), at(2024, 3, 6, 15), 7, p));
    EXPECT_DOUBLE_EQ(p.start, at(2024, 3, 5));
    EXPECT_DOUBLE_EQ(p.end, at(2024, 3, 6));
    EXPECT_EQ(effectiveKind(0, p), 2);
    // An end date before the start is refused, here and in periodFromMonths below.
    EXPECT_FALSE(periodFromDates(true, at(2024, 3, 5), at(2024, 3, 4), 0, p));
    EXPECT_TRUE(periodFromMonths(2024, 9, 2024, 12, p));
    EXPECT_DOUBLE_EQ(p.end, at(2024, 12, 1));
    EXPECT_FALSE(periodFromMonths(2024, 9, 2024, 8, p));
    EXPECT_TRUE(periodFromMonths(2023, 12, 2024, 1, p));

    EXPECT_EQ(periodCaption(2, {at(2024, 3, 5), at(2024, 3, 7)}), "Просмотр отчетов c 05.03.2024 года по 07.03.2024 года");
    EXPECT_EQ(periodCaption(1, {at(2024, 3, 5, 9), at(2024, 3, 5, 9)}), "Просмотр отчетов за 05.03.2024 года");
    EXPECT_EQ(periodCaption(3, {at(2024, 9, 1), at(2024, 12, 1)}), "Просмотр отчетов c сентября 2024 года по декабрь 2024 года");
    EXPECT_EQ(periodCaption(3, {at(2024, 9, 1), at(2024, 9, 1)}), "Просмотр отчетов за сентябрь 2024 года");
}

TEST_F(ReportBuild, HourlyValuesLandInTheRowsOfTheirHours)
{
    blank_.columns = {column("Т подачи", 1, 1)};
    std::vector<double> v;
    for (int i = 0; i < 24; ++i)
        v.push_back(60.0 + i);
    source_.answers[1] = {{0, v, at(2024, 3, 5, 9)}};
    // The 24 values are 60 to 83 from 09:00, so row 16 is hour 9 + 16 = 25, i.e. 01:00 on the next
    // day, holding 60 + 16 = 76.
    ASSERT_EQ(build(1, {at(2024, 3, 5, 9), at(2024, 3, 5, 9)}).build, kv::ReportBuild::Built);
    EXPECT_EQ(table_.title, "Отчет котельной");
    EXPECT_EQ(captions(), (std::vector<std::string>{"Время", "Т подачи "}));
    ASSERT_EQ(table_.rowCount, 25);
    EXPECT_EQ(table_.cell(0, 16), "  01-02 час");
    EXPECT_EQ(table_.cell(1, 16), "      76.0");   // the value of 01:00 next day
    // The total sums 60 to 83: 24 * 60 + (0 + ... + 23) = 1440 + 276, printed with one decimal as
    // the column asks.
    EXPECT_EQ(table_.cell(1, 24), text::formatReal("%10.1f", 24 * 60.0 + 276.0));
    ASSERT_EQ(source_.requests.size(), 1u);
    // A one-day period is requested as start to start + 0.99.
    EXPECT_DOUBLE_EQ(source_.requests[0].end, at(2024, 3, 5, 9) + 0.99);
    EXPECT_EQ(table_.headingIndex, 1);
    EXPECT_EQ(table_.signatureIndex, 2);
}

TEST_F(ReportBuild, GeneralBlankIsHourlyOverADayAndDailyOverTwo)
{
    blank_.columns = {column("Т", 1)};
    // Kind 0 over a single day builds hourly: a time column and 24 + 1 rows. Over two days it
    // builds daily: a date column, 2 + 1 rows, and kind 2 in the request.
    build(0, {at(2024, 3, 5, 0), at(2024, 3, 5, 0)});
    EXPECT_EQ(captions()[0], "Время");
    EXPECT_EQ(table_.rowCount, 25);
    build(0, {at(2024, 3, 5), at(2024, 3, 6)});
    EXPECT_EQ(captions()[0], "Дата");
    EXPECT_EQ(table_.rowCount, 3);
    EXPECT_EQ(source_.requests.back().kind, 2);
}

TEST_F(ReportBuild, InvalidValuesShowStarsAndDropTheTotal)
{
    blank_.columns = {column("Q", 1), column("Пусто", 2), column("Не описан", 20)};
    // 5 to 7 March gives three rows and a total. The middle value is expected to show as stars,
    // and the total then shows the placeholder.
    source_.answers[1] = {{0, {1.5, 3.0e38, 2.5}, at(2024, 3, 5)}};
    build(2, {at(2024, 3, 5), at(2024, 3, 7)});
    EXPECT_EQ(columnCells(1), (std::vector<std::string>{"      1.50", "    ***", "      2.50", "    ..."}));
    // No values at all (22), or an archive the controller does not keep: placeholders and no
    // total, which would pass for nothing consumed.
    EXPECT_EQ(columnCells(2), (std::vector<std::string>(4, "    ...")));
    EXPECT_EQ(columnCells(3), (std::vector<std::string>(4, "    ...")));
}

TEST_F(ReportBuild, OperatingTimeShowsIncrementsAndANewRawValueAfterAReset)
{
    ArchiveReportColumn c = column("Наработка", 5, 0);
    c.totalKind = 2;
    blank_.columns = {c};
    // The quiet read of the day before, then the period: 110, 125, reset to 4, 9.
    source_.answers[5] = {{0, {100}, at(2024, 3, 4)}, {0, {110, 125, 4, 9}, at(2024, 3, 5)}};
    build(2, {at(2024, 3, 5), at(2024, 3, 8)});
    ASSERT_EQ(source_.requests.size(), 2u);
    EXPECT_EQ(reads_, 2);   // the trace line follows every read, the quiet one too
    EXPECT_DOUBLE_EQ(source_.requests[0].start, at(2024, 3, 4));
    EXPECT_DOUBLE_EQ(source_.requests[0].end, at(2024, 3, 4));
    EXPECT_TRUE(source_.requests[0].integer);
    // 110 - 100 = 10 and 125 - 110 = 15. Then 4 is below 125, so it shows as it stands, and 9 - 4
    // = 5. The total is 10 + 15 + 4 + 5 = 34.
    EXPECT_EQ(columnCells(1), (std::vector<std::string>{"        10", "        15", "         4", "         5", "        34"}));

    // Without the reading before the period (the controller no longer keeps it) the first
    // reading only starts the count: its row and the total show nothing, where the whole
    // reading would pass for a consumption.
    source_.answers[5] = {{xr::NoDataForPeriod, {}, 0}, {0, {110, 125, 130}, at(2024, 3, 5)}};
    build(2, {at(2024, 3, 5), at(2024, 3, 7)});
    EXPECT_EQ(columnCells(1), (std::vector<std::string>{"    ...", "        15", "         5", "    ..."}));
}

TEST_F(ReportBuild, TotalKindsSumAverageAndLastAndTheRunningTotal)
{
    ArchiveReportColumn sum = column("S", 1, 1), avg = column("A", 1, 1), last = column("L", 1, 1), run = column("R", 1, 1);
    avg.totalKind = 1;
    last.totalKind = 3;
    run.operation = 3;
    blank_.columns = {sum, avg, last, run};
    // All four columns read archive 1, and the single scripted answer repeats for each read.
    source_.answers[1] = {{0, {1, 2, 6}, at(2024, 3, 5)}};
    build(2, {at(2024, 3, 5), at(2024, 3, 7)});
    // cell(column, row): row 3 is the total row. The sum is 1 + 2 + 6 = 9, the average is 3 and
    // the last is 6.
    EXPECT_EQ(table_.cell(1, 3), "       9.0");
    EXPECT_EQ(table_.cell(2, 3), "       3.0");
    EXPECT_EQ(table_.cell(3, 3), "       6.0");
    // The running column adds as it goes (1, 3, 9), and its total row repeats the last running
    // value.
    EXPECT_EQ(columnCells(4), (std::vector<std::string>{"       1.0", "       3.0", "       9.0", "       9.0"}));
}

TEST_F(ReportBuild, OperationWithAnOperandOfAnotherFormatIsDroppedAndLogged)
{
    ArchiveReportColumn add = column("Q1+Q2", 1), sub = column("Q1-V", 1);
    add.operation = 1;
    add.operand = 2;
    sub.operation = 2;
    sub.operand = 4;   // an integer archive
    blank_.columns = {add, sub};
    source_.answers[1] = {{0, {10, 20}, at(2024, 3, 5)}};
    source_.answers[2] = {{0, {1, 2}, at(2024, 3, 5)}};
    build(2, {at(2024, 3, 5), at(2024, 3, 6)});
    // Archive 2 has the same floating format as archive 1, so the addition holds: 10 + 1 = 11.
    EXPECT_EQ(table_.cell(1, 0), "     11.00");
    EXPECT_EQ(table_.cell(2, 0), "     10.00");
    EXPECT_EQ(blank_.columns[0].operation, 1);
    // The operation is switched off in the blank itself, so the column shows archive 1's own 10
    // and later builds skip the operation too.
    EXPECT_EQ(blank_.columns[1].operation, 0);
    ASSERT_EQ(trace_.lines.size(), 1u);
    EXPECT_EQ(trace_.lines[0], "Q1-V\r\n операция 2 не будет выполнена,  ArhD^[Myrep.BlfBl,m1].Nom[0]=0004"
                               " ArhD^[Myrep.BlfBl,m].f=8 ArhD^[Myrep.BlfBl,m1].f=2 kol=2 kod8=0");
}

TEST_F(ReportBuild, IntegerArchivesShowWholeNumbersOnEveryLine)
{
    ctx_.channelType = 12;
    blank_.columns = {column("Q", 1, 3), column("V", 4, 3)};
    source_.answers[1] = {{0, {12.345}, at(2024, 9, 1)}};
    source_.answers[4] = {{0, {123456}, at(2024, 9, 1)}};
    build(3, {at(2024, 9, 1), at(2024, 9, 1)});
    // With these settings the floating archive keeps its 3 decimals, while the integer archive
    // prints a whole number even though the column asks for 3.
    EXPECT_EQ(table_.cell(1, 0), "    12.345");
    EXPECT_EQ(table_.cell(2, 0), "    123456");
    // Requests follow column order, so request 1 is for archive 4.
    EXPECT_TRUE(source_.requests[1].integer);
    EXPECT_FALSE(source_.requests[0].integer);
}

TEST_F(ReportBuild, MonthlyPeriodLabelsItsMonths)
{
    blank_.columns = {column("Q", 1)};
    source_.answers[1] = {{0, {1, 2, 3, 4}, at(2024, 9, 1)}};
    build(3, {at(2024, 9, 1), at(2024, 12, 1)});
    EXPECT_EQ(columnCells(0), (std::vector<std::string>{"  09.2024", "  10.2024", "  11.2024", "  12.2024", "     4"}));
    // The total row of a monthly report sums the months: 1 + 2 + 3 + 4 = 10.
    EXPECT_EQ(table_.cell(1, 4), "     10.00");
    // A period from the middle of a month is read from the month's 1st.
    build(3, {at(2024, 9, 15), at(2024, 12, 1)});
    EXPECT_DOUBLE_EQ(source_.requests.back().start, at(2024, 9, 1));
}

TEST_F(ReportBuild, HeadAndExtendedArchivesAreReadWhole)
{
    // With these descriptor bytes, slot 2 names slots 6 and 7, whose byte 0 is set to 2. Slot 3
    // carries 0xFF in byte 8, and the test expects it read as an extended archive.
    auto& h = tables_[0];
    h.slot(2)[8] = 2;
    h.slot(2)[1] = 6;
    h.slot(2)[2] = 7;
    h.slot(6)[0] = 2;
    h.slot(7)[0] = 2;
    h.slot(3)[8] = 0xFF;
    blank_.columns = {column("Цепочка", 2), column("Расш", 3), column("Продолжение", 6)};
    build(1, {at(2024, 3, 5), at(2024, 3, 5)});
    ASSERT_EQ(source_.requests.size(), 2u);   // a continuation alone is not read
    EXPECT_EQ(source_.requests[0].shape, ReadShape::Head);
    EXPECT_EQ(source_.requests[0].archives, (std::vector<int>{2, 6, 7}));
    EXPECT_EQ(source_.requests[1].shape, ReadShape::Extended);
    // On CAN-BUS the extended archive is read as a simple one.
    ctx_.channelType = 11;
    source_.requests.clear();
    build(1, {at(2024, 3, 5), at(2024, 3, 5)});
    // Channel type 11 changes only the shape of the second request; the head read stays first.
    EXPECT_EQ(source_.requests[1].shape, ReadShape::Simple);
}

TEST_F(ReportBuild, FailedReadsAreRetriedUntilTheOperatorCancels)
{
    blank_.columns = {column("Q", 1), column("W", 2)};
    // Archive 1 fails once with code 1, and the operator's Yes retries it to get 5. Archive 2
    // always fails with code 2, and the operator's No ends the build.
    source_.answers[1] = {{1, {}, 0}, {0, {5}, at(2024, 3, 5)}};
    source_.answers[2] = {{2, {}, 0}};
    op_.expectQuestion("Архив 1   " + exchangeMessage(1), true);
    op_.expectQuestion("Архив 2   " + exchangeMessage(2), false);
    const auto out = build(2, {at(2024, 3, 5), at(2024, 3, 5)});
    EXPECT_EQ(out.build, kv::ReportBuild::ReadFailed);
    EXPECT_EQ(out.failedArchive, 2);
    // A build stopped by a failed read leaves the table with no rows.
    EXPECT_EQ(table_.rowCount, 0);
}

TEST_F(ReportBuild, NothingDescribedAsksForTheDescriptorsFirst)
{
    // With descriptor table 1 cleared, the build stops before any read, which the empty request
    // list confirms.
    tables_[1].clear();
    blank_.columns = {column("Q", 1)};
    EXPECT_EQ(build(2, {at(2024, 3, 5), at(2024, 3, 5)}).build, kv::ReportBuild::NoDescriptors);
    EXPECT_TRUE(source_.requests.empty());
}

TEST_F(ReportBuild, TestModeFillsTheSampleTable)
{
    // With no source the build fills sample values: dates by day for the two days, with 102, 202,
    // 302 in the second data column.
    ctx_.source = nullptr;
    blank_.columns = {column("A", 1), column("B", 2)};
    build(3, {at(2024, 3, 5), at(2024, 3, 6)});
    EXPECT_EQ(captions()[0], "Дата");
    EXPECT_EQ(table_.subtitle, "за период с 05.03.2024 года  по 06.03.2024 года");
    EXPECT_EQ(columnCells(0), (std::vector<std::string>{"  05.03.2024 ", "  06.03.2024 ", " "}));
    EXPECT_EQ(columnCells(2), (std::vector<std::string>{"    102.00", "    202.00", "    302.00"}));
}

} // namespace
