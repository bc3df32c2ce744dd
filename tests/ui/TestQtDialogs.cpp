// Qt's own dialogs inside the program: message boxes, the file dialog and the print dialog speak
// Russian (or the system's language), and no window title gets the program's name appended.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

#include "Screenshot.h"
#include "app/ui/Application.h"

using namespace kv;

namespace {

QStringList buttonTexts(QWidget* w)
{
    QStringList out;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(w) && !b->text().isEmpty())
            out << b->text().remove(QLatin1Char('&'));
    out.sort();
    return out;
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The test machine's locale has no Qt translation ("C"): the program falls back to Russian.
        setUpApplication(*qApp, QLocale::c());
    }

    void aLanguageWithoutItsOwnTranslationGetsRussianAndOtherLanguagesTheirOwn()
    {
        struct Case {
            QLocale locale;
            QString language;
        };
        const Case cases[] = {
            {QLocale::c(), QStringLiteral("ru")},
            {QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("ru")},
            {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("de")},
        };
        for (const Case& c : cases) {
            QTranslator* t = installQtTranslations(c.locale);
            QVERIFY2(t, qPrintable(c.locale.name()));
            QVERIFY2(t->language().startsWith(c.language), qPrintable(c.locale.name() + QLatin1Char(' ') + t->language()));
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }

    void yesNoBoxHasRussianButtons()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("КВАРНИК"), QStringLiteral("Сохранить изменения ?"),
                        QMessageBox::Yes | QMessageBox::No);
        box.show();
        QCOMPARE(buttonTexts(&box), (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
        test::screenshot(&box, "qt-yes-no.png");
        QMessageBox ok(QMessageBox::Warning, QStringLiteral("КВАРНИК"), QStringLiteral("Не определен список входных сигналов"),
                       QMessageBox::Ok | QMessageBox::Cancel);
        ok.show();
        QCOMPARE(buttonTexts(&ok), (QStringList{QStringLiteral("OK"), QStringLiteral("Отмена")}));
    }

    void fileDialogIsInRussian()
    {
        // Qt's own dialog, the one the program gets on a desktop without a platform dialog.
        QFileDialog d(nullptr, QString(), QDir::tempPath(), QStringLiteral("Звуковые файлы (*.wav);;Все файлы (*.*)"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setFileMode(QFileDialog::ExistingFile);
        d.resize(640, 400);
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("Открыть"));
        const QStringList buttons = buttonTexts(&d);
        QVERIFY2(buttons.contains(QStringLiteral("Открыть")) && buttons.contains(QStringLiteral("Отмена")),
                 qPrintable(buttons.join(QLatin1Char('|'))));
        test::screenshot(&d, "qt-file-dialog.png");
    }

    void printDialogIsInRussian()
    {
        QPrinter printer;
        QPrintDialog d(&printer);
        d.show();
        const QStringList buttons = buttonTexts(&d);
        QVERIFY2(buttons.contains(QStringLiteral("Печать")) && buttons.contains(QStringLiteral("Отмена")),
                 qPrintable(buttons.join(QLatin1Char('|'))));
        test::screenshot(&d, "qt-print-dialog.png");
    }

    void noWindowTitleGetsTheProgramNameAppended()
    {
        // Qt appends an explicitly set display name to every window title; the program sets
        // none, so the display name still follows the application name.
        const QString name = QCoreApplication::applicationName();
        QCOMPARE(name, QStringLiteral("kvarnik"));
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
        QCoreApplication::setApplicationName(name);
    }
};

QTEST_MAIN(TestQtDialogs)
#include "TestQtDialogs.moc"
