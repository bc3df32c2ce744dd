#pragma once
#include <QMainWindow>
#include <QPointer>

#include "app/HelpTopics.h"
#include "base/ui/HelpContext.h"

class QAction;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kv {

// The program's help: our own pages, compiled into the program, one per window and menu
// command. A contents tree, a full-text search, back/forward and the start page. There is one
// help window; F1 in any window and "Содержание" bring it up at the right page.
class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    // Shows the page of `context` (the contents for 0 and unknown numbers). While a modal
    // window is open the help window becomes its child, or the modal window would keep the
    // operator's hands off it.
    static HelpWindow* showContext(int context);
    // The help window when one was opened, null otherwise.
    static HelpWindow* instance();

    void showPage(const QString& page);
    QString currentPage() const;
    // Fills the result list for `query`; returns the number of pages found.
    int search(const QString& query);

    QTextBrowser* browser() const { return browser_; }
    QTreeWidget* contents() const { return tree_; }
    QListWidget* results() const { return results_; }
    QLineEdit* searchField() const { return searchField_; }
    QTabWidget* tabs() const { return tabs_; }
    QAction* backAction() const { return back_; }
    QAction* forwardAction() const { return forward_; }
    QAction* homeAction() const { return home_; }

private:
    explicit HelpWindow(QWidget* parent = nullptr);
    void buildContents();
    void selectInContents(const QString& page);
    const HelpIndex& index();

    QTabWidget* tabs_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QListWidget* results_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
    QAction* home_ = nullptr;
    HelpIndex index_;
    bool indexed_ = false;

    static QPointer<HelpWindow> instance_;
};

// The resource a help page is compiled into: "qrc:/help/" + page.
QString helpPageUrl(const std::string& page);
// The text of a compiled-in page, empty when there is none.
QString helpPageText(const QString& page);

// The help context for F1 pressed in `widget`: a highlighted menu item's own, the window's mode,
// the window's class in the help topics, then the window that opened it; 0 when none says.
int helpContextFor(QWidget* widget);
// F1 anywhere in the program opens the help at the page of the window (or menu item) in front.
void installHelpKey();

} // namespace kv
