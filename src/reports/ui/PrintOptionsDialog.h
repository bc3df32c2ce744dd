#pragma once
#include <QDialog>

#include "reports/ReportDocument.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;

namespace kv {

// "Настройки экспорта": alignment on the page, margins in millimetres, what to do with a
// report wider than A4, the header rows of the data table, and whether the report's chart
// follows the table as a page of its own.
class PrintOptionsDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PrintOptionsDialog(QWidget* parent = nullptr);
    // Shows the options; on "OK" they are replaced (true).
    bool edit(PrintOptions& options);

private:
    QRadioButton* left_;
    QRadioButton* centre_;
    QSpinBox* margins_[4];   // left, right, top, bottom as the dialog lists them
    QRadioButton* turn_;
    QRadioButton* keep_;
    QSpinBox* header_;
    QCheckBox* chart_;
};

} // namespace kv
