// kvarnik-cli report: the same report "Просмотр" builds, as CSV, with the period the period
// dialog gives and the work folder's descriptor files.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/CliFixture.h"
#include "reports/ReportBlank.h"
#include "text/Files.h"
#include "text/NumberFormat.h"

using namespace kv;

namespace {

// Adds the encoded date and a whole hour, as the report labels are built. For example, at(2026,
// 12, 9, 9) is 09:00 on 9 December.
double at(int y, int m, int d, int h = 0) { return text::encodeDate(y, m, d) + text::encodeTime(h, 0, 0); }

class CliReport : public test::CliFixture {
protected:
    // Writes two blanks into the workspace's report file before each test: a two-column daily one
    // and a one-column hourly one, so "report" finds them by name.
    void SetUp() override
    {
        CliFixture::SetUp();
        BlankList list;
        auto daily = std::make_unique<ReportBlank>();
        daily->name = "Суточная ведомость";
        daily->type = uint8_t(ReportType::Daily);
        daily->columnCount = 2;
        daily->columns[0] = {"Т подачи", 0, 1, 0, 1, 0, 0};
        daily->columns[1] = {"Энергия", 0, 0, 0, 2, 4, 0};
        list.append(std::move(daily));
        auto hourly = std::make_unique<ReportBlank>();
        hourly->name = "Часовая";
        hourly->type = uint8_t(ReportType::Hourly);
        hourly->columnCount = 1;
        hourly->columns[0] = {"Т", 0, 2, 0, 1, 0, 0};
        list.append(std::move(hourly));
        ASSERT_TRUE(saveBlanks(list, ws_->reportFile(), true));
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> v;
        std::istringstream in(out_.str());
        for (std::string l; std::getline(in, l);)
            v.push_back(l);
        return v;
    }
    // Reads the simulator's own archive value for a kind, archive number and date label, so
    // expected cells come from the source and not from the tool.
    double stored(sim::ArchiveKind k, int n, double label)
    {
        return sim_->station().controller().archives().value(k, n, label);
    }
    // Formats with a fixed-width printf-style format, then cuts the leading padding, since the CSV
    // cells carry none.
    std::string trimmed(const char* format, double v)
    {
        const std::string s = text::formatReal(format, v);
        return s.substr(s.find_first_not_of(' '));
    }
};

TEST_F(CliReport, NeedsTheDescriptorsFirst)
{
    // Without descriptors a known blank fails as an exchange, with the message on standard error.
    // An unknown blank name is a usage error instead.
    EXPECT_EQ(run({"report", "Суточная ведомость", "--from", "2026-12-01 00:00", "--to", "2026-12-03 00:00"}),
              kCliExchangeFailed);
    EXPECT_EQ(err_.str(), "Считайте, пожалуйста, описатели архивов !!!\n");
    EXPECT_EQ(run({"report", "Нет такого", "--from", "2026-12-01 00:00", "--to", "2026-12-03 00:00"}), kCliUsage);
}

TEST_F(CliReport, DailyReportAsCsv)
{
    ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);
    ASSERT_EQ(run({"report", "Суточная ведомость", "--from", "2026-12-01 00:00", "--to", "2026-12-03 00:00"}), kCliOk)
        << err_.str();
    const auto v = lines();
    // Five lines: the header, one per day from 01.12 to 03.12 inclusive, and the total.
    ASSERT_EQ(v.size(), 5u) << out_.str();
    EXPECT_EQ(v[0], "Дата;Т подачи;Энергия");
    double total = 0, sumT = 0;
    for (int r = 0; r < 3; ++r) {
        const double day = at(2026, 12, 1 + r);
        const double t = stored(sim::ArchiveKind::Daily, 0, day);
        // The energy cell is the increment of daily archive 4 over the day: its value at the day
        // minus its value the day before.
        const double inc = stored(sim::ArchiveKind::Daily, 4, day) - stored(sim::ArchiveKind::Daily, 4, day - 1);
        total += inc;
        sumT += std::stod(trimmed("%.1f", t));
        EXPECT_EQ(v[std::size_t(r + 1)], text::formatDateTime("dd.mm.yy", day) + ";" + trimmed("%10.1f", t) + ";"
                                              + trimmed("%10.0f", inc));
    }
    // The total row opens with the day count and ends with the sum of the three increments,
    // formatted like the cells.
    EXPECT_EQ(v[4].substr(0, v[4].find(';')), "За 3 дня :");
    EXPECT_EQ(v[4].substr(v[4].rfind(';') + 1), trimmed("%10.0f", total));
}

