/*
 * Builds the tolerance-bounds editor and the out-of-tolerance table. ToleranceWindow shows the
 * GroupList as a tree of groups, entries and "min="/"max=" child nodes, and passes typed text,
 * "Сохранить" and "Отмена" to a BoundsEditing object that activate() creates anew for each
 * session. The filling_ flag mutes the tree and field handlers while the window writes into them
 * itself. Leaving an entry with unstored text tries to store it, and the selection stays on that
 * entry when storing does not succeed. ViolationView fills a read-only grid from violationRows()
 * and hands the same groups and sound file to the editor.
 */
#include "lists/ui/ToleranceWindow.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTimer>
#include <QPersistentModelIndex>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/ui/FieldCheck.h"
#include "lists/ui/SoundFileChooser.h"

namespace kv {

namespace {

// Group and entry items carry their group index under kGroupRole and their entry index under
// kEntryRole, with -1 as the entry index on group nodes; bound nodes carry neither.
constexpr int kGroupRole = Qt::UserRole;
constexpr int kEntryRole = Qt::UserRole + 1;

QString q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

ToleranceWindow::ToleranceWindow(Operator& op, QWidget* parent) : QDialog(parent), op_(op)
{
    setObjectName(QStringLiteral("AvDopusk"));
    setWindowTitle(QString::fromUtf8(kToleranceEditorCaption));
    check_ = new FieldCheck(this);
    // A locale with an empty decimal point falls back to '.'; only its first character is kept,
    // narrowed to Latin-1 for DecimalSeparators.
    const QChar point = QLocale().decimalPoint().isEmpty() ? QLatin1Char('.') : QLocale().decimalPoint().at(0);
    seps_ = text::DecimalSeparators::forSystem(point.toLatin1());

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TV"));
    tree_->setHeaderHidden(true);
    // Tree texts are labels built from the groups, so in-place editing is off.
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setMinimumSize(300, 360);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("Panel1"));
    nameLabel_ = new QLabel(panel_);
    nameLabel_->setObjectName(QStringLiteral("Label4"));
    nameLabel_->setWordWrap(true);
    auto* lowerLabel = new QLabel(QStringLiteral("Минимальное значение \nпараметра"), panel_);
    lowerEdit_ = new QLineEdit(panel_);
    lowerEdit_->setObjectName(QStringLiteral("Edit1"));
    auto* upperLabel = new QLabel(QStringLiteral("Максимальное значение \nпараметра"), panel_);
    upperEdit_ = new QLineEdit(panel_);
    upperEdit_->setObjectName(QStringLiteral("Edit2"));
    storeButton_ = new QPushButton(QStringLiteral("Сохранить"), panel_);
    storeButton_->setObjectName(QStringLiteral("Button3"));
    // Auto-default is off on the panel buttons so that Enter in a bound field does not press one
    // of them as the dialog's default.
    storeButton_->setAutoDefault(false);
    cancelButton_ = new QPushButton(QStringLiteral("Отмена"), panel_);
    cancelButton_->setObjectName(QStringLiteral("Button5"));
    cancelButton_->setAutoDefault(false);
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->addWidget(nameLabel_);
    panelLayout->addWidget(lowerLabel);
    panelLayout->addWidget(lowerEdit_);
    panelLayout->addWidget(upperLabel);
    panelLayout->addWidget(upperEdit_);
    auto* panelButtons = new QHBoxLayout;
    panelButtons->addWidget(storeButton_);
    panelButtons->addWidget(cancelButton_);
    panelLayout->addLayout(panelButtons);
    panelLayout->addStretch();

    soundBox_ = new QCheckBox(QStringLiteral("Звувой файл"), this);
    soundBox_->setObjectName(QStringLiteral("CheckBox1"));
    fileWidget_ = new QWidget(this);
    fileWidget_->setObjectName(QStringLiteral("FilenameEdit1"));
    fileEdit_ = new QLineEdit(fileWidget_);
    auto* browseButton = new QToolButton(fileWidget_);
    browseButton->setText(QStringLiteral("..."));
    auto* fileLayout = new QHBoxLayout(fileWidget_);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(fileEdit_);
    fileLayout->addWidget(browseButton);

    exitButton_ = new QPushButton(QStringLiteral("Выход"), this);
    exitButton_->setObjectName(QStringLiteral("Button1"));
    exitButton_->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(panel_);
    right->addStretch();
    right->addWidget(soundBox_);
    right->addWidget(fileWidget_);
    right->addWidget(exitButton_);
    auto* top = new QHBoxLayout(this);
    top->addWidget(tree_, 1);
    top->addLayout(right);
    // A fixed panel width leaves all extra width to the tree, which was added with stretch 1.
    panel_->setFixedWidth(230);

