// The channel and line settings window driven as the operator drives it, on the offscreen
// platform: clicks on radio buttons and check boxes, typing, the save and exit buttons.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "Control.h"
#include "Refusal.h"
#include "Screenshot.h"
#include "channels/ui/SettingsWindow.h"

using namespace kv;

namespace {

// The settings of a controller on a four-wire current loop, as read from a configuration.
ChannelSettings loopSettings()
{
    ChannelSettings s;
    s.port = 2;
    s.channelType = 1;
    s.blok1 = 1;
    s.speed = 3;
    s.setNumber = 12;
    s.multNumb = 4;
    s.prot = 0;
    s.crc = 0;
    s.channel = 0;
    s.codePC = 0x1F;
    s.speedPC = 4;
    s.phone = "kept";
    return s;
}

} // namespace

// Tests the settings window by driving it through mouse and keyboard events. Each test function
// gets a fresh window from init(). Helpers find child widgets by object name, so renaming a widget
// in the window breaks these tests.
class TestSettingsWindow : public QObject {
    Q_OBJECT
private:
    // Created in init() and destroyed in cleanup(), so no state leaks from one test function into
    // the next. Within one test, open() can be called again to start a new activation of the same
    // window.
    std::unique_ptr<SettingsWindow> win_;

    template <class T>
    T* get(const char* name) { return test::control<T>(win_.get(), name); }
    QGroupBox* group(const char* name) { return get<QGroupBox>(name); }
    // Only direct children are returned, so buttons inside nested widgets are not counted. The
    // order is the child order, which the tab test relies on when it indexes [2] for Com3 and [1]
    // for the chosen link.
    QList<QRadioButton*> buttons(const char* name)
    {
        return group(name)->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    }
    // The texts are returned exactly as shown, including leading spaces such as "  2400 бод". The
    // comparisons below keep those spaces.
    QStringList items(const char* name)
    {
        QStringList out;
        for (QRadioButton* b : buttons(name))
            out << b->text();
        return out;
    }
    // Returns an empty string when no button in the group is checked, as happens when the settings
    // name a port the window does not list.
    QString chosen(const char* name)
    {
        for (QRadioButton* b : buttons(name))
            if (b->isChecked())
                return b->text();
        return {};
    }
    // Clicks an item the operator can see.
    void choose(const char* groupName, const QString& text)
    {
        for (QRadioButton* b : buttons(groupName))
            if (b->text() == text) {
                // QVERIFY2 inside a void helper returns only from the helper. The failure is
                // recorded, but the calling test keeps running its later checks.
                QVERIFY2(b->isVisible(), qPrintable(text));
                // On the round mark: the button may be wider than its text.
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
                return;
            }
        // Reached only when no text matches exactly, including leading or trailing spaces as in "
        // 19200 бод" or "Цифровой ".
        QFAIL(qPrintable(QStringLiteral("no item ") + text));
    }
    void tick(const char* name)
    {
        QCheckBox* box = get<QCheckBox>(name);
        QVERIFY(box->isVisible());
        // A click toggles the box, so two calls restore its state; the wiring-detection test
        // relies on this.
        QTest::mouseClick(box, Qt::LeftButton);
    }
    void type(const char* name, const QString& text)
    {
        QLineEdit* e = get<QLineEdit>(name);
        QVERIFY(e->isVisible());
        // Focus first, so that later focus checks and the keystrokes both go to this field.
        e->setFocus();
        e->selectAll();
        // Select-all plus Backspace empties the field; an empty text then leaves it empty.
        QTest::keyClick(e, Qt::Key_Backspace);
        // The text goes in one keystroke at a time, so the field's input rules act on each
        // character: per the tests, "7g" leaves "7", "7f" shows "7F" and "1x5" shows "15".
        QTest::keyClicks(e, text);
    }
    // Button1 is the save button; callers then check saved() or expectStaysOpenQuietly().
    void clickSave() { QTest::mouseClick(get<QPushButton>("Button1"), Qt::LeftButton); }
    bool white(const char* name)
    {
        QGroupBox* g = group(name);
        // Both conditions are needed: a white palette without autoFillBackground would not be
        // painted.
        return g->autoFillBackground() && g->palette().color(QPalette::Window) == QColor(Qt::white);
    }
    // isVisible() is false when any ancestor is hidden, so a field inside a hidden panel counts as
    // not shown.
    bool shown(const char* name) { return win_->findChild<QWidget*>(QString::fromLatin1(name))->isVisible(); }
    // This is the application-wide focus widget, which is meaningful only while the window is
    // active; open() waits for that.
    QWidget* focused() { return QApplication::focusWidget(); }

