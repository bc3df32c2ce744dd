// Help contexts, the page each resolves to, and the search over the pages.
#include <gtest/gtest.h>

#include <set>

#include "app/HelpTopics.h"
#include "app/MainMenu.h"

using namespace kv;

// Walks helpTopics once. Each topic's context is added to the set before its parent is checked, so
// a parent listed after its child is reported as missing.
TEST(HelpTopics, TableIsConsistent)
{
    std::set<int> contexts;
    std::set<std::string> pages, owners;
    for (const HelpTopic& t : helpTopics()) {
        SCOPED_TRACE(t.page);
        EXPECT_GT(t.context, 0);
        EXPECT_TRUE(contexts.insert(t.context).second) << "context twice";
        EXPECT_TRUE(pages.insert(t.page).second) << "page twice";
        EXPECT_NE(std::string(t.title), "");
        // The contents tree is built in one pass: a parent comes before its children.
        if (t.parent != 0) {
            EXPECT_TRUE(contexts.count(t.parent)) << "parent " << t.parent << " missing or later";
        }
        std::string list = t.owners;
        // Owners is a blank-separated list. For "A B", at=0 gives end=1 and "A", then at=2 finds
        // no blank, so end=3 and "B", and at=4 ends the loop. A doubled blank yields an empty
        // piece.
        for (std::size_t at = 0; at < list.size();) {
            std::size_t end = list.find(' ', at);
            if (end == std::string::npos)
                end = list.size();
            const std::string owner = list.substr(at, end - at);
            EXPECT_FALSE(owner.empty()) << "double blank in owners";
            // One window or command, one page: a second claim would be silently ignored.
            EXPECT_TRUE(owners.insert(owner).second) << owner << " claimed twice";
            // Every owner listed for a topic must resolve back to that topic's context through
            // helpContextOf.
            EXPECT_EQ(helpContextOf(owner), t.context) << owner;
            at = end + 1;
        }
    }
}

// A menu entry with helpContext 0 has no help and is skipped; any other context must have a topic.
TEST(HelpTopics, EveryMenuContextHasATopic)
{
    for (const MenuEntry& e : mainMenuTable()) {
        if (e.helpContext != 0) {
            EXPECT_NE(findHelpTopic(e.helpContext), nullptr) << e.id << " " << e.helpContext;
        }
    }
    EXPECT_NE(findHelpTopic(kMainWindowHelp), nullptr);
}

TEST(HelpTopics, ContextsAndOwnersResolve)
{
    struct Case { int context; const char* page; };
    // Zero, negative and unknown contexts all fall back to index.html.
    for (const Case& c : {Case{help::MainWindow, "main.html"}, Case{help::Tolerance, "tolerance.html"},
                          Case{help::OnlineView, "online-view.html"}, Case{0, "index.html"},
                          Case{999, "index.html"}, Case{-1, "index.html"}})
        EXPECT_EQ(helpPageFor(c.context), c.page) << c.context;

    struct Owner { const char* name; int context; };
    // An owner is a window name or "Window.action". The action entry wins over its window
    // (OnlineView.actTrend gives Trend), and two owners may share one context. A prefix, a
    // trailing dot or a bare action name resolves to 0.
    for (const Owner& o : {Owner{"OnlineView", help::OnlineView}, Owner{"OnlineView.actTrend", help::Trend},
                           Owner{"MainWindow.actReportTest", help::ArchiveReports},
                           Owner{"OnlineView.actArchives", help::ArchiveReports},
                           Owner{"Online", 0}, Owner{"OnlineView.", 0}, Owner{"actTrend", 0}, Owner{"", 0}})
        EXPECT_EQ(helpContextOf(o.name), o.context) << o.name;
}

