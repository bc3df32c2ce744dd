#pragma once
#include <QLocale>
#include <QString>

class QApplication;
class QTranslator;

namespace kv {

// What every window of the program inherits from the application object: its name, and Qt's
// own translations, so that the buttons of message boxes and the file and print dialogs speak
// the operator's language inside a Russian program.
//
// The program sets no application display name on purpose: Qt appends it to every window
// title (" — КВАРНИК"), and a window's title is to read exactly as its caption. Message boxes
// take the program's caption themselves (QtOperator).

// Names the application and loads Qt's translations for `locale`.
void setUpApplication(QApplication& app, const QLocale& locale = QLocale::system());

// Loads Qt's own translations for `locale`, or the Russian ones when Qt has none for that
// language (the program's own texts are Russian, so a system without a translation of its own
// is better served by Russian buttons than by English ones). Returns the installed translator
// (owned by the application; its language() names what was loaded), null when no translation
// file was found at all.
QTranslator* installQtTranslations(const QLocale& locale = QLocale::system());

} // namespace kv
