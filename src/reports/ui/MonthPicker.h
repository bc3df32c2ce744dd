#pragma once
#include <QDialog>

class QLabel;
class QTableWidget;

namespace kv {

// "Выбор ": a year line and the twelve months in a 4 × 3 table, January to March in the first
// column; "Назад" and "Вперед" turn the year.
class MonthPicker final : public QDialog {
    Q_OBJECT
public:
    explicit MonthPicker(QWidget* parent = nullptr);
    // Opens on year/month; true with the chosen ones on "Выбор".
    bool pick(int& year, int& month);
    int year() const { return year_; }

private:
    void showYear();
    QLabel* yearLine_;
    QTableWidget* months_;
    int year_ = 2024;
};

} // namespace kv
