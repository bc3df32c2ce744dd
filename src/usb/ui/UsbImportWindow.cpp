/*
 * Dialog in which the operator enters a controller serial, picks a removable drive or types a
 * directory, chooses a blank and a period, and builds the report from the flash files. run()
 * refreshes the lists through activate() before showing the dialog modally. "Отчетная дата" must
 * succeed, setting periodChosen_, before "Просмотр" builds anything. viewClicked hands the table
 * to reports_.table and calls preview_ only when the build gives rows; refused input is reported
 * through say(), which marks the offending field.
 */
#include "usb/ui/UsbImportWindow.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/Configuration.h"
#include "reports/Reports.h"
#include "base/ui/FieldCheck.h"
#include "base/ui/LocaleDecimal.h"
#include "base/Operator.h"
#include "platform/RemovableDrives.h"
#include "reports/ArchiveReport.h"
#include "reports/ui/PeriodDialog.h"
#include "usb/FlashFiles.h"
#include "usb/FlashReport.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kDriveHint = "Данные с Usb-flas";
constexpr const char* kDirectoryHint = "Выбор файлов на диске";

} // namespace

// Each typed character is mapped through serialKeyChar and written back, so "ф" becomes "A". One
// refused character makes the whole input Invalid, as does a fifth character.
QValidator::State SerialNumberValidator::validate(QString& input, int&) const
{
    if (input.size() > 4)
        return Invalid;
    QString mapped;
    for (const QChar ch : input) {
        const auto c = usb::serialKeyChar(QString(ch).toStdString());
        if (!c)
            return Invalid;
        mapped += QLatin1Char(*c);
    }
    input = mapped;
    return Acceptable;
}

UsbImportWindow::UsbImportWindow(const Configuration& config, Clock& clock, Operator& op, ReportsState& reports,
                                 QWidget* parent)
    : QDialog(parent), config_(config), clock_(clock), op_(op), reports_(reports), drives_([] { return removableDrives(); })
{
    setObjectName(QStringLiteral("TAusb"));
    setWindowTitle(QStringLiteral("Чтение данных с USB-flash"));
    setModal(true);
    period_ = new PeriodDialog(this);
    check_ = new FieldCheck(this);

    auto* outer = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Заводской номер контроллера"), this), 0, 0);
    serial_ = new QLineEdit(this);
    serial_->setObjectName(QStringLiteral("Edit1"));
    serial_->setMaxLength(4);
    serial_->setValidator(new SerialNumberValidator(serial_));
    serial_->setMaximumWidth(80);
    form->addWidget(serial_, 0, 1, Qt::AlignLeft);

    form->addWidget(new QLabel(QStringLiteral("Путь к USB-flash"), this), 1, 0);
    auto* path = new QHBoxLayout;
    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("SpeedButton1"));
    toggle_->setCheckable(true);
    toggle_->setText(QStringLiteral("…"));
    path->addWidget(toggle_);
    driveList_ = new QComboBox(this);
    driveList_->setObjectName(QStringLiteral("ComboBox1"));
    driveList_->setEditable(false);
    driveList_->setMinimumWidth(220);
    path->addWidget(driveList_, 1);
    directory_ = new QLineEdit(this);
    directory_->setObjectName(QStringLiteral("Edit2"));
    directory_->setMinimumWidth(220);
    path->addWidget(directory_, 1);
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("SpeedButton2"));
    refresh_->setText(QStringLiteral("↻"));
    refresh_->setToolTip(QStringLiteral("Обновить список устройств"));
    path->addWidget(refresh_);
    form->addLayout(path, 1, 1);
    outer->addLayout(form);

    outer->addWidget(new QLabel(QStringLiteral("Список бланков"), this));
    blanks_ = new QListWidget(this);
    blanks_->setObjectName(QStringLiteral("ListBox1"));
    outer->addWidget(blanks_, 1);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("Label4"));
    message_->setWordWrap(true);
    message_->setMinimumHeight(message_->fontMetrics().height() * 2);
    outer->addWidget(message_);

    auto* row = new QHBoxLayout;
    auto add = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Without auto-default no button becomes the dialog's default, so Enter in a field does
        // not press one.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    date_ = add("Button1", QStringLiteral("Отчетная дата"));
    auto* view = add("Button2", QStringLiteral("Просмотр"));
    auto* quit = add("Button3", QStringLiteral("Выход"));
    outer->addLayout(row);

    connect(date_, &QPushButton::clicked, this, &UsbImportWindow::dateClicked);
    connect(view, &QPushButton::clicked, this, &UsbImportWindow::viewClicked);
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    connect(refresh_, &QToolButton::clicked, this, &UsbImportWindow::refreshDrives);
    connect(toggle_, &QToolButton::toggled, this, &UsbImportWindow::setDirectoryShown);
    // A double click on a blank acts as "Просмотр".
    connect(blanks_, &QListWidget::itemDoubleClicked, this, [this] { viewClicked(); });
    setDirectoryShown(false);
    resize(520, 420);
}

UsbImportWindow::~UsbImportWindow() = default;

QString UsbImportWindow::message() const { return message_->text(); }

