// The web view's pieces without a server: the report table's HTML against the preview's grid,
// the periods a page accepts, the users file and the sessions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "TempFolder.h"
#include "reports/ReportBlank.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"
#include "text/Files.h"
#include "web/WebHtml.h"
#include "web/WebSite.h"
#include "web/WebUsers.h"

using namespace kv;

namespace {

// Every character 7 pixels wide: "Температура, °С " wraps in a 60-pixel column.
class SevenPixels final : public TextMeasure {
public:
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx), so "°С
    // " is three characters and 21 pixels wide, with a fixed height of 14.
    TextSize measure(std::string_view s) const override
    {
        int n = 0;
        for (const char c : s)
            n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return {n * 7, 14};
    }
};

// Drops every newline so the expected fragments match however the generator breaks its lines.
std::string squeezed(const std::string& s) { return std::regex_replace(s, std::regex("\n"), ""); }

} // namespace

TEST(WebReportTable, ShowsThePreviewsGridMergedHeadersWrappedCaptionsRowsAndTotal)
{
    ReportTable t;
    // Four columns, each with three rows.
    t.setShape({"Дата", "Температура, °С ", "Расход", "Масса"}, 3);
    // The merged header covers the second and third columns, which is why only "Дата" and "Масса"
    // get rowspan in the expected header.
    t.merged.push_back({"Подающий трубопровод", 1, 2});
    // Indexed by column, then row; the last row is the total and values keep their leading blanks,
    // which the HTML must trim.
    const char* cells[4][3] = {{"01.11.26", "02.11.26", "Итого :"},
                               {"   87.47", "    ...", "   87.47"},
                               {"   34.86", "   33.06", "   33.96"},
                               {"  793.4", "    ...", "    ..."}};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            t.setCell(c, r, cells[c][r]);
    ReportBlank blank;
    // Only this column's width comes from the blank, so the expected col tag for it reads 90px.
    blank.columns[2].width = 90;   // a width the operator kept in the blank
    // Receives the table's overall width from reportTableHtml.
    int width = 0;
    const std::string h = squeezed(web::reportTableHtml(t, &blank, SevenPixels(), width));

    // Columns outside the merged header span both header rows; under it, the second row holds the
    // captions; the wrapped caption's last word (after its last blank) is the preview's, none.
    EXPECT_NE(h.find("<tr><th rowspan=\"2\">Дата</th><th colspan=\"2\">Подающий трубопровод</th>"
                     "<th rowspan=\"2\">Масса</th></tr><tr><th>Температура,<br>°С</th><th>Расход</th></tr>"),
              std::string::npos)
        << h;
    // Cells without their blanks, "..." where a value is missing, the total row last.
    EXPECT_NE(h.find("<tr><td>02.11.26</td><td>...</td><td>33.06</td><td>...</td></tr>"
                     "<tr><td>Итого :</td><td>87.47</td><td>33.96</td><td>...</td></tr></tbody>"),
              std::string::npos)
        << h;
    EXPECT_NE(h.find("<col style=\"width:90px\">"), std::string::npos) << "the blank's kept width";
    // The other three columns add to the kept 90 pixels, so the total must be larger.
    EXPECT_GT(width, 90);
}

