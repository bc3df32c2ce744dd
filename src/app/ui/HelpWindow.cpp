/*
 * Implements the help window and the F1 key. An application-wide event filter catches a plain F1
 * and works out a context number for the widget that had the key: a highlighted menu item first,
 * then a property set on the widget or a parent, then the window's class name. It then closes any
 * open popup and calls showContext. showContext keeps a single HelpWindow, held in a QPointer that
 * becomes null once the window is closed and deleted, and reparents it under any active modal
 * widget. Pages load from compiled-in resources into a QTextBrowser. Tree and search items carry
 * their page name under kPageRole, and the browser's sourceChanged keeps the tree selection and
 * the title in step. The search index is built on the first search.
 */
#include "app/ui/HelpWindow.h"


#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// The item data role under which both the contents tree and the search results store a page's file
// name; showPage reads it back when an item is opened.
constexpr int kPageRole = Qt::UserRole;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The class name of a window without the namespace: what the help topics list.
std::string ownerName(const QObject* o)
{
    // className() includes the namespace, e.g. "kv::MainWindow"; the last colon is cut off with
    // everything before it, leaving "MainWindow", and a class outside any namespace has no colon
    // and is returned whole.
    std::string name = o->metaObject()->className();
    const std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// An unset property gives an invalid QVariant, which converts to 0, so 0 means both "no object"
// and "no context of its own".
int ownContext(const QObject* o)
{
    return o ? o->property(kHelpContextProperty).toInt() : 0;
}

// The window a menu belongs to: menus hang off a menu bar or another menu.
QWidget* menuOwner(QMenu* menu)
{
    // Climbs past every menu and menu bar, since a submenu's parent is its menu and a top menu's
    // parent is the menu bar; the first other widget's top-level window is the owner, and null
    // when the chain holds only menus.
    QWidget* w = menu;
    while (w && (qobject_cast<QMenu*>(w) || qobject_cast<QMenuBar*>(w)))
        w = w->parentWidget();
    return w ? w->window() : nullptr;
}

// An explicit context on the action wins; otherwise the action is looked up as
// "Window.actionName", e.g. "MainWindow.actExit". An action without an object name is never looked
// up.
int actionContext(QAction* action, QWidget* window)
{
    if (!action)
        return 0;
    if (const int c = ownContext(action))
        return c;
    if (window && !action->objectName().isEmpty())
        return helpContextOf(ownerName(window) + "." + action->objectName().toStdString());
    return 0;
}

// A dialog's parent is the window that opened it, so a window that neither carries a context nor
// is listed by class name falls through to its opener's context. At each widget the explicit
// property is checked before the class name.
int windowChainContext(QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        if (const int c = ownContext(w))
            return c;
        if (w->isWindow())
            if (const int c = helpContextOf(ownerName(w)))
                return c;
    }
    return 0;
}

// Installed once on the application object, so it sees key events for every widget before they do.
class HelpKey final : public QObject {
public:
    using QObject::QObject;

protected:
    // Both event types are handled. Accepting ShortcutOverride keeps any window's F1 shortcut from
    // firing, and the help opens only on KeyPress, so one press opens it once. F1 with any
    // modifier passes through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;   // the key reaches the widget next; that is where we answer
        event->accept();    // F1 is ours: no shortcut of a window takes it
        if (type == QEvent::KeyPress) {
            // The context is taken before the popups close, because closing a menu drops the
            // highlighted action that helpContextFor reads.
            const int context = helpContextFor(widget);
            // An open menu would keep the keyboard and the mouse to itself.
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            HelpWindow::showContext(context);
        }
        // Returning true for both event types consumes F1, so the focused widget never receives
        // it.
        return true;
    }
};

} // namespace

// A QPointer resets to null when its window is deleted, which WA_DeleteOnClose does after each
// close, so the next showContext builds a new window.
QPointer<HelpWindow> HelpWindow::instance_;

// A page name "x.html" becomes the URL "qrc:/help/x.html"; currentPage takes that file name back
// out.
QString helpPageUrl(const std::string& page) { return QStringLiteral("qrc:/help/") + qs(page); }

