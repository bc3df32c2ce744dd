#include "archives/ui/ExtremesView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/Workspace.h"
#include "archives/ReportTable.h"

namespace kv {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
bool isCan(int type) { return type == 11 || type == 12; }
} // namespace

ExtremesView::ExtremesView(Workspace& ws, QWidget* parent) : QDialog(parent), ws_(ws), reading_(ws)
{
    setObjectName(QStringLiteral("TPn21"));
    setWindowTitle(QString::fromUtf8(kExtremesCaption));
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
    add(view, "actDescriptors", QStringLiteral("Прочитать описатели"), [this] { readDescriptors(); });
    add(view, "actExit", QStringLiteral("Выход"), [this] {
        exitChosen_ = true;
        accept();
    });
    QMenu* print = bar_->addMenu(QStringLiteral("Печать"));
    add(print, "actPrinter", QStringLiteral("Выбор принтера"), [this] { printTable(true); });
    add(print, "actPrint", QStringLiteral("Печать документа"), [this] { printTable(false); });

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
    const int widths[5] = {60, 70, 80, 70, 80};
    for (int c = 0; c < 5; ++c)
        list_->setColumnWidth(c, widths[c]);
    list_->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    list_->headerItem()->setTextAlignment(4, Qt::AlignCenter);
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
    connect(start, &QPushButton::clicked, this, &ExtremesView::restart);
}

int ExtremesView::run()
{
    exitChosen_ = false;
    list_->clear();
    status_->clear();
    // The descriptor item is a read on the CAN-BUS types, where the descriptors are set elsewhere.
    if (QAction* a = findChild<QAction*>(QStringLiteral("actDescriptors")))
        a->setText(isCan(ws_.settings().channelType) ? QStringLiteral("Прочитать описатели")
                                                     : QStringLiteral("Установить описатели"));
    readDescriptors();
    return exec();
}

void ExtremesView::readDescriptors()
{
    checks_->hide();
    checks_->clear();
    descriptors_.clear();
    progress_->setRange(0, kExtremeCount);
    progress_->setValue(0);
    progress_->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int n = 0; n < kExtremeCount; ++n) {
        ExtremeDescriptor d;
        const ExchangeResult r = reading_.readDescriptor(n, d);
        progress_->setValue(n + 1);
        if (r != 0) {
            progress_->hide();
            status_->setText(qs(exchangeMessage(r)));
            break;
        }
        descriptors_.push_back(d);
        auto* item = new QListWidgetItem(qs(extremeRowText(d, ws_.catalog())), checks_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    QApplication::restoreOverrideCursor();
    progress_->hide();
    checks_->show();
}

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
    if (checks_->count() == 0) {
        checks_->setFocus();
        return;
    }
    std::vector<int> which = checked();
    if (which.empty())
        for (int i = 0; i < checks_->count(); ++i)
            which.push_back(i);
    list_->clear();
    progress_->setRange(0, int(which.size()) * 4);
    progress_->setValue(0);
    progress_->show();
    exitChosen_ = false;
    for (int n : which) {
        ws_.pump().processEvents();
        if (exitChosen_)
            break;
        const ExtremeRow row = reading_.readExtreme(n, descriptors_[std::size_t(n)],
                                                    [this] { progress_->setValue(progress_->value() + 1); });
        auto* item = new QTreeWidgetItem(list_);
        for (int c = 0; c < 5; ++c) {
            item->setText(c, qs(row[std::size_t(c)]));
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
    if (which.empty()) {
        ws_.op().message(MessageKind::Information, kExtremesNoneChecked);
        return;
    }
    reading_.selectChannel();
    progress_->setRange(0, int(which.size()));
    progress_->setValue(0);
    progress_->show();
    ExchangeResult last = 0;
    for (int n : which) {
        if (const ExchangeResult r = reading_.restart(n); r == 0)
            progress_->setValue(progress_->value() + 1);
        else
            last = r;
    }
    progress_->hide();
    // A failed reset is not reported as done.
    status_->setText(last == 0 ? QStringLiteral("Выполнено") : qs(exchangeMessage(last)));
}

void ExtremesView::printTable(bool choosePrinter)
{
    const int n = list_->topLevelItemCount();
    if (n == 0)
        return;
    const bool some = !list_->selectedItems().isEmpty();
    std::vector<ExtremeRow> rows;
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem* it = list_->topLevelItem(i);
        if (some && !it->isSelected())
            continue;
        ExtremeRow r;
        for (int c = 0; c < 5; ++c)
            r[std::size_t(c)] = it->text(c).toStdString();
        rows.push_back(r);
    }
    fillExtremesTable(ws_.reports().table, rows);
    if (print_)
        print_(choosePrinter);
}

} // namespace kv
