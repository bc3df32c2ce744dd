/*
 * Gives the labels of several form layouts one common width, so that their fields start on the
 * same column.
 */
#include "base/ui/FormLayouts.h"

#include <algorithm>

#include <QFormLayout>
#include <QWidget>

namespace kv {

void alignFormLabels(std::initializer_list<QFormLayout*> forms)
{
    int width = 0;
    for (QFormLayout* f : forms)
        for (int r = 0; r < f->rowCount(); ++r)
            if (auto* item = f->itemAt(r, QFormLayout::LabelRole); item && item->widget())
                width = std::max(width, item->widget()->sizeHint().width());
    // This second pass runs only after every form has been measured, so each label gets the widest
    // hint of all the forms.
    for (QFormLayout* f : forms)
        for (int r = 0; r < f->rowCount(); ++r)
            if (auto* item = f->itemAt(r, QFormLayout::LabelRole); item && item->widget())
                item->widget()->setMinimumWidth(width);
}

} // namespace kv
