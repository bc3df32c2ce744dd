/*
 * Holds two dialogs for the controller's extremes. ExtremeEntryWindow lets the operator pick a
 * catalog reference group, one of its parameters, a number and an extreme slot, and writes that
 * descriptor through its ExtremesReading. ExtremesView reads up to kExtremeCount descriptors into
 * descriptors_ and a check list once its window is up. It then reads the values of the checked
 * extremes, or of all of them, into a five-column list, resets the checked ones, and fills the
 * report table from the listed rows. A check list row and descriptors_ share one index, which
 * readExtremes relies on. Every read in the view runs inside a WindowRead scope, so closing the
 * window stops it.
 */
#include "archives/ui/ExtremesView.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "config/ParamCatalog.h"
#include "channels/ControllerLink.h"
#include "document/ReportTable.h"
#include "base/ui/FieldCheck.h"
#include "base/ui/MenuAccelerators.h"
#include "protocol/ui/WindowRead.h"

namespace kv {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
// Types 11 and 12 are the ones the code's comments call CAN-BUS. On them, the descriptor menu item
// only reads the descriptors again.
bool isCan(int type) { return type == 11 || type == 12; }
} // namespace

// ---- descriptor entry ----------------------------------------------------------------------

ExtremeEntryWindow::ExtremeEntryWindow(ControllerLink& ws, QWidget* parent) : QDialog(parent), ws_(ws), reading_(ws)
{
    setObjectName(QStringLiteral("TPn28"));
    setWindowTitle(QString::fromUtf8(kExtremeEntryCaption));
    // check_ takes the refusals from enter, each tied to the widget at fault.
    check_ = new FieldCheck(this);
    auto* v = new QVBoxLayout(this);
    groups_ = new QComboBox(this);
    groups_->setObjectName(QStringLiteral("CBG"));
    groups_->setPlaceholderText(QStringLiteral("Группа параметров"));
    v->addWidget(groups_);
    params_ = new QListWidget(this);
    params_->setObjectName(QStringLiteral("ListBox1"));
    params_->setMinimumSize(330, 260);
    v->addWidget(params_);
    auto* form = new QFormLayout;
    // Until chooseGroup sets a group's class, the label and hint use class 0.
    numberLabel_ = new QLabel(qs(extremeNumberLabel(0)), this);
    numberLabel_->setObjectName(QStringLiteral("Label1"));
    number_ = new QSpinBox(this);
    number_->setObjectName(QStringLiteral("SpinEdit1"));
    number_->setWrapping(true);
    // Wrapping is on. chooseParameter lowers the maximum to what the chosen parameter allows.
    number_->setRange(0, 0x3F);
    number_->setToolTip(qs(extremeNumberHint(0)));
    form->addRow(numberLabel_, number_);
    extreme_ = new QSpinBox(this);
    extreme_->setObjectName(QStringLiteral("SpinEdit2"));
    extreme_->setWrapping(true);
    // The extreme's number is a slot from 0 to kExtremeCount - 1; enter writes into it.
    extreme_->setRange(0, kExtremeCount - 1);
    form->addRow(QStringLiteral("Номер экстремума"), extreme_);
    v->addLayout(form);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("Label3"));
    v->addWidget(result_);
    auto* buttons = new QHBoxLayout;
    auto* enter = new QPushButton(QStringLiteral("Ввод"), this);
    enter->setObjectName(QStringLiteral("Button1"));
    enter->setAutoDefault(false);
    auto* exit = new QPushButton(QStringLiteral("Выход"), this);
    exit->setObjectName(QStringLiteral("Button2"));
    exit->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(enter);
    buttons->addWidget(exit);
    v->addLayout(buttons);
    // The combo passes its new index, or -1 when cleared, to chooseGroup.
    connect(groups_, &QComboBox::currentIndexChanged, this, &ExtremeEntryWindow::chooseGroup);
    connect(params_, &QListWidget::currentRowChanged, this, &ExtremeEntryWindow::chooseParameter);
    // Changing either number clears the last result, so a result never stands beside values other
    // than the ones it was written with.
    connect(number_, &QSpinBox::valueChanged, result_, &QLabel::clear);
    connect(extreme_, &QSpinBox::valueChanged, result_, &QLabel::clear);
    connect(enter, &QPushButton::clicked, this, &ExtremeEntryWindow::enter);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
}

