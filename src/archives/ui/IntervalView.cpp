/*
 * Holds two dialogs for the interval archive. IntervalEntryWindow offers the kinds from
 * kIntervalKindTexts and takes a number for the chosen kind, filtered key by key. It turns the
 * number into two descriptor bytes and writes them. IntervalView shows the current descriptor
 * text, reads the archive into a date, time and value list (test rows when offline), and keeps a
 * print name in the settings. It also fills the report table from the listed or selected rows.
 * subtitle_ is set by each archive read and used by the next print.
 */
#include "archives/ui/IntervalView.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "channels/ControllerLink.h"
#include "document/ReportTable.h"
#include "base/ui/MenuAccelerators.h"
#include "protocol/ui/WindowRead.h"
#include "channels/ClockCaption.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// With auto-default off, Enter in a line edit does not also press one of these buttons; Enter in
// the number field calls enter through returnPressed only.
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---- descriptor entry ----------------------------------------------------------------------

IntervalEntryWindow::IntervalEntryWindow(ControllerLink& ws, QWidget* parent) : QDialog(parent), ws_(ws), reading_(ws)
{
    setObjectName(QStringLiteral("TPn26"));
    setWindowTitle(QString::fromUtf8(kIntervalEntryCaption));
    auto* v = new QVBoxLayout(this);
    auto* cap = new QLabel(QStringLiteral("Список параметров"), this);
    v->addWidget(cap);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    for (const auto& t : kIntervalKindTexts)
        list_->addItem(qs(t));
    list_->setMinimumWidth(380);
    v->addWidget(list_);
    numberLabel_ = new QLabel(this);
    numberLabel_->setObjectName(QStringLiteral("Label1"));
    // The number label and field stay hidden until chooseRow shows them for a chosen kind.
    numberLabel_->hide();
    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("Edit1"));
    // The field takes at most four characters.
    number_->setMaxLength(4);
    number_->hide();
    // The window filters the field's key presses in eventFilter.
    number_->installEventFilter(this);
    auto* row = new QHBoxLayout;
    row->addWidget(numberLabel_);
    row->addWidget(number_);
    v->addLayout(row);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("Label2"));
    v->addWidget(result_);
    auto* buttons = new QHBoxLayout;
    enter_ = button(this, "Button1", QStringLiteral("Ввод"));
    // "Ввод" stays disabled until a kind is chosen.
    enter_->setEnabled(false);
    auto* exit = button(this, "Button2", QStringLiteral("Выход"));
    buttons->addStretch();
    buttons->addWidget(enter_);
    buttons->addWidget(exit);
    v->addLayout(buttons);
    connect(list_, &QListWidget::currentRowChanged, this, &IntervalEntryWindow::chooseRow);
    connect(enter_, &QPushButton::clicked, this, &IntervalEntryWindow::enter);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    connect(number_, &QLineEdit::returnPressed, this, &IntervalEntryWindow::enter);
}

void IntervalEntryWindow::chooseRow(int row)
{
    // A row of -1, such as when the current row is cleared, changes nothing.
    if (row < 0)
        return;
    numberLabel_->setText(qs(intervalNumberLabel(row)));
    numberLabel_->show();
    number_->show();
    // The field and result are cleared for each new kind, so a number typed for one kind is never
    // entered for another.
    number_->clear();
    result_->clear();
    enter_->setEnabled(true);
    number_->setFocus();
}

