/*
 * Shows a modal year-and-month chooser used by the period dialog: a bold year label over a grid of
 * month names, with buttons that step the year. pick() loads a year and month and runs the dialog.
 * On acceptance it writes back the year shown and the month under the current cell. The grid maps
 * row r and column c to month c * 3 + r + 1, both when filling the grid and when reading the
 * choice.
 */
#include "reports/ui/MonthPicker.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "reports/ReportPeriod.h"

namespace kv {

MonthPicker::MonthPicker(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPn17"));
    setWindowTitle(QStringLiteral("Выбор "));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    yearLine_ = new QLabel(this);
    yearLine_->setObjectName(QStringLiteral("Label1"));
    yearLine_->setAlignment(Qt::AlignCenter);
    QFont f = yearLine_->font();
    f.setBold(true);
    yearLine_->setFont(f);
    outer->addWidget(yearLine_);
    months_ = new QTableWidget(3, 4, this);
    months_->setObjectName(QStringLiteral("StringGrid1"));
    months_->horizontalHeader()->hide();
    months_->verticalHeader()->hide();
    months_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    months_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) {
            // For example, column 1 and row 2 give month 6.
            auto* item = new QTableWidgetItem(QString::fromUtf8(monthNameOf(c * 3 + r + 1)));
            item->setTextAlignment(Qt::AlignCenter);
            months_->setItem(r, c, item);
        }
    months_->resizeColumnsToContents();
    // Adds 16 pixels to each column after fitting it to its month name.
    for (int c = 0; c < 4; ++c)
        months_->setColumnWidth(c, months_->columnWidth(c) + 16);
    // The grid is fixed to its summed column widths and row heights plus 4 pixels in each
    // direction.
    months_->setFixedSize(months_->horizontalHeader()->length() + 4, months_->verticalHeader()->length() + 4);
    outer->addWidget(months_, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    auto add = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    connect(add("Button1", QStringLiteral("Назад")), &QPushButton::clicked, this, [this] {
        // Stepping the year does not move the selected month.
        --year_;
        showYear();
    });
    connect(add("Button2", QStringLiteral("Вперед")), &QPushButton::clicked, this, [this] {
        ++year_;
        showYear();
    });
    connect(add("Button3", QStringLiteral("Выбор")), &QPushButton::clicked, this, &QDialog::accept);
    connect(add("Button4", QStringLiteral("Отмена")), &QPushButton::clicked, this, &QDialog::reject);
    // A double-click makes the clicked cell current and closes the dialog as "Выбор" does.
    connect(months_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    outer->addLayout(row);
}

void MonthPicker::showYear() { yearLine_->setText(QString::number(year_) + QStringLiteral(" год")); }

bool MonthPicker::pick(int& year, int& month)
{
    year_ = year;
    showYear();
    // Out-of-range months are clamped first, so 0 becomes January. For example, month 5 gives m =
    // 4, which is row 1, column 1.
    const int m = std::clamp(month, 1, 12) - 1;
    months_->setCurrentCell(m % 3, m / 3);
    // Cancelling leaves year and month untouched, although year() still returns the last year
    // shown.
    if (exec() != QDialog::Accepted)
        return false;
    // A row or column index of -1 counts as 0.
    const int r = std::max(months_->currentRow(), 0), c = std::max(months_->currentColumn(), 0);
    year = year_;
    month = c * 3 + r + 1;
    return true;
}

} // namespace kv