TEST(HelpText, FoldAndPlainText)
{
    struct Case { const char* in; const char* out; };
    // helpFold lowercases Cyrillic and Latin letters and turns Ё into е, leaving digits, quotes
    // and dashes as they are.
    for (const Case& c : {Case{"ЁЛКА Ёлка", "елка елка"}, Case{"Порт COM1", "порт com1"},
                          Case{"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "абвгдежзийклмнопрстуфхцчшщъыьэюя"},
                          Case{"«Выход» — 5 мин", "«выход» — 5 мин"}})
        EXPECT_EQ(helpFold(c.in), c.out) << c.in;

    // Title and style contents are dropped along with the tags. CRLF and the tag gaps become
    // single blanks, and the named entities are decoded.
    EXPECT_EQ(helpPlainText("<html><head><title>Окно</title><style>p{color:red}</style></head>"
                            "<body><h1>Порт</h1>\r\n<p>Скорость&nbsp;&laquo;9600&raquo; &amp; <b>номер</b></p></body></html>"),
              "Порт Скорость «9600» & номер");
}

TEST(HelpText, LinksAndAnchors)
{
    // Extra blanks around '=', single quotes and a double blank before href must still parse. The
    // "href=x" inside a title attribute is not a link, and anchors come from both id and name, in
    // document order.
    const std::string html = "<p id=\"top\"><a href=\"main.html\">a</a> <a  href = 'tolerance.html#keys'>b</a>"
                             "<a name=\"keys\"></a><span title=\"href=x\">c</span></p>";
    EXPECT_EQ(helpLinks(html), (std::vector<std::string>{"main.html", "tolerance.html#keys"}));
    EXPECT_EQ(helpAnchors(html), (std::vector<std::string>{"top", "keys"}));
}

TEST(HelpIndex, SearchNeedsEveryWordAndRanksTitlesFirst)
{
    HelpIndex index;
    index.addPage("port.html", "Последовательный порт", "<p>Номер порта и скорость обмена.</p>");
    index.addPage("speed.html", "Подбор скорости", "<p>Перебирает скорости; порт должен быть свободен.</p>");
    index.addPage("trend.html", "График", "<p>Кривые значений за последние минуты.</p>");
    index.addPage("tree.html", "Ёмкость", "<p>Про ёмкости.</p>");

    struct Case { const char* query; std::vector<std::string> pages; };
    for (const Case& c : {
             // Every query word must prefix-match a folded word of a page, and title hits rank
             // first. "СКОРОСТ" puts speed.html, which has it in its title, ahead of port.html;
             // "порт скорость" leaves only port.html, because speed.html has "скорости", not
             // "скорость". Blank queries find nothing.
             Case{"порт", {"port.html", "speed.html"}},
             Case{"СКОРОСТ", {"speed.html", "port.html"}},
             Case{"порт скорость", {"port.html"}},
             Case{"порт  минуты", {}},
             Case{"емкость", {"tree.html"}},
             Case{"   ", {}},
             Case{"", {}},
         }) {
        std::vector<std::string> got;
        for (const HelpHit& h : index.search(c.query))
            got.push_back(h.page);
        EXPECT_EQ(got, c.pages) << c.query;
    }
}

TEST(HelpIndex, ExcerptShowsTheMatchWithoutBreakingLetters)
{
    HelpIndex index;
    std::string body;
    // Forty filler words on each side put the match far from both ends, so the excerpt has to be
    // cut at its start.
    for (int i = 0; i < 40; ++i)
        body += "слово ";
    index.addPage("p.html", "Страница", "<p>" + body + "Границы допуска задаются для каждой группы. " + body + "</p>");
    const auto hits = index.search("допуска");
    ASSERT_EQ(hits.size(), 1u);
    const std::string& e = hits[0].excerpt;
    EXPECT_NE(e.find("Границы допуска"), std::string::npos) << e;
    EXPECT_EQ(e.rfind("…", 0), 0u) << e;
    // The limit counts bytes, and each Cyrillic letter takes two in UTF-8.
    EXPECT_LT(e.size(), 260u);
    // Only whole words at both ends: each piece between blanks is a known word.
    for (std::size_t at = 0; at < e.size();) {
        const std::size_t end = std::min(e.find(' ', at), e.size());
        const std::string w = e.substr(at, end - at);
        EXPECT_TRUE(w == "слово" || w == "…слово" || w == "слово…" || w == "Границы" || w == "допуска" ||
                    w == "задаются" || w == "для" || w == "каждой" || w == "группы.")
            << "[" << w << "]";
        at = end + 1;
    }
}
