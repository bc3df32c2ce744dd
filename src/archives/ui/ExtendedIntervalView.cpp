/*
 * Lists the controller's extended interval archives and shows the chosen one's records as a tree.
 * fillList takes the archives from the interval descriptor table, readArchive reads the chosen one
 * through reading_ into data_, and showTree lays data_ out as days, hours and records. interval_
 * is shared state: an archive is read only once interval_ is usable, and the print uses it too.
 * Each tree item carries its day index and hour index as item data, which printTable reads back to
 * print one day or one hour. The archive read runs inside a WindowRead scope, so closing the
 * window can stop it.
 */
#include "archives/ui/ExtendedIntervalView.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "channels/ControllerLink.h"
#include "document/ReportTable.h"
#include "base/ui/MenuAccelerators.h"
#include "protocol/ui/WindowRead.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// What a tree node stands for: its day, and its hour within the day (-1 for a day node,
// -2 for a record).
constexpr int kDayRole = Qt::UserRole;
constexpr int kHourRole = Qt::UserRole + 1;

} // namespace

// Builds the menu bar, the archive list on the left and the name label and tree on the right. All
// reads go through reading_, which is built on the same link and descriptor table.
ExtendedIntervalView::ExtendedIntervalView(ControllerLink& ws, ArchiveDescriptorTable& intervals, ReportTable& table,
                                           QWidget* parent)
    : QDialog(parent), ws_(ws), table_(table), intervals_(intervals), reading_(ws, intervals)
{
    setObjectName(QStringLiteral("TAinterval"));
    setWindowTitle(QString::fromUtf8(kExtendedViewCaption));
    // read_ ties reads to this window's exchange; readArchive opens its scope around the read and
    // checks stopped() afterwards.
    read_ = new WindowRead(this, ws_.exchange());
    auto* v = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    v->setMenuBar(bar);
    // Each action gets the given id as its object name, and its triggered signal runs the given
    // lambda on this window.
    auto add = [this](QMenu* m, const char* id, const QString& text, auto slot) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::fromLatin1(id));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* view = bar->addMenu(QStringLiteral("Просмотр"));
    add(view, "actRead", QStringLiteral("Прочитать содержание архива"), [this] { readArchive(); });
    add(view, "actDescriptors", QStringLiteral("Прочитать описатель архивов"), [this] { readDescriptors(); });
    add(view, "actExit", QStringLiteral("Выход"), [this] { accept(); });
    QMenu* print = bar->addMenu(QStringLiteral("Печать"));
    add(print, "actPrinter", QStringLiteral("Выбор принтера"), [this] { printTable(true); });
    add(print, "actPrint", QStringLiteral("Печать документа"), [this] { printTable(false); });
    addMenuAccelerators(bar);

    auto* h = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Список расширенных\nархивов интервалов"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    list_->setMinimumWidth(190);
    left->addWidget(list_);
    h->addLayout(left);
    auto* right = new QVBoxLayout;
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("Label1"));
    right->addWidget(name_);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TV"));
    tree_->setHeaderHidden(true);
    tree_->setMinimumSize(260, 400);
    right->addWidget(tree_);
    h->addLayout(right, 1);
    v->addLayout(h);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("Label2"));
    message_->setWordWrap(true);
    v->addWidget(message_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setTextVisible(false);
    // The bar is shown only while an archive is being read.
    progress_->hide();
    v->addWidget(progress_);
    // A double click reads the archive, like the menu item; readArchive takes the list's current
    // row.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { readArchive(); });
}

// Each opening starts with an empty tree and data, a freshly filled list and a new interval read,
// so nothing from the previous opening stays on screen.
int ExtendedIntervalView::run()
{
    tree_->clear();
    data_.days.clear();
    name_->clear();
    message_->clear();
    fillList();
    readInterval();
    return exec();
}

void ExtendedIntervalView::fillList()
{
    list_->clear();
    // archives_ keeps the archives in list order, so a list row indexes straight into it.
    archives_ = extendedArchives(intervals_);
    for (const auto& a : archives_)
        list_->addItem(qs(a.name));
}

void ExtendedIntervalView::readInterval()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A nonzero result is only shown as a message; readArchive later checks interval_ with
    // usableInterval.
    const ExchangeResult r = reading_.readInterval(interval_);
    QApplication::restoreOverrideCursor();
    if (r != 0)
        message_->setText(qs(exchangeMessage(r)));
}

