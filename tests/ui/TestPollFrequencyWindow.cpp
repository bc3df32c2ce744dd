// The poll-frequency window driven as the operator drives it, on the offscreen platform:
// ticking the boxes, typing periods, saving, and leaving with or without the question.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "Control.h"
#include "Refusal.h"
#include "Screenshot.h"
#include "ScriptedOperator.h"
#include "online/ui/PollFrequencyWindow.h"

using namespace kv;

class TestPollFrequencyWindow : public QObject {
    Q_OBJECT
private:
    // Answers the window's questions from expectations set in each test, and records any question
    // that was not expected or any expectation that was never met.
    test::ScriptedOperator op_;
    std::unique_ptr<PollFrequencyWindow> win_;
    // Settings handed to activate. init resets them before each test, and settings() after a save
    // is checked against them.
    ChannelSettings held_;

    template <class T>
    T* get(const char* name) { return test::control<T>(win_.get(), name); }
    QWidget* shown(const char* name) { return get<QWidget>(name); }
    // Returns the QLineEdit inside a file-name field; the field's own name is the container
    // widget.
    QLineEdit* file(const char* name) { return get<QWidget>(name)->findChild<QLineEdit*>(); }
    // Clears the field and then types key by key, so the field's input filter applies and the
    // window sees an edit: "4x5" ends up as "45". A later "Выход" then asks whether to save.
    void retype(const char* name, const QString& text)
    {
        QLineEdit* e = get<QLineEdit>(name);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }
    void click(const char* name) { QTest::mouseClick(get<QPushButton>(name), Qt::LeftButton); }
    // Makes a fresh window on each call, activates it with held_, the telesignal flag and a work
    // folder, and waits until it is exposed so that visibility checks are meaningful.
    void open(bool telesignals)
    {
        win_ = std::make_unique<PollFrequencyWindow>(op_);
        win_->activate(held_, telesignals, "/work/folder/");
        win_->show();
        QVERIFY(QTest::qWaitForWindowExposed(win_.get()));
    }

private Q_SLOTS:
    // Gives each test the same held values. The phone is set only to show that saving leaves
    // fields outside this window untouched.
    void init()
    {
        op_ = test::ScriptedOperator();
        held_ = ChannelSettings();
        held_.timotk = 30;
        held_.timTc = 5;
        held_.voice = {"tol.wav", "fail.wav", ""};
        held_.phone = "kept";
    }
    // Fails the test with the first problem op_ recorded, such as an unexpected question or an
    // expected one that never came.
    void cleanup()
    {
        const auto p = op_.problems();
        QVERIFY2(p.empty(), p.empty() ? "" : p.front().c_str());
        win_.reset();
    }

    // With these held values, the failure box and the failure-sound box are ticked and the
    // telesignal-sound box is not. Panel1 is visible because the window was opened with
    // telesignals.
    void showsTheHeldPeriodsAndSoundFiles()
    {
        open(true);
        QCOMPARE(win_->windowTitle(), QStringLiteral("Частота опроса "));
        QVERIFY(get<QCheckBox>("CheckBox1")->isChecked());
        QCOMPARE(get<QLineEdit>("Edit1")->text(), QStringLiteral("30"));
        QCOMPARE(get<QLineEdit>("Edit2")->text(), QStringLiteral("5"));
        QVERIFY(get<QCheckBox>("CheckBox2")->isChecked());
        QCOMPARE(file("FilenameEdit1")->text(), QStringLiteral("fail.wav"));
        QVERIFY(!get<QCheckBox>("CheckBox3")->isChecked());
        QVERIFY(shown("Panel1")->isVisible());
        QVERIFY(!shown("FilenameEdit2")->isVisible());

        const QImage shot = win_->grab().toImage();
        QVERIFY(!shot.isNull());
        test::screenshot(shot, QStringLiteral("PollFrequencyWindow.png"));

        // Boxes change only what is shown.
        get<QCheckBox>("CheckBox1")->click();
        QVERIFY(!shown("Edit1")->isVisible());
        QVERIFY(!shown("Label1")->isVisible());
        get<QCheckBox>("CheckBox3")->click();
        QVERIFY(shown("FilenameEdit2")->isVisible());
        // Both boxes read "Звувой файл": each file field says which alarm it is for.
        QCOMPARE(get<QLabel>("FilenameEdit1Label")->text(), QStringLiteral("Звук отказов:"));
        QCOMPARE(get<QLabel>("FilenameEdit2Label")->text(), QStringLiteral("Звук телесигнализации:"));
        QVERIFY(get<QLabel>("FilenameEdit2Label")->isVisible());
        test::screenshot(win_.get(), QStringLiteral("poll-frequency.png"));
        // Nothing was typed, so no question is expected; one would show up as a problem in
        // cleanup.
        click("Button2");   // nothing typed: no question
        QVERIFY(!win_->isVisible());
        QVERIFY(!win_->saved());
    }

