/*
 * Builds one dialog with four page widgets in a single vertical layout and shows only the page of
 * the requested mode. runPage() picks and clears that page, centres the window and blocks in
 * exec(); pages 0 and 2 start their command from a zero-delay timer once the event loop runs,
 * while pages 1, 3 and 4 wait for setClicked(). Every result passes through showOutcome(), which
 * collects confirmed_ for runPage() to return. running_ keeps a command from starting while
 * another runs, and exitClicked() (also reached by Esc and the close box) raises the stop flag,
 * restores the speed where a page may have changed it, and ends exec().
 */
#include "online/ui/ServiceWindow.h"

#include "base/ui/HelpContext.h"
#include "config/HelpContexts.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "channels/ControllerLink.h"
#include "base/ui/FieldCheck.h"
#include "text/DateTime.h"

namespace kv {

namespace {

// Each helper gives its widget an object name, so QObject::findChild can reach it by the names the
// pages list.
QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A bar starts hidden with range 0..max; progressTo() shows it only when step 1 arrives.
QProgressBar* bar(QWidget* parent, const char* name, int max)
{
    auto* b = new QProgressBar(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(0, max);
    b->setTextVisible(false);
    b->hide();
    return b;
}

// With autoDefault off, a QDialog does not make the button the default one when it takes focus, so
// Enter in the password field fires neither "Установить" nor "Выход".
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Hours and minutes change only by the arrows, and wrap around at their ends.
class ArrowSpinBox final : public QSpinBox {
public:
    // The read-only line edit blocks typing; with wrapping, the up arrow takes 23 to 0 for hours
    // and 59 to 0 for minutes.
    ArrowSpinBox(QWidget* parent, const char* name, int max) : QSpinBox(parent)
    {
        setObjectName(QString::fromLatin1(name));
        setRange(0, max);
        setWrapping(true);
        lineEdit()->setReadOnly(true);
    }
};

} // namespace

// All pages are built once here; runPage() only switches their visibility, so each widget keeps
// its object across openings.
ServiceWindow::ServiceWindow(ControllerLink& ws, QWidget* parent) : QDialog(parent), ws_(ws), ops_(ws)
{
    setObjectName(QStringLiteral("TPn5"));
    setModal(true);
    check_ = new FieldCheck(this);
    auto* outer = new QVBoxLayout(this);

    // Page 0: failure reset.
    resetPage_ = new QWidget(this);
    resetPage_->setObjectName(QStringLiteral("Panel1"));
    {
        auto* l = new QVBoxLayout(resetPage_);
        // The heading is the title of the reset mode, the same text runPage() puts in the window
        // title for mode 0.
        resetHeading_ = label(resetPage_, "Label1", QString::fromStdString(kServiceTitles[kServiceResetFailures]));
        QFont f = resetHeading_->font();
        f.setBold(true);
        resetHeading_->setFont(f);
        resetResult_ = label(resetPage_, "Label2");
        resetBar_ = bar(resetPage_, "ProgressBar1", 10);
        auto* exit = button(resetPage_, "Button1", QStringLiteral("Выход"));
        connect(exit, &QPushButton::clicked, this, &ServiceWindow::exitClicked);
        l->addWidget(resetHeading_);
        l->addWidget(resetResult_);
        l->addWidget(resetBar_);
        l->addWidget(exit, 0, Qt::AlignRight);
    }
    outer->addWidget(resetPage_);

    // Page 1: the line speed.
    speedPage_ = new QWidget(this);
    speedPage_->setObjectName(QStringLiteral("Panel2"));
    {
        auto* l = new QVBoxLayout(speedPage_);
        auto* box = new QGroupBox(QStringLiteral("Предлагаемая скорость обмена"), speedPage_);
        box->setObjectName(QStringLiteral("RadioGroup1"));
        auto* grid = new QGridLayout(box);
        speeds_ = new QButtonGroup(box);
        for (int i = 0; i < int(kServiceSpeedItems.size()); ++i) {
            auto* r = new QRadioButton(QString::fromStdString(kServiceSpeedItems[std::size_t(i)]), box);
            // The button id is the item's index, which setClicked() passes as the speed index and
            // activatePage() looks up through speedItemFor(); item 4 goes to row 1, column 1.
            speeds_->addButton(r, i);
            grid->addWidget(r, i % 3, i / 3);   // three columns, filled top to bottom
        }
        speedProgress_ = label(speedPage_, "Label3");
        speedResult_ = label(speedPage_, "Label4");
        speedBar_ = bar(speedPage_, "ProgressBar2", 8);
        auto* set = button(speedPage_, "Button2", QStringLiteral("Установить"));
        auto* exit = button(speedPage_, "Button3", QStringLiteral("Выход"));
        connect(set, &QPushButton::clicked, this, &ServiceWindow::setClicked);
        connect(exit, &QPushButton::clicked, this, &ServiceWindow::exitClicked);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(set);
        buttons->addWidget(exit);
        l->addWidget(box);
        l->addWidget(speedProgress_);
        l->addWidget(speedResult_);
        l->addWidget(speedBar_);
        l->addLayout(buttons);
    }
    outer->addWidget(speedPage_);

    // Page 2: the controller's clock.
    clockPage_ = new QWidget(this);
    clockPage_->setObjectName(QStringLiteral("Panel3"));
    {
        auto* l = new QVBoxLayout(clockPage_);
        traceText_ = label(clockPage_, "Label9");
        QFont small = traceText_->font();
        // The trace line is drawn at 80% of the label's usual size.
        small.setPointSizeF(small.pointSizeF() * 0.8);
        traceText_->setFont(small);
        clockPage_->setMinimumWidth(320);
        dateText_ = label(clockPage_, "Label7");
        timeText_ = label(clockPage_, "Label8");
        QFont big = dateText_->font();
        big.setPointSizeF(big.pointSizeF() * 1.3);
        dateText_->setFont(big);
        timeText_->setFont(big);
        auto* exit = button(clockPage_, "Button5", QStringLiteral("Выход"));
        connect(exit, &QPushButton::clicked, this, &ServiceWindow::exitClicked);
        l->addWidget(traceText_, 0, Qt::AlignRight);
        l->addWidget(dateText_);
        l->addWidget(timeText_);
        l->addWidget(exit, 0, Qt::AlignRight);
    }
    outer->addWidget(clockPage_);

    // Pages 3 and 4: the clock set and the switch to "РАБОТА", both behind the access password.
    runPage_ = new QWidget(this);
    runPage_->setObjectName(QStringLiteral("Panel4"));
    {
        auto* l = new QVBoxLayout(runPage_);
        passwordBox_ = new QGroupBox(QStringLiteral("Пароль доступа ЗЕНТАР"), runPage_);
        passwordBox_->setObjectName(QStringLiteral("GroupBox1"));
        auto* pl = new QHBoxLayout(passwordBox_);
        password_ = new QLineEdit(passwordBox_);
        password_->setObjectName(QStringLiteral("Edit1"));
        // Hexadecimal digits only; four of them are the whole 16-bit password.
        password_->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), password_));
        // The validator admits only hex digits and the limit keeps at most four of them.
        password_->setMaxLength(4);
        pl->addWidget(password_);
        timeBox_ = new QGroupBox(QStringLiteral("Установить время"), runPage_);
        timeBox_->setObjectName(QStringLiteral("GroupBox2"));
        auto* tl = new QHBoxLayout(timeBox_);
        hour_ = new ArrowSpinBox(timeBox_, "SpinEdit1", 23);
        minute_ = new ArrowSpinBox(timeBox_, "SpinEdit2", 59);
        tl->addWidget(hour_);
        tl->addWidget(new QLabel(QStringLiteral("час"), timeBox_));
        tl->addWidget(minute_);
        tl->addWidget(new QLabel(QStringLiteral("мин"), timeBox_));
        dateBox_ = new QGroupBox(QStringLiteral("Установить дату"), runPage_);
        dateBox_->setObjectName(QStringLiteral("GroupBox3"));
        auto* dl = new QHBoxLayout(dateBox_);
        date_ = new QDateEdit(dateBox_);
        date_->setObjectName(QStringLiteral("DateTimePicker1"));
        date_->setCalendarPopup(true);
        date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        dl->addWidget(date_);
        runResult_ = label(runPage_, "Label5");
        runResult_->setWordWrap(true);
        runResult2_ = label(runPage_, "Label6");
        runBar_ = bar(runPage_, "ProgressBar3", 10);
        setButton_ = button(runPage_, "Button6", QStringLiteral("Установить"));
        auto* exit = button(runPage_, "Button7", QStringLiteral("Выход"));
        connect(setButton_, &QPushButton::clicked, this, &ServiceWindow::setClicked);
        connect(exit, &QPushButton::clicked, this, &ServiceWindow::exitClicked);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(setButton_);
        buttons->addWidget(exit);
        l->addWidget(passwordBox_);
        l->addWidget(timeBox_);
        l->addWidget(dateBox_);
        l->addWidget(runResult_);
        l->addWidget(runResult2_);
        l->addWidget(runBar_);
        l->addLayout(buttons);
    }
    outer->addWidget(runPage_);
    // With a fixed-size constraint the dialog takes the size hint of the visible page only, so
    // adjustSize() in runPage() fits the window to the page being shown.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