TEST(WebReportTable, TextsAreEscapedAndBrokenBytesShownAsQuestionMarks)
{
    // Five characters are replaced here: <, >, &, the single quote and the double quote.
    EXPECT_EQ(web::html("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
    // Each byte that is not part of a valid UTF-8 sequence becomes one '?', including a lead byte
    // cut off at the end.
    EXPECT_EQ(web::html("т\xff\xd0"), "т??");
    // Non-ASCII bytes, the space, '/', '&' and '=' are percent-encoded, while ASCII letters and
    // digits stay as they are.
    EXPECT_EQ(web::urlEncoded("Котельная №1/a&b=c"), "%D0%9A%D0%BE%D1%82%D0%B5%D0%BB%D1%8C%D0%BD%D0%B0%D1%8F%20%E2%84%961%2Fa%26b%3Dc");
}

TEST(WebPeriod, AcceptsThePeriodDialogsPeriodsAndRefusesTheRest)
{
    struct Case {
        int type;
        const char* from;
        const char* to;
        const char* start;   // the period's start and end, or the reason's beginning
        const char* end;
    };
    // From these rows, types 0 and 2 keep only the day, type 1 keeps hours and minutes, accepts
    // 'T' and takes an empty end as the start, and type 3 moves both ends to the first of the
    // month. Lengths count both ends, so 2025-11-30..2026-11-30 is 366 days and passes, while
    // 2016-12..2026-12 is 121 months and fails.
    const Case cases[] = {
        {2, "2026-11-01", "2026-11-30", "2026-11-01 00:00", "2026-11-30 00:00"},
        {0, "2026-11-01 13:00", "2026-11-30", "2026-11-01 00:00", "2026-11-30 00:00"},
        {1, "2026-12-10T08:00", "", "2026-12-10 08:00", "2026-12-10 08:00"},
        {1, "2026-12-10 08:00", "2026-12-10 08:00", "2026-12-10 08:00", "2026-12-10 08:00"},
        {3, "2026-01", "2026-12", "2026-01-01 00:00", "2026-12-01 00:00"},
        {3, "2026-01-15", "2026-12-31", "2026-01-01 00:00", "2026-12-01 00:00"},
        {2, "2025-11-30", "2026-11-30", "2025-11-30 00:00", "2026-11-30 00:00"},   // 366 days
        {2, "2025-11-29", "2026-11-30", "Отчетный период длиннее 366 дней", nullptr},
        {3, "2016-12", "2026-12", "Отчетный период длиннее 120 месяцев", nullptr},
        {2, "2026-11-30", "2026-11-01", "Дата окончания отчетного периода раньше даты начала", nullptr},
        {3, "2026-12", "2026-01", "Дата окончания отчетного периода раньше даты начала", nullptr},
        {2, "2026-11-01", "", "Не указан конец отчетного периода", nullptr},
        {2, "", "2026-11-01", "Не указано начало отчетного периода", nullptr},
        {2, "2026-02-30", "2026-03-01", "Неверная дата начала", nullptr},
        {2, "2026-11-01", "2026-11-01 25:00", "Неверная дата окончания", nullptr},
        {2, " 2026-11-01", "2026-11-02", "Неверная дата начала", nullptr},
        {2, "2026-11-01x", "2026-11-02", "Неверная дата начала", nullptr},
        {2, "+026-11-01", "2026-11-02", "Неверная дата начала", nullptr},
        {2, "0001-01-01", "0001-01-02", "Неверная дата начала", nullptr},
        {2, "2026-1-01", "2026-11-02", "Неверная дата начала", nullptr},
    };
    for (const Case& c : cases) {
        ReportPeriod p;
        std::string reason;
        const bool ok = web::webPeriod(c.type, c.from, c.to, p, reason);
        // Names the failing row in the output, since all rows share one test.
        SCOPED_TRACE(std::string(c.from) + " .. " + c.to);
        // A null end marks a refused row, where start holds the expected beginning of the reason.
        if (c.end) {
            ASSERT_TRUE(ok) << reason;
            EXPECT_EQ(text::formatDateTime("yyyy-mm-dd hh:nn", p.start), c.start);
            EXPECT_EQ(text::formatDateTime("yyyy-mm-dd hh:nn", p.end), c.end);
        } else {
            EXPECT_FALSE(ok);
            // rfind at position 0 works as a starts-with check.
            EXPECT_EQ(reason.rfind(c.start, 0), 0u) << reason;
        }
    }
}

TEST(WebUsers, TheFileKeepsSaltedHashesForItsOwnerOnlyAndChecksPasswords)
{
    const test::TempFolder dir = test::TempFolder::forTest("kv_web_users");
    const std::string file = (dir / "users").string();
    std::string error;
    ASSERT_TRUE(web::storeUser(file, "оператор", "секрет 1", error)) << error;
    ASSERT_TRUE(web::storeUser(file, "инженер", "другой", error)) << error;
    // Storing a name that is already in the file replaces its line instead of adding one, as the
    // two-line pattern below shows.
    ASSERT_TRUE(web::storeUser(file, "оператор", "секрет 2", error)) << error;   // a new password
    // Refused because the name contains ':', the character that divides name from hash in each
    // line.
    EXPECT_FALSE(web::storeUser(file, "a:b", "x", error));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string bytes;
    ASSERT_TRUE(text::readFileBytes(file, bytes));
    // The lines come out in byte order of the names, not in the order they were stored.
    EXPECT_TRUE(std::regex_match(bytes, std::regex("инженер:\\$argon2id\\$[^\n]+\nоператор:\\$argon2id\\$[^\n]+\n")))
        << bytes;
    // Neither password appears in plain text.
    EXPECT_EQ(bytes.find("секрет"), std::string::npos);

    web::UserFile users;
    ASSERT_TRUE(users.load(file, error)) << error;
    EXPECT_TRUE(users.check("оператор", "секрет 2"));
    EXPECT_FALSE(users.check("оператор", "секрет 1"));
    EXPECT_TRUE(users.check("инженер", "другой"));
    EXPECT_FALSE(users.check("инженер", "секрет 2"));
    EXPECT_FALSE(users.check("никто", "другой"));

    // A third line without an argon2id hash makes load fail, and the error names that line.
    ASSERT_TRUE(text::writeFileAtomic(file, bytes + "plain:password\n"));
    EXPECT_FALSE(users.load(file, error));
    EXPECT_NE(error.find("строка 3"), std::string::npos) << error;
}

TEST(WebSessions, ASessionEndsAfterItsLifetimeOrAtLogout)
{
    // The virtual clock lets the test move time forward without waiting.
    sim::VirtualClock clock(text::encodeDate(2026, 12, 11));
    web::Sessions sessions(clock);
    const std::string a = sessions.open("оператор"), b = sessions.open("инженер");
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(sessions.valid(a));
    EXPECT_FALSE(sessions.valid(""));
    // Tokens must match exactly; one extra character is enough to reject.
    EXPECT_FALSE(sessions.valid(a + "0"));
    sessions.close(b);
    EXPECT_FALSE(sessions.valid(b));
    // One second before the lifetime ends the session is still valid, and it expires exactly at
    // the lifetime.
    clock.advanceMs(int64_t(web::Sessions::kLifetimeSeconds) * 1000 - 1000);
    EXPECT_TRUE(sessions.valid(a));
    clock.advanceMs(1000);
    EXPECT_FALSE(sessions.valid(a));

    EXPECT_EQ(web::cookieValue("a=1; kvsession=abc; b=2", "kvsession"), "abc");
    // The name must match whole, so "xkvsession" is skipped even though it ends in the name.
    EXPECT_EQ(web::cookieValue("xkvsession=abc; kvsession=def", "kvsession"), "def");
    EXPECT_EQ(web::cookieValue("a=1", "kvsession"), "");
}
