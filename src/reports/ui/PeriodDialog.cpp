/*
 * Edits a report period in one modal dialog that has two alternative panels: date editors with an
 * hour spin box, or month fields filled through the month picker. ask() picks the visible panel
 * and editors from the blank type, loads both panels from the current period, and runs the dialog.
 * enterClicked() turns the visible inputs into result_ through periodFromMonths or
 * periodFromDates, and closes the dialog only when that succeeds. The caller's period is
 * overwritten from result_ only after acceptance. Start and end months are kept in member fields
 * rather than widgets, so the picker and the copy button edit them directly.
 */
#include "reports/ui/PeriodDialog.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "reports/ui/MonthPicker.h"
#include "text/DateTime.h"

namespace kv {

namespace {

// Converts a stored date-time number to a QDate from its year, month and day; the time of day is
// dropped.
QDate toQDate(double v)
{
    const auto c = text::decodeDateTime(v);
    return QDate(c.year, c.month, c.day);
}

// Encodes a QDate back as a whole day, the reverse of toQDate.
double fromQDate(const QDate& d) { return text::encodeDate(d.year(), d.month(), d.day()); }

QToolButton* tool(QWidget* parent, const char* name, const QString& text, const QString& hint = {})
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

} // namespace

PeriodDialog::PeriodDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPn13"));
    setWindowTitle(QStringLiteral("Ввод даты отчетного периода"));
    setModal(true);
    picker_ = new MonthPicker(this);
    auto* outer = new QVBoxLayout(this);

    datePanel_ = new QWidget(this);
    datePanel_->setObjectName(QStringLiteral("Panel1"));
    {
        auto* g = new QGridLayout(datePanel_);
        g->setContentsMargins(0, 0, 0, 0);
        auto* l1 = new QLabel(QStringLiteral("Дата начала отчетного периода"), datePanel_);
        l1->setObjectName(QStringLiteral("Label1"));
        startDate_ = new QDateEdit(datePanel_);
        startDate_->setObjectName(QStringLiteral("DateTimePicker1"));
        startDate_->setCalendarPopup(true);
        startDate_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        secondLabel_ = new QLabel(datePanel_);
        secondLabel_->setObjectName(QStringLiteral("Label2"));
        endDate_ = new QDateEdit(datePanel_);
        endDate_->setObjectName(QStringLiteral("DateTimePicker2"));
        endDate_->setCalendarPopup(true);
        endDate_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        hour_ = new QSpinBox(datePanel_);
        hour_->setObjectName(QStringLiteral("SpinEdit1"));
        hour_->setRange(0, 23);
        hour_->setWrapping(true);
        copyDate_ = tool(datePanel_, "SpeedButton1", QStringLiteral("="),
                         QStringLiteral("Присвоить Дате окончания значение Даты начала отсчетного периода"));
        // Copies only the date; the hour spin box is not involved.
        connect(copyDate_, &QToolButton::clicked, this, [this] { endDate_->setDate(startDate_->date()); });
        g->addWidget(l1, 0, 0);
        g->addWidget(startDate_, 0, 1);
        g->addWidget(secondLabel_, 1, 0);
        g->addWidget(endDate_, 1, 1);
        // The hour editor shares the end-date cell; ask() makes only one of the two visible.
        g->addWidget(hour_, 1, 1);
        g->addWidget(copyDate_, 1, 2);
    }
    outer->addWidget(datePanel_);