// Reads through the resource file path rather than the qrc URL. A page that cannot be opened gives
// an empty string, which the index stores as a page with no text.
QString helpPageText(const QString& page)
{
    QFile f(QStringLiteral(":/help/") + page);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Two cases: F1 inside an open popup menu, where the menu itself is the top-level window, and F1
// in an ordinary window.
int helpContextFor(QWidget* widget)
{
    if (!widget)
        return 0;
    if (auto* menu = qobject_cast<QMenu*>(widget->window())) {
        QWidget* owner = menuOwner(menu);
        // The highlighted item, else the menu it sits in, up to the menu bar.
        for (QMenu* m = menu; m; m = qobject_cast<QMenu*>(m->parentWidget())) {
            // A submenu's parent widget is its parent menu, so the loop climbs through open
            // submenus; a top menu's parent is the menu bar, the cast fails, and the loop ends.
            if (const int c = actionContext(m->activeAction(), owner))
                return c;
            if (const int c = actionContext(m->menuAction(), owner))
                return c;
        }
        // No menu entry on the way up carries a context, so the window the menus belong to
        // decides.
        return windowChainContext(owner);
    }
    QWidget* window = widget->window();
    // A menu bar with an item highlighted but no menu open yet.
    for (auto* bar : window->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
        if (const int c = actionContext(bar->activeAction(), window))
            return c;
    return windowChainContext(widget);
}

// The static QPointer makes repeated calls install a single filter. With no application object
// nothing is installed, and a later call tries again.
void installHelpKey()
{
    static QPointer<HelpKey> key;
    if (!key && qApp) {
        key = new HelpKey(qApp);
        qApp->installEventFilter(key);
    }
}

HelpWindow* HelpWindow::instance() { return instance_; }

// Setting the help window's parent here means it is destroyed with that parent, and instance_ then
// becomes null.
HelpWindow* HelpWindow::showContext(int context)
{
    // While a modal window is up, only its own children take input.
    QWidget* parent = QApplication::activeModalWidget();
    // A new window is created under the modal widget, or without a parent when no modal widget is
    // up.
    if (!instance_) {
        instance_ = new HelpWindow(parent);
    } else if (instance_->parentWidget() != parent) {
        // setParent hides the widget and may move it, so the geometry is saved before and restored
        // after; the show below makes it visible again. Qt::Window keeps it a top-level window of
        // its own.
        const QRect where = instance_->geometry();
        instance_->setParent(parent, Qt::Window);
        instance_->setGeometry(where);
    }
    // helpPageFor turns the context number into the page name that showPage expects.
    instance_->showPage(qs(helpPageFor(context)));
    // raise and activateWindow bring an already open window in front of the others and give it the
    // keyboard.
    instance_->show();
    instance_->raise();
    instance_->activateWindow();
    return instance_;
}

// The Qt::Window flag keeps the help a separate top-level window even while it has a parent.
HelpWindow::HelpWindow(QWidget* parent) : QMainWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Справка"));
    // Closing deletes the window together with its search index, so a reopened help reads the
    // pages again.
    setAttribute(Qt::WA_DeleteOnClose);
    // F1 pressed inside the help window opens the help window's own page.
    setHelpContext(this, help::HelpWindow);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("Page"));
    // Links that leave the compiled-in pages are handed to the desktop rather than opened in the
    // browser.
    browser_->setOpenExternalLinks(true);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("Contents"));
    tree_->setHeaderHidden(true);
    // buildContents fills tree_, so it must come after tree_ is created.
    buildContents();

    auto* searchPage = new QWidget(this);
    auto* sl = new QVBoxLayout(searchPage);
    sl->setContentsMargins(4, 4, 4, 4);
    auto* prompt = new QLabel(QStringLiteral("Слова для поиска:"), searchPage);
    searchField_ = new QLineEdit(searchPage);
    searchField_->setObjectName(QStringLiteral("SearchText"));
    searchField_->setClearButtonEnabled(true);
    prompt->setBuddy(searchField_);
    results_ = new QListWidget(searchPage);
    results_->setObjectName(QStringLiteral("SearchResults"));
    results_->setWordWrap(true);
    sl->addWidget(prompt);
    sl->addWidget(searchField_);
    sl->addWidget(results_, 1);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("HelpTabs"));
    // The tab order matters: the find action switches to index 1, the search tab.
    tabs_->addTab(tree_, QStringLiteral("Содержание"));
    tabs_->addTab(searchPage, QStringLiteral("Поиск"));

    auto* split = new QSplitter(this);
    split->addWidget(tabs_);
    split->addWidget(browser_);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 560});
    setCentralWidget(split);

    auto* bar = addToolBar(QStringLiteral("Переходы"));
    bar->setObjectName(QStringLiteral("HelpToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    back_ = bar->addAction(QStringLiteral("◀ Назад"));
    back_->setObjectName(QStringLiteral("actBack"));
    back_->setShortcut(QKeySequence::Back);
    back_->setEnabled(false);
    forward_ = bar->addAction(QStringLiteral("Вперед ▶"));
    forward_->setObjectName(QStringLiteral("actForward"));
    forward_->setShortcut(QKeySequence::Forward);
    forward_->setEnabled(false);
    home_ = bar->addAction(QStringLiteral("Содержание"));
    home_->setObjectName(QStringLiteral("actHome"));
    home_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    // The find action has no text and no toolbar button; it is added to the window only so that
    // its shortcut works while the window is active.
    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    addAction(find);

    connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(home_, &QAction::triggered, this, [this] { showPage(qs(helpPageFor(help::Contents))); });
    connect(find, &QAction::triggered, this, [this] {
        tabs_->setCurrentIndex(1);
        searchField_->setFocus();
        searchField_->selectAll();
    });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    // sourceChanged fires for link clicks and back/forward as well as showPage, so the tree
    // follows every way of reaching a page. fileName() strips "qrc:/help/", matching the names
    // stored in the tree.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        selectInContents(url.fileName());
        setWindowTitle(QStringLiteral("Справка — ") + browser_->documentTitle());
    });
    // Activation covers the keyboard and double-click, and itemClicked covers a single click; both
    // go to showPage.
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        showPage(item->data(0, kPageRole).toString());
    });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        showPage(item->data(0, kPageRole).toString());
    });
    // After Enter the first result gets the focus, so the arrow keys and Enter can open a hit at
    // once.
    connect(searchField_, &QLineEdit::returnPressed, this, [this] {
        search(searchField_->text());
        if (results_->count() > 0) {
            results_->setCurrentRow(0);
            results_->setFocus();
        }
    });
    // Typing searches at every change; the first search builds the index.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) { search(text); });
    // Items without a page, such as the "nothing found" row, are ignored.
    auto open = [this](QListWidgetItem* item) {
        if (item && !item->data(kPageRole).toString().isEmpty())
            showPage(item->data(kPageRole).toString());
    };
    connect(results_, &QListWidget::itemActivated, this, open);
    connect(results_, &QListWidget::itemClicked, this, open);

    resize(900, 620);
}

