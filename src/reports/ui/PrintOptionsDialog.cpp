/*
 * Edits the page options used when a report is exported: alignment, four margins, what to do with
 * an over-wide report, the header rows, and an extra chart page. edit() copies a PrintOptions into
 * the widgets and runs the dialog. On "OK" it writes each edited field back, converting the
 * margins from the millimetres shown to units. Cancelling leaves the options unchanged.
 */
#include "reports/ui/PrintOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace kv {

PrintOptionsDialog::PrintOptionsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFmFROptions"));
    setWindowTitle(QStringLiteral("Настройки экспорта"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);

    auto* align = new QGroupBox(QStringLiteral("Выравнивание на странице"), this);
    {
        auto* l = new QVBoxLayout(align);
        // Each radio pair shares its group box as parent, so Qt's auto-exclusivity allows only one
        // choice per pair.
        left_ = new QRadioButton(QStringLiteral("по левому краю"), align);
        left_->setObjectName(QStringLiteral("RadioButton1"));
        centre_ = new QRadioButton(QStringLiteral("по центру"), align);
        centre_->setObjectName(QStringLiteral("RadioButton2"));
        l->addWidget(left_);
        l->addWidget(centre_);
    }
    outer->addWidget(align);

    auto* margins = new QGroupBox(QStringLiteral("Поля (мм)"), this);
    {
        auto* f = new QFormLayout(margins);
        const char* names[4] = {"SpinEdit1", "SpinEdit2", "SpinEdit3", "SpinEdit4"};
        const char* labels[4] = {"левое", "правое", "верхнее", "нижнее"};
        for (int i = 0; i < 4; ++i) {
            margins_[i] = new QSpinBox(margins);
            margins_[i]->setObjectName(QString::fromLatin1(names[i]));
            // The wide range replaces QSpinBox's default of 0..99, so loaded margins, including
            // negative ones, are shown without being cut to that range.
            margins_[i]->setRange(INT_MIN / 4, INT_MAX / 4);
            f->addRow(QString::fromUtf8(labels[i]), margins_[i]);
        }
    }
    outer->addWidget(margins);

    auto* wide = new QGroupBox(QStringLiteral("Если ширина отчета превышает ширину А4:"), this);
    {
        auto* l = new QVBoxLayout(wide);
        turn_ = new QRadioButton(QStringLiteral("изменить ориентацию страницы"), wide);
        turn_->setObjectName(QStringLiteral("RadioButton3"));
        keep_ = new QRadioButton(QStringLiteral("сохранить, как есть"), wide);
        keep_->setObjectName(QStringLiteral("RadioButton4"));
        l->addWidget(turn_);
        l->addWidget(keep_);
    }
    outer->addWidget(wide);

    auto* table = new QGroupBox(QStringLiteral("Таблица данных"), this);
    {
        auto* l = new QHBoxLayout(table);
        l->addWidget(new QLabel(QStringLiteral("Заголовок"), table));
        header_ = new QSpinBox(table);
        header_->setObjectName(QStringLiteral("SpinEdit5"));
        // The header row count gets the same wide range.
        header_->setRange(INT_MIN / 4, INT_MAX / 4);
        l->addWidget(header_);
        l->addWidget(new QLabel(QStringLiteral("стр."), table));
        l->addStretch(1);
    }
    outer->addWidget(table);

    chart_ = new QCheckBox(QStringLiteral("Добавить страницу с графиком"), this);
    chart_->setObjectName(QStringLiteral("chartPage"));
    outer->addWidget(chart_);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отменить"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    // Both buttons only end the dialog; edit() reads the widgets only after acceptance.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
}

bool PrintOptionsDialog::edit(PrintOptions& o)
{
    // Margins are shown in millimetres; QSpinBox clamps any value outside its range.
    margins_[0]->setValue(unitsToShownMm(o.left));
    margins_[1]->setValue(unitsToShownMm(o.right));
    margins_[2]->setValue(unitsToShownMm(o.top));
    margins_[3]->setValue(unitsToShownMm(o.bottom));
    header_->setValue(o.headerRows);
    (o.landscape ? turn_ : keep_)->setChecked(true);
    (o.centre ? centre_ : left_)->setChecked(true);
    chart_->setChecked(o.chartPage);
    if (exec() != QDialog::Accepted)
        return false;
    // Written back in the order left, top, right, bottom; each spin box index keeps the meaning it
    // had when the values were loaded.
    o.left = mmToUnits(margins_[0]->value());
    o.top = mmToUnits(margins_[2]->value());
    o.right = mmToUnits(margins_[1]->value());
    o.bottom = mmToUnits(margins_[3]->value());
    // The checked button of each pair decides its flag.
    o.centre = centre_->isChecked();
    o.landscape = turn_->isChecked();
    o.headerRows = header_->value();
    o.chartPage = chart_->isChecked();
    o.evenColour = 0x1FFFFFFF;
    return true;
}

} // namespace kv
