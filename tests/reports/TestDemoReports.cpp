/*
 * Loads the demo blanks and titles from the source tree and checks what they hold: three blanks of
 * the expected names and types, named columns within each blank's archive range, groups whose
 * first column is below their last, and title and signature indexes that point at entries of the
 * right kind. Writing both back out must give the file bytes unchanged.
 */
#include <gtest/gtest.h>

#include "SourceDir.h"
#include "reports/ReportBlank.h"
#include "reports/TitleFile.h"
#include "text/Files.h"

using namespace kv;

// The demo folder's blanks and titles are what a new operator sees first: they must load,
// point at titles and signature fields that exist, and stay the same when saved again.
TEST(DemoReports, BlanksAndTitlesLoadAndPointAtExistingEntries)
{
    const std::string folder = kv::test::sourceDir().string() + "/data/demo/";
    BlankList blanks;
    ASSERT_TRUE(loadBlanks(blanks, folder + "Report.fil"));
    TitleFile titles;
    ASSERT_TRUE(loadTitles(titles, folder + "Title.fil"));

    ASSERT_EQ(blanks.size(), 3);
    EXPECT_EQ(blanks.at(0).name, "Часовой отчет за сутки");
    EXPECT_EQ(blanks.at(0).type, uint8_t(ReportType::Hourly));
    EXPECT_EQ(blanks.at(1).groupCount, 2);
    EXPECT_EQ(blanks.at(1).groups[0], (MergedGroup{"Подающий трубопровод", 1, 3}));
    EXPECT_EQ(blanks.at(2).type, uint8_t(ReportType::Monthly));
    for (int i = 0; i < blanks.size(); ++i) {
        const ReportBlank& b = blanks.at(i);
        ASSERT_GE(b.columnCount, 1) << b.name;
        for (int c = 0; c < b.columnCount; ++c) {
            EXPECT_LE(b.columns[std::size_t(c)].archive, b.maxArchive()) << b.name;
            EXPECT_FALSE(b.columns[std::size_t(c)].name.empty());
        }
        for (int g = 0; g < b.groupCount; ++g)
            EXPECT_LT(b.groups[std::size_t(g)].first, b.groups[std::size_t(g)].last);
        // Title indexes 0 and 1 are not file entries, so only 2 and above are checked against the
        // file.
        if (b.titleIndex >= 2) {
            ASSERT_LT(b.titleIndex - 2, titles.entryCount()) << b.name;
            EXPECT_EQ(titles.kind(b.titleIndex - 2), TitleKind::Title) << b.name;
        }
        ASSERT_GE(b.signatureIndex, 1) << b.name;
        ASSERT_LE(b.signatureIndex, titles.entryCount());
        EXPECT_EQ(titles.kind(b.signatureIndex - 1), TitleKind::Signature) << b.name;
    }

    // Writing the loaded lists back out must give the files byte for byte.
    std::string bytes;
    ASSERT_TRUE(text::readFileBytes(folder + "Report.fil", bytes));
    EXPECT_EQ(blanksToBytes(blanks), bytes);
    ASSERT_TRUE(text::readFileBytes(folder + "Title.fil", bytes));
    EXPECT_EQ(titles.toBytes(), bytes);
}