// Parents must precede their children in helpTopics(). A topic whose parent context is not yet in
// the hash, including a parent of 0, becomes a top-level item. A repeated context replaces the
// earlier item in the hash for the topics that follow.
void HelpWindow::buildContents()
{
    QHash<int, QTreeWidgetItem*> items;
    for (const HelpTopic& t : helpTopics()) {
        QTreeWidgetItem* parent = items.value(t.parent);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, qs(t.title));
        item->setData(0, kPageRole, qs(t.page));
        items.insert(t.context, item);
    }
    // Only the top level is expanded, so its direct children are visible and deeper levels stay
    // closed.
    tree_->expandToDepth(0);
}

// The first item with that page is selected; when no item matches, the selection stays as it was.
void HelpWindow::selectInContents(const QString& page)
{
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if ((*it)->data(0, kPageRole).toString() == page) {
            // Blocks the tree's signals, so selecting from code does not reach the tree's
            // handlers, which would open the page again.
            const QSignalBlocker quiet(tree_);
            tree_->setCurrentItem(*it);
            tree_->scrollToItem(*it);
            return;
        }
    }
}

// The page already shown is reloaded in place instead of being set again.
void HelpWindow::showPage(const QString& page)
{
    const QUrl url(helpPageUrl(page.toStdString()));
    if (browser_->source() == url)
        browser_->reload();
    else
        browser_->setSource(url);
}

// Empty before any page has been shown, since the source URL is then empty.
QString HelpWindow::currentPage() const
{
    return browser_->source().fileName();
}

// Built on first use: every topic's page text is read once. indexed_ stops a rebuild, even when
// some pages turned out empty.
const HelpIndex& HelpWindow::index()
{
    if (!indexed_) {
        for (const HelpTopic& t : helpTopics())
            index_.addPage(t.page, t.title, helpPageText(qs(t.page)).toStdString());
        indexed_ = true;
    }
    return index_;
}

// The list is cleared first, so the results of each query replace those of the last.
int HelpWindow::search(const QString& query)
{
    results_->clear();
    const auto hits = index().search(query.toStdString());
    for (const HelpHit& h : hits) {
        auto* item = new QListWidgetItem(qs(h.title), results_);
        item->setData(kPageRole, qs(h.page));
        item->setToolTip(qs(h.excerpt));
    }
    // An empty or blank query shows an empty list without the "nothing found" row.
    if (hits.empty() && !query.trimmed().isEmpty()) {
        auto* none = new QListWidgetItem(QStringLiteral("Ничего не найдено"), results_);
        // With no flags the row can be neither selected nor clicked.
        none->setFlags(Qt::NoItemFlags);
    }
    // Counts pages found; the "nothing found" row is not included.
    return static_cast<int>(hits.size());
}

} // namespace kv
