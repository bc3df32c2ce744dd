#pragma once
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace kv {

// Alt+letter for the menus, as operators used to Windows expect: every caption in a menu bar
// and in its menus gets an underlined letter, chosen so that no two entries of one menu share
// it — the first letter of the caption, else the first letter of a later word, else any
// letter. The shown text stays the caption (Qt hides the marker), so the program's texts keep
// their meaning; an ampersand inside a caption is kept as a literal one.
void addMenuAccelerators(QMenuBar* bar);
void addMenuAccelerators(QMenu* menu);

// Gives `action` the new caption `caption`, keeping its accelerator letter when the new
// caption still has it and its siblings do not (a menu item whose text toggles).
void setAcceleratedText(QAction* action, const QString& caption);

// The caption an action shows, without the accelerator marker.
QString shownText(const QAction* action);

} // namespace kv
