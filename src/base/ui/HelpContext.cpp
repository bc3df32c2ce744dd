/*
 * Stores a help context in the property that F1 reads.
 */
#include "base/ui/HelpContext.h"

#include <QObject>
#include <QVariant>

namespace kv {

void setHelpContext(QObject* object, int context) { object->setProperty(kHelpContextProperty, context); }

} // namespace kv