bool ExtremeEntryWindow::run()
{
    // written_ reports only this opening's writes.
    written_ = false;
    check_->clear();
    result_->clear();
    {
        // The catalog may have changed since the last showing: the choice starts afresh.
        const QSignalBlocker block(groups_);
        // Signals are blocked, so filling the combo does not call chooseGroup for each added item;
        // the single call below clears the parameters instead.
        groups_->clear();
        const auto& catalogGroups = ws_.catalog().referenceGroups();
        // At most kExtremeGroups groups are listed, in catalog order, so a combo index is also a
        // catalog group index.
        for (std::size_t g = 0; g < catalogGroups.size() && g < std::size_t(kExtremeGroups); ++g)
            groups_->addItem(qs(catalogGroups[g].name));
        groups_->setCurrentIndex(-1);
    }
    // With -1, chooseGroup only clears the parameter list, groupEntries_ and the result; the
    // number label and hint keep their last texts.
    chooseGroup(-1);
    exec();
    // This is true if any "Ввод" during this opening succeeded, even if a later one failed.
    return written_;
}

void ExtremeEntryWindow::chooseGroup(int index)
{
    result_->clear();
    params_->clear();
    groupEntries_.clear();
    const auto& catalogGroups = ws_.catalog().referenceGroups();
    // An index of -1 or one past the catalog leaves the parameter list empty.
    if (index < 0 || std::size_t(index) >= catalogGroups.size())
        return;
    const auto& entries = ws_.catalog().entries();
    const ReferenceGroup& g = catalogGroups[std::size_t(index)];
    // groupEntries_ holds the catalog positions in row order; parameter() maps a row back through
    // it.
    for (std::size_t i : g.entries) {
        groupEntries_.push_back(i);
        params_->addItem(qs(entries[i].name));
    }
    // No parameter is chosen until the operator chooses one, not even when the list gets the
    // focus (a list would take its first row then).
    params_->setCurrentIndex(QModelIndex());
    // The label and hint follow the class of the group's first entry; an empty group gives class
    // 0.
    const uint8_t cls = g.entries.empty() ? 0 : entries[g.entries.front()].cls;
    numberLabel_->setText(qs(extremeNumberLabel(cls)));
    number_->setToolTip(qs(extremeNumberHint(cls)));
}

const ParamCatalogEntry* ExtremeEntryWindow::parameter() const
{
    // This returns null when there is no current row or the row is past groupEntries_.
    const int row = params_->currentRow();
    if (row < 0 || std::size_t(row) >= groupEntries_.size())
        return nullptr;
    return &ws_.catalog().entries()[groupEntries_[std::size_t(row)]];
}

void ExtremeEntryWindow::chooseParameter(int row)
{
    // A list takes its choice without an edit the refusal mark could see go by.
    if (row >= 0)
        check_->clear();
    result_->clear();
    if (const ParamCatalogEntry* p = parameter())
        number_->setMaximum(extremeNumberMax(*p));
}