    // Unticking CheckBox2 clears voice[1]. Ticking CheckBox3 and naming a file fills voice[2].
    // voice[0] and phone come back as held.
    void savingStoresPeriodsAndSoundFilesAndNothingElse()
    {
        open(true);
        retype("Edit1", QStringLiteral("4x5"));   // letters are not taken
        QCOMPARE(get<QLineEdit>("Edit1")->text(), QStringLiteral("45"));
        retype("Edit2", QStringLiteral("12"));
        get<QCheckBox>("CheckBox3")->click();
        file("FilenameEdit2")->setText(QStringLiteral("signal.wav"));
        get<QCheckBox>("CheckBox2")->click();
        click("Button1");
        QVERIFY(win_->saved());
        QVERIFY(!win_->isVisible());
        const ChannelSettings& s = win_->settings();
        QCOMPARE(int(s.timotk), 45);
        QCOMPARE(int(s.timTc), 12);
        QCOMPARE(s.voice[0], std::string("tol.wav"));
        QCOMPARE(s.voice[1], std::string());
        QCOMPARE(s.voice[2], std::string("signal.wav"));
        QCOMPARE(s.phone, std::string("kept"));
    }

    // Opened without telesignals, Panel1 is hidden and timTc is saved as 10 rather than the held
    // 5. The unticked failure box saves timotk as 0.
    void untickedFailureWatchSavesZeroAndNoSignalsSaveTen()
    {
        open(false);
        QVERIFY(!shown("Panel1")->isVisible());
        get<QCheckBox>("CheckBox1")->click();
        click("Button1");
        QVERIFY(win_->saved());
        QCOMPARE(int(win_->settings().timotk), 0);
        QCOMPARE(int(win_->settings().timTc), 10);
    }

    // Every row lies outside 1..255 or is not a plain number, so each must be refused on the field
    // it was typed into.
    void badPeriodsKeepTheWindowOpenOnTheirField_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("failure zero") << QByteArray("Edit1") << QStringLiteral("0");
        QTest::newRow("failure empty") << QByteArray("Edit1") << QString();
        QTest::newRow("failure blanks inside") << QByteArray("Edit1") << QStringLiteral("1 2");
        QTest::newRow("failure beyond a byte") << QByteArray("Edit1") << QStringLiteral("300");
        QTest::newRow("telesignal zero") << QByteArray("Edit2") << QStringLiteral("0");
        QTest::newRow("telesignal beyond a byte") << QByteArray("Edit2") << QStringLiteral("256");
    }
    void badPeriodsKeepTheWindowOpenOnTheirField()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, typed);
        open(true);
        retype(field.constData(), typed);
        click("Button1");
        QVERIFY(win_->isVisible());
        QVERIFY(!win_->saved());
        QLineEdit* edit = get<QLineEdit>(field.constData());
        QVERIFY(edit->hasFocus());
        // The field says why, until it is typed into.
        KV_VERIFY_REFUSED(edit, QStringLiteral("Частота опроса - от 1 до 255 секунд"), nullptr);
        test::refusalShot(win_.get(), QStringLiteral("refused-poll-") + QString::fromLatin1(field) + QStringLiteral(".png"));
        // One key typed into the field removes the refusal and empties its tooltip.
        QTest::keyClick(edit, Qt::Key_5);
        KV_VERIFY_NOT_REFUSED(edit);
        QVERIFY(edit->toolTip().isEmpty());
    }

    // Each expectQuestion is set before the action that raises "Сохранить изменения ?". No closes
    // the window unsaved, and Yes saves 60. The title-bar close asks the same question as "Выход".
    void leavingAfterTypingAsksWhetherToSave()
    {
        open(true);
        retype("Edit1", QStringLiteral("60"));
        op_.expectQuestion("Сохранить изменения ?", false);
        click("Button2");
        QVERIFY(!win_->isVisible());
        QVERIFY(!win_->saved());

        open(true);
        retype("Edit1", QStringLiteral("60"));
        op_.expectQuestion("Сохранить изменения ?", true);
        win_->close();   // the window's own close button asks the same
        QVERIFY(!win_->isVisible());
        QVERIFY(win_->saved());
        QCOMPARE(int(win_->settings().timotk), 60);

        // A Yes that meets a bad period keeps the window on it.
        open(true);
        // A Yes on a refused period does not close the window; focus is left on Edit2.
        retype("Edit2", QStringLiteral("0"));
        op_.expectQuestion("Сохранить изменения ?", true);
        click("Button2");
        QVERIFY(win_->isVisible());
        QVERIFY(get<QLineEdit>("Edit2")->hasFocus());
    }
};

QTEST_MAIN(TestPollFrequencyWindow)
#include "TestPollFrequencyWindow.moc"