bool ServiceWindow::runPage(int mode)
{
    // The range check comes first because mode indexes kServiceTitles and kPageHelp below.
    if (mode < kServiceResetFailures || mode > kServiceRun)
        return false;
    mode_ = mode;
    // confirmed_ is cleared on every opening, so the return value speaks only of this page's work.
    confirmed_ = false;
    resetPage_->setVisible(mode == kServiceResetFailures);
    speedPage_->setVisible(mode == kServiceChangeSpeed);
    clockPage_->setVisible(mode == kServiceReadClock);
    // Modes 3 and 4 share one page; activatePage() hides the time and date boxes and the second
    // result line for mode 4.
    runPage_->setVisible(mode == kServiceSetClock || mode == kServiceRun);
    setWindowTitle(QString::fromStdString(kServiceTitles[std::size_t(mode)]));
    // The RUN page gets a page of its own rather than whichever page the last opener left.
    static constexpr int kPageHelp[] = {help::ResetFailures, help::ChangeSpeed, help::ControllerTime,
                                        help::SetTime, help::RunMode};
    setHelpContext(this, kPageHelp[mode]);
    // The page is cleared before adjustSize(), so old result texts do not size the window.
    activatePage();
    adjustSize();
    // screen() can be null before the window has been shown; the primary screen is then used for
    // centring.
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    // The pages that work without a question start once the window is up.
    QTimer::singleShot(0, this, [this] {
        // The timer fires only inside exec(); a window already closed, or a command already
        // running, starts nothing.
        if (!isVisible() || running_)
            return;
        running_ = true;
        bool declined = false;
        if (mode_ == kServiceResetFailures) {
            const auto out = ops_.resetFailures(progressTo(resetBar_));
            showOutcome(resetResult_, out);
            // Only the reset can be declined; the clock read has no outcome to check.
            declined = out.declined;
        } else if (mode_ == kServiceReadClock) {
            const auto c = ops_.readClock();
            dateText_->setText(QString::fromStdString(c.date));
            timeText_->setText(QString::fromStdString(c.time));
        }
        running_ = false;
        // The operator did not want the reset: nothing was sent, and nothing is left to show.
        if (declined) {
            // reject() goes through exitClicked(), which ends exec() with Rejected and returns
            // from runPage().
            reject();
            return;
        }
        // The texts just shown decide the size of the page.
        adjustSize();
        if (isVisible())
            Q_EMIT pageReady();
    });
    // exec() returns only after done(), which is called from exitClicked() alone; confirmed_ then
    // holds whatever showOutcome() saw while the page was open.
    exec();
    return confirmed_;
}

