#pragma once
class QObject;

namespace kv {

// The name of the property a window or menu action carries its help context in; F1 reads it.
inline constexpr const char* kHelpContextProperty = "helpContext";

// Gives a window (or a menu action) a help context that depends on its mode; windows with one
// page need nothing, the table of help topics names them.
void setHelpContext(QObject* object, int context);

} // namespace kv
