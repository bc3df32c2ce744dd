/*
 * Builds the failure report dialog: a history list, a list of the controller and its pipelines
 * with a box of four run-time values for the chosen one, a key-change list, the power-off values,
 * a status line, a progress bar and the print and exit buttons. run() queues readNow, which clears
 * everything, reads through reading_ with progress callbacks and a stoppable WindowRead scope,
 * then fills the widgets from data_. Run-value ticks go into selection_ as they are made, while
 * list and power ticks are collected only when printStatement builds the statement. The filling_
 * flag keeps ticks set by the code itself out of selection_. done() clears the window on every way
 * out.
 */
#include "online/ui/FailureReportWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "protocol/ui/WindowRead.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Appends an unchecked, checkable row to the list, so row k stands for the k-th entry given;
// printStatement maps row ticks back to entries by that index.
QListWidgetItem* checkItem(QListWidget* list, const std::string& text)
{
    auto* item = new QListWidgetItem(qs(text), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

QLabel* caption(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The constructor ends with clearAll, so the run-value box starts hidden and nothing is ticked
// before the first read.
FailureReportWindow::FailureReportWindow(OnlineParts parts, QWidget* parent) : QDialog(parent), ws_(parts.link), failures_(parts.failures), reading_(parts)
{
    setObjectName(QStringLiteral("TPn24"));
    read_ = new WindowRead(this, ws_.exchange());
    setWindowTitle(QString::fromUtf8(kFailureReportCaption));
    auto* grid = new QGridLayout(this);

    grid->addWidget(caption("История отказов ЗЕНТАР", this), 0, 0);
    history_ = new QListWidget(this);
    history_->setObjectName(QStringLiteral("RCL1"));
    history_->setMinimumSize(220, 300);
    grid->addWidget(history_, 1, 0);

    grid->addWidget(caption("Время исправной / неисправной работы контроллера и трубопр.", this), 0, 1);
    auto* middle = new QHBoxLayout;
    items_ = new QListWidget(this);
    items_->setObjectName(QStringLiteral("RLC3"));
    items_->setMinimumWidth(190);
    middle->addWidget(items_);
    runBox_ = new QGroupBox(this);
    runBox_->setObjectName(QStringLiteral("GroupBox2"));
    auto* rb = new QGridLayout(runBox_);
    itemName_ = new QLabel(runBox_);
    itemName_->setObjectName(QStringLiteral("Label10"));
    rb->addWidget(itemName_, 0, 0, 1, 2);
    // Index i is also the column in data_.runTimes and selection_.runTimes for the chosen item,
    // through tickRunValue(i, on).
    const char* boxTexts[kRunValues] = {"Время испр. работы в тек.  мес.", "Время испр. работы в пред. мес.",
                                        "Время неиспр работы в тек. мес.", "Время неиспр работы в пред.мес."};
    const char* boxNames[kRunValues] = {"Cb10", "Cb11", "Cb12", "CB13"};
    for (int i = 0; i < kRunValues; ++i) {
        runBoxes_[i] = new QCheckBox(QString::fromUtf8(boxTexts[i]), runBox_);
        runBoxes_[i]->setObjectName(QString::fromLatin1(boxNames[i]));
        runBoxes_[i]->setProperty("tag", i);
        runLabels_[i] = new QLabel(runBox_);
        runLabels_[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        runLabels_[i]->setMinimumWidth(110);
        rb->addWidget(runBoxes_[i], 1 + i, 0);
        rb->addWidget(runLabels_[i], 1 + i, 1);
        // Each box passes its own index. Toggles caused by setChecked while the window fills
        // itself arrive here too, and tickRunValue drops them while filling_ is set.
        connect(runBoxes_[i], &QCheckBox::toggled, this, [this, i](bool on) { tickRunValue(i, on); });
    }
    // An empty stretching row under the last value keeps the four rows packed at the top of the
    // box.
    rb->setRowStretch(1 + kRunValues, 1);
    // The lists keep their places when the box goes for a pipeline that is off.
    QSizePolicy keep = runBox_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    runBox_->setSizePolicy(keep);
    middle->addWidget(runBox_);
    grid->addLayout(middle, 1, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(caption("Дата изменения  ключевых \nпараметров ЗЕНТАР", this));
    keys_ = new QListWidget(this);
    keys_->setObjectName(QStringLiteral("RCL2"));
    keys_->setMinimumWidth(290);
    right->addWidget(keys_);
    power_ = new QGroupBox(this);
    power_->setObjectName(QStringLiteral("GroupBox1"));
    auto* pb = new QGridLayout(power_);
    // Index 0 becomes selection_.powerTotal and index 1 becomes selection_.powerLast in
    // printStatement.
    const char* powerTexts[2] = {kPowerTotalCaption, kPowerLastCaption};
    for (int i = 0; i < 2; ++i) {
        powerBoxes_[i] = new QCheckBox(QString::fromUtf8(powerTexts[i]), power_);
        powerBoxes_[i]->setObjectName(i == 0 ? QStringLiteral("CB1") : QStringLiteral("CB2"));
        powerLabels_[i] = new QLabel(power_);
        powerLabels_[i]->setObjectName(i == 0 ? QStringLiteral("Label5") : QStringLiteral("Label6"));
        // Each box sits on an even row with its value right-aligned on the row beneath: i = 0 uses
        // rows 0 and 1, i = 1 uses rows 2 and 3.
        pb->addWidget(powerBoxes_[i], 2 * i, 0);
        pb->addWidget(powerLabels_[i], 2 * i + 1, 0, Qt::AlignRight);
    }
    right->addWidget(power_);
    grid->addLayout(right, 0, 2, 2, 1);

    auto* bottom = new QHBoxLayout;
    auto* progressColumn = new QVBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Label7"));
    progressColumn->addWidget(status_);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    bar_->setTextVisible(false);
    // The bar stays hidden until the read's start callback sets its range and shows it.
    bar_->hide();
    progressColumn->addWidget(bar_);
    bottom->addLayout(progressColumn, 1);
    printButton_ = new QPushButton(QStringLiteral("Печать"), this);
    printButton_->setObjectName(QStringLiteral("PrintButton"));
    // Without auto-default, pressing Enter in a list does not fire Печать or Выход.
    printButton_->setAutoDefault(false);
    exit_ = new QPushButton(QStringLiteral("Выход"), this);
    exit_->setObjectName(QStringLiteral("ExitButton"));
    exit_->setAutoDefault(false);
    bottom->addWidget(printButton_);
    bottom->addWidget(exit_);
    grid->addLayout(bottom, 2, 0, 1, 3);

    connect(items_, &QListWidget::currentRowChanged, this, &FailureReportWindow::showItem);
    connect(printButton_, &QPushButton::clicked, this, &FailureReportWindow::printStatement);
    connect(exit_, &QPushButton::clicked, this, &QDialog::accept);
    clearAll();
}

int FailureReportWindow::run()
{
    ready_ = false;
    // The zero-delay timer runs readNow from exec()'s event loop, after the window is shown;
    // exec() returns only when the dialog closes.
    QTimer::singleShot(0, this, &FailureReportWindow::readNow);
    return exec();
}

void FailureReportWindow::clearAll()
{
    // Set so that the setChecked(false) calls below do not reach selection_ through tickRunValue.
    filling_ = true;
    history_->clear();
    items_->clear();
    keys_->clear();
    for (int i = 0; i < 2; ++i) {
        powerLabels_[i]->clear();
        powerBoxes_[i]->setChecked(false);
    }
    for (int i = 0; i < kRunValues; ++i) {
        runLabels_[i]->clear();
        runBoxes_[i]->setChecked(false);
    }
    itemName_->clear();
    runBox_->hide();
    status_->clear();
    // Both are value-initialised, so no data or ticks from an earlier opening survive.
    data_ = {};
    selection_ = {};
    filling_ = false;
}

void FailureReportWindow::readNow()
{
    clearAll();
    // The list shows what a controller of this version has before anything is read.
    const int pipelines = ws_.modelIndex == 1 ? 4 : 16;
    items_->addItem(QString::fromUtf8(kControllerItem));
    for (int k = 0; k < pipelines; ++k)
        items_->addItem(qs(kPipelineItem + std::to_string(k)));
    // The power-off box is shown only for modelIndex below 3.
    power_->setVisible(ws_.modelIndex < 3);
    status_->setText(QString::fromUtf8(kFailureReportWait));
    // The wait cursor pushed here is popped after the read, before either exit of this method.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the cleared lists and the wait text paint before the read holds the thread.
    ws_.pump().processEvents();

    FailureReportReading::Progress progress;
    // start sets the range to the step count, and advance adds one capped at that maximum: with 10
    // steps the bar stops at 10 even if advance comes more often.
    progress.start = [this](int steps) {
        bar_->setRange(0, steps);
        bar_->setValue(0);
        bar_->show();
    };
    progress.advance = [this] {
        bar_->setValue(std::min(bar_->maximum(), bar_->value() + 1));
        // Processing events during the read keeps the window painting and lets a close reach
        // read_, which stopped() then reports.
        ws_.pump().processEvents();
    };
    progress.stopped = [this] { return read_->stopped(); };
    // Print stays disabled while data_ is being replaced.
    printButton_->setEnabled(false);
    {
        // The read runs inside the scope returned by read_->begin(); the braces end that scope as
        // soon as reading_.read returns.
        const WindowRead::Scope stoppable = read_->begin();
        data_ = reading_.read(progress);
    }

    // Filling with filling_ set keeps programmatic ticks out of selection_.
    filling_ = true;
    for (const auto& row : data_.historyRows)
        checkItem(history_, row);
    for (const auto& change : data_.keyChanges)
        checkItem(keys_, change.rowText());
    // Rows from 1 take their names from data_; row 0 keeps the controller caption. The item index
    // is the same index used by data_.itemName and data_.itemOn.
    for (int item = 1; item < items_->count(); ++item)
        items_->item(item)->setText(qs(data_.itemName(item)));
    for (int i = 0; i < 2; ++i)
        powerLabels_[i]->setText(qs(data_.powerText(i)));
    filling_ = false;

    QApplication::restoreOverrideCursor();
    printButton_->setEnabled(true);
    bar_->hide();
    // A stopped read leaves the window empty: ready_ stays false and readDone is not emitted.
    if (data_.stopped) {
        clearAll();
        return;
    }
    // A non-zero result shows the exchange message; zero clears the wait text.
    status_->setText(data_.result != 0 ? qs(exchangeMessage(data_.result)) : QString());
    items_->setCurrentRow(0);
    // Called directly as well, so the run-value box is filled even if choosing row 0 emitted no
    // row change.
    showItem(0);
    ready_ = true;
    Q_EMIT readDone();
}

void FailureReportWindow::showItem(int item)
{
    // The box is hidden for no selection, for rows at or beyond kRunItems and for items whose
    // itemOn flag is off; its retained size keeps the lists from moving.
    if (item < 0 || item >= kRunItems || !data_.itemOn[std::size_t(item)]) {
        runBox_->hide();
        return;
    }
    filling_ = true;
    itemName_->setText(qs(data_.itemName(item)));
    for (int i = 0; i < kRunValues; ++i) {
        // Each box gets the tick stored for this item, so ticks made on one item are still there
        // when the operator returns to it.
        runLabels_[i]->setText(qs(runTimeText(data_.runTimes[std::size_t(item)][std::size_t(i)])));
        runBoxes_[i]->setChecked(selection_.runTimes[std::size_t(item)][std::size_t(i)]);
    }
    filling_ = false;
    runBox_->show();
}

void FailureReportWindow::tickRunValue(int value, bool on)
{
    // The item is the list's current row and value is the box index; ticks during filling or with
    // no valid row are dropped.
    const int item = items_->currentRow();
    if (filling_ || item < 0 || item >= kRunItems)
        return;
    selection_.runTimes[std::size_t(item)][std::size_t(value)] = on;
}

void FailureReportWindow::printStatement()
{
    // Row k of the history list maps to selection_.history[k]; rows past kFailureStoreEntries are
    // not read.
    for (int k = 0; k < history_->count() && k < kFailureStoreEntries; ++k)
        selection_.history[std::size_t(k)] = history_->item(k)->checkState() == Qt::Checked;
    // Same mapping for the key changes, capped at kKeyChangeRecords.
    for (int r = 0; r < keys_->count() && r < kKeyChangeRecords; ++r)
        selection_.keyChanges[std::size_t(r)] = keys_->item(r)->checkState() == Qt::Checked;
    selection_.powerTotal = powerBoxes_[0]->isChecked();
    selection_.powerLast = powerBoxes_[1]->isChecked();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The print dates are read when the statement is built, under the wait cursor, not during the
    // opening read.
    const FailureReportReading::PrintDates dates = reading_.readPrintDates();
    const FailureStatement statement = buildFailureStatement(data_, selection_, failures_.store, dates,
                                                             ws_.modelIndex, failures_.texts, ws_.op());
    QApplication::restoreOverrideCursor();
    // With no print handler set, the statement is built and then discarded.
    if (print_)
        print_(statement, font());
}

void FailureReportWindow::done(int result)
{
    // Every close, by Выход, by Escape or by the window frame, comes through here, so the data and
    // ticks are dropped.
    clearAll();
    QDialog::done(result);
}

} // namespace kv
