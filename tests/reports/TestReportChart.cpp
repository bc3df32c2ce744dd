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
