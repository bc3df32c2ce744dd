#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "config/HelpContexts.h"

// The help contexts of the program in one place: every window and every menu command says
// here which help page it has. The menus, the windows and F1 take their numbers from this
// table, and the help window builds its contents tree from it, so a page can neither be
// forgotten nor point at a context nobody uses.

namespace kv {

struct HelpTopic {
    int context = 0;
    const char* page = "";    // resource file name, "main.html"
    const char* title = "";   // Russian title in the contents tree
    int parent = 0;           // context of the topic it sits under in the contents; 0 = top
    // Who shows this page on F1, blank-separated: window class names ("OnlineView") and menu
    // commands as window class + "." + action name ("OnlineView.actTrend").
    const char* owners = "";
};

// In contents order: a topic follows its parent.
const std::vector<HelpTopic>& helpTopics();

// The topic of a context, or null when the program has no page for it.
const HelpTopic* findHelpTopic(int context);
// The page F1 shows for a context: its own, or the contents page for 0 and unknown numbers.
std::string helpPageFor(int context);
// The context a window class or a "Class.action" menu command declares, 0 when none.
int helpContextOf(std::string_view owner);

// Full-text search over the pages. Pages are given as HTML; the index keeps their plain text.
struct HelpHit {
    std::string page;
    std::string title;
    int score = 0;
    std::string excerpt;   // a piece of text around the first match
};

class HelpIndex {
public:
    void addPage(const std::string& page, const std::string& title, const std::string& html);
    // Every word of the query must occur (case does not matter, "ё" matches "е"); words in
    // the title weigh more than words in the text. Best first, then in the order pages were added.
    std::vector<HelpHit> search(const std::string& query) const;
    std::size_t size() const { return pages_.size(); }

private:
    struct Page {
        std::string page, title, text, foldedTitle, foldedText;
    };
    std::vector<Page> pages_;
};

// Plain text of an HTML page: tags dropped, the common entities decoded, blanks collapsed.
std::string helpPlainText(const std::string& html);
// Lower case for Latin and Cyrillic letters, "ё" as "е": what search compares.
std::string helpFold(const std::string& utf8);
// Link targets of a page (href values), in order.
std::vector<std::string> helpLinks(const std::string& html);
// Anchor names a page defines (id="..." and name="...").
std::vector<std::string> helpAnchors(const std::string& html);

} // namespace kv
