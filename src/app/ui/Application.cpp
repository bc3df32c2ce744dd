#include "app/ui/Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/ui/HelpWindow.h"

namespace kv {

namespace {

// The catalogue "qt" pulls in the installed modules' catalogues (qtbase, qtmultimedia, ...);
// a system that ships only the base module's file still gets the dialogs translated.
bool loadCatalogue(QTranslator& t, const QLocale& locale, const QString& dir)
{
    for (const QString& name : {QStringLiteral("qt"), QStringLiteral("qtbase")})
        if (t.load(locale, name, QStringLiteral("_"), dir))
            return true;
    return false;
}

} // namespace

QTranslator* installQtTranslations(const QLocale& locale)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(app);
    for (const QLocale& l : {locale, QLocale(QLocale::Russian, QLocale::Russia)}) {
        if (loadCatalogue(*translator, l, dir)) {
            QCoreApplication::installTranslator(translator);
            return translator;
        }
    }
    delete translator;
    return nullptr;
}

void setUpApplication(QApplication& app, const QLocale& locale)
{
    Q_UNUSED(app);
    QApplication::setApplicationName(QStringLiteral("kvarnik"));
    installQtTranslations(locale);
    installHelpKey();
}

} // namespace kv
