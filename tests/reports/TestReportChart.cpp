// The chart of an archive report: the chosen columns over the rows, without the total row, with
// gaps where the report shows placeholders.
#include <gtest/gtest.h>

#include <cmath>

#include "reports/ArchiveReport.h"
#include "reports/ReportChart.h"
#include "text/DateTime.h"

using namespace kv;

TEST(ReportChart, ADailyReportsColumnsOverItsDaysWithoutTheTotalAndWithGapsForPlaceholders)
{
    ArchiveReportBlank blank;
    blank.name = "Суточный отчет";
    blank.columns = {{"Тепло, Гкал", 1, 0, 0, 0, 2}, {"Температура подачи, °С", 2, 0, 0, 1, 2}};
    const ReportPeriod period{text::encodeDate(2026, 12, 1), text::encodeDate(2026, 12, 5)};
    ReportTable t;
    setUpReportTable(blank, 2, period, t);
    ColumnValues heat;
    heat.values = {1.5, 2.25, 3e38, 1.75, 2};   // the third day not measured: "    ***"
    heat.firstTime = period.start;
    appendFilledColumn(t, blank.columns[0], 2, period, heat);
    ColumnValues supply;
    supply.values = {81, 79.5};                 // the days after these not kept: "    ..."
    supply.firstTime = period.start + 2;
    appendFilledColumn(t, blank.columns[1], 2, period, supply);
    ASSERT_TRUE(t.consistent());
    ASSERT_EQ(t.rowCount, 6);   // five days and the total

    const ReportChartData all = reportChart(t);
    ASSERT_EQ(all.rows.size(), 5u);
    EXPECT_EQ(all.rows.front(), "01.12.26");
    EXPECT_EQ(all.rows.back(), "05.12.26");
    ASSERT_EQ(all.series.size(), 2u);
    EXPECT_EQ(all.series[0].name, "Тепло, Гкал");
    const std::vector<double>& h = all.series[0].values;
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0], 1.5);
    EXPECT_EQ(h[1], 2.25);
    EXPECT_TRUE(std::isnan(h[2]));
    EXPECT_EQ(h[4], 2.0);
    const std::vector<double>& s = all.series[1].values;
    EXPECT_TRUE(std::isnan(s[0]) && std::isnan(s[1]) && std::isnan(s[4]));
    EXPECT_EQ(s[2], 81.0);
    EXPECT_EQ(s[3], 79.5);

    const ReportChartData one = reportChart(t, {2, 7, 0});
    ASSERT_EQ(one.series.size(), 1u);
    EXPECT_EQ(one.series[0].column, 2);
}

TEST(ReportChart, OnlyPlainNumbersAreValues)
{
    struct Case {
        const char* cell;
        double value;   // NaN: a gap
    };
    const double gap = std::nan("");
    for (const Case c : {Case{"   12.50", 12.5}, Case{" -3,25 ", -3.25}, Case{"    ...", gap}, Case{"    ***", gap},
                         Case{"***", gap}, Case{"", gap}, Case{"nan", gap}, Case{"inf", gap}, Case{"0x10", gap},
                         Case{"1e999", gap}, Case{"12:00", gap}}) {
        SCOPED_TRACE(c.cell);
        const double v = reportCellNumber(c.cell);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v));
        else
            EXPECT_EQ(v, c.value);
    }
}

