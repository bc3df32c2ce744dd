#pragma once
#include <QString>

class QWidget;

namespace kv {

// The program's save dialogs: the file types offered as filters ("PDF (*.pdf)"), and a name
// typed without an ending takes the ending of the type chosen, so the file opens in what the
// operator meant to open it with. Empty when cancelled.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested, const QString& filters);

// `path` with the ending of `filter` ("CSV (*.csv)" gives ".csv") when its name has none.
QString withFilterSuffix(const QString& path, const QString& filter);

} // namespace kv