void ExtremeEntryWindow::enter()
{
    // Checks run in order, group first and then parameter. Each refusal marks its own field and
    // stops before any exchange.
    if (groups_->currentIndex() < 0) {
        check_->refuse(groups_, QString::fromUtf8(kExtremeNoGroup));
        return;
    }
    const ParamCatalogEntry* p = parameter();
    if (!p) {
        check_->refuse(params_, QString::fromUtf8(kExtremeNoParameter));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The channel is selected before every write, which comes after it.
    reading_.selectChannel();
    // This writes into slot extreme_->value() the descriptor built from the chosen parameter and
    // the number.
    const ExchangeResult r = reading_.writeDescriptor(extreme_->value(), extremeDescriptorFor(*p, number_->value()));
    QApplication::restoreOverrideCursor();
    // Once true, written_ stays true through later failures, so run still reports that something
    // was written.
    written_ = written_ || r == 0;
    result_->setText(r == 0 ? QStringLiteral("ВЫПОЛНЕНО") : qs(exchangeMessage(r)));
}

// ---- the view -------------------------------------------------------------------------------

ExtremesView::ExtremesView(ControllerLink& ws, ReportTable& table, QWidget* parent)
    : QDialog(parent), ws_(ws), table_(table), reading_(ws)
{
    setObjectName(QStringLiteral("TPn21"));
    setWindowTitle(QString::fromUtf8(kExtremesCaption));
    // read_ ties the reads of this view to its exchange; every read below opens a scope on it.
    read_ = new WindowRead(this, ws_.exchange());
    auto* v = new QVBoxLayout(this);
    bar_ = new QMenuBar(this);
    v->setMenuBar(bar_);
    auto add = [this](QMenu* m, const char* id, const QString& text, auto slot) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::fromLatin1(id));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* view = bar_->addMenu(QStringLiteral("Просмотр"));
    add(view, "actRead", QStringLiteral("Прочитать экстремумы"), [this] { readExtremes(); });
    // descriptorItem either reads the descriptors again or opens the entry window, depending on
    // the channel type.
    add(view, "actDescriptors", QStringLiteral("Прочитать описатели"), [this] { descriptorItem(); });
    add(view, "actExit", QStringLiteral("Выход"), [this] { accept(); });
    QMenu* print = bar_->addMenu(QStringLiteral("Печать"));
    add(print, "actPrinter", QStringLiteral("Выбор принтера"), [this] { printTable(true); });
    add(print, "actPrint", QStringLiteral("Печать документа"), [this] { printTable(false); });
    addMenuAccelerators(bar_);

    auto* h = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Список экстремумов"), this));
    checks_ = new QListWidget(this);
    checks_->setObjectName(QStringLiteral("Rclb"));
    checks_->setMinimumWidth(330);
    left->addWidget(checks_);
    h->addLayout(left);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("ListView1"));
    list_->setRootIsDecorated(false);
    list_->setColumnCount(5);
    QStringList headers;
    for (const auto& c : kExtremeColumns)
        headers << qs(c);
    list_->setHeaderLabels(headers);
    // These are the widths of the five columns, in header order.
    const int widths[5] = {60, 70, 80, 70, 80};
    for (int c = 0; c < 5; ++c)
        list_->setColumnWidth(c, widths[c]);
    // Columns 2 and 4 are centred in both the header and the cells; readExtremes aligns the rest
    // to the right.
    list_->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    list_->headerItem()->setTextAlignment(4, Qt::AlignCenter);
    // Extended selection lets printTable print only the selected rows.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setMinimumSize(380, 380);
    h->addWidget(list_);
    v->addLayout(h);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setTextVisible(false);
    progress_->hide();
    v->addWidget(progress_);
    auto* bottom = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Label1"));
    bottom->addWidget(status_, 1);
    auto* start = new QPushButton(QStringLiteral("Начало отсчета"), this);
    start->setObjectName(QStringLiteral("Button1"));
    start->setAutoDefault(false);
    bottom->addWidget(start);
    v->addLayout(bottom);
    // "Начало отсчета" resets the checked extremes.
    connect(start, &QPushButton::clicked, this, &ExtremesView::restart);
}

int ExtremesView::run()
{
    // The values list is cleared on each opening, while the check list is rebuilt by
    // readDescriptors.
    list_->clear();
    status_->clear();
    // The descriptor item is a read on the CAN-BUS types, where the descriptors are set elsewhere.
    if (QAction* a = findChild<QAction*>(QStringLiteral("actDescriptors")))
        setAcceleratedText(a, isCan(ws_.settings().channelType) ? QStringLiteral("Прочитать описатели")
                                                                : QStringLiteral("Установить описатели"));
    // The read runs in the open window, whose progress bar it moves and whose closing stops it.
    ready_ = false;
    // A zero timeout runs the read from the event loop that exec starts, so the window is already
    // shown when the read runs. ready_ turns true only after the read ends, whether it finished,
    // stopped or failed.
    QTimer::singleShot(0, this, [this] {
        readDescriptors();
        ready_ = true;
    });
    return exec();
}