// Scripts read a point whatever the operator's locale; --decimal , writes the operator's comma.
TEST_F(CliReport, NumbersKeepThePointUnlessACommaIsAskedFor)
{
    ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);
    const std::vector<std::string> report{"report", "Суточная ведомость", "--from", "2026-12-01 00:00", "--to",
                                          "2026-12-01 00:00"};
    // ASSERT_NE makes sure the value has a point to replace, so the comma case really differs from
    // the default.
    const std::string t = trimmed("%10.1f", stored(sim::ArchiveKind::Daily, 0, at(2026, 12, 1)));
    std::string comma = t;
    std::replace(comma.begin(), comma.end(), '.', ',');
    ASSERT_NE(t, comma);
    // Each case gives the options added, the expected code and the first value cell. No option and
    // "." keep the point, "," gives the comma, and any other character or a missing value is a
    // usage error.
    struct Case {
        std::vector<std::string> options;
        int rc;
        std::string cell;
    } cases[] = {{{}, kCliOk, t},
                 {{"--decimal", "."}, kCliOk, t},
                 {{"--decimal", ","}, kCliOk, comma},
                 {{"--decimal", ";"}, kCliUsage, ""},
                 {{"--decimal"}, kCliUsage, ""}};
    for (const Case& c : cases) {
        std::vector<std::string> args = report;
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run(args), c.rc) << err_.str();
        if (c.rc == kCliOk) {
            // "01.12.26;" is 9 characters, so searching from 9 finds the semicolon that ends the
            // first value cell.
            EXPECT_EQ(lines().at(1).substr(0, lines().at(1).find(';', 9)), "01.12.26;" + c.cell);
        }
    }
}

TEST_F(CliReport, HourlyReportStartsAtTheGivenHourAndFailuresEndIt)
{
    ASSERT_EQ(run({"descriptors", "hourly"}), kCliOk);
    ASSERT_EQ(run({"report", "Часовая", "--from", "2026-12-09 09:00", "--to", "2026-12-09 09:00"}), kCliOk)
        << err_.str();
    const auto v = lines();
    ASSERT_EQ(v.size(), 26u);
    EXPECT_EQ(v[0], "Время;Т");
    EXPECT_EQ(v[1], "09-10 час;" + trimmed("%10.2f", stored(sim::ArchiveKind::Hourly, 0, at(2026, 12, 9, 9))));
    EXPECT_EQ(v[17].substr(0, v[17].find(';')), "01-02 час");
    EXPECT_EQ(v[25].substr(0, v[25].find(';')), "За сутки:");

    // With the line silent, the tool must stop on the first archive and leave standard output
    // empty, not print part of a report.
    sim_->station().faults().always(sim::Fault::NoAnswer);
    // The version read and the descriptors are not asked again: the first archive read fails.
    EXPECT_EQ(run({"report", "Часовая", "--from", "2026-12-09 09:00", "--to", "2026-12-09 09:00"}), kCliExchangeFailed);
    EXPECT_EQ(err_.str(), "Архив 0   " + exchangeMessage(1) + "\n");
    EXPECT_TRUE(out_.str().empty());
}

// The chart page goes with the PDF only and names columns the blank has; the preview's export
// receives what was asked.
TEST_F(CliReport, ChartPageOptions)
{
    ASSERT_EQ(run({"descriptors", "daily"}), kCliOk);
    // The exporter is replaced by a stub that records each request and writes a tiny file, so the
    // test sees exactly what the command asks for.
    std::vector<ReportExportRequest> asked;
    setReportExporter([&](Workspace&, const ReportExportRequest& r, std::string&) {
        asked.push_back(r);
        return text::writeFileAtomic(r.path, "%PDF-", nullptr);
    });
    const std::string out = (dir_ / "r.pdf").string();
    struct Case {
        std::vector<std::string> options;
        int rc;
        bool chart;
        std::vector<int> columns;
    } cases[] = {
        {{"--format", "pdf"}, kCliOk, false, {}},
        {{"--format", "pdf", "--chart"}, kCliOk, true, {}},
        {{"--chart-columns", "2", "--format", "pdf"}, kCliOk, true, {2}},
        {{"--format", "pdf", "--chart-columns", "2,1"}, kCliOk, true, {2, 1}},
        {{"--chart"}, kCliUsage, false, {}},                                  // CSV has no pages
        {{"--format", "xlsx", "--chart"}, kCliUsage, false, {}},
        {{"--format", "pdf", "--chart-columns", "3"}, kCliUsage, false, {}},   // two value columns
        {{"--format", "pdf", "--chart-columns", "0"}, kCliUsage, false, {}},
        {{"--format", "pdf", "--chart-columns", "1,"}, kCliUsage, false, {}},
        {{"--format", "pdf", "--chart-columns", "Т подачи"}, kCliUsage, false, {}},
        {{"--format", "pdf", "--chart-columns"}, kCliUsage, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"report", "Суточная ведомость", "--from", "2026-12-01 00:00", "--to",
                                      "2026-12-03 00:00", "--out", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The options are joined into one string only to name the case in failure messages.
        std::string shown;
        for (const std::string& o : c.options)
            shown += o + " ";
        asked.clear();
        EXPECT_EQ(run(args), c.rc) << shown << err_.str();
        if (c.rc != kCliOk) {
            EXPECT_TRUE(asked.empty()) << shown;
            continue;
        }
        ASSERT_EQ(asked.size(), 1u) << shown;
        EXPECT_EQ(asked[0].format, "pdf");
        EXPECT_EQ(asked[0].path, out);
        EXPECT_EQ(asked[0].chartPage, c.chart) << shown;
        EXPECT_EQ(asked[0].chartColumns, c.columns) << shown;
    }
    // The default exporter is put back, so later tests do not call the stub, whose captures refer
    // to this test's locals.
    setReportExporter({});
}

} // namespace