bool IntervalEntryWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The field takes digits (and hexadecimal letters for a parameter code) and the editing
    // keys; anything else typed is dropped.
    if (watched == number_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QString t = k->text();
        // Only printable characters are checked against the current kind; keys with no text or
        // with control text, such as Backspace, pass. Returning true drops the key.
        if (!t.isEmpty() && t.at(0).isPrint()
            && !intervalNumberCharAllowed(list_->currentRow(), char32_t(t.at(0).unicode())))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void IntervalEntryWindow::enter()
{
    const int row = list_->currentRow();
    if (row < 0)
        return;
    // An empty number sends the focus back to the field without any exchange.
    if (number_->text().isEmpty()) {
        number_->setFocus();
        return;
    }
    uint8_t b0 = 0, b1 = 0;
    // intervalDescriptorBytes fills b0 and b1 from the kind and number, and it returns false when
    // they cannot be built.
    if (!intervalDescriptorBytes(row, number_->text().toStdString(), b0, b1)) {
        // A number that does not fit its byte would name another quantity.
        result_->setText(QStringLiteral("Недопустимый номер"));
        number_->setFocus();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ExchangeResult r = reading_.writeDescriptor(b0, b1);
    QApplication::restoreOverrideCursor();
    // The result shows either "ВЫПОЛНЕНО" or the exchange's message.
    result_->setText(r == 0 ? QStringLiteral("ВЫПОЛНЕНО") : qs(exchangeMessage(r)));
}

// ---- the view -------------------------------------------------------------------------------

IntervalView::IntervalView(ControllerLink& ws, ReportTable& table, QWidget* parent)
    : QDialog(parent), ws_(ws), table_(table), reading_(ws)
{
    setObjectName(QStringLiteral("TPn27"));
    setWindowTitle(QString::fromUtf8(kIntervalViewCaption));
    // read_ lets a close of this window stop readArchive's read.
    read_ = new WindowRead(this, ws_.exchange());
    auto* v = new QVBoxLayout(this);
    bar_ = new QMenuBar(this);
    v->setMenuBar(bar_);
    QMenu* view = bar_->addMenu(QStringLiteral("Просмотр"));
    view->setObjectName(QStringLiteral("menuView"));
    auto add = [this](QMenu* m, const char* id, const QString& text, auto slot) {
        QAction* a = m->addAction(text);
        a->setObjectName(QString::fromLatin1(id));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(view, "actRead", QStringLiteral("Прочитать архив интервалов"), [this] { readArchive(); });
    add(view, "actDescriptor", QStringLiteral("Установить описатель архива"), [this] { setDescriptor(); });
    add(view, "actName", QStringLiteral("Название архива интервалов"), [this] { showNamePanel(); });
    add(view, "actExit", QStringLiteral("Выход"), [this] { accept(); });
    QMenu* print = bar_->addMenu(QStringLiteral("Печать "));
    print->setObjectName(QStringLiteral("menuPrint"));
    add(print, "actPrinter", QStringLiteral("Выбор принтера"), [this] { printTable(true); });
    add(print, "actPrint", QStringLiteral("Печать документа"), [this] { printTable(false); });
    addMenuAccelerators(bar_);

    label2_ = new QLabel(this);
    label2_->setObjectName(QStringLiteral("Label2"));
    v->addWidget(label2_);

    namePanel_ = new QGroupBox(QStringLiteral("Название архива интервалов для бланка печати"), this);
    namePanel_->setObjectName(QStringLiteral("Panel1"));
    auto* np = new QHBoxLayout(namePanel_);
    name_ = new QLineEdit(namePanel_);
    name_->setObjectName(QStringLiteral("Edit1"));
    // kIntervalNameMax limits both typing here and the text saved from the panel.
    name_->setMaxLength(int(kIntervalNameMax));
    auto* ok = button(namePanel_, "Button1", QStringLiteral("Ввести"));
    auto* cancel = button(namePanel_, "Button2", QStringLiteral("Отмена"));
    np->addWidget(name_);
    np->addWidget(ok);
    np->addWidget(cancel);
    namePanel_->hide();
    v->addWidget(namePanel_);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The name goes into the settings and is saved right away; it is the print heading that
        // printTable passes on.
        ws_.settings().nameArhInt = name_->text().left(int(kIntervalNameMax)).toStdString();
        ws_.saveSettings();
        namePanel_->hide();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Cancel puts back the saved name, dropping any edit.
        name_->setText(qs(ws_.settings().nameArhInt));
        namePanel_->hide();
    });

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("ListView1"));
    list_->setRootIsDecorated(false);
    list_->setColumnCount(3);
    list_->setHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Время"), QStringLiteral("Значение")});
    list_->setColumnWidth(0, 80);
    list_->setColumnWidth(1, 80);
    list_->setColumnWidth(2, 125);
    list_->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setMinimumSize(310, 420);
    v->addWidget(list_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    // Only the range is set here; readArchive resets the value to 0 before each read, and its
    // callback steps it.
    progress_->setRange(0, 16);
    progress_->setTextVisible(false);
    progress_->hide();
    v->addWidget(progress_);
}

IntervalEntryWindow* IntervalView::entryWindow()
{
    if (!entry_)
        entry_ = new IntervalEntryWindow(ws_, this);
    return entry_;
}

int IntervalView::run()
{
    list_->clear();
    label2_->clear();
    name_->setText(qs(ws_.settings().nameArhInt));
    namePanel_->hide();
    // Offline, the descriptor is not read, and the label stays empty.
    if (ws_.online)
        readDescriptor();
    return exec();
}

void IntervalView::readDescriptor()
{
    std::string text;
    // The exchange result is not checked; the label shows whatever text the read left.
    reading_.readDescriptor(text);
    label2_->setText(qs(text));
}

void IntervalView::showRows(const std::vector<IntervalRow>& rows)
{
    // All items are built first and then added in one call.
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const auto& r : rows) {
        auto* item = new QTreeWidgetItem({qs(r.date), qs(r.time), qs(r.value)});
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    list_->addTopLevelItems(items);
}

void IntervalView::readArchive()
{
    list_->clear();
    // The list is disabled for the whole read and enabled again once the rows are shown.
    list_->setEnabled(false);
    // The subtitle is reset first, so a read that gets no clock caption prints
    // kReportDateSubtitle.
    subtitle_ = kReportDateSubtitle;
    std::vector<IntervalRow> rows;
    if (!ws_.online) {
        // Offline, the test rows are shown with no exchange and no progress bar.
        rows = intervalTestRows();
    } else {
        progress_->setValue(0);
        progress_->show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ExchangeResult r = 0;
        {
            const WindowRead::Scope reading = read_->begin();
            r = reading_.readArchive(rows, [this] {
                progress_->setValue(progress_->value() + 1);
                ws_.pump().processEvents();
            });
            // The print says when it was made by the controller's clock.
            if (!rows.empty() && !read_->stopped()) {
                // The lease holds the line while clockCaption asks the controller for its clock,
                // within the same read scope.
                const PortHolder::Lease held = ws_.holdLine();
                clockCaption(ws_, subtitle_);
            }
        }
        QApplication::restoreOverrideCursor();
        progress_->hide();
        // A stopped read shows no rows.
        if (read_->stopped())
            rows.clear();
        else if (r != 0 && rows.empty())
            label2_->setText(qs(exchangeMessage(r)));
    }
    showRows(rows);
    list_->setEnabled(true);
}

void IntervalView::setDescriptor()
{
    // The entry window runs modally. When online, the descriptor is read again afterwards, so the
    // label shows what was written.
    entryWindow()->exec();
    if (ws_.online)
        readDescriptor();
}

void IntervalView::showNamePanel()
{
    // The panel opens with the saved name, discarding any unsaved edit.
    name_->setText(qs(ws_.settings().nameArhInt));
    namePanel_->show();
    name_->setFocus();
}

void IntervalView::printTable(bool choosePrinter)
{
    const int n = list_->topLevelItemCount();
    if (n == 0)
        return;
    std::vector<IntervalRow> rows;
    // If any rows are selected, only those are printed; otherwise all of them are.
    const bool some = !list_->selectedItems().isEmpty();
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem* it = list_->topLevelItem(i);
        if (!some || it->isSelected())
            rows.push_back({it->text(0).toStdString(), it->text(1).toStdString(), it->text(2).toStdString()});
    }
    // The saved name and the subtitle of the last archive read head the table.
    fillIntervalTable(table_, rows, ws_.settings().nameArhInt, subtitle_);
    if (print_)
        print_(choosePrinter);
}

} // namespace kv
