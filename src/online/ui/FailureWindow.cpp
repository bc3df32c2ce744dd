/*
 * Builds a fixed-size failure dialog with two areas, 0 for accumulated and 1 for current failures,
 * each a group combo over a list, plus a read-only text line, a level panel with up and down
 * arrows, a progress bar and save and exit buttons. run() gives reading_ the mode and preselected
 * page, centres the window and queues readNow, which clears the widgets, runs reading_.read under
 * a stoppable WindowRead scope, then shows the level panel in stack mode or selects the
 * preselected group in both areas in page mode. fill asks reading_ for the lines of one area and
 * group. The level arrows move reading_'s level and refill both lists, and done tells reading_ the
 * window closed.
 */
#include "online/ui/FailureWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "channels/ControllerLink.h"
#include "protocol/ui/WindowRead.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

} // namespace

FailureWindow::FailureWindow(OnlineParts parts, QWidget* parent) : QDialog(parent), ws_(parts.link), reading_(parts)
{
    setObjectName(QStringLiteral("TPn6"));
    read_ = new WindowRead(this, ws_.exchange());
    auto* grid = new QGridLayout(this);
    const char* captions[2] = {"Накопленные отказы", "Текущие отказы"};
    for (int area = 0; area < 2; ++area) {
        auto* cap = new QLabel(QString::fromUtf8(captions[area]), this);
        cap->setObjectName(area == 0 ? QStringLiteral("Label1") : QStringLiteral("Label2"));
        cap->setAlignment(Qt::AlignCenter);
        grid->addWidget(cap, 0, area);
        auto* combo = new QComboBox(this);
        combo->setObjectName(area == 0 ? QStringLiteral("ComboBox1") : QStringLiteral("ComboBox2"));
        for (const auto& g : kFailureGroupNames)
            combo->addItem(qs(g));
        // No group is chosen until readNow sets one or the operator picks one; fill ignores index
        // -1.
        combo->setCurrentIndex(-1);
        grid->addWidget(combo, 1, area);
        auto* list = new QListWidget(this);
        list->setObjectName(area == 0 ? QStringLiteral("ListBox1") : QStringLiteral("ListBox2"));
        list->setMinimumSize(360, 300);
        grid->addWidget(list, 2, area);
        groups_[area] = combo;
        lists_[area] = list;
        // activated fires only for the operator's choice, not for setCurrentIndex, which is why
        // readNow calls fill itself after setting the index.
        connect(combo, &QComboBox::activated, this, [this, area](int) { fill(area); });
    }

    // Below the accumulated list: the period text or message, and the level panel.
    auto* left = new QVBoxLayout;
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("Edit1"));
    text_->setReadOnly(true);
    left->addWidget(text_);
    levelPanel_ = new QWidget(this);
    levelPanel_->setObjectName(QStringLiteral("Panel1"));
    auto* lp = new QHBoxLayout(levelPanel_);
    lp->setContentsMargins(0, 0, 0, 0);
    levelText_ = new QLabel(levelPanel_);
    levelText_->setObjectName(QStringLiteral("Label3"));
    lp->addWidget(levelText_);
    up_ = new QToolButton(levelPanel_);
    up_->setObjectName(QStringLiteral("UpButton"));
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(levelPanel_);
    down_->setObjectName(QStringLiteral("DownButton"));
    down_->setArrowType(Qt::DownArrow);
    lp->addWidget(up_);
    lp->addWidget(down_);
    lp->addStretch();
    levelPanel_->hide();
    left->addWidget(levelPanel_);
    grid->addLayout(left, 3, 0);

    auto* right = new QVBoxLayout;
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    // The range is fixed at 0..8; start gives the amount each advance adds, kept in the "step"
    // property: with step 1 eight advances fill the bar, with step 2 four do, and the value never
    // passes 8.
    bar_->setRange(0, 8);
    bar_->setTextVisible(false);
    bar_->hide();
    right->addWidget(bar_);
    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton(QStringLiteral("Save as Txt"), this);
    save_->setObjectName(QStringLiteral("SaveButton"));
    save_->setAutoDefault(false);
    exit_ = new QPushButton(QString::fromUtf8("Выход"), this);
    exit_->setObjectName(QStringLiteral("ExitButton"));
    exit_->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(exit_);
    right->addStretch();
    right->addLayout(buttons);
    grid->addLayout(right, 3, 1);

    connect(up_, &QToolButton::clicked, this, &FailureWindow::levelUp);
    connect(down_, &QToolButton::clicked, this, &FailureWindow::levelDown);
    connect(save_, &QPushButton::clicked, this, &FailureWindow::saveAsTxt);
    connect(exit_, &QPushButton::clicked, this, &QDialog::accept);

    // The fixed size is taken from the size hint after layout, so the window cannot be resized.
    adjustSize();
    setFixedSize(sizeHint());
}