    monthPanel_ = new QWidget(this);
    monthPanel_->setObjectName(QStringLiteral("Panel2"));
    {
        auto* g = new QGridLayout(monthPanel_);
        g->setContentsMargins(0, 0, 0, 0);
        startMonthField_ = new QLineEdit(monthPanel_);
        startMonthField_->setObjectName(QStringLiteral("Edit1"));
        startMonthField_->setReadOnly(true);
        endMonthField_ = new QLineEdit(monthPanel_);
        endMonthField_->setObjectName(QStringLiteral("Edit2"));
        endMonthField_->setReadOnly(true);
        auto* pickStart = tool(monthPanel_, "SpeedButton2", QStringLiteral("..."));
        auto* pickEnd = tool(monthPanel_, "SpeedButton3", QStringLiteral("..."));
        auto* copy = tool(monthPanel_, "SpeedButton4", QStringLiteral("="));
        connect(pickStart, &QToolButton::clicked, this, [this] { pickMonth(0); });
        connect(pickEnd, &QToolButton::clicked, this, [this] { pickMonth(1); });
        connect(copy, &QToolButton::clicked, this, [this] {
            // Copies the start month into the end month, year included, and shows it.
            endYear_ = startYear_;
            endMonth_ = startMonth_;
            showMonth(endMonthField_, endYear_, endMonth_);
        });
        g->addWidget(new QLabel(QStringLiteral("Дата начала отчетного периода"), monthPanel_), 0, 0);
        g->addWidget(startMonthField_, 0, 1);
        g->addWidget(pickStart, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("Дата окончания отчетного периода"), monthPanel_), 1, 0);
        g->addWidget(endMonthField_, 1, 1);
        g->addWidget(pickEnd, 1, 2);
        // The copy button spans both rows.
        g->addWidget(copy, 0, 3, 2, 1);
    }
    outer->addWidget(monthPanel_);

    auto* row = new QHBoxLayout;
    auto* enter = new QPushButton(QStringLiteral("Ввод"), this);
    enter->setObjectName(QStringLiteral("Button1"));
    // As the default button, it lets Enter submit the period.
    enter->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отказ"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    cancel->setAutoDefault(false);
    connect(enter, &QPushButton::clicked, this, &PeriodDialog::enterClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addStretch(1);
    row->addWidget(enter);
    row->addWidget(cancel);
    outer->addLayout(row);
}

void PeriodDialog::showMonth(QLineEdit* field, int year, int month)
{
    field->setText(QString::fromUtf8(monthNameOf(month)) + QStringLiteral("  ") + QString::number(year));
}

void PeriodDialog::pickMonth(int which)
{
    // The references select the start or end pair, so the picker writes its choice straight into
    // the member fields; the field text changes only when the choice is accepted.
    int& y = which == 0 ? startYear_ : endYear_;
    int& m = which == 0 ? startMonth_ : endMonth_;
    if (picker_->pick(y, m))
        showMonth(which == 0 ? startMonthField_ : endMonthField_, y, m);
}

bool PeriodDialog::ask(int blankType, ReportPeriod& period, int reportingHour)
{
    // Type 3 uses months, type 1 takes one date plus the start hour, and every other type takes a
    // start date and an end date.
    months_ = blankType == 3;
    twoDates_ = blankType != 1;
    datePanel_->setVisible(!months_);
    monthPanel_->setVisible(months_);
    secondLabel_->setText(blankType == 1 ? QStringLiteral("Время начала отчетного периода")
                                         : QStringLiteral("Дата окончания отчетного периода"));
    endDate_->setVisible(twoDates_);
    copyDate_->setVisible(twoDates_);
    hour_->setVisible(!twoDates_);
    startDate_->setDate(toQDate(period.start));
    endDate_->setDate(toQDate(period.end));
    // The hour is clamped into the spin box range 0..23 before it is shown.
    hour_->setValue(std::clamp(reportingHour, 0, 23));
    // Both panels are loaded from the period whichever one is visible, so the month fields always
    // start from the period's own start and end months.
    const auto s = text::decodeDateTime(period.start), e = text::decodeDateTime(period.end);
    startYear_ = s.year;
    startMonth_ = s.month;
    endYear_ = e.year;
    endMonth_ = e.month;
    showMonth(startMonthField_, startYear_, startMonth_);
    showMonth(endMonthField_, endYear_, endMonth_);
    // Resizes the dialog to fit the panel that is now visible.
    adjustSize();
    if (exec() != QDialog::Accepted)
        return false;
    // result_ holds what enterClicked built; the only accept() calls in this dialog follow a
    // successful conversion there.
    period = result_;
    return true;
}

void PeriodDialog::enterClicked()
{
    if (months_) {
        // A rejected month range keeps the dialog open, with focus on the start field.
        if (!periodFromMonths(startYear_, startMonth_, endYear_, endMonth_, result_)) {
            startMonthField_->setFocus();
            return;
        }
        accept();
        return;
    }
    // Both dates and the hour are passed together with twoDates_; a false return keeps the dialog
    // open and puts focus on the end date.
    if (!periodFromDates(twoDates_, fromQDate(startDate_->date()), fromQDate(endDate_->date()), hour_->value(),
                         result_)) {
        endDate_->setFocus();
        return;
    }
    accept();
}

} // namespace kv
