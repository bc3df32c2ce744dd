#pragma once
#include <QLocale>

namespace kv {

// The decimal separator of the operator's locale, as the core takes it: one character, the
// point where the locale's is not a plain one.
inline char localeDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 0x80 ? char(point[0].unicode()) : '.';
}

} // namespace kv
