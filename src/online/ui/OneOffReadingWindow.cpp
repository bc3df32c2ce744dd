/*
 * Builds a dialog with a two-column table of parameter names and values plus Повторить, Save as
 * Txt and Выход buttons. prepare puts the group's names in the table and keeps the group, and
 * run() calls it, queues readAll and runs the dialog modally. readAll holds the line, reads each
 * parameter once and writes each result into column 1 as it arrives, stopping when read_ reports a
 * stop. saveAsText gathers every row and writes it to the data log.
 */
#include "online/ui/OneOffReadingWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "channels/ControllerLink.h"
#include "protocol/ui/WindowRead.h"
#include "lists/ParamGroup.h"
#include "online/OneOffReading.h"

namespace kv {

namespace {
// The table never has fewer rows than this, whatever the group size.
constexpr int kValueRows = 63;
QString qs(const std::string& s) { return QString::fromStdString(s); }
} // namespace

OneOffReadingWindow::OneOffReadingWindow(ControllerLink& ws, QWidget* parent) : QDialog(parent), ws_(ws)
{
    setObjectName(QStringLiteral("OneOffReadingWindow"));
    setWindowTitle(QStringLiteral("Дополнительное чтение параметров"));
    read_ = new WindowRead(this, ws_.exchange());
    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("Table"));
    table_->setColumnCount(2);
    table_->setHorizontalHeaderLabels({QStringLiteral("Название параметра"), QStringLiteral("Значение параметра")});
    table_->setColumnWidth(0, 280);
    table_->setColumnWidth(1, 607);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(18);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    repeat_ = new QPushButton(QStringLiteral("Повторить"), this);
    repeat_->setObjectName(QStringLiteral("ButtonRepeat"));
    repeat_->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Save as Txt"), this);
    save->setObjectName(QStringLiteral("ButtonSave"));
    save->setAutoDefault(false);
    auto* exit = new QPushButton(QStringLiteral("Выход"), this);
    exit->setObjectName(QStringLiteral("ButtonExit"));
    exit->setAutoDefault(false);
    connect(repeat_, &QPushButton::clicked, this, &OneOffReadingWindow::readAll);
    connect(save, &QPushButton::clicked, this, &OneOffReadingWindow::saveAsText);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(repeat_);
    buttons->addWidget(save);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(280 + 607 + 40, 18 * 14 + 90);
}

void OneOffReadingWindow::prepare(ParamGroup& group)
{
    // Only a pointer is kept, so the group must outlive any later readAll from Повторить.
    group_ = &group;
    // A group of 64 parameters gets its 64th row too.
    table_->clearContents();
    // A group of 10 gets 63 rows, with names in rows 0..9 and rows 10..62 left blank.
    table_->setRowCount(std::max(kValueRows, group.count()));
    for (int k = 0; k < table_->rowCount(); ++k) {
        table_->setItem(k, 0, new QTableWidgetItem(k < group.count() ? qs(group.getName(k)) : QString()));
        // Every row gets an empty value item so the read callback's table_->item(k, 1) finds one.
        table_->setItem(k, 1, new QTableWidgetItem);
    }
    table_->scrollToTop();
}

void OneOffReadingWindow::run(ParamGroup& group)
{
    prepare(group);
    QTimer::singleShot(0, this, &OneOffReadingWindow::readAll);
    exec();
}

void OneOffReadingWindow::readAll()
{
    // Without a prepared group or a port, nothing is read and the buttons stay as they are.
    if (!group_ || !ws_.port())
        return;
    // Повторить is disabled while the read processes events, so a click cannot start a second read
    // inside this one.
    repeat_->setEnabled(false);
    ws_.op().setBusy(true);
    {
        // The lease and the read scope live only for this block and end in reverse order, the
        // scope first, before busy is cleared.
        const PortHolder::Lease held = ws_.holdLine();
        const WindowRead::Scope reading = read_->begin();
        OneOffLine line{*ws_.port(), ws_.settings().channelType, ws_.settings().multNumb, ws_.exchange(),
                        ws_.canLink(), ws_.clock()};
        readOneOff(
            *group_, line,
            [this](int k, const std::string& text) {
                // A row index with no value item is skipped.
                if (auto* item = table_->item(k, 1))
                    item->setText(qs(text));
                ws_.pump().processEvents();
            },
            [this] { return read_->stopped(); });
    }
    ws_.op().setBusy(false);
    repeat_->setEnabled(true);
}

void OneOffReadingWindow::saveAsText()
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (int k = 0; k < table_->rowCount(); ++k) {
        // A missing item gives an empty string; blank rows are saved as well.
        auto text = [&](int c) { return table_->item(k, c) ? table_->item(k, c)->text().toStdString() : std::string(); };
        rows.emplace_back(text(0), text(1));
    }
    saveToDataLog(ws_.dataLog(), ws_.op(), oneOffLogLines(rows));
}

} // namespace kv
