/*
 * A modal dialog that edits a ParamGroup's entries by picking parameters from a reference catalog
 * into the group's list, and in definition mode also the group's name and polling period. `edit`
 * points `group_` at the group, `begin` fills the catalog combo and lists, and the buttons and
 * keys turn reference rows into entries through `makeFrom`, then `addParam`, `changeParam` or
 * `delParam`, keeping each row of `lbp_` at the same position as its entry. The `quiet_` flag is
 * raised around programmatic list and spin-box changes so their signal handlers do not react.
 * `label_` holds the index label the index field is set up for. Every action does nothing while
 * `group_` is null, which it is outside `edit`.
 */
#include "lists/ui/GroupEditor.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "base/ui/FieldCheck.h"
#include "base/Operator.h"
#include "lists/ParamGroup.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The hint shows in the status bar while the mouse is over the control, and as its tooltip.
void hint(QWidget* w, const char* text)
{
    w->setStatusTip(QString::fromUtf8(text));
    w->setToolTip(QString::fromUtf8(text));
}

// Auto-default is off for every button, so Return typed into a field does not press a dialog
// button; in the name field, Return reaches `returnPressed`, which adds entries.
QPushButton* button(QWidget* parent, const char* name, const char* caption, const char* hintText)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    hint(b, hintText);
    return b;
}

// The buddy links the label to the control it names, for focus.
QLabel* caption(QWidget* parent, const char* text, QWidget* buddy = nullptr)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

} // namespace

// The catalog and the operator are held by reference and must outlive the dialog.
GroupEditor::GroupEditor(const ParamCatalog& catalog, Operator& op, QWidget* parent)
    : QDialog(parent), catalog_(catalog), op_(op)
{
    setObjectName(QStringLiteral("GroupEditor"));
    setWindowTitle(QStringLiteral("Определение параметров обмена"));
    buildControls();
    resize(820, 520);
}

GroupEditor::~GroupEditor() = default;