void ServiceWindow::activatePage()
{
    traceText_->clear();
    // ops_.begin() runs on every opening before the page's fields are filled.
    ops_.begin();
    switch (mode_) {
    case kServiceResetFailures:
        resetResult_->clear();
        resetBar_->hide();
        break;
    case kServiceReadClock:
        dateText_->clear();
        timeText_->clear();
        break;
    case kServiceChangeSpeed:
        speedProgress_->clear();
        speedResult_->clear();
        // The radio button of the link's current speed is checked, so "Установить" without a
        // choice keeps that speed.
        speeds_->button(speedItemFor(ws_.settings().speed))->setChecked(true);
        speedBar_->hide();
        break;
    case kServiceSetClock: {
        runResult_->clear();
        runResult2_->clear();
        runResult2_->show();
        timeBox_->show();
        dateBox_->show();
        // The clock fields start from the link clock's current time, decoded into its parts.
        const auto now = text::decodeDateTime(ws_.clock().now());
        hour_->setValue(now.hour);
        minute_->setValue(now.minute);
        date_->setDate(QDate(now.year, now.month, now.day));
        // The password field is refilled with the blank password's text on each opening of pages 3
        // and 4.
        password_->setText(QString::fromStdString(passwordText(kBlankPassword)));
        runBar_->hide();
        break;
    }
    case kServiceRun:
        runResult_->clear();
        runBar_->hide();
        runResult2_->hide();
        timeBox_->hide();
        dateBox_->hide();
        password_->setText(QString::fromStdString(passwordText(kBlankPassword)));
        break;
    default:
        break;
    }
}