// Two columns of one name under two merged groups are told apart by their group; columns that
// still share a name, by their number. The unit is what follows the name's last comma.
TEST(ReportChart, ColumnsAreNamedWithTheirGroupAndUnit)
{
    ArchiveReportBlank blank;
    blank.name = "Суточный отчет";
    blank.columns = {{"Температура, °С", 0, 0, 0, 1, 2}, {"Давление, МПа", 1, 0, 0, 1, 3},
                     {"Температура, °С", 2, 0, 0, 1, 2}, {"Утечка", 3, 0, 0, 0, 3},
                     {"Утечка", 4, 0, 0, 0, 3}, {"Утечка", 5, 0, 0, 0, 3}};
    blank.groups = {{"Подающий трубопровод", 1, 2}, {"Обратный трубопровод", 3, 4}};
    const ReportPeriod period{text::encodeDate(2026, 12, 1), text::encodeDate(2026, 12, 2)};
    ReportTable t;
    setUpReportTable(blank, 2, period, t);
    for (const ArchiveReportColumn& c : blank.columns) {
        ColumnValues v;
        v.values = {1, 2};
        v.firstTime = period.start;
        appendFilledColumn(t, c, 2, period, v);
    }
    const ReportChartData d = reportChart(t);
    ASSERT_EQ(d.series.size(), 6u);
    const struct { const char* name; const char* unit; } want[] = {
        {"Температура, °С (Подающий трубопровод)", "°С"}, {"Давление, МПа (Подающий трубопровод)", "МПа"},
        {"Температура, °С (Обратный трубопровод)", "°С"}, {"Утечка (Обратный трубопровод)", ""},
        {"Утечка [5]", ""}, {"Утечка [6]", ""}};
    for (std::size_t k = 0; k < d.series.size(); ++k) {
        EXPECT_EQ(d.series[k].name, want[k].name);
        EXPECT_EQ(d.series[k].unit, want[k].unit);
    }
    // A column is named alike whichever others are drawn beside it.
    EXPECT_EQ(reportChart(t, {6}).series.at(0).name, "Утечка [6]");
}

// A value axis per unit while there are few; with many, one axis that says it is shared.
TEST(ReportChart, ScalesFollowTheUnits)
{
    auto data = [](std::vector<std::string> units) {
        ReportChartData d;
        for (const std::string& u : units)
            d.series.push_back({1, "x", u, {1.0}});
        return d;
    };
    const auto few = reportChartScales(data({"°С", "МПа", "°С", "Гкал"}));
    ASSERT_EQ(few.size(), 3u);
    EXPECT_EQ(few[0].title, "°С");
    EXPECT_EQ(few[0].series, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(few[1].title, "МПа");
    EXPECT_EQ(few[2].series, (std::vector<std::size_t>{3}));
    EXPECT_EQ(reportChartScales(data({"", ""})).size(), 1u);
    const auto many = reportChartScales(data({"°С", "МПа", "т", "Гкал", "ч", "°С"}));
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0].title, "Общая шкала: °С, МПа, т, Гкал, ч");
    EXPECT_EQ(many[0].series.size(), 6u);
    EXPECT_TRUE(reportChartScales(ReportChartData{}).empty());
}

// An axis spans the values it carries with a margin; positive values never make it start far
// below zero (a counter of 460 000 beside a leak of 0.6 gave -100000).
TEST(ReportChart, AnAxisSpansItsValues)
{
    const double gap = std::nan("");
    ReportChartData d;
    d.series = {{1, "a", "т", {0.6, gap, 460929}}, {2, "b", "°С", {-5, 3}}, {3, "c", "", {gap, gap}},
                {4, "d", "", {7, 7}}};
    struct Case {
        std::vector<std::size_t> series;
        bool known;
        double lo, hi;
    } cases[] = {
        {{0}, true, 0, 460929 + 460928.4 * 0.08},
        {{1}, true, -5 - 0.64, 3 + 0.64},
        {{2}, false, 0, 0},
        {{3}, true, 6, 8},   // one value: at least 1 either side
        {{0, 1}, true, -5 - 460934 * 0.08, 460929 + 460934 * 0.08},
    };
    for (const Case& c : cases) {
        double lo = 0, hi = 0;
        ASSERT_EQ(reportChartRange(d, c.series, lo, hi), c.known);
        if (c.known) {
            EXPECT_NEAR(lo, c.lo, 1e-6);
            EXPECT_NEAR(hi, c.hi, 1e-6);
        }
    }
}