void ExtendedIntervalView::readArchive()
{
    const int row = list_->currentRow();
    // If no row is chosen (row -1), or the row is past archives_, the focus only moves to the
    // list.
    if (row < 0 || row >= int(archives_.size())) {
        list_->setFocus();
        return;
    }
    // The old records are cleared before the read, so a failed or stopped read never shows the
    // previous archive under the new name.
    tree_->clear();
    data_.days.clear();
    message_->clear();
    const ExtendedArchive& a = archives_[std::size_t(row)];
    name_->setText(qs(a.name));
    // dataName_ is the heading that printTable later passes to fillExtendedTable.
    dataName_ = a.name;
    if (!usableInterval(interval_)) {
        // Without the interval the records have no times; the read is left to a later try.
        readInterval();
        if (!usableInterval(interval_)) {
            message_->setText(QString::fromUtf8(kExtendedNoInterval));
            return;
        }
    }
    // The range starts at kExtendedRecords, and the read's callback replaces it with the total
    // that the read reports.
    progress_->setRange(0, kExtendedRecords);
    progress_->setValue(0);
    progress_->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ExchangeResult r = 0;
    {
        // The scope covers only the read, so it has ended before the cursor is restored and
        // stopped() is checked.
        const WindowRead::Scope reading = read_->begin();
        r = reading_.read(a.number, interval_, data_, [this](int done, int total) {
            // std::max keeps the maximum at 1 or more. With a total of 0, the range would be
            // (0,0), and a QProgressBar shows that as busy.
            progress_->setRange(0, std::max(total, 1));
            progress_->setValue(done);
            // Pumping events here lets the bar repaint and the window take a close during the
            // read; a close then shows up in read_->stopped().
            ws_.pump().processEvents();
        });
    }
    QApplication::restoreOverrideCursor();
    progress_->hide();
    // A stopped read drops whatever data it got and shows neither a tree nor a message.
    if (read_->stopped()) {
        data_.days.clear();
        return;
    }
    // The tree is shown even when r is nonzero, so records read before an error stay visible with
    // the error text below them.
    showTree();
    if (r != 0)
        message_->setText(qs(exchangeMessage(r)));
}

void ExtendedIntervalView::showTree()
{
    tree_->clear();
    QList<QTreeWidgetItem*> days;
    for (int d = 0; d < int(data_.days.size()); ++d) {
        const ExtendedDay& day = data_.days[std::size_t(d)];
        auto* dayItem = new QTreeWidgetItem({qs(extendedDayText(day))});
        // Every item stores its day index d. Day items store hour -1, hour items their index h,
        // and record items -2. For example, the second hour of the first day stores day 0 and hour
        // 1.
        dayItem->setData(0, kDayRole, d);
        dayItem->setData(0, kHourRole, -1);
        for (int h = 0; h < int(day.hours.size()); ++h) {
            const ExtendedHour& hour = day.hours[std::size_t(h)];
            auto* hourItem = new QTreeWidgetItem(dayItem, {qs(extendedHourText(hour))});
            hourItem->setData(0, kDayRole, d);
            hourItem->setData(0, kHourRole, h);
            for (const ExtendedRecord& rec : hour.records) {
                auto* recItem = new QTreeWidgetItem(hourItem, {qs(extendedRecordText(rec))});
                recItem->setData(0, kDayRole, d);
                recItem->setData(0, kHourRole, -2);
            }
        }
        days << dayItem;
    }
    // All day items are added in one call after the whole tree is built.
    tree_->addTopLevelItems(days);
    // The first day becomes the current item, which printTable starts from.
    if (!days.isEmpty())
        tree_->setCurrentItem(days.front());
}

void ExtendedIntervalView::readDescriptors()
{
    // The callback is optional. The list is refilled from intervals_ in either case, so any
    // descriptors the callback read show up.
    if (readDescriptors_)
        readDescriptors_();
    fillList();
}

void ExtendedIntervalView::printTable(bool choosePrinter)
{
    const QTreeWidgetItem* item = tree_->currentItem();
    // A missing item counts as a record (-2), so the check below refuses it.
    const int hour = item ? item->data(0, kHourRole).toInt() : -2;
    // Only a selected day (-1) or hour (0 or more) that has children is printed. Records, empty
    // days or hours, and an unselected current item bring the information message instead.
    if (!item || !item->isSelected() || hour < -1 || item->childCount() == 0) {
        ws_.op().message(MessageKind::Information, kExtendedPrintRefusal);
        return;
    }
    const int day = item->data(0, kDayRole).toInt();
    // A stored day index outside data_ returns without any message.
    if (day < 0 || day >= int(data_.days.size()))
        return;
    // The hour goes to the table as stored: -1 for a day item, otherwise the hour's index within
    // that day.
    fillExtendedTable(table_, dataName_, interval_, data_.days[std::size_t(day)], hour);
    // The print callback is optional; without it, the table is filled but nothing is printed.
    if (print_)
        print_(choosePrinter);
}

} // namespace kv