void GroupEditor::buildControls()
{
    // Group name and polling period (group definition only).
    groupFields_ = new QWidget(this);
    edit2_ = new QLineEdit(groupFields_);
    edit2_->setObjectName(QStringLiteral("Edit2"));
    edit2_->setMaxLength(int(kGroupNameCapacity));
    hint(edit2_, "Ввод названия группы параметров");
    spin2_ = new QSpinBox(groupFields_);
    spin2_->setObjectName(QStringLiteral("SpinEdit2"));
    spin2_->setRange(0, 0xFFFF);   // the group file keeps 16 bits
    spin2_->setSingleStep(15);
    spin2_->setMinimumWidth(90);
    hint(spin2_, "Ввод частоты опроса группы параметров");
    auto* fields = new QHBoxLayout(groupFields_);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addWidget(caption(groupFields_, "Название группы параметров", edit2_));
    fields->addWidget(edit2_, 1);
    fields->addSpacing(16);
    fields->addWidget(caption(groupFields_, "Частота опроса группы (секунды)", spin2_));
    fields->addWidget(spin2_);

    // The reference catalog, one reference group at a time.
    cbg_ = new QComboBox(this);
    cbg_->setObjectName(QStringLiteral("CBG"));
    hint(cbg_, "Выбор группы параметров");
    lbs_ = new QListWidget(this);
    lbs_->setObjectName(QStringLiteral("LBS"));
    lbs_->setUniformItemSizes(true);
    hint(lbs_, "Просмотр списка ");
    // The filter turns Return in this list into adding the current row and Delete in the entries
    // list into deleting (see eventFilter).
    lbs_->installEventFilter(this);

    indexFrame_ = new QFrame(this);
    indexFrame_->setObjectName(QStringLiteral("IndexFrame"));
    indexFrame_->setFrameShape(QFrame::StyledPanel);
    lb4_ = new QLabel(indexFrame_);
    lb4_->setObjectName(QStringLiteral("LB4"));
    spin1_ = new QSpinBox(indexFrame_);
    spin1_->setObjectName(QStringLiteral("SpinEdit1"));
    spin1_->setWrapping(true);
    spin1_->setMinimumWidth(70);
    lb4_->setBuddy(spin1_);
    auto* index = new QHBoxLayout(indexFrame_);
    index->setContentsMargins(6, 3, 6, 3);
    index->addWidget(lb4_);
    index->addStretch(1);
    index->addWidget(spin1_);

    nameField_ = new QWidget(this);
    edit1_ = new QLineEdit(nameField_);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setMaxLength(int(kGroupNameCapacity));
    hint(edit1_, "Ввод названия параметров");
    auto* name = new QHBoxLayout(nameField_);
    name->setContentsMargins(0, 0, 0, 0);
    name->addWidget(caption(nameField_, "Название пар.", edit1_));
    name->addWidget(edit1_, 1);

    auto* reference = new QVBoxLayout;
    reference->addWidget(cbg_);
    reference->addWidget(lbs_, 1);
    reference->addWidget(indexFrame_);
    reference->addWidget(nameField_);

    // The buttons between the two lists.
    auto* add = button(this, "Button1", "Добавить", "Добавить параметр в список");
    auto* insert = button(this, "Button2", "Вставить", "Вставить параметр в список");
    change_ = button(this, "Button6", "Изменить", "Изменить  параметр из списка");
    auto* remove = button(this, "Button3", "Удалить", "Удалить параметр из списка");
    auto* radio = new QGroupBox(QStringLiteral("Выбор"), this);
    radio->setObjectName(QStringLiteral("RadioGroup1"));
    single_ = new QRadioButton(QStringLiteral("Единичный"), radio);
    multi_ = new QRadioButton(QStringLiteral("Множественный"), radio);
    single_->setChecked(true);
    auto* radioLayout = new QVBoxLayout(radio);
    radioLayout->addWidget(single_);
    radioLayout->addWidget(multi_);
    auto* middle = new QVBoxLayout;
    // The spacing equals the combo box's height, so the buttons start level with the top of the
    // reference list.
    middle->addSpacing(cbg_->sizeHint().height() + 6);
    middle->addWidget(add);
    middle->addWidget(insert);
    middle->addWidget(change_);
    middle->addWidget(remove);
    middle->addStretch(1);
    middle->addWidget(radio);

    // The group's entries and the counters.
    lbp_ = new QListWidget(this);
    lbp_->setObjectName(QStringLiteral("LBP"));
    lbp_->setUniformItemSizes(true);
    hint(lbp_, "Просмотр списка выбранных параметров");
    lbp_->installEventFilter(this);
    counters_ = new QWidget(this);
    lop_ = new QLabel(QStringLiteral("0"), counters_);
    lop_->setObjectName(QStringLiteral("Lop"));
    ldl_ = new QLabel(QStringLiteral("0"), counters_);
    ldl_->setObjectName(QStringLiteral("Ldl"));
    auto* count = new QGridLayout(counters_);
    count->setContentsMargins(0, 0, 0, 0);
    count->addWidget(caption(counters_, "Введено описателей :"), 0, 0);
    count->addWidget(lop_, 0, 1, Qt::AlignRight);
    count->addWidget(caption(counters_, "Длина списка параметров (байт) :"), 1, 0);
    count->addWidget(ldl_, 1, 1, Qt::AlignRight);
    auto* entries = new QVBoxLayout;
    entries->addSpacing(cbg_->sizeHint().height() + 6);
    entries->addWidget(lbp_, 1);
    entries->addWidget(counters_);

    auto* lists = new QHBoxLayout;
    lists->addLayout(reference, 5);
    lists->addLayout(middle, 0);
    lists->addLayout(entries, 5);

    auto* enter = button(this, "Button5", "Ввод", "Выход с сохранением результатов");
    auto* cancel = button(this, "Button4", "Отмена", "Выход  без сохранения");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(enter);
    bottom->addWidget(cancel);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar1"));
    status_->setSizeGripEnabled(false);
    // FieldCheck shows the reason for a refused field in the status bar; `event` keeps that reason
    // up while the refused field is still marked.
    check_ = new FieldCheck(this, status_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupFields_);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);
    layout->addWidget(status_);
    layout->setContentsMargins(10, 10, 10, 0);

    setTabOrder(edit2_, spin2_);
    setTabOrder(spin2_, cbg_);
    setTabOrder(cbg_, lbs_);
    setTabOrder(lbs_, spin1_);
    setTabOrder(spin1_, edit1_);
    setTabOrder(edit1_, add);
    setTabOrder(add, insert);
    setTabOrder(insert, change_);
    setTabOrder(change_, remove);
    setTabOrder(remove, single_);
    setTabOrder(single_, multi_);
    setTabOrder(multi_, lbp_);
    setTabOrder(lbp_, enter);
    setTabOrder(enter, cancel);

    connect(cbg_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!quiet_)
            chooseReferenceGroup(i);
    });
    connect(lbs_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!quiet_)
            referenceRowClicked(row);
    });
    connect(lbs_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A double click adds even while `quiet_` is set, and leaves the new entry's name in the
        // name field.
        addFromRow(lbs_->row(item), false);
    });
    // A new index clears any typed name, so a name meant for the previous index does not go onto
    // the new entry.
    connect(spin1_, &QSpinBox::valueChanged, this, [this] {
        if (!quiet_)
            edit1_->clear();
    });
    // This reacts only when the current row is itself selected, so a row that was just deselected
    // (Ctrl+click in multiple mode) does not move the catalog view.
    connect(lbp_, &QListWidget::itemSelectionChanged, this, [this] {
        const int row = lbp_->currentRow();
        if (!quiet_ && row >= 0 && lbp_->item(row)->isSelected())
            entryClicked(row);
    });
    connect(edit1_, &QLineEdit::returnPressed, this, &GroupEditor::addEntries);
    connect(multi_, &QRadioButton::toggled, this, &GroupEditor::setMultiple);
    connect(add, &QPushButton::clicked, this, &GroupEditor::addEntries);
    connect(insert, &QPushButton::clicked, this, &GroupEditor::insertEntries);
    connect(change_, &QPushButton::clicked, this, &GroupEditor::changeEntry);
    connect(remove, &QPushButton::clicked, this, &GroupEditor::deleteEntries);
    connect(enter, &QPushButton::clicked, this, &GroupEditor::enter);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool GroupEditor::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        // The mouse leaving a control clears its hint; a refusal's reason stays until mended.
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        status_->showMessage(tip.isEmpty() && check_->field() ? check_->reason() : tip);
        return true;
    }
    return QDialog::event(e);
}