void ExtremesView::readDescriptors()
{
    // The check list stays hidden during the read and is shown again at the end, whatever the
    // outcome.
    checks_->hide();
    checks_->clear();
    descriptors_.clear();
    progress_->setRange(0, kExtremeCount);
    progress_->setValue(0);
    progress_->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const WindowRead::Scope reading = read_->begin();
    // The loop reads one descriptor per slot. It ends early on a close or at the first error, so
    // descriptors_ and the check list always hold the same count. For example, an error at slot 5
    // leaves 5 rows.
    for (int n = 0; n < kExtremeCount && !read_->stopped(); ++n) {
        ExtremeDescriptor d;
        const ExchangeResult r = reading_.readDescriptor(n, d);
        // The bar advances even for the slot whose read failed or was stopped.
        progress_->setValue(n + 1);
        // A descriptor read after the close began is not kept.
        if (read_->stopped())
            break;
        if (r != 0) {
            progress_->hide();
            status_->setText(qs(exchangeMessage(r)));
            break;
        }
        descriptors_.push_back(d);
        // Each row text comes from the descriptor and the catalog. The rows are checkable and
        // start unchecked.
        auto* item = new QListWidgetItem(qs(extremeRowText(d, ws_.catalog())), checks_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    QApplication::restoreOverrideCursor();
    progress_->hide();
    checks_->show();
}

ExtremeEntryWindow* ExtremesView::entryWindow()
{
    // The entry window is created once, owned by this view as its parent, and reused on later
    // openings.
    if (!entry_)
        entry_ = new ExtremeEntryWindow(ws_, this);
    return entry_;
}

void ExtremesView::descriptorItem()
{
    // The CAN-BUS types set their descriptors elsewhere: the item reads them again.
    if (isCan(ws_.settings().channelType) || entryWindow()->run())
        readDescriptors();
}

// checked returns row indices, which are also indices into descriptors_.
std::vector<int> ExtremesView::checked() const
{
    std::vector<int> out;
    for (int i = 0; i < checks_->count(); ++i)
        if (checks_->item(i)->checkState() == Qt::Checked)
            out.push_back(i);
    return out;
}

void ExtremesView::readExtremes()
{
    // With no descriptors read, there is nothing to read values for, and the focus goes to the
    // check list.
    if (checks_->count() == 0) {
        checks_->setFocus();
        return;
    }
    std::vector<int> which = checked();
    // If nothing is checked, every row is read.
    if (which.empty())
        for (int i = 0; i < checks_->count(); ++i)
            which.push_back(i);
    list_->clear();
    // The range allows four callback steps per extreme; for example, 3 extremes give a range of 0
    // to 12.
    progress_->setRange(0, int(which.size()) * 4);
    progress_->setValue(0);
    progress_->show();
    const WindowRead::Scope reading = read_->begin();
    for (int n : which) {
        // Events are pumped before each extreme, so a close taken here stops the loop before the
        // next exchange.
        ws_.pump().processEvents();
        if (read_->stopped())
            break;
        // Row n and descriptors_[n] are the same extreme, because both were filled together by
        // readDescriptors.
        const ExtremeRow row = reading_.readExtreme(n, descriptors_[std::size_t(n)],
                                                    [this] { progress_->setValue(progress_->value() + 1); });
        auto* item = new QTreeWidgetItem(list_);
        for (int c = 0; c < 5; ++c) {
            item->setText(c, qs(row[std::size_t(c)]));
            // Columns 2 and 4 are centred; the others are right-aligned.
            item->setTextAlignment(c, c == 2 || c == 4 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    progress_->hide();
}

void ExtremesView::restart()
{
    if (checks_->count() == 0) {
        checks_->setFocus();
        return;
    }
    const std::vector<int> which = checked();
    // Unlike readExtremes, a reset with nothing checked is refused with a message instead of
    // applying to all.
    if (which.empty()) {
        ws_.op().message(MessageKind::Information, kExtremesNoneChecked);
        return;
    }
    // The range is one step per checked extreme.
    progress_->setRange(0, int(which.size()));
    progress_->setValue(0);
    const WindowRead::Scope reading = read_->begin();
    // The bar comes after the question, with the first extreme that took the reset.
    const auto out = reading_.restartAll(which, [this] {
        progress_->show();
        progress_->setValue(progress_->value() + 1);
    });
    progress_->hide();
    // If the question is declined or the window is closed, no status is shown.
    if (!out.confirmed || read_->stopped())
        return;
    // A failed reset is not reported as done.
    status_->setText(out.last == 0 ? QStringLiteral("Выполнено") : qs(exchangeMessage(out.last)));
}

void ExtremesView::printTable(bool choosePrinter)
{
    const int n = list_->topLevelItemCount();
    if (n == 0)
        return;
    // If any rows are selected, only those are printed; otherwise all of them are. For example, 2
    // selected rows out of 10 print just those 2.
    const bool some = !list_->selectedItems().isEmpty();
    std::vector<ExtremeRow> rows;
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem* it = list_->topLevelItem(i);
        if (some && !it->isSelected())
            continue;
        ExtremeRow r;
        // Rows are taken back from the list's texts, so the print matches what is shown.
        for (int c = 0; c < 5; ++c)
            r[std::size_t(c)] = it->text(c).toStdString();
        rows.push_back(r);
    }
    // The rows are placed in the report table, and print_, if set, prints it.
    fillExtremesTable(table_, rows);
    if (print_)
        print_(choosePrinter);
}

} // namespace kv