    lowerEdit_->installEventFilter(this);
    upperEdit_->installEventFilter(this);
    // Each user edit of either field sends both texts to BoundsEditing, so store() always sees the
    // pair as shown; writes made by showFields() are skipped through filling_.
    auto typed = [this] {
        if (editing_ && !filling_)
            editing_->setTexts(lowerEdit_->text().toStdString(), upperEdit_->text().toStdString());
    };
    connect(lowerEdit_, &QLineEdit::textEdited, this, typed);
    connect(upperEdit_, &QLineEdit::textEdited, this, typed);
    // Every selection change goes through onCurrentChanged(), which may first try to store the
    // bounds of the entry being left.
    connect(tree_, &QTreeWidget::currentItemChanged, this, &ToleranceWindow::onCurrentChanged);
    connect(storeButton_, &QPushButton::clicked, this, [this] { storeBounds(false); });
    // BoundsEditing drops the typed texts, and showFields() reloads the fields from it.
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (editing_) {
            editing_->cancel();
            showFields();
        }
    });
    // The file field is visible only while the box is ticked.
    connect(soundBox_, &QCheckBox::toggled, fileWidget_, &QWidget::setVisible);
    connect(browseButton, &QToolButton::clicked, this, &ToleranceWindow::browse);
    connect(exitButton_, &QPushButton::clicked, this, &ToleranceWindow::exitWindow);
}

ToleranceWindow::~ToleranceWindow() = default;

void ToleranceWindow::setDecimalSeparator(char decimal)
{
    seps_ = text::DecimalSeparators::forSystem(decimal);
}

// soundFile_ holds what exitWindow() or closeEvent() kept, and it is copied back to the caller's
// string after the modal run.
bool ToleranceWindow::edit(GroupList& groups, std::string& soundFile, const std::string& folder)
{
    activate(groups, soundFile, folder);
    exec();
    soundFile = soundFile_;
    return boundsChanged();
}

void ToleranceWindow::activate(GroupList& groups, const std::string& soundFile, const std::string& folder)
{
    groups_ = &groups;
    // A fresh BoundsEditing per call makes boundsChanged() report this session only; it stores
    // into `groups` in place.
    editing_ = std::make_unique<BoundsEditing>(groups, seps_);
    soundFile_ = soundFile;
    folder_ = folder;
    soundBox_->setChecked(!soundFile.empty());
    fileEdit_->setText(q(soundFile));
    // Visibility is set explicitly because setChecked() emits toggled only when the state actually
    // changes.
    fileWidget_->setVisible(soundBox_->isChecked());
    panel_->hide();
    // No entry is current until a selection opens the panel.
    entryItem_ = nullptr;
    buildTree();
}

void ToleranceWindow::buildTree()
{
    // clear() and the inserts change the current item; with filling_ set, onCurrentChanged()
    // ignores those signals.
    filling_ = true;
    tree_->clear();
    for (int gi = 0; gi < groups_->size(); ++gi) {
        const ParamGroup& g = groups_->at(gi);
        auto* gItem = new QTreeWidgetItem(tree_, QStringList(q(g.name())));
        gItem->setData(0, kGroupRole, gi);
        gItem->setData(0, kEntryRole, -1);
        for (int k = 0; k < g.count(); ++k) {
            auto* eItem = new QTreeWidgetItem(gItem, QStringList(q(g.getName(k))));
            eItem->setData(0, kGroupRole, gi);
            eItem->setData(0, kEntryRole, k);
            // Only entries that take bounds get two children, min first and max second;
            // renewBoundNodes() relies on that order, and showSelection() uses the child count to
            // tell which entries take bounds.
            if (takesBounds(*g.entry(k))) {
                new QTreeWidgetItem(eItem);
                new QTreeWidgetItem(eItem);
            }
        }
    }
    // Labels are written in one pass after the tree is built, and again after each store.
    renewBoundNodes();
    filling_ = false;
    // Selecting the first group runs showSelection(), which hides the panel because a group node
    // has no parent.
    if (tree_->topLevelItemCount() > 0)
        tree_->setCurrentItem(tree_->topLevelItem(0));
}

