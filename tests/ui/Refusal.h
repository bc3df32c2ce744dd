#pragma once
// What a window tests after it refused an entry: the field is framed in red, its tooltip and
// (when the window has one) the status line say why; after the field changes all is gone.
#include <QStatusBar>
#include <QString>
#include <QWidget>
#include <QtTest>
#include "Screenshot.h"

namespace kv::test {

inline QWidget* refusalFrame(QWidget* field)
{
    QWidget* parent = field->parentWidget();
    if (!parent)
        return nullptr;
    for (QWidget* w : parent->findChildren<QWidget*>(QStringLiteral("FieldCheckFrame"), Qt::FindDirectChildrenOnly))
        if (w->isVisible() && w->geometry().contains(field->geometry()))
            return w;
    return nullptr;
}

// QVERIFY-style check usable from helpers: returns an empty string when fine, else the fault.
inline QString refusalFault(QWidget* field, const QString& reason, QStatusBar* status = nullptr)
{
    if (!refusalFrame(field))
        return QStringLiteral("no red frame around ") + field->objectName();
    if (field->toolTip() != reason)
        return QStringLiteral("tooltip '") + field->toolTip() + QStringLiteral("' instead of '") + reason + QLatin1Char('\'');
    if (status && status->currentMessage() != reason)
        return QStringLiteral("status '") + status->currentMessage() + QStringLiteral("' instead of '") + reason +
               QLatin1Char('\'');
    return {};
}

// Leaves a picture of a window showing a refusal when KV_SCREENSHOT_DIR is set.
inline void refusalShot(QWidget* window, const QString& name)
{
    screenshot(window, name);
}

#define KV_VERIFY_REFUSED(field, reason, status)                                                                   \
    do {                                                                                                           \
        const QString fault_ = kv::test::refusalFault((field), (reason), (status));                               \
        QVERIFY2(fault_.isEmpty(), qPrintable(fault_));                                                            \
    } while (false)

#define KV_VERIFY_NOT_REFUSED(field) QVERIFY2(!kv::test::refusalFrame(field), qPrintable((field)->objectName()))

} // namespace kv::test
