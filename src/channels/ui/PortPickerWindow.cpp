#include "channels/ui/PortPickerWindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/ui/FieldCheck.h"
#include "platform/NetworkPort.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

} // namespace

PortPickerWindow::PortPickerWindow(const QString& portName, const QString& current, QWidget* parent, Lister lister)
    : QDialog(parent), lister_(std::move(lister))
{
    setObjectName(QStringLiteral("PortPicker"));
    setWindowTitle(QStringLiteral("Выбор порта ") + portName);
    // An empty function means the machine's real serial ports.
    if (!lister_)
        lister_ = [] { return listSerialPorts(); };

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TabControl1"));
    auto* serialPage = new QWidget(tabs_);
    // Four columns, in the order refresh fills them: device, description, USB serial number,
    // stable name.
    grid_ = new QTableWidget(0, 4, serialPage);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Порт"), QStringLiteral("Описание"), QStringLiteral("Серийный номер"),
                                      QStringLiteral("Имя в настройке")});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table is read-only; a double-click chooses the row instead of editing it.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    auto* refreshButton = new QPushButton(QStringLiteral("Обновить"), serialPage);
    refreshButton->setObjectName(QStringLiteral("Button3"));
    refreshButton->setAutoDefault(false);
    auto* serialLayout = new QVBoxLayout(serialPage);
    serialLayout->addWidget(grid_, 1);
    serialLayout->addWidget(refreshButton, 0, Qt::AlignLeft);
    tabs_->addTab(serialPage, QStringLiteral("Порты компьютера"));

    auto* networkPage = new QWidget(tabs_);
    kind_ = new QComboBox(networkPage);
    kind_->setObjectName(QStringLiteral("ComboBox1"));
    // The item data, not the caption, becomes the scheme of the chosen value.
    kind_->addItem(QStringLiteral("RFC 2217 (программа задает параметры линии)"), QStringLiteral("rfc2217"));
    kind_->addItem(QStringLiteral("TCP (параметры линии задает сервер)"), QStringLiteral("tcp"));
    host_ = new QLineEdit(networkPage);
    host_->setObjectName(QStringLiteral("Edit1"));
    tcpPort_ = new QLineEdit(networkPage);
    tcpPort_->setObjectName(QStringLiteral("Edit2"));
    // The validator lets up to five digits through while typing; choose() narrows the value to
    // 1..65535.
    tcpPort_->setValidator(new QIntValidator(0, 99999, tcpPort_));
    tcpPort_->setMaximumWidth(80);
    auto* form = new QFormLayout(networkPage);
    form->addRow(QStringLiteral("Вид"), kind_);
    form->addRow(QStringLiteral("Адрес сервера"), host_);
    form->addRow(QStringLiteral("Порт TCP"), tcpPort_);
    tabs_->addTab(networkPage, QStringLiteral("Сетевой порт"));

    auto* ok = new QPushButton(QStringLiteral("Выбрать"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setAutoDefault(false);
    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar1"));
    status_->setSizeGripEnabled(false);
    check_ = new FieldCheck(this, status_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    // An empty current value is shown as a dash.
    layout->addWidget(new QLabel(QStringLiteral("Сейчас: ") + (current.isEmpty() ? QStringLiteral("—") : current), this));
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);
    layout->addWidget(status_);
    resize(640, 360);

    connect(refreshButton, &QPushButton::clicked, this, &PortPickerWindow::refresh);
    connect(ok, &QPushButton::clicked, this, &PortPickerWindow::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // choose() reads the table's current row, which the double-click has just made current.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &PortPickerWindow::choose);
    // A port chosen answers the refusal of none.
    connect(grid_, &QTableWidget::itemSelectionChanged, this, [this] {
        // Only a refusal placed on the table is cleared; one on the host or port field stays.
        if (check_->field() == grid_)
            check_->clear();
    });

    // A network value opens on its own page with its parts filled in.
    if (const auto a = parseNetworkAddress(current.toStdString())) {
        tabs_->setCurrentIndex(1);
        kind_->setCurrentIndex(a->rfc2217 ? 0 : 1);
        host_->setText(qs(a->host));
        tcpPort_->setText(QString::number(a->port));
    }
    // The table must be filled before the current row is looked for below.
    refresh();
    // Matches the stable name or the device column; with single selection, the last matching row
    // stays selected.
    for (int r = 0; r < grid_->rowCount(); ++r)
        if (grid_->item(r, 3)->text() == current || grid_->item(r, 0)->text() == current)
            grid_->selectRow(r);
}

void PortPickerWindow::refresh()
{
    ports_ = lister_();
    // setRowCount drops rows past the new list, so row r always describes ports_[r].
    grid_->setRowCount(int(ports_.size()));
    for (int r = 0; r < int(ports_.size()); ++r) {
        const SerialPortEntry& e = ports_[std::size_t(r)];
        const QString cells[] = {qs(e.device), qs(e.description), qs(e.usbSerial), qs(e.stableName)};
        for (int c = 0; c < 4; ++c)
            grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    grid_->resizeColumnsToContents();
    // An empty list leaves an empty table and says so in the status bar.
    if (ports_.empty())
        status_->showMessage(QStringLiteral("Последовательные порты не найдены"));
}

void PortPickerWindow::choose()
{
    check_->clear();
    if (tabs_->currentIndex() == 0) {
        const int row = grid_->currentRow();
        // currentRow() is -1 when no row is current, which is refused on the table.
        if (row < 0 || row >= int(ports_.size()))
            return (void)check_->refuse(grid_, QStringLiteral("Не выбран порт"));
        // The value kept is the stable-name column, not the device.
        value_ = qs(ports_[std::size_t(row)].stableName);
    } else {
        const QString host = host_->text().trimmed();
        // A host containing a space or a slash is refused before it can break the address built
        // below.
        if (host.isEmpty() || host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('/')))
            return (void)check_->refuse(host_, QStringLiteral("Не указан адрес сервера"));
        bool ok = false;
        const int port = tcpPort_->text().toInt(&ok);
        // toInt fails on an empty field; 0, and values up to 99999 that the validator let through,
        // are refused here.
        if (!ok || port < 1 || port > 65535)
            return (void)check_->refuse(tcpPort_, QStringLiteral("Порт TCP: от 1 до 65535"));
        const bool v6 = host.contains(QLatin1Char(':'));
        value_ = kind_->currentData().toString() + QStringLiteral("://") + (v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host)
                 + QLatin1Char(':') + QString::number(port);
        // A last check of the assembled string; a refusal is laid on the host field.
        if (!isNetworkPortValue(value_.toStdString()))
            return (void)check_->refuse(host_, QStringLiteral("Не указан адрес сервера"));
    }
    // Reached only with value_ set from the current page.
    accept();
}

} // namespace kv
