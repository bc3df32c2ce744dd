#pragma once
#include <QDialog>

#include "reports/ReportPeriod.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class QWidget;

namespace kv {

class MonthPicker;

// "Ввод даты отчетного периода": dates (blank types 0..2; hourly blanks take one date and the
// start hour) or months (type 3, chosen with the month picker).
class PeriodDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PeriodDialog(QWidget* parent = nullptr);

    // Shows the period of a blank of `blankType`; on "Ввод" the new period is in `period`.
    bool ask(int blankType, ReportPeriod& period, int reportingHour);

    MonthPicker* monthPicker() { return picker_; }

public Q_SLOTS:
    void enterClicked();   // "Ввод"

private:
    void showMonth(QLineEdit* field, int year, int month);
    void pickMonth(int which);

    bool months_ = false;
    bool twoDates_ = true;
    ReportPeriod result_;
    int startYear_ = 0, startMonth_ = 1, endYear_ = 0, endMonth_ = 1;

    QWidget* datePanel_;
    QDateEdit* startDate_;
    QLabel* secondLabel_;
    QDateEdit* endDate_;
    QSpinBox* hour_;
    QToolButton* copyDate_;
    QWidget* monthPanel_;
    QLineEdit* startMonthField_;
    QLineEdit* endMonthField_;
    MonthPicker* picker_;
};

} // namespace kv