void ToleranceWindow::renewBoundNodes()
{
    for (int gi = 0; gi < tree_->topLevelItemCount(); ++gi) {
        QTreeWidgetItem* gItem = tree_->topLevelItem(gi);
        for (int k = 0; k < gItem->childCount(); ++k) {
            QTreeWidgetItem* eItem = gItem->child(k);
            // An entry with fewer than two children takes no bounds and is skipped.
            if (eItem->childCount() < 2)
                continue;
            // The indices gi and k match the group and entry order because buildTree() created the
            // items in the same order as the groups.
            const ParamGroup& g = groups_->at(gi);
            eItem->child(0)->setText(0, q("min=" + boundText(g.getBound(k, 0), seps_.inUse)));
            eItem->child(1)->setText(0, q("max=" + boundText(g.getBound(k, 1), seps_.inUse)));
        }
    }
}

void ToleranceWindow::onCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (filling_)
        return;
    // The panel is visible only while an entry is shown, so this tries to store the entry being
    // left, passing the operator so BoundsEditing may ask.
    if (panel_->isVisible() && previous && !storeBounds(true)) {
        // The operator stays on the entry he was editing, in the panel and in the tree alike:
        // "Сохранить" must store into the entry that is highlighted. A mouse press selects the
        // clicked node after this signal, so the selection is put back again once the press
        // has been handled.
        keepOn(previous);
        // A persistent index goes invalid if the item is removed before the deferred call runs, so
        // a removed item is never reselected.
        QTimer::singleShot(0, this, [this, kept = QPersistentModelIndex(tree_->indexFromItem(previous))] {
            if (kept.isValid())
                keepOn(tree_->itemFromIndex(kept));
        });
        return;
    }
    showSelection(current);
}

void ToleranceWindow::keepOn(QTreeWidgetItem* item)
{
    // The forced reselection must not re-enter onCurrentChanged() and run the store again.
    filling_ = true;
    tree_->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    filling_ = false;
}

void ToleranceWindow::showSelection(QTreeWidgetItem* item)
{
    entryItem_ = nullptr;
    // An entry node has a parent but no grandparent, plus bound children. For example, a group
    // node (no parent) and a "min=" node (with a grandparent) both fail, and the panel hides.
    const bool entryNode = item && item->parent() && !item->parent()->parent() && item->childCount() > 0;
    if (entryNode && editing_->select(item->data(0, kGroupRole).toInt(), item->data(0, kEntryRole).toInt())) {
        entryItem_ = item;
        nameLabel_->setText(q(editing_->entryName()));
        showFields();
        panel_->show();
    } else {
        // Selecting (-1, -1) leaves BoundsEditing with no entry, so a later store on leaving has
        // nothing to store.
        editing_->select(-1, -1);
        panel_->hide();
    }
}

void ToleranceWindow::showFields()
{
    // The fields are filled from BoundsEditing's texts, so after a store they show the stored
    // form.
    filling_ = true;
    lowerEdit_->setText(q(editing_->lowerText()));
    upperEdit_->setText(q(editing_->upperText()));
    filling_ = false;
}

bool ToleranceWindow::storeBounds(bool ask)
{
    // "Сохранить" passes no operator, so nothing is asked; leaving an entry passes one. True means
    // the selection may move on.
    switch (editing_->store(ask ? &op_ : nullptr)) {
    case BoundsEditing::Store::NothingToStore:
        return true;
    case BoundsEditing::Store::Stored:
        showFields();
        // A stored bound changes the tree labels, which are rewritten from the groups.
        renewBoundNodes();
        return true;
    case BoundsEditing::Store::Invalid:
        // The reason is shown beside the lower field; refuse() decides what is returned.
        return check_->refuse(lowerEdit_, QString::fromUtf8(kBoundsReason));
    case BoundsEditing::Store::Declined:
        return false;
    }
    return false;
}