void UsbImportWindow::say(QWidget* field, const QString& text)
{
    message_->setText(text);
    check_->refuse(field, text);
}

void UsbImportWindow::setDirectoryShown(bool directory)
{
    if (toggle_->isChecked() != directory)
        toggle_->setChecked(directory);   // comes back here through the toggled signal
    driveList_->setVisible(!directory);
    refresh_->setVisible(!directory);
    directory_->setVisible(directory);
    toggle_->setToolTip(QString::fromUtf8(directory ? kDirectoryHint : kDriveHint));
}

void UsbImportWindow::refreshDrives()
{
    driveList_->clear();
    for (const std::string& d : drives_())
        driveList_->addItem(qs(d));
    // The first drive is preselected. An empty list leaves index -1, which viewClicked refuses.
    if (driveList_->count() > 0)
        driveList_->setCurrentIndex(0);
}

void UsbImportWindow::activate()
{
    check_->clear();
    message_->clear();
    setDirectoryShown(false);
    refreshDrives();
    // The demo folder carries a sample drive; offering it saves typing its path.
    const QString sample = QDir(qs(config_.folder())).filePath(QStringLiteral("usb-flash"));
    if (directory_->text().isEmpty() && QDir(sample).exists())
        directory_->setText(QDir::toNativeSeparators(sample));
    // The selected blank is kept by its name across the reload; with duplicate names the first
    // exact match is restored.
    const QString kept = blanks_->selectedItems().isEmpty() ? QString() : blanks_->selectedItems().front()->text();
    blanks_->clear();
    for (int b = 0; b < reports_.blanks.size(); ++b)
        blanks_->addItem(qs(reports_.blanks.at(b).name));
    if (!kept.isEmpty()) {
        const auto found = blanks_->findItems(kept, Qt::MatchExactly);
        if (!found.isEmpty())
            blanks_->setCurrentItem(found.front());
    }
    // A period chosen during an earlier opening is not reused.
    periodChosen_ = false;
}

void UsbImportWindow::run()
{
    activate();
    exec();
}

void UsbImportWindow::dateClicked()
{
    check_->clear();
    const int row = blanks_->currentRow();
    // currentRow can be in range while nothing is selected, so the item must also be selected.
    if (row < 0 || row >= reports_.blanks.size() || !blanks_->currentItem() || !blanks_->currentItem()->isSelected()) {
        periodChosen_ = false;
        return say(blanks_, QString::fromUtf8(usb::kChooseBlankMessage));
    }
    ReportBlank& blank = reports_.blanks.at(row);
    reports_.blanks.setCurrent(&blank);
    // The hours setting is reset to the controller's before the period dialog uses it.
    reports_.hours.current = reports_.hours.controller;
    periodChosen_ = period_->ask(blank.type, reports_.period, reports_.hours.current);
    message_->setText(periodChosen_ ? qs(periodCaption(blank.type, reports_.period)) : QString());
}

void UsbImportWindow::viewClicked()
{
    check_->clear();
    const int row = blanks_->currentRow();
    if (row < 0 || row >= reports_.blanks.size() || !blanks_->currentItem() || !blanks_->currentItem()->isSelected())
        return say(blanks_, QString::fromUtf8(usb::kChooseBlankMessage));
    if (!periodChosen_)
        return say(date_, QString::fromUtf8(usb::kChoosePeriodMessage));
    const bool directory = toggle_->isChecked();
    // Directory mode takes the trimmed typed text; drive mode takes the combo's entry, which must
    // have a valid index.
    const QString root = directory ? directory_->text().trimmed() : driveList_->currentText();
    if (root.isEmpty() || (!directory && driveList_->currentIndex() < 0))
        return say(directory ? static_cast<QWidget*>(directory_) : driveList_, QString::fromUtf8(usb::kChooseDriveMessage));

    ReportBlank& blank = reports_.blanks.at(row);
    reports_.blanks.setCurrent(&blank);
    // The build runs on a view of the blank. Afterwards takeDroppedOperations gets that view,
    // where buildFlashReport may have set operations to 0.
    ArchiveReportBlank view = reportBlankView(blank);
    // Diagnostics go to a dated file in the configuration folder for the length of this build
    // only.
    usb::DatedFileLog diag(clock_, config_.folder());
    ReportTable table;
    op_.setBusy(true);
    const usb::FlashReportOutcome out =
        usb::buildFlashReport(view, reports_.period, root.toStdString(), serial_->text().toStdString(), table, &diag,
                              localeDecimalSeparator());
    op_.setBusy(false);
    takeDroppedOperations(view, blank);
    switch (out.build) {
    case usb::FlashBuild::SerialError:
        return say(serial_, qs(out.message));
    case usb::FlashBuild::FileError:
        // File errors go to the operator's message box rather than to a field.
        op_.message(MessageKind::Error, out.message);
        return;
    case usb::FlashBuild::NoFile:
        return say(serial_, qs(out.message));
    case usb::FlashBuild::Built:
        break;
    }
    // A build without rows leaves the previous reports_.table in place and opens no preview.
    if (table.rowCount > 0) {
        reports_.table = table;
        if (preview_)
            preview_();
    }
}

} // namespace kv