// Return or Enter in the reference list adds like a double click; Delete in the entries list
// removes the selected entries; every other key is passed on.
bool GroupEditor::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (watched == lbs_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            addFromRow(lbs_->currentRow(), false);   // as a double click
            return true;
        }
        if (watched == lbp_ && key == Qt::Key_Delete) {
            deleteEntries();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Entries are added, changed and deleted in `group` itself while the dialog is open. The result
// only reports whether the group was accepted (Ввод), because `accepted_` is set only in `enter`.
bool GroupEditor::edit(ParamGroup& group)
{
    begin(group);
    exec();
    group_ = nullptr;
    return accepted_;
}

// The combo and entry list are filled under `quiet_`, so their change signals do not run the
// handlers halfway through. Name and period are loaded only for a group that has entries; an empty
// group starts with an empty name and period 0.
void GroupEditor::begin(ParamGroup& group)
{
    group_ = &group;
    accepted_ = false;
    refGroups_ = catalog_.referenceGroups();

    quiet_ = true;
    cbg_->clear();
    for (const auto& g : refGroups_)
        cbg_->addItem(qs(g.name));
    lbp_->clear();
    for (const auto& e : group.entries())
        lbp_->addItem(qs(e.name));
    quiet_ = false;
    applyMode();

    edit1_->clear();
    // With no reference groups, index -1 leaves the combo without a selection and the reference
    // list empty.
    chooseReferenceGroup(refGroups_.empty() ? -1 : 0);
    if (group.count() > 0) {
        edit2_->setText(qs(group.name()));
        spin2_->setValue(group.period());
        quiet_ = true;
        // Row 0 is selected quietly, and then `showEntryReference(0)` moves the catalog view to
        // the first entry's reference.
        lbp_->setCurrentRow(0);
        quiet_ = false;
        showEntryReference(0);
    } else {
        edit2_->clear();
        spin2_->setValue(0);
        edit1_->clear();
    }
    updateCounters();
    check_->clear();
    status_->clearMessage();
    if (mode_ == Mode::Definition)
        edit2_->setFocus();
    else
        lbs_->setFocus();
}

// Any mode other than Definition hides the name and period fields, the entry name field and the
// counters.
void GroupEditor::applyMode()
{
    const bool definition = mode_ == Mode::Definition;
    groupFields_->setVisible(definition);
    nameField_->setVisible(definition);
    counters_->setVisible(definition);
}

bool GroupEditor::multiple() const { return multi_->isChecked(); }

// Both lists switch between extended and single selection. Going back to single keeps only the
// current row, and only if it was selected. Изменить is enabled only in single mode because it
// replaces one entry from one reference row.
void GroupEditor::setMultiple(bool multiple)
{
    const auto mode = multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    quiet_ = true;
    for (QListWidget* list : {lbs_, lbp_}) {
        list->setSelectionMode(mode);
        if (!multiple) {
            // Back to one selected row: keep the current one only.
            QListWidgetItem* current = list->currentItem();
            const bool keep = current && current->isSelected();
            list->clearSelection();
            if (keep)
                current->setSelected(true);
        }
    }
    quiet_ = false;
    change_->setEnabled(!multiple);
}

// A row of the reference list maps to a catalog entry through the current reference group's index
// list. The result is null when no group is current, the row is out of range, or the stored index
// lies beyond the catalog.
const ParamCatalogEntry* GroupEditor::referenceAt(int row) const
{
    const int g = cbg_->currentIndex();
    if (g < 0 || std::size_t(g) >= refGroups_.size() || row < 0)
        return nullptr;
    const auto& rows = refGroups_[std::size_t(g)].entries;
    if (std::size_t(row) >= rows.size() || rows[std::size_t(row)] >= catalog_.entries().size())
        return nullptr;
    return &catalog_.entries()[rows[std::size_t(row)]];
}

// Under `quiet_`, neither the combo's change signal nor the list's row change runs its handler.
// Afterwards `labelRow` sets up the index field for row 0, or for -1 (the default label) when the
// list is empty.
void GroupEditor::chooseReferenceGroup(int index)
{
    quiet_ = true;
    cbg_->setCurrentIndex(index);
    lbs_->clear();
    if (index >= 0 && std::size_t(index) < refGroups_.size())
        for (std::size_t at : refGroups_[std::size_t(index)].entries)
            if (at < catalog_.entries().size())
                lbs_->addItem(qs(catalog_.entries()[at].name));
    if (lbs_->count() > 0)
        lbs_->setCurrentRow(0);
    quiet_ = false;
    labelRow(lbs_->count() > 0 ? 0 : -1);
}

// `label_` records which label the index field now serves; `makeFrom` compares a row's label
// against it. The range becomes 0..maxIndex. The value is reset outside `quiet_`, so if it
// actually changes, the valueChanged handler also clears the name field.
void GroupEditor::labelRow(int row)
{
    const ParamCatalogEntry* ref = referenceAt(row);
    label_ = ref ? indexLabel(*ref) : IndexLabel{};
    lb4_->setText(qs(label_.label));
    spin1_->setStatusTip(qs(label_.hint));
    spin1_->setToolTip(qs(label_.hint));
    indexFrame_->setVisible(label_.shown);
    spin1_->setRange(0, label_.maxIndex);
    spin1_->setValue(0);
}

// The name field is left alone because `quiet_` suppresses the valueChanged handler.
void GroupEditor::setIndexQuietly(int index)
{
    quiet_ = true;
    spin1_->setValue(index);
    quiet_ = false;
}

// When `keepIndexOnClick` accepts the new row's label, the chosen index stays; otherwise the index
// field is relabelled and reset to 0. The name field is cleared either way.
void GroupEditor::referenceRowClicked(int row)
{
    const ParamCatalogEntry* ref = referenceAt(row);
    if (!ref)
        return;
    if (!keepIndexOnClick(label_, indexLabel(*ref)))
        labelRow(row);
    edit1_->clear();
}

void GroupEditor::entryClicked(int row) { showEntryReference(row); }

// The entry's code is looked up in the catalog; when no reference matches, the view stays as it
// is. The order matters: `chooseReferenceGroup` and `labelRow` reset the list and the index field,
// so the entry's index (code byte 2) is set after them, quietly. The name is set last, because
// resetting the index can clear the name field.
void GroupEditor::showEntryReference(int pos)
{
    if (!group_ || !group_->entry(pos))
        return;
    const auto place = findReference(catalog_, refGroups_, group_->getCode(pos));
    if (!place)
        return;
    chooseReferenceGroup(place->group);
    quiet_ = true;
    lbs_->clearSelection();
    lbs_->setCurrentRow(place->row);
    lbs_->scrollToItem(lbs_->currentItem());
    quiet_ = false;
    labelRow(place->row);
    setIndexQuietly(group_->getCode(pos)[2]);
    edit1_->setText(qs(group_->getName(pos)));
}

// `replacing` is the position of the entry about to be replaced and is passed on to the length
// check. On success, the name field shows the new entry's name.
bool GroupEditor::makeFrom(int row, NewEntry& out, int replacing)
{
    const ParamCatalogEntry* ref = referenceAt(row);
    if (!ref || !group_)
        return false;
    if (!fitsLengthLimit(*group_, *ref, replacing)) {
        op_.message(MessageKind::Warning, kTooLongMessage);
        return false;
    }
    // The chosen index belongs to the parameter the index field is labelled for; another
    // parameter of a different kind (possible in a multiple selection) starts from index 0.
    const IndexLabel rowLabel = indexLabel(*ref);
    const int index = rowLabel == label_ ? spin1_->value() : 0;
    out = makeEntry(*ref, index, rowLabel.shown, edit1_->text().toStdString());
    edit1_->setText(qs(out.name));
    return true;
}

// The selected rows are sorted ascending, so callers can take the lowest row first or walk from
// the last row back.
std::vector<int> GroupEditor::selectedRows(QListWidget* list) const
{
    std::vector<int> rows;
    for (QListWidgetItem* item : list->selectedItems())
        rows.push_back(list->row(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The entry is appended. Its list row shows the name as the group stored it, which may be cut to
// 39 characters, and is added only when `addParam` succeeded. The Add button clears the name
// field; a double click or Return keeps it.
void GroupEditor::addFromRow(int row, bool clearName)
{
    NewEntry e;
    if (!group_ || !makeFrom(row, e))
        return;
    if (!group_->addParam(e.code, -1, e.name))
        op_.message(MessageKind::Warning, kTooManyEntriesMessage);
    else
        lbp_->addItem(qs(group_->getName(group_->count() - 1)));
    if (clearName)
        edit1_->clear();
    updateCounters();
}

// In single mode only the lowest selected reference row is used, with any typed name. In multiple
// mode the first failure (too long or 64 entries) stops the loop, and the entries already added
// stay.
void GroupEditor::addEntries()
{
    if (!group_)
        return;
    if (!multiple()) {
        const auto rows = selectedRows(lbs_);
        if (!rows.empty())
            addFromRow(rows.front(), true);
        return;
    }
    // Several entries at once take each its own reference name: the name left in the field
    // belongs to an earlier entry and would put a trusted wrong name on the first new one.
    edit1_->clear();
    for (int row : selectedRows(lbs_)) {
        NewEntry e;
        if (!makeFrom(row, e))
            break;
        if (!group_->addParam(e.code, -1, e.name)) {
            op_.message(MessageKind::Warning, kTooManyEntriesMessage);
            break;
        }
        lbp_->addItem(qs(group_->getName(group_->count() - 1)));
        edit1_->clear();   // each further entry gets its default name
    }
    edit1_->clear();
    updateCounters();
}

// Every entry goes in at the same `pos`, pushing the ones inserted before it down. Example:
// reference rows 3, 5 and 7 inserted at position 2 go in as 7, then 5, then 3, and end up as 3, 5,
// 7 at positions 2..4. `quiet_` keeps `insertItem` from triggering `entryClicked`.
void GroupEditor::insertEntries()
{
    if (!group_)
        return;
    auto rows = selectedRows(lbs_);
    if (rows.empty())
        return;
    if (!multiple())
        rows.resize(1);
    // Before the selected entry, or at the end; the rows go in from last to first, each before
    // the one inserted just before it, so that they stand in reference order.
    const auto selected = selectedRows(lbp_);
    const int pos = selected.empty() ? group_->count() : selected.front();
    if (multiple())
        edit1_->clear();   // each entry its own reference name, as when adding
    quiet_ = true;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        NewEntry e;
        if (!makeFrom(*it, e))
            break;
        if (!group_->addParam(e.code, pos, e.name)) {
            op_.message(MessageKind::Warning, kTooManyEntriesMessage);
            break;
        }
        lbp_->insertItem(pos, qs(group_->getName(pos)));
        edit1_->clear();
    }
    quiet_ = false;
    edit1_->clear();
    updateCounters();
}

// Single mode only: the lowest selected entry is replaced from the lowest selected reference row.
// Per ParamGroup, the entry's bounds stay.
void GroupEditor::changeEntry()
{
    if (!group_ || multiple())
        return;
    const auto entries = selectedRows(lbp_);
    const auto refs = selectedRows(lbs_);
    if (entries.empty() || refs.empty())
        return;
    const int pos = entries.front();
    NewEntry e;
    if (!makeFrom(refs.front(), e, pos))
        return;
    group_->changeParam(e.code, pos, e.name);
    lbp_->item(pos)->setText(qs(group_->getName(pos)));
    updateCounters();
}

// Deleting from the highest row down keeps the positions of the rows still to be deleted valid.
// Example: for rows 1 and 3, row 3 goes first, then row 1. `takeItem` hands the item over, so it
// is deleted here.
void GroupEditor::deleteEntries()
{
    if (!group_)
        return;
    auto rows = selectedRows(lbp_);
    quiet_ = true;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (group_->delParam(*it))
            delete lbp_->takeItem(*it);
    lbp_->clearSelection();
    quiet_ = false;
    updateCounters();
}

// With no entries, a No answer closes the dialog unaccepted and Yes leaves it open. In one-off
// reading mode the group is marked accepted and handed to the reader, and the dialog stays open.
// In definition mode, an empty name or a period of 0 is refused on its field, and the group's name
// and period are written only when both pass.
void GroupEditor::enter()
{
    if (!group_)
        return;
    if (group_->count() == 0) {
        if (!op_.askYesNo(kNoEntriesQuestion))
            reject();
        return;
    }
    if (mode_ == Mode::OneOffReading) {
        accepted_ = true;
        if (oneOffReader_)
            oneOffReader_(*group_);
        return;
    }
    if (edit2_->text().isEmpty()) {
        check_->refuse(edit2_, QString::fromUtf8(kNoGroupNameReason));
        return;
    }
    if (spin2_->value() == 0) {
        check_->refuse(spin2_, QString::fromUtf8(kNoGroupPeriodReason));
        return;
    }
    group_->setGroup(edit2_->text().toStdString(), spin2_->value());
    accepted_ = true;
    accept();
}

// Shows the entry count and the summed value length, or 0 and 0 when no group is being edited.
void GroupEditor::updateCounters()
{
    lop_->setText(QString::number(group_ ? group_->count() : 0));
    ldl_->setText(QString::number(group_ ? group_->lengthSum() : 0));
}

} // namespace kv