    void open(const ChannelSettings& s)
    {
        // activate() loads the settings; show and activateWindow follow. The wait makes sure focus
        // and key events reach the window on the offscreen platform before the test acts.
        win_->activate(s);
        win_->show();
        win_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(win_.get()));
    }
    // The window stays open after a failed save and no other window (a message box) came up.
    void expectStaysOpenQuietly()
    {
        QVERIFY(win_->isVisible());
        QVERIFY(!win_->saved());
        // Any other visible top-level widget, such as a message box raised by a refusal, fails the
        // check and is named by its objectName.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(w == win_.get() || !w->isVisible(), qPrintable(w->objectName()));
    }

    static void dropSizeHintNotes(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // The offscreen platform says so each time a window that follows its content resizes.
        if (text.contains(QStringLiteral("propagateSizeHints")))
            return;
        // Every other message goes on to the handler that was in place before initTestCase, so it
        // still reaches the test log.
        previousHandler(type, context, text);
    }
    // Declared static inline so the static handler can reach it without a separate definition.
    static inline QtMessageHandler previousHandler = nullptr;

private Q_SLOTS:
    // Installed once for the whole run and put back in cleanupTestCase.
    void initTestCase() { previousHandler = qInstallMessageHandler(dropSizeHintNotes); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    // A new window for each test function, so no choice or refusal colour carries over.
    void init() { win_ = std::make_unique<SettingsWindow>(); }
    void cleanup() { win_.reset(); }

    void activationShowsTheSettingsInMemory()
    {
        ChannelSettings s = loopSettings();
        // With blok1 at 0 the window shows the basic variant, which offers seven links and no
        // protocol panel.
        s.blok1 = 0;
        open(s);
        QCOMPARE(win_->windowTitle(), QStringLiteral("Настройки последовательного порта и параметров обмена"));
        QCOMPARE(get<QLabel>("StatusPanel0")->text(), QStringLiteral("настройки обмена для контроллера"));
        QCOMPARE(chosen("RadioGroup1"), QStringLiteral("Com3"));
        QCOMPARE(chosen("RadioGroup4"), QStringLiteral("ЗЕНТАР 10 базовый"));
        QCOMPARE(items("RadioGroup2"),
                 (QStringList{QStringLiteral("RS 232"), QStringLiteral("ИРПС"),
                              QStringLiteral("ИСМ-1200 (выделенная линия)"), QStringLiteral("Hayes-модем"),
                              QStringLiteral("Мультиплексор токовой петли"), QStringLiteral("RS 485+"),
                              QStringLiteral("GSM-модем")}));
        QCOMPARE(chosen("RadioGroup2"), QStringLiteral("ИРПС"));
        QCOMPARE(group("RadioGroup3")->title(), QStringLiteral("Скорость обмена"));
        QCOMPARE(items("RadioGroup3").size(), 7);
        QCOMPARE(items("RadioGroup3").last(), QStringLiteral(" 19200 бод"));
        // The test expects the stored speed 3 to select the "  2400 бод" button among the seven
        // speeds of this link.
        QCOMPARE(chosen("RadioGroup3"), QStringLiteral("  2400 бод"));
        QCOMPARE(get<QLineEdit>("Edit1")->text(), QStringLiteral("12"));
        QCOMPARE(get<QLineEdit>("Edit1")->toolTip(),
                 QStringLiteral("Номер коммутатора или сетевой номер ЗЕНТАР в десятичном виде"));
        QCOMPARE(get<QComboBox>("ComboBox1")->currentText(), QStringLiteral("Основной канал"));
        // codePC 0x1F is shown as the hex text "1F", without a prefix.
        QCOMPARE(get<QLineEdit>("Edit6")->text(), QStringLiteral("1F"));
        QCOMPARE(get<QComboBox>("ComboBox2")->currentText(), QStringLiteral("100"));
        QVERIFY(!shown("Panel2"));   // no protocol choice for the basic variant
        QVERIFY(!shown("Panel1"));
        QVERIFY(!shown("Panel3"));
        QVERIFY(!shown("Edit2"));
        QVERIFY(shown("CheckBox1"));
        QVERIFY(shown("ComboBox1"));
    }

    void canBusLinkWithWiringDetection()
    {
        ChannelSettings s = loopSettings();
        // blok1 3 with avto set yields ten links ending in Can-Bus, and the stored type 1 appears
        // as its four-wire entry.
        s.blok1 = 3;
        s.avto = true;
        open(s);
        QCOMPARE(items("RadioGroup2").size(), 10);
        QCOMPARE(items("RadioGroup2").last(), QStringLiteral("Can-Bus"));
        QCOMPARE(chosen("RadioGroup2"), QStringLiteral("ИРПС (4x-проводн)"));
        // Choosing Can-Bus shows Panel3 and hides the wiring check box and the channel combo. It
        // also renames the speed group and narrows it to one speed, already chosen.
        choose("RadioGroup2", QStringLiteral("Can-Bus"));
        QVERIFY(shown("Panel3"));
        QVERIFY(!shown("Panel2"));
        QVERIFY(!shown("CheckBox1"));
        QVERIFY(!shown("ComboBox1"));
        QCOMPARE(group("RadioGroup3")->title(), QStringLiteral("Скорость обмена компьютер-адаптер"));
        QCOMPARE(items("RadioGroup3"), QStringList{QStringLiteral("115200 бод")});
        QCOMPARE(chosen("RadioGroup3"), QStringLiteral("115200 бод"));
        // Lower-case hex is shown in upper case.
        type("Edit6", QStringLiteral("7f"));
        QCOMPARE(get<QLineEdit>("Edit6")->text(), QStringLiteral("7F"));
        // After a successful save the window closes. Per the checks below, Can-Bus is stored as
        // type 11, its only speed as 10, and combo index 9 as speedPC 9.
        get<QComboBox>("ComboBox2")->setCurrentIndex(9);
        clickSave();
        QVERIFY(win_->saved());
        QVERIFY(!win_->isVisible());
        QCOMPARE(win_->settings().channelType, 11);
        QCOMPARE(win_->settings().speed, 10);
        QCOMPARE(win_->settings().codePC, 0x7F);
        QCOMPARE(win_->settings().speedPC, 9);
    }

    void computerAddressMustStayBelow80()
    {
        ChannelSettings s = loopSettings();
        s.blok1 = 3;
        s.channelType = 11;
        open(s);
        // The non-hex character is refused at the keystroke, so only "7" remains.
        type("Edit6", QStringLiteral("7g"));
        QCOMPARE(get<QLineEdit>("Edit6")->text(), QStringLiteral("7"));
        // "80" passes keystroke filtering but is refused at save time.
        type("Edit6", QStringLiteral("80"));
        // Focus moves away first, so the later focus check proves the refusal put the cursor back
        // in Edit6 rather than leaving it there.
        get<QPushButton>("Button1")->setFocus();
        clickSave();
        expectStaysOpenQuietly();
        QCOMPARE(focused(), get<QLineEdit>("Edit6"));
        // "7F", the largest value below 0x80, is accepted.
        type("Edit6", QStringLiteral("7F"));
        clickSave();
        QVERIFY(win_->saved());
        QCOMPARE(win_->settings().codePC, 0x7F);
    }

    void hayesModemStoresTheModemSpeedAndItsStrings()
    {
        open(loopSettings());   // no modem in the settings: the modem fields start empty
        choose("RadioGroup2", QStringLiteral("Hayes-модем"));
        QVERIFY(shown("Panel1"));
        QVERIFY(shown("RadioGroup7"));
        QVERIFY(shown("RadioGroup8"));
        QCOMPARE(get<QLineEdit>("Edit3")->text(), QString());
        QCOMPARE(get<QLineEdit>("Edit4")->text(), QString());
        QCOMPARE(chosen("RadioGroup8"), QStringLiteral("Импульсный"));
        QCOMPARE(chosen("RadioGroup7"), QStringLiteral("Символьный"));
        QVERIFY(!get<QCheckBox>("CheckBox2")->isChecked());
        QVERIFY(!shown("Edit5"));
        choose("RadioGroup3", QStringLiteral(" 19200 бод"));

        // The refusals come one at a time in order: phone first, then init string, then minutes,
        // each moving the cursor to its own field.
        clickSave();
        expectStaysOpenQuietly();
        QCOMPARE(focused(), get<QLineEdit>("Edit3"));
        type("Edit3", QStringLiteral("2345678"));
        clickSave();
        expectStaysOpenQuietly();
        QCOMPARE(focused(), get<QLineEdit>("Edit4"));
        type("Edit4", QStringLiteral("AT V0 E0 S7=60"));

        // Ticking CheckBox2 shows the minutes field and its two labels.
        tick("CheckBox2");
        QVERIFY(shown("Edit5"));
        QVERIFY(shown("LabelMinutes1"));
        QVERIFY(shown("LabelMinutes2"));
        type("Edit5", QStringLiteral("x"));   // digits only: the field stays empty
        QCOMPARE(get<QLineEdit>("Edit5")->text(), QString());
        clickSave();
        expectStaysOpenQuietly();
        QCOMPARE(focused(), get<QLineEdit>("Edit5"));
        type("Edit5", QStringLiteral("7"));
        // The button text has a trailing space, and choose() matches it exactly.
        choose("RadioGroup7", QStringLiteral("Цифровой "));
        choose("RadioGroup8", QStringLiteral("Тональный"));
        clickSave();
        QVERIFY(win_->saved());
        const ChannelSettings& r = win_->settings();
        // Hayes is stored as type 6 and " 19200 бод" as speed 5. Choosing digital answers clears
        // simbol and choosing tone dialling clears pulse.
        QCOMPARE(r.channelType, 6);
        QCOMPARE(r.speed, 5);
        QVERIFY(r.modem);
        QCOMPARE(r.phone, std::string("2345678"));
        QCOMPARE(r.inimod, std::string("AT V0 E0 S7=60"));
        QCOMPARE(r.modemMin, 7);
        QVERIFY(!r.simbol);
        QVERIFY(!r.pulse);
    }

    void gsmModemHidesTheHayesGroupsAndStoresBothAsOne()
    {
        ChannelSettings s = loopSettings();
        s.channelType = 8;
        s.modem = true;
        s.phone = "+70001112233";
        s.inimod = "AT";
        s.simbol = false;
        s.pulse = true;
        s.modemMin = 3;
        s.prot = 1;
        // Loaded as GSM with simbol false, pulse true and minutes 3.
        open(s);
        QCOMPARE(chosen("RadioGroup2"), QStringLiteral("GSM-модем"));
        QVERIFY(shown("Panel1"));
        QVERIFY(!shown("RadioGroup7"));
        QVERIFY(!shown("RadioGroup8"));
        // With the loaded minutes of 3, the box starts ticked and Edit5 shows "3".
        QVERIFY(get<QCheckBox>("CheckBox2")->isChecked());
        QCOMPARE(get<QLineEdit>("Edit5")->text(), QStringLiteral("3"));
        QCOMPARE(get<QLineEdit>("Edit1")->text(), QStringLiteral("12"));
        // Unticking hides the minutes field, and the save then stores modemMin as 0.
        tick("CheckBox2");
        QVERIFY(!shown("Edit5"));
        clickSave();
        QVERIFY(win_->saved());
        // The GSM save writes simbol true and pulse false whatever was loaded, and speed 5
        // although speed 3 was loaded.
        QVERIFY(win_->settings().simbol);
        QVERIFY(!win_->settings().pulse);
        QCOMPARE(win_->settings().modemMin, 0);
        QCOMPARE(win_->settings().speed, 5);
    }

    void wiringDetectionSwitchesLayoutsKeepingTheLink()
    {
        open(loopSettings());
        // Ticking CheckBox1 switches to the nine-entry list and maps the stored link to its
        // four-wire form.
        tick("CheckBox1");
        QCOMPARE(items("RadioGroup2").size(), 9);
        QCOMPARE(chosen("RadioGroup2"), QStringLiteral("ИРПС (4x-проводн)"));
        tick("CheckBox1");
        choose("RadioGroup2", QStringLiteral("Мультиплексор токовой петли"));
        // Ticking again after choosing the multiplexer maps it to its two-wire entry. Choosing the
        // four-wire entry and saving stores type 9 with avto set.
        tick("CheckBox1");
        QCOMPARE(chosen("RadioGroup2"), QStringLiteral("Мультипл.ток.петли(2x-пров)"));
        choose("RadioGroup2", QStringLiteral("Мультипл.ток.петли(4x-пров)"));
        clickSave();
        QVERIFY(win_->saved());
        QCOMPARE(win_->settings().channelType, 9);
        QVERIFY(win_->settings().avto);
    }

    void theWindowKeepsOneWidthAcrossLinksAndVariants()
    {
        open(loopSettings());
        // Events are processed so the layout settles before the reference width is taken.
        QCoreApplication::processEvents();
        const int width = win_->width();
        int layouts = 0;
        for (const QString& variant : items("RadioGroup4")) {
            choose("RadioGroup4", variant);
            for (bool avto : {false, true}) {
                // The box is toggled only when it is visible and differs from the wanted state;
                // after Can-Bus, for example, it is hidden.
                if (get<QCheckBox>("CheckBox1")->isVisible() && get<QCheckBox>("CheckBox1")->isChecked() != avto)
                    tick("CheckBox1");
                // The link list is read again after each tick because wiring detection changes it.
                for (const QString& link : items("RadioGroup2")) {
                    choose("RadioGroup2", link);
                    QCoreApplication::processEvents();
                    QVERIFY2(win_->width() == width, qPrintable(variant + QStringLiteral(" / ") + link + QStringLiteral(": ") +
                                                                QString::number(win_->width()) + QStringLiteral(" != ") +
                                                                QString::number(width)));
                    ++layouts;
                }
            }
        }
        // Guards against loops that visit almost nothing, for example if a group came back empty.
        QVERIFY(layouts > 20);
    }

    void typesTheWindowDoesNotOfferShowAsRs232()
    {
        ChannelSettings s = loopSettings();
        // A type the window does not list is shown as RS 232 and saved as 0.
        s.channelType = 3;
        open(s);
        QCOMPARE(chosen("RadioGroup2"), QStringLiteral("RS 232"));
        clickSave();
        QVERIFY(win_->saved());
        QCOMPARE(win_->settings().channelType, 0);
    }

    void multiplexerWithTraditionalProtocolFixesTheNetworkNumber()
    {
        open(loopSettings());
        // Under the traditional protocol (prot 0) the multiplexer forces the network number to "0"
        // and makes the field read-only, so typed digits are ignored.
        choose("RadioGroup2", QStringLiteral("Мультиплексор токовой петли"));
        QVERIFY(shown("Edit2"));
        QLineEdit* number = get<QLineEdit>("Edit1");
        QCOMPARE(number->text(), QStringLiteral("0"));
        QVERIFY(number->isReadOnly());
        QTest::keyClicks(number, QStringLiteral("5"));
        QCOMPARE(number->text(), QStringLiteral("0"));
        QVERIFY(!shown("RadioGroup6"));

        // FT1.2 makes the number editable and shows the CRC group.
        choose("RadioGroup5", QStringLiteral("FT1.2"));
        QVERIFY(!number->isReadOnly());
        QVERIFY(shown("RadioGroup6"));
        type("Edit1", QStringLiteral("1x5"));
        QCOMPARE(number->text(), QStringLiteral("15"));
        // Both an empty count and "300" are refused with the cursor in Edit2, while "6" is
        // accepted. The save then stores type 7, number 15, count 6, prot 1 and crc 2 for the
        // chosen CRC text.
        type("Edit2", QString());
        clickSave();
        expectStaysOpenQuietly();
        QCOMPARE(focused(), get<QLineEdit>("Edit2"));
        type("Edit2", QStringLiteral("300"));
        clickSave();
        expectStaysOpenQuietly();
        QCOMPARE(focused(), get<QLineEdit>("Edit2"));
        type("Edit2", QStringLiteral("6"));
        choose("RadioGroup6", QStringLiteral("CRC передается вместо КС и конца кадра"));
        clickSave();
        QVERIFY(win_->saved());
        QCOMPARE(win_->settings().channelType, 7);
        QCOMPARE(win_->settings().setNumber, 15);
        QCOMPARE(win_->settings().multNumb, 6);
        QCOMPARE(win_->settings().prot, 1);
        QCOMPARE(win_->settings().crc, 2);
    }

    void networkNumberMustBeGivenAndFitTheConfiguration()
    {
        open(loopSettings());
        type("Edit1", QString());
        clickSave();
        expectStaysOpenQuietly();
        QCOMPARE(focused(), get<QLineEdit>("Edit1"));
        // 128 is refused and 127 accepted, matching the refusal text "от 0 до 127" below.
        type("Edit1", QStringLiteral("128"));
        clickSave();
        expectStaysOpenQuietly();
        QCOMPARE(focused(), get<QLineEdit>("Edit1"));
        type("Edit1", QStringLiteral("127"));
        clickSave();
        QVERIFY(win_->saved());
        QCOMPARE(win_->settings().setNumber, 127);
    }

    void missingChoicesTurnTheirGroupWhite()
    {
        ChannelSettings s = loopSettings();
        s.port = 9;      // no such port
        s.channel = 7;   // no such channel
        open(s);
        // Port 9 leaves no port button checked. The group turns white only when a save is refused,
        // not on opening.
        QCOMPARE(chosen("RadioGroup1"), QString());
        QVERIFY(!white("RadioGroup1"));
        clickSave();
        expectStaysOpenQuietly();
        QVERIFY(white("RadioGroup1"));
        // Choosing a port removes the white. The next refusal then falls on the unknown channel
        // and moves focus to its combo.
        choose("RadioGroup1", QStringLiteral("Com1"));
        clickSave();
        expectStaysOpenQuietly();
        QVERIFY(!white("RadioGroup1"));
        QCOMPARE(focused(), get<QComboBox>("ComboBox1"));
        get<QComboBox>("ComboBox1")->setCurrentIndex(1);
        clickSave();
        QVERIFY(win_->saved());
        // Com1 is stored as port 0 and combo index 1 as channel 1.
        QCOMPARE(win_->settings().port, 0);
        QCOMPARE(win_->settings().channel, 1);

        // The next activation starts with every group in its normal colour.
        s.port = 9;
        // A new activation with the same bad port turns white again only on save, and opening with
        // good settings clears the white.
        open(s);
        clickSave();
        QVERIFY(white("RadioGroup1"));
        open(loopSettings());
        QVERIFY(!white("RadioGroup1"));
    }

    void eachRefusalSaysWhyUntilTheFieldChanges()
    {
        ChannelSettings hayes = loopSettings();
        hayes.blok1 = 3;
        hayes.prot = 1;
        hayes.channelType = 6;
        hayes.modem = true;
        hayes.phone = "";
        hayes.inimod = "AT V0 E0 S7=60";
        ChannelSettings noPort = loopSettings();
        noPort.port = 9;
        // Each case opens its own settings, optionally types a bad value, expects the refusal on
        // one field, mends it and saves.
        struct Case {
            const char* what;
            ChannelSettings settings;
            const char* typedInto;   // then typed over with `typed`, or null
            QString typed;
            const char* field;
            QString reason;
            const char* mend;        // a text field typed into, or a radio group clicked
            QString mendWith;
        };
        const Case cases[] = {
            {"network number 999999", loopSettings(), "Edit1", QStringLiteral("999999"), "Edit1",
             QStringLiteral("Сетевой номер контроллера - от 0 до 127"), "Edit1", QStringLiteral("12")},
            {"empty network number", loopSettings(), "Edit1", QString(), "Edit1",
             QStringLiteral("Не указан сетевой номер контроллера"), "Edit1", QStringLiteral("1")},
            {"empty phone number", hayes, nullptr, {}, "Edit3", QStringLiteral("Не указан номер телефона контроллера"),
             "Edit3", QStringLiteral("84951234567")},
            {"no port chosen", noPort, nullptr, {}, "RadioGroup1", QStringLiteral("Не выбран последовательный порт"),
             "RadioGroup1", QStringLiteral("Com1")},
        };
        auto* status = get<QStatusBar>("StatusBar1");
        for (const Case& c : cases) {
            open(c.settings);
            // Cases without typedInto are refused on the settings as loaded.
            if (c.typedInto)
                type(c.typedInto, c.typed);
            clickSave();
            expectStaysOpenQuietly();
            QWidget* field = get<QWidget>(c.field);
            KV_VERIFY_REFUSED(field, c.reason, status);
            // The picture is named after the refused field.
            test::refusalShot(win_.get(), QStringLiteral("refused-settings-%1.png").arg(c.field));
            // A refused text field gets the cursor and is mended by typing; a refused radio group
            // is mended by clicking a button.
            if (qobject_cast<QLineEdit*>(field)) {
                QCOMPARE(focused(), field);   // the old way still holds: the cursor is in the field
                type(c.mend, c.mendWith);
            } else {
                choose(c.mend, c.mendWith);
            }
            KV_VERIFY_NOT_REFUSED(field);
            // Once the field changes, the status message is cleared and the tooltip no longer
            // holds the reason.
            QVERIFY2(status->currentMessage().isEmpty(), c.what);
            QVERIFY2(field->toolTip() != c.reason, c.what);
            clickSave();
            QVERIFY2(win_->saved(), c.what);
        }
        // A saved window opened again shows no old refusal, and the network number's own hint is back.
        open(loopSettings());
        // The refused save leaves the window open; reopening must still show no refusal and
        // restore the field's own tooltip.
        type("Edit1", QStringLiteral("999999"));
        clickSave();
        open(loopSettings());
        KV_VERIFY_NOT_REFUSED(get<QWidget>("Edit1"));
        QCOMPARE(get<QLineEdit>("Edit1")->toolTip(), QStringLiteral("Номер коммутатора или сетевой номер ЗЕНТАР в десятичном виде"));
    }

    void variantChoiceReturnsToTheStoredLink()
    {
        ChannelSettings s = loopSettings();
        s.blok1 = 3;
        s.channelType = 8;
        s.prot = 1;
        open(s);
        // blok1 3 with GSM under prot 1 shows the protocol panel and the CRC group.
        QVERIFY(shown("Panel2"));
        QVERIFY(shown("RadioGroup6"));
        choose("RadioGroup2", QStringLiteral("Can-Bus"));
        // Can-Bus is not among the basic variant's links, so the link returns to the stored GSM
        // rather than staying on the last link clicked.
        choose("RadioGroup4", QStringLiteral("ЗЕНТАР 10 базовый"));
        QCOMPARE(items("RadioGroup2").size(), 7);
        QCOMPARE(chosen("RadioGroup2"), QStringLiteral("GSM-модем"));
        QVERIFY(!shown("Panel2"));
        QVERIFY(shown("Panel1"));
        QVERIFY(!shown("Panel3"));
        QCOMPARE(group("RadioGroup3")->title(), QStringLiteral("Скорость обмена"));
        // Moving back to a variant with protocol choice shows Panel2 again.
        choose("RadioGroup4", QStringLiteral("ЗЕНТАР 10 минимальный"));
        QVERIFY(shown("Panel2"));
    }

    void exitAndEscapeLeaveTheSettingsAlone()
    {
        ChannelSettings s = loopSettings();
        open(s);
        choose("RadioGroup1", QStringLiteral("Com8"));
        // Button2 closes without saving, and settings() still gives the loaded port 2.
        QTest::mouseClick(get<QPushButton>("Button2"), Qt::LeftButton);
        QVERIFY(!win_->isVisible());
        QVERIFY(!win_->saved());
        QCOMPARE(win_->settings().port, 2);

        open(s);
        choose("RadioGroup1", QStringLiteral("Com8"));
        // Escape behaves like the exit button.
        QTest::keyClick(win_.get(), Qt::Key_Escape);
        QVERIFY(!win_->isVisible());
        QVERIFY(!win_->saved());
    }

    void editRunsModallyAndChangesTheSettingsInPlaceOnSave()
    {
        ChannelSettings s = loopSettings();
        s.timTc = 44;
        // A zero-delay timer fires inside the modal loop that edit() starts, so the lambda drives
        // the window while edit() blocks. A QVERIFY in the lambda returns only from the lambda.
        QTimer::singleShot(0, this, [this] {
            QVERIFY(win_->isModal() && win_->isVisible());
            choose("RadioGroup1", QStringLiteral("Com5"));
            QLineEdit* number = get<QLineEdit>("Edit1");
            number->setFocus();
            QTest::keyClick(number, Qt::Key_Return);   // the default button saves
        });
        // On save, edit() returns true and writes back into s. Com5 becomes port 4, counting from
        // Com1 as 0, while fields the window does not show, such as timTc and the phone, stay as
        // they were.
        QVERIFY(win_->edit(s));
        QCOMPARE(s.port, 4);
        QCOMPARE(s.timTc, 44);
        QCOMPARE(s.phone, std::string("kept"));

        QTimer::singleShot(0, this, [this] {
            choose("RadioGroup1", QStringLiteral("Com1"));
            QTest::mouseClick(get<QPushButton>("Button2"), Qt::LeftButton);
        });
        // Leaving by exit returns false and leaves s untouched, despite the click on Com1.
        QVERIFY(!win_->edit(s));
        QCOMPARE(s.port, 4);
    }

    void tabVisitsEachRadioGroupOnceAndArrowsChoose()
    {
        open(loopSettings());
        QRadioButton* com3 = buttons("RadioGroup1")[2];
        com3->setFocus();
        // Tab from Com3 lands on the checked button of the next group, not on its first button.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), buttons("RadioGroup2")[1]);   // the chosen link
        // The arrow key both moves and checks the next link, so the speed list follows at once.
        QTest::keyClick(focused(), Qt::Key_Down);
        QCOMPARE(chosen("RadioGroup2"), QStringLiteral("ИСМ-1200 (выделенная линия)"));
        QCOMPARE(items("RadioGroup3").size(), 3);        // the arrow key is a choice: speeds follow
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), get<QCheckBox>("CheckBox1"));
        // Each group is a single tab stop: the check box, one button of the speed group, then
        // Edit1.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QVERIFY2(focused()->parentWidget() == group("RadioGroup3"), focused()->metaObject()->className());
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), get<QLineEdit>("Edit1"));
    }

    void screenshots()
    {
        // Skipped when no screenshot folder is set. Otherwise three layouts are saved: the modem
        // one, the Can-Bus one with wiring detection, and the multiplexer one.
        if (test::screenshotDir().isEmpty())
            QSKIP("set KV_SCREENSHOT_DIR to save pictures of the window");
        ChannelSettings s = loopSettings();
        s.blok1 = 3;
        s.prot = 1;
        s.channelType = 6;
        s.modem = true;
        s.phone = "84951234567";
        s.inimod = "AT V0 E0 S7=60";
        s.modemMin = 5;
        open(s);
        QVERIFY(test::screenshot(win_.get(), QStringLiteral("settings_short.png")));
        s.avto = true;
        s.channelType = 11;
        s.modem = false;
        open(s);
        QVERIFY(test::screenshot(win_.get(), QStringLiteral("settings_long_canbus.png")));
        s.channelType = 7;
        s.prot = 0;
        open(s);
        QVERIFY(test::screenshot(win_.get(), QStringLiteral("settings_long_mux.png")));
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "TestSettingsWindow.moc"
