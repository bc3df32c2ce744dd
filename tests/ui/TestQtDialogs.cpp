// Qt's own dialogs inside the program: message boxes, the file dialog and the print dialog speak
// Russian (or the system's language), no window title gets the program's name appended, and a
// name typed into a save dialog without its ending gets the ending of the type chosen.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "Screenshot.h"
#include "WhenShown.h"
#include "app/ui/Application.h"
#include "app/ui/QtOperator.h"
#include "base/ui/SaveDialog.h"
#include "archives/Extremes.h"
#include "channels/ServiceOperations.h"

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

    // Every save dialog of the program: the operator types "отчет" and gets "отчет.pdf" (the
    // type chosen among several counts); an ending typed stays.
    void aSaveDialogAddsTheEndingOfTheChosenType()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        struct Case {
            QString filters;
            int chosen;        // the filter picked in the dialog
            QString typed;
            QString saved;     // the name the program writes
        };
        const Case cases[] = {
            {QStringLiteral("PDF (*.pdf)"), 0, QStringLiteral("отчет"), QStringLiteral("отчет.pdf")},
            {QStringLiteral("Excel (*.xlsx)"), 0, QStringLiteral("отчет"), QStringLiteral("отчет.xlsx")},
            {QStringLiteral("CSV (*.csv)"), 0, QStringLiteral("отчет"), QStringLiteral("отчет.csv")},
            {QStringLiteral("PNG (*.png);;SVG (*.svg)"), 0, QStringLiteral("график"), QStringLiteral("график.png")},
            {QStringLiteral("PNG (*.png);;SVG (*.svg)"), 1, QStringLiteral("график"), QStringLiteral("график.svg")},
            {QStringLiteral("Текст (*.txt)"), 0, QStringLiteral("Diagnostika"), QStringLiteral("Diagnostika.txt")},
            {QStringLiteral("CSV (*.csv)"), 0, QStringLiteral("данные.csv"), QStringLiteral("данные.csv")},
            {QStringLiteral("CSV (*.csv)"), 0, QStringLiteral("данные.txt"), QStringLiteral("данные.txt")},
        };
        for (const Case& c : cases) {
            bool shown = false;
            QTimer::singleShot(0, [&] {
                auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!d)
                    return;
                shown = true;
                // The type picked from the list as the operator picks it: the keyboard on the list.
                auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                for (int k = 0; k < c.chosen; ++k)
                    QTest::keyClick(types, Qt::Key_Down);
                QLineEdit* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name->setText(c.typed);
                QTest::keyClick(name, Qt::Key_Return);
            });
            const QString path = askSaveFileName(nullptr, QStringLiteral("Экспорт"), dir.path(), c.filters);
            QVERIFY2(shown, qPrintable(c.filters));
            QCOMPARE(path, dir.filePath(c.saved));
        }
        QCOMPARE(withFilterSuffix(QString(), QStringLiteral("CSV (*.csv)")), QString());   // cancelled
        QCOMPARE(withFilterSuffix(QStringLiteral("/tmp/x"), QStringLiteral("Все файлы (*)")), QStringLiteral("/tmp/x"));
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

    // The question before a command on the controller that cannot be undone answers No to a
    // hasty Enter; the refusal of a date the controller's clock cannot keep says why and what
    // it keeps.
    void irreversibleCommandsAskWithNoAsTheDefault()
    {
        QtOperator op;
        const std::pair<std::string, const char*> questions[] = {
            {kResetFailuresQuestion, "confirm-reset-failures.png"},
            {extremesRestartQuestion(3), "confirm-extremes-restart.png"},
        };
        for (const auto& [question, shot] : questions) {
            QString shown, byDefault;
            QTimer::singleShot(0, [&, shot = shot] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                shown = box->text();
                byDefault = box->defaultButton()->text().remove(QLatin1Char('&'));
                test::screenshot(box, QString::fromLatin1(shot));
                QTest::keyClick(box, Qt::Key_Return);
            });
            QVERIFY(!op.confirm(question));
            QCOMPARE(byDefault, QStringLiteral("Нет"));
            QCOMPARE(shown, QString::fromStdString(question).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        }
        QString refusal;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            refusal = box->text();
            test::screenshot(box, "refuse-clock-date.png");
            box->accept();
        });
        op.message(MessageKind::Warning, clockRefusalText({10, 0, 2150, 6, 15}));
        QVERIFY2(refusal.contains(QStringLiteral("15.06.2150")) && refusal.contains(QStringLiteral("31.12.2099")),
                 qPrintable(refusal));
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