bool ToleranceWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Each typed character in a bound field passes filterBoundKey() with the current separators,
    // which either drops it or swaps it for another character.
    if ((watched == lowerEdit_ || watched == upperEdit_) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString t = key->text();
        // Keys without a character (arrows, Delete, Home) move or delete as usual.
        if (t.size() != 1 || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return QDialog::eventFilter(watched, event);
        const QChar ch = t.at(0);
        // Characters outside ASCII are always dropped, because the filter gets no char for them.
        const std::optional<char> out = ch.unicode() < 128 ? filterBoundKey(char(ch.unicode()), seps_) : std::nullopt;
        if (!out)
            return true;
        // When the filter returns another character, it is inserted instead of the typed one and
        // the key is consumed; both texts are then sent to BoundsEditing.
        if (*out != char(ch.unicode())) {
            auto* edit = static_cast<QLineEdit*>(watched);
            edit->insert(QString(QLatin1Char(*out)));
            editing_->setTexts(lowerEdit_->text().toStdString(), upperEdit_->text().toStdString());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ToleranceWindow::browse()
{
    const QString name = chooseSoundFile(this, fileEdit_->text(), folder_);
    // An empty name from the chooser leaves the field as it was.
    if (!name.isEmpty())
        fileEdit_->setText(name);
}

void ToleranceWindow::exitWindow()
{
    // The same rule is applied whether the window closes by "Выход" here or through the title bar
    // in closeEvent().
    soundFile_ = keptSoundFile(soundBox_->isChecked(), fileEdit_->text().toStdString());
    accept();
}

void ToleranceWindow::closeEvent(QCloseEvent* event)
{
    soundFile_ = keptSoundFile(soundBox_->isChecked(), fileEdit_->text().toStdString());
    QDialog::closeEvent(event);
}

// ---- the out-of-tolerance view ----

namespace {
// Twelve rows set both the grid's minimum height and its minimum row count; the three number
// columns are never narrower than 62 pixels.
constexpr int kVisibleRows = 12;
constexpr int kNarrowColumn = 62;
} // namespace

ViolationView::ViolationView(ToleranceWindow& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setObjectName(QStringLiteral("AViewDop"));
    setWindowTitle(QString::fromUtf8(kViolationViewCaption));
    grid_ = new QTableWidget(0, 5, this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Наименование группы"), QStringLiteral("Наименование параметра"),
                                      QStringLiteral("Минимум"), QStringLiteral("Значение"), QStringLiteral("Максиум")});
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setColumnWidth(0, 160);
    grid_->setColumnWidth(1, 200);
    for (int c = 2; c < 5; ++c)
        grid_->setColumnWidth(c, kNarrowColumn);
    // Minimum width is 160 + 200 + 3 × 62 + 4 = 550 pixels; minimum height is the header plus
    // twelve default rows plus 4.
    grid_->setMinimumSize(160 + 200 + 3 * kNarrowColumn + 4, grid_->horizontalHeader()->sizeHint().height() +
                                                                  kVisibleRows * grid_->verticalHeader()->defaultSectionSize() + 4);
    auto* exitButton = new QPushButton(QStringLiteral("Выход"), this);
    exitButton->setObjectName(QStringLiteral("Button1"));
    exitButton->setAutoDefault(false);
    auto* changeButton = new QPushButton(QStringLiteral("Изменить границы допуска"), this);
    changeButton->setObjectName(QStringLiteral("Button2"));
    changeButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(changeButton);
    buttons->addStretch();
    buttons->addWidget(exitButton);
    auto* top = new QVBoxLayout(this);
    top->addWidget(grid_);
    top->addLayout(buttons);
    // Closing by "Выход" leaves changed_ false, so run() reports no change.
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(changeButton, &QPushButton::clicked, this, &ViolationView::changeBounds);
}

ViolationView::~ViolationView() = default;

bool ViolationView::run(GroupList& groups, const ValueStyle& style, std::string& soundFile, const std::string& folder)
{
    // changed_ is set only by changeBounds(), so run() is true only when the editor was opened
    // from here and stored a bound.
    fill(groups, style, soundFile, folder);
    exec();
    return changed_;
}

void ViolationView::fill(GroupList& groups, const ValueStyle& style, std::string& soundFile, const std::string& folder)
{
    groups_ = &groups;
    // The caller's sound file string is kept by pointer so the editor can write into it later.
    soundFile_ = &soundFile;
    folder_ = folder;
    changed_ = false;
    const std::vector<ViolationRow> rows = violationRows(groups, style);
    // clearContents() drops the old items but keeps the row count, which is reset on the next
    // line.
    grid_->clearContents();
    // At least a screenful of rows, so the grid never shows a grey gap.
    grid_->setRowCount(std::max<int>(int(rows.size()), kVisibleRows));
    for (int r = 0; r < int(rows.size()); ++r) {
        const ViolationRow& v = rows[std::size_t(r)];
        // The cell order matches the header: group, entry, lower bound, value, upper bound.
        const std::string cells[] = {v.group, v.entry, v.lower, v.value, v.upper};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(q(cells[c]));
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid_->setItem(r, c, item);
        }
    }
    // A number cut short would read like the "no value" dots: the number columns grow to fit.
    for (int c = 2; c < 5; ++c) {
        grid_->resizeColumnToContents(c);
        // For example, contents needing 40 pixels keep 62, and contents needing 90 widen the
        // column to 90.
        grid_->setColumnWidth(c, std::max(grid_->columnWidth(c), kNarrowColumn));
    }
}

void ViolationView::changeBounds()
{
    // The editor runs modally on the same groups, sound file string and folder that fill() stored,
    // so fill() must have run first; this view then closes.
    changed_ = editor_.edit(*groups_, *soundFile_, folder_);
    accept();
}

} // namespace kv
