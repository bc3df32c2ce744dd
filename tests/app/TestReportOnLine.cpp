// The archive report built over the line from the simulated controller: each cell holds what
// the controller keeps for that hour, day or month.
#include <gtest/gtest.h>

#include "app/CliFixture.h"
#include "archives/DescriptorReading.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportBlank.h"
#include "sim/Archives.h"
#include "text/NumberFormat.h"

using namespace kv;

namespace {

double at(int y, int m, int d, int h = 0) { return text::encodeDate(y, m, d) + text::encodeTime(h, 0, 0); }

class ReportOnLine : public test::CliFixture {
protected:
    void connectAndReadDescriptors()
    {
        ASSERT_TRUE(ws_->openPort());
        ASSERT_TRUE(ws_->connect());
        ASSERT_EQ(ws_->versionRead(), 0);
        for (auto k : {ArchiveKind::Hourly, ArchiveKind::Daily, ArchiveKind::Monthly})
            ASSERT_EQ(readDescriptorsOnline(ws_->link(), ws_->descriptors(), k), DescriptorReader::Outcome::Done);
    }
    ArchiveReportOutcome build(ArchiveReportBlank& blank, ReportPeriod p, ReportTable& table)
    {
        LineValueSource source(ws_->archives(), *ws_->port(), ws_->settings().channelType, clock_);
        ArchiveReportContext ctx;
        ctx.source = &source;
        for (int k = 0; k < 3; ++k)
            ctx.tables[k] = &ws_->descriptorTable(ArchiveKind(k));
        ctx.channelType = ws_->settings().channelType;
        ctx.op = &op_;
        ctx.debugLog = &ws_->debugLog();
        return buildArchiveReport(blank, p, ctx, table);
    }
    std::string stored(sim::ArchiveKind kind, int n, double label, const char* format)
    {
        return text::formatReal(format, sim_->station().controller().archives().value(kind, n, label));
    }
};

TEST_F(ReportOnLine, DailyReportHoldsTheControllersDays)
{
    connectAndReadDescriptors();
    ArchiveReportBlank blank{"Суточный", 2, 0, 0, {}, {}};
    ArchiveReportColumn t{"Т подачи", 0, 0, 0, 1, 2};
    ArchiveReportColumn q{"Энергия", 4, 0, 0, 2, 0};   // integer counter, increments
    ArchiveReportColumn pair{"Энергия (пара)", 28, 0, 0, 0, 0};
    blank.columns = {t, q, pair};
    ReportTable table;
    ASSERT_EQ(build(blank, {at(2026, 11, 28), at(2026, 12, 3)}, table).build, kv::ReportBuild::Built);
    ASSERT_EQ(table.rowCount, 7);
    // The next report starts without the reporting settings this one read.
    ASSERT_TRUE(ws_->archives().reportingSettingsKept());
    LineValueSource(ws_->archives(), *ws_->port(), ws_->settings().channelType, clock_).beginReport();
    EXPECT_FALSE(ws_->archives().reportingSettingsKept());
    EXPECT_EQ(table.cell(0, 6), "За 6 дней :");
    for (int r = 0; r < 6; ++r) {
        const double day = at(2026, 11, 28) + r;
        EXPECT_EQ(table.cell(1, r), stored(sim::ArchiveKind::Daily, 0, day, "%10.2f")) << r;
        // Across the month's end the pair's previous-month archive continues the current one.
        EXPECT_EQ(table.cell(3, r), stored(sim::ArchiveKind::Daily, 28, day, "%10.0f")) << r;
        const double inc = sim_->station().controller().archives().value(sim::ArchiveKind::Daily, 4, day)
                         - sim_->station().controller().archives().value(sim::ArchiveKind::Daily, 4, day - 1);
        EXPECT_EQ(table.cell(2, r), text::formatReal("%10.0f", inc)) << r;
    }
}

TEST_F(ReportOnLine, HourlyReportFromTheReportingHourAcrossMidnight)
{
    connectAndReadDescriptors();
    ArchiveReportBlank blank{"Часовой", 1, 0, 0, {{"Мощность", 24, 0, 0, 0, 3}, {"Т", 0, 0, 0, 1, 1}, {"Т обр", 1, 0, 0, 1, 1}}, {}};
    ReportTable table;
    ASSERT_EQ(build(blank, {at(2026, 12, 2, 9), at(2026, 12, 2, 9)}, table).build, kv::ReportBuild::Built);
    for (int r = 0; r < 24; ++r) {
        const double hour = at(2026, 12, 2, 9) + r / 24.0;
        EXPECT_EQ(table.cell(1, r), stored(sim::ArchiveKind::Hourly, 24, hour, "%10.3f")) << r;   // 9 days back: the chain
        EXPECT_EQ(table.cell(2, r), stored(sim::ArchiveKind::Hourly, 0, hour, "%10.1f")) << r;   // the extended ring
        EXPECT_EQ(table.cell(3, r), "    ...") << r;   // a 4-day archive no longer holds that day
    }
    EXPECT_EQ(table.cell(0, 16), "  01-02 час");
}

TEST_F(ReportOnLine, MonthlyReportHoldsTheControllersMonths)
{
    connectAndReadDescriptors();
    ArchiveReportBlank blank{"Месячный", 3, 0, 0, {{"Т", 2, 0, 0, 1, 2}}, {}};
    ReportTable table;
    ASSERT_EQ(build(blank, {at(2026, 1, 1), at(2026, 4, 1)}, table).build, kv::ReportBuild::Built);
    ASSERT_EQ(table.rowCount, 5);
    EXPECT_EQ(table.cell(0, 0), "  01.2026");
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(table.cell(1, r), stored(sim::ArchiveKind::Monthly, 2, text::addMonths(at(2026, 1, 1), r), "%10.2f"))
            << r;
    // From the middle of January: the same rows, each month's value in its own row.
    ReportTable mid;
    ASSERT_EQ(build(blank, {at(2026, 1, 15), at(2026, 4, 1)}, mid).build, kv::ReportBuild::Built);
    EXPECT_EQ(mid.cells, table.cells);
}

// A real archive (supply temperature) and a counter archive (heat energy) on every kind of
// line: the CAN adapter sends every value as an IEEE single, counters included, a gateway and
// the serial lines send counters as the controller's integers; each cell must hold what the
// controller keeps, counters as whole numbers.
TEST_F(ReportOnLine, RealAndCounterArchivesReadRightOnEveryKindOfLine)
{
    struct Case {
        int kind;
        ReportPeriod period;
        double (*label)(double first, int row);
    };
    const Case cases[] = {
        {1, {at(2026, 12, 10, 6), at(2026, 12, 10, 6)}, [](double f, int r) { return f + r / 24.0; }},
        {2, {at(2026, 12, 1), at(2026, 12, 10)}, [](double f, int r) { return f + r; }},
        {3, {at(2026, 6, 1), at(2026, 11, 1)}, [](double f, int r) { return text::addMonths(f, r); }},
    };
    const sim::ArchiveKind simKind[] = {sim::ArchiveKind::Hourly, sim::ArchiveKind::Daily, sim::ArchiveKind::Monthly};
    for (const int type : {0, 11, 12}) {
        SCOPED_TRACE("channel type " + std::to_string(type));
        useLine(type);
        connectAndReadDescriptors();
        for (const Case& c : cases) {
            SCOPED_TRACE("kind " + std::to_string(c.kind));
            ArchiveReportBlank blank{"Отчет", c.kind, 0, 0, {{"Т", 0, 0, 0, 1, 2}, {"Q", 4, 0, 0, 3, 0}}, {}};
            ReportTable table;
            ASSERT_EQ(build(blank, c.period, table).build, kv::ReportBuild::Built);
            for (int r = 0; r + 1 < table.rowCount; ++r) {
                const double label = c.label(c.period.start, r);
                EXPECT_EQ(table.cell(1, r), stored(simKind[c.kind - 1], 0, label, "%10.2f")) << r;
                EXPECT_EQ(table.cell(2, r), stored(simKind[c.kind - 1], 4, label, "%10.0f")) << r;
            }
        }
        ws_->closePort();
    }
}

// The demo folder's three blanks over its simulated controller: the figures of one small
// boiler house that a heating engineer would sign. Temperatures, pressures and flows lie in
// their ranges, each in its unit; the heat of an hour, a day or a month is what its mass of
// water carried over the temperature difference; hours of work are at most one an hour and 24
// a day; temperatures and pressures are averaged, what flowed is summed, and counters show
// what they added, never their readings added up.
TEST_F(ReportOnLine, DemoReportsShowTheFiguresOfOneSmallBoilerHouse)
{
    connectAndReadDescriptors();
    BlankList blanks;
    ASSERT_TRUE(loadBlanks(blanks, (dir_ / "Report.fil").string()));
    ASSERT_EQ(blanks.size(), 3);
    const sim::Archives& archives = sim_->station().controller().archives();
    const ReportPeriod periods[] = {
        {at(2026, 12, 10), at(2026, 12, 10)}, {at(2026, 12, 1), at(2026, 12, 10)}, {at(2026, 3, 1), at(2026, 11, 1)}};
    // Per row: what an hour, a day or a month of this boiler house may hold.
    struct Range {
        double lo, hi;
    };
    const Range heat[] = {{0.3, 2.0}, {8, 45}, {200, 1400}};   // Gcal
    const Range mass[] = {{15, 45}, {400, 1100}, {12000, 34000}};   // t
    const double hoursOf[] = {1, 24, 31 * 24};
    for (int b = 0; b < 3; ++b) {
        ArchiveReportBlank blank = reportBlankView(blanks.at(b));
        SCOPED_TRACE(blank.name);
        const int kind = blank.type;
        ASSERT_GE(kind, 1);
        ReportTable table;
        ASSERT_EQ(build(blank, periods[b], table).build, kv::ReportBuild::Built);
        const int rows = table.rowCount - 1;
        // The rows' numbers of column c, and the column's named quantity.
        auto values = [&](int c) {
            std::vector<double> v;
            for (int r = 0; r < rows; ++r) {
                const std::string& cell = table.cell(c, r);
                if (cell.find_first_of("0123456789") == std::string::npos) {
                    ADD_FAILURE() << "row " << r << " of column " << c << " holds \"" << cell << "\"";
                    return std::vector<double>{};
                }
                v.push_back(std::stod(cell));
            }
            return v;
        };
        std::vector<double> supplyT, returnT, flowed, carried;
        for (int c = 1; c <= int(blank.columns.size()); ++c) {
            const ArchiveReportColumn& col = blank.columns[std::size_t(c - 1)];
            SCOPED_TRACE(col.name);
            const sim::ArchiveDef* def = archives.def(sim::ArchiveKind(kind - 1), col.archive);
            ASSERT_TRUE(def);
            const std::vector<double> v = values(c);
            ASSERT_EQ(int(v.size()), rows) << "every row filled";
            const bool returnSide = col.name.find("обрат") != std::string::npos
                                 || (kind == 2 && !blank.groups.empty() && c >= blank.groups[1].first
                                     && c <= blank.groups[1].last);
            auto within = [&](double lo, double hi) {
                for (double x : v)
                    EXPECT_TRUE(x >= lo && x <= hi) << x << " outside " << lo << ".." << hi;
            };
            // A counter's archive shows what it added (or, for "last", its reading); anything
            // else is a mean or an amount.
            EXPECT_EQ(def->counter, col.totalKind == 2 || col.totalKind == 3);
            if (col.name.find("°С") != std::string::npos) {
                EXPECT_EQ(col.totalKind, 1);
                returnSide ? within(45, 62) : within(68, 96);
                (returnSide ? returnT : supplyT) = v;
            } else if (col.name.find("МПа") != std::string::npos) {
                EXPECT_EQ(col.totalKind, 1);
                returnSide ? within(0.3, 0.45) : within(0.5, 0.7);
            } else if (col.name.find("т/ч") != std::string::npos) {
                EXPECT_EQ(col.totalKind, 1);
                col.operation == 2 ? within(0.05, 0.3) : within(15, 45);
            } else if (col.name.find("наработки") != std::string::npos) {
                EXPECT_EQ(col.totalKind, 2);
                within(hoursOf[kind - 1] * 0.9, hoursOf[kind - 1]);
            } else if (col.name.find("Показания") != std::string::npos) {
                EXPECT_EQ(col.totalKind, 3);
                for (int r = 1; r < rows; ++r)
                    EXPECT_GT(v[std::size_t(r)], v[std::size_t(r - 1)]) << "a counter grows";
            } else if (col.name.find("Гкал") != std::string::npos) {
                EXPECT_TRUE(col.totalKind == 0 || col.totalKind == 2);
                within(heat[kind - 1].lo, heat[kind - 1].hi);
                carried = v;
            } else if (col.name.find(", т") != std::string::npos) {
                EXPECT_TRUE(col.totalKind == 0 || col.totalKind == 2);
                within(mass[kind - 1].lo, mass[kind - 1].hi);
                flowed = v;
            } else {
                ADD_FAILURE() << "a column of no known quantity";
            }
        }
        ASSERT_EQ(supplyT.size(), std::size_t(rows));
        ASSERT_EQ(returnT.size(), std::size_t(rows));
        if (flowed.empty())
            continue;
        ASSERT_EQ(carried.size(), std::size_t(rows));
        // Heat = mass × temperature difference (1 t × 1 K = 0.001 Gcal); the daily heat is a
        // whole number off the heat meter's counter.
        for (int r = 0; r < rows; ++r) {
            const double expected = flowed[std::size_t(r)] * (supplyT[std::size_t(r)] - returnT[std::size_t(r)]) / 1000;
            EXPECT_NEAR(carried[std::size_t(r)], expected, kind == 2 ? 1.2 : 0.03 * expected) << "row " << r;
        }
    }
}

} // namespace