int FailureWindow::run(FailureMode mode, int preselectedPage)
{
    setWindowTitle(QString::fromUtf8(mode == FailureMode::Page ? kFailurePageCaption : kFailureStackCaption));
    reading_.setMode(mode, preselectedPage);
    ready_ = false;
    // Centred on the primary screen before showing; with no primary screen it keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QTimer::singleShot(0, this, &FailureWindow::readNow);
    return exec();
}

void FailureWindow::readNow()
{
    text_->clear();
    levelText_->clear();
    levelPanel_->hide();
    for (int area = 0; area < 2; ++area) {
        lists_[area]->clear();
        groups_[area]->setCurrentIndex(-1);
    }
    // The busy state set here is cleared after the read, before readDone.
    ws_.op().setBusy(true);
    ws_.pump().processEvents();
    FailureReading::Progress progress;
    progress.start = [this](int step) {
        bar_->setValue(0);
        bar_->setProperty("step", step);
        bar_->show();
    };
    progress.advance = [this] {
        bar_->setValue(std::min(bar_->maximum(), bar_->value() + bar_->property("step").toInt()));
        ws_.pump().processEvents();
    };
    {
        const WindowRead::Scope stoppable = read_->begin();
        // reading_ fills its own state; the window reads it back through text(), level() and
        // listLines().
        reading_.read(progress);
    }
    text_->setText(qs(reading_.text()));
    // A negative level means nothing was read, so the level panel stays hidden and no group is
    // chosen.
    if (reading_.level() >= 0) {
        if (reading_.mode() == FailureMode::Stack) {
            showLevel();
            levelPanel_->show();
        } else if (reading_.preselectedPage() >= 0) {
            for (int area = 0; area < 2; ++area) {
                groups_[area]->setCurrentIndex(reading_.preselectedPage());
                fill(area);
            }
        }
    }
    ws_.op().setBusy(false);
    bar_->hide();
    // Set whether or not the read was stopped.
    ready_ = true;
    Q_EMIT readDone();
}

void FailureWindow::fill(int area)
{
    const int group = groups_[area]->currentIndex();
    // Nothing is listed before a read has a level or while the combo has no group.
    if (reading_.level() < 0 || group < 0)
        return;
    lists_[area]->clear();
    for (const auto& line : reading_.listLines(area, group))
        lists_[area]->addItem(qs(line));
    // The first line is made current when the list is not empty.
    if (lists_[area]->count() > 0)
        lists_[area]->setCurrentRow(0);
}

void FailureWindow::showLevel()
{
    levelText_->setText(qs(reading_.levelText()));
    text_->setText(qs(reading_.text()));
}

void FailureWindow::levelDown()
{
    // The text line and the current list are refreshed before the accumulated one, both for the
    // combos' current groups.
    reading_.levelDown();
    showLevel();
    fill(1);
    fill(0);
}

void FailureWindow::levelUp()
{
    reading_.levelUp();
    showLevel();
    fill(1);
    fill(0);
}

void FailureWindow::saveAsTxt() { reading_.saveAsTxt(); }

void FailureWindow::done(int result)
{
    // reading_ is told before the dialog closes, on every way out.
    reading_.closed();
    QDialog::done(result);
}

} // namespace kv