ServiceOperations::Progress ServiceWindow::progressTo(QProgressBar* bar)
{
    // Step 1 resets and shows the bar; later steps only move it. On the reset bar (range 0..10),
    // steps 1, 2, 3 fill it by tenths.
    return [bar](int step) {
        if (step == 1) {
            bar->setValue(0);
            bar->show();
        }
        bar->setValue(step);
    };
}

void ServiceWindow::showOutcome(QLabel* label, const ServiceOutcome& out)
{
    // Results keep their line breaks (CR) when shown.
    QString t = QString::fromStdString(out.text);
    // A result "A\rB" is shown as two lines.
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    label->setText(t);
    // confirmed_ is only ever set here, never cleared, so one confirmed outcome makes runPage()
    // return true even if later ones are not.
    if (out.confirmed)
        confirmed_ = true;
}

void ServiceWindow::setClicked()
{
    // A click while a command runs is ignored.
    if (running_)
        return;
    if (mode_ == kServiceChangeSpeed) {
        // With no radio button checked, checkedId() is -1 and the index of the current speed is
        // used instead.
        const int index = speeds_->checkedId() < 0 ? speedItemFor(ws_.settings().speed) : speeds_->checkedId();
        speedResult_->clear();
        speedProgress_->setText(QString::fromStdString(speedProgressText(index)));
        running_ = true;
        const auto out = ops_.changeSpeed(index, progressTo(speedBar_));
        running_ = false;
        // An unconfirmed change hides the bar again, so only the result text stays.
        if (!out.confirmed)
            speedBar_->hide();
        showOutcome(speedResult_, out);
        return;
    }
    // Pages 0 and 2 have no "Установить" action of their own.
    if (mode_ != kServiceRun && mode_ != kServiceSetClock)
        return;
    runResult_->clear();
    running_ = true;
    ServiceOutcome out;
    // to is declared outside the branch because the date refusal below builds its text from it; in
    // mode 4 it keeps its default values.
    ClockSetting to;
    if (mode_ == kServiceRun) {
        out = ops_.switchToRun(password_->text().toStdString(), progressTo(runBar_));
    } else {
        const QDate d = date_->date();
        to.hour = hour_->value();
        to.minute = minute_->value();
        to.year = d.year();
        to.month = d.month();
        to.day = d.day();
        out = ops_.setClock(password_->text().toStdString(), to);
        // Only the clock set fills the second result line.
        runResult2_->setText(QString::fromStdString(out.secondText));
    }
    running_ = false;
    // A missing password is reported beside the field, and the outcome is not shown, so confirmed_
    // stays as it was.
    if (out.needPassword) {
        check_->refuse(password_, QString::fromUtf8(kNoPasswordReason));
        return;
    }
    if (out.dateRefused) {
        // The refusal is shown beside the date field, so its CR breaks become spaces on one line.
        check_->refuse(date_, QString::fromStdString(clockRefusalText(to)).replace(QLatin1Char('\r'), QLatin1Char(' ')));
        return;
    }
    showOutcome(runResult_, out);
    // The new result text may wrap to more lines, so the window is sized again.
    adjustSize();
}

void ServiceWindow::exitClicked()
{
    // A command still running sees the flag at its next check and puts the cursor back.
    ops_.stop();
    // Pages 1, 3 and 4 have the speed restored on leaving; the reset and the clock read do not
    // call restoreSpeed().
    if (mode_ == kServiceChangeSpeed || mode_ == kServiceSetClock || mode_ == kServiceRun)
        ops_.restoreSpeed();
    // Leaving always ends with Rejected; what the page achieved is reported through confirmed_,
    // not the dialog's result code.
    done(QDialog::Rejected);
}

void ServiceWindow::reject()
{
    // Because Esc and the close box go through exitClicked() rather than QDialog::reject(), they
    // also raise the stop flag and restore the speed.
    exitClicked();
}

} // namespace kv
