/*
 * A modal settings dialog for the channel. Its state lives in a SettingsForm (form_), whose load,
 * choose, check and store functions decide the values and which panels show; this class mirrors
 * that form on widgets. Each operator click that changes the layout goes through react: collect
 * reads the widgets into form_, one choose rule changes it, and render draws it back. edit() loads
 * the given settings and runs the dialog; only when save passes checkSettingsForm does it store
 * the form, and the port values picked through PortPickerWindow, into the caller's settings.
 * keepOneWidth renders every reachable layout and pins the widest width in a spacer, once at
 * construction and again at first show.
 */
#include "channels/ui/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

#include "base/ui/FieldCheck.h"
#include "channels/ui/PortPickerWindow.h"

namespace kv {

namespace {

// Built from the view's data and length, so the views need not be null-terminated.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The stored captions break their lines with CR LF; a label wants LF alone.
QString caption(const char* utf8) { return QString::fromUtf8(utf8).remove(QChar('\r')); }

// The computer address: hexadecimal digits, letters shown in upper case.
class HexValidator final : public QValidator {
public:
    using QValidator::QValidator;
    // Upper-cases the input in place, so a typed lowercase letter shows as a capital. Any non-hex
    // character makes the whole input Invalid, which the line edit refuses as a keystroke; an
    // empty input is Acceptable.
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        for (QChar ch : input)
            if (!((ch >= QChar('0') && ch <= QChar('9')) || (ch >= QChar('A') && ch <= QChar('F'))))
                return Invalid;
        return Acceptable;
    }
};

// The validator is shared: build() creates each one with the window as parent and hands the same
// one to several fields.
QLineEdit* numberEdit(const char* name, QWidget* parent, int width, QValidator* validator)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setValidator(validator);
    e->setFixedWidth(width);
    return e;
}

QLabel* label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

} // namespace

// A group of radio buttons laid out in columns, filled column by column as the operator's
// old windows did. Only the operator's clicks (mouse, Space, arrow keys) reach onClick;
// setting the choice from the program does not. Tab reaches the group once, at its chosen
// button, and the arrow keys move the choice inside it.
class RadioGroup final : public QGroupBox {
public:
    RadioGroup(const char* name, const QString& title, int columns, QWidget* parent)
        : QGroupBox(title, parent), columns_(columns)
    {
        setObjectName(QString::fromLatin1(name));
        grid_ = new QGridLayout(this);
        grid_->setHorizontalSpacing(16);
        grid_->setVerticalSpacing(4);
    }

    // Called with the button's position on the operator's clicks only; while it is empty, clicks
    // change only the check.
    std::function<void(int)> onClick;

    const QList<QRadioButton*>& buttons() const { return buttons_; }

    // The captions in button order; setItems compares against them.
    QStringList items() const
    {
        QStringList out;
        for (QRadioButton* b : buttons_)
            out << b->text();
        return out;
    }

    // Rebuilds the buttons when the items differ; returns whether it did.
    bool setItems(const QStringList& items)
    {
        // Equal captions keep the existing buttons and their checked state, so render() can call
        // this on every pass.
        if (items == this->items())
            return false;
        // Deleting a button also drops its connections and takes it out of the grid; the new
        // buttons start unchecked, so callers set the index afterwards, as render() does.
        for (QRadioButton* b : buttons_)
            delete b;
        buttons_.clear();
        // rows is the item count divided by columns, rounded up, and items fill each column
        // downwards: 5 items in 2 columns give 3 rows, item 3 at row 0 column 1 and item 4 at row
        // 1 column 1. rows is 0 only with no items, when the loop does not run, so i % rows never
        // divides by zero.
        const int rows = items.isEmpty() ? 0 : int((items.size() + columns_ - 1) / columns_);
        for (int i = 0; i < items.size(); ++i) {
            auto* b = new QRadioButton(items[i], this);
            grid_->addWidget(b, i % rows, i / rows);
            b->show();   // at once, not when the event loop next runs: a click or Tab may come first
            // The index is captured, so onClick learns the position and not the button.
            connect(b, &QAbstractButton::clicked, this, [this, i] {
                if (onClick)
                    onClick(i);
            });
            // toggled fires for program changes too, so the Tab stop follows every change of
            // choice.
            connect(b, &QAbstractButton::toggled, this, [this] { updateTabStop(); });
            buttons_ << b;
        }
        updateTabStop();
        return true;
    }

    int itemIndex() const
    {
        for (int i = 0; i < buttons_.size(); ++i)
            if (buttons_[i]->isChecked())
                return i;
        // kNoChoice when no button is checked.
        return kNoChoice;
    }

    void setItemIndex(int index)
    {
        // An unchanged index returns early.
        if (index == itemIndex())
            return;
        // An index outside the buttons means no choice; value() yields nullptr when nothing is
        // checked, and then there is nothing to uncheck.
        if (index >= 0 && index < buttons_.size()) {
            buttons_[index]->setChecked(true);
        } else if (QRadioButton* b = buttons_.value(itemIndex())) {
            // An exclusive group refuses to lose its last choice; "nothing chosen" is a state
            // the save check must be able to see.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
        updateTabStop();
    }

    // White marks a group whose choice is missing.
    void setMissing(bool missing)
    {
        // A missing choice fills the group's background with white; clearing returns to the
        // default palette.
        if (missing) {
            QPalette p = palette();
            p.setColor(QPalette::Window, Qt::white);
            setPalette(p);
            setAutoFillBackground(true);
        } else {
            setAutoFillBackground(false);
            setPalette(QPalette());
        }
    }

private:
    void updateTabStop()
    {
        // StrongFocus goes to the checked button, or to the first when none is, and ClickFocus to
        // the others; that is what makes Tab stop once per group.
        const int chosen = itemIndex();
        for (int i = 0; i < buttons_.size(); ++i)
            buttons_[i]->setFocusPolicy(i == (chosen < 0 ? 0 : chosen) ? Qt::StrongFocus : Qt::ClickFocus);
    }

    QGridLayout* grid_;
    QList<QRadioButton*> buttons_;
    // Fixed per group by build(): port 4, protocol 3, link and speed 2, the others 1.
    int columns_;
};

SettingsWindow::SettingsWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(QStringLiteral("Настройки последовательного порта и параметров обмена"));
    setModal(true);
    // keepOneWidth renders many forms into the widgets; activate then renders the form of the
    // settings_ member as it stands at construction.
    build();
    keepOneWidth();
    activate(settings_);
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    // Shown widgets take their final style metrics only now; measure once more, then show the
    // form the window was opened with.
    if (!measuredShown_) {
        // Only the first show measures; later shows keep the width found then.
        measuredShown_ = true;
        // keepOneWidth overwrites form_ with every layout it measures, so the form the window
        // opened with is saved and restored around it.
        const SettingsForm shown = form_;
        keepOneWidth();
        form_ = shown;
        render();
        // The measuring pass rebuilt the link and speed buttons, so the tab order is set again.
        applyTabOrder();
    }
    QDialog::showEvent(event);
}

void SettingsWindow::keepOneWidth()
{
    // The window follows its content's height as panels come and go, but keeps the width of
    // its widest layout: a window that changes its width with every click on a link makes the
    // operator chase the buttons.
    int widest = 0;
    // Polishing first applies the style's metrics before anything is measured.
    ensurePolished();
    auto measure = [this, &widest] {
        render();
        for (QWidget* w : findChildren<QWidget*>())
            w->ensurePolished();
        // Hidden and rebuilt children leave cached hints behind: measure afresh.
        layout()->invalidate();
        layout()->activate();
        // Only the width is kept as a maximum; the height is left to the fixed-size layout, which
        // follows the visible panels.
        widest = std::max(widest, layout()->sizeHint().width());
    };
    // Every layout the operator can reach: each variant, with and without wiring detection,
    // each link, each protocol, with the redial minutes shown and hidden.
    for (int variant = 0; variant < int(kModelNames.size()); ++variant) {
        for (bool avto : {false, true}) {
            // Each pass starts from the default settings, so the choose steps always meet the same
            // starting form.
            form_ = loadSettingsForm(ChannelSettings{});
            chooseVariant(form_, variant);
            chooseAvto(form_, avto);
            // The number of links is read from the form after the variant and avto choices have
            // been applied to it.
            for (int link = 0; link < int(form_.links.size()); ++link) {
                chooseLink(form_, link);
                for (int prot = 0; prot < int(kProtocolCaptions.size()); ++prot) {
                    chooseProtocol(form_, prot);
                    for (bool redial : {false, true}) {
                        chooseRedial(form_, redial);
                        // One render per combination: model names times 2, times links, times
                        // protocols, times 2.
                        measure();
                    }
                }
            }
        }
    }
    const QMargins m = layout()->contentsMargins();
    // The spacer sits inside the margins, so they are subtracted: a widest hint of 700 with left
    // and right margins of 10 asks for a 680 px spacer.
    widest -= m.left() + m.right();
    // The spacer only ever grows, so the second measurement at first show cannot narrow the window
    // below the first.
    if (widest > widthKeeper_->sizeHint().width())
        widthKeeper_->changeSize(widest, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The spacer's new size takes effect only after the layout is invalidated.
    layout()->invalidate();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::build()
{
    // Digits only, any length; shared by the number, multiplexer and minutes fields.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    auto* hex = new HexValidator(this);

    // ---- Left column: port, link, speed, addressing ----
    portGroup_ = new RadioGroup("RadioGroup1", QStringLiteral("Последовательный порт"), 4, this);
    {
        QStringList ports;
        for (auto p : kPortNames)
            ports << qs(p);
        // One button per port name, in 4 columns.
        portGroup_->setItems(ports);
    }
    // The link and speed buttons are filled later by render(), since their items come from the
    // form.
    linkGroup_ = new RadioGroup("RadioGroup2", QStringLiteral("Вид связи"), 2, this);
    avtoBox_ = new QCheckBox(QStringLiteral("Автоопределение 2-х / 4-х проводной линии ИРПС / мультиплексор"), this);
    avtoBox_->setObjectName(QStringLiteral("CheckBox1"));
    speedGroup_ = new RadioGroup("RadioGroup3", QStringLiteral("Скорость обмена"), 2, this);

    auto* address = new QGridLayout;
    auto* setNumberLabel = label(caption("Сетевой номер контроллера\r\n(Dec)"), this);
    setNumberEdit_ = numberEdit("Edit1", this, 64, digits);
    setNumberEdit_->setToolTip(QStringLiteral("Номер коммутатора или сетевой номер ЗЕНТАР в десятичном виде"));
    setNumberLabel->setToolTip(setNumberEdit_->toolTip());
    setNumberLabel->setBuddy(setNumberEdit_);
    channelLabel_ = label(QStringLiteral("Тип канала подключения контроллера"), this);
    channelCombo_ = new QComboBox(this);
    channelCombo_->setObjectName(QStringLiteral("ComboBox1"));
    for (auto c : kChannelCaptions)
        channelCombo_->addItem(qs(c));
    channelLabel_->setBuddy(channelCombo_);
    multNumbLabel_ = label(QStringLiteral("Номер канала мультиплексора"), this);
    multNumbEdit_ = numberEdit("Edit2", this, 64, digits);
    multNumbLabel_->setBuddy(multNumbEdit_);
    address->addWidget(setNumberLabel, 0, 0);
    address->addWidget(setNumberEdit_, 0, 1, Qt::AlignLeft);
    address->addWidget(channelLabel_, 1, 0);
    address->addWidget(channelCombo_, 1, 1, Qt::AlignLeft);
    address->addWidget(multNumbLabel_, 2, 0);
    address->addWidget(multNumbEdit_, 2, 1, Qt::AlignLeft);
    address->setColumnStretch(2, 1);

    // What the chosen ComN stands for, and the picker that sets it by a stable name.
    portValueLabel_ = new QLabel(this);
    portValueLabel_->setObjectName(QStringLiteral("LabelPortValue"));
    // The value can be selected and copied but not edited here; pickPort changes it.
    portValueLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pickPortButton_ = new QPushButton(QStringLiteral("Выбор порта..."), this);
    pickPortButton_->setObjectName(QStringLiteral("Button3"));
    pickPortButton_->setAutoDefault(false);
    connect(pickPortButton_, &QPushButton::clicked, this, &SettingsWindow::pickPort);
    auto* portValue = new QHBoxLayout;
    portValue->addWidget(portValueLabel_, 1);
    portValue->addWidget(pickPortButton_);

    auto* left = new QVBoxLayout;
    left->addWidget(portGroup_);
    left->addLayout(portValue);
    left->addWidget(linkGroup_);
    left->addWidget(avtoBox_);
    left->addWidget(speedGroup_);
    left->addLayout(address);
    left->addStretch(1);

    // ---- Right column: variant, protocol, modem, CAN-BUS ----
    variantGroup_ = new RadioGroup("RadioGroup4", QStringLiteral("Тип комплектации ЗЕНТАР"), 1, this);
    {
        QStringList variants;
        for (auto v : kModelNames)
            variants << qs(v);
        variantGroup_->setItems(variants);
    }

    protocolPanel_ = new QWidget(this);
    protocolPanel_->setObjectName(QStringLiteral("Panel2"));
    {
        auto* l = new QVBoxLayout(protocolPanel_);
        l->setContentsMargins(0, 0, 0, 0);
        protGroup_ = new RadioGroup("RadioGroup5", QStringLiteral("Тип протокола обмена"), 3, protocolPanel_);
        QStringList prots;
        for (auto p : kProtocolCaptions)
            prots << qs(p);
        protGroup_->setItems(prots);
        crcGroup_ = new RadioGroup("RadioGroup6", QStringLiteral("Контрольная сумма"), 1, protocolPanel_);
        QStringList crcs;
        for (auto c : kCrcCaptions)
            crcs << qs(c);
        crcGroup_->setItems(crcs);
        l->addWidget(protGroup_);
        l->addWidget(crcGroup_);
    }

    modemPanel_ = new QWidget(this);
    modemPanel_->setObjectName(QStringLiteral("Panel1"));
    {
        auto* l = new QGridLayout(modemPanel_);
        l->setContentsMargins(0, 0, 0, 0);
        auto* phoneLabel = label(QStringLiteral("Номер телефона контроллера"), modemPanel_);
        phoneEdit_ = new QLineEdit(modemPanel_);
        phoneEdit_->setObjectName(QStringLiteral("Edit3"));
        phoneLabel->setBuddy(phoneEdit_);
        auto* inimodLabel = label(QStringLiteral("Строка инициализации модема"), modemPanel_);
        inimodEdit_ = new QLineEdit(modemPanel_);
        inimodEdit_->setObjectName(QStringLiteral("Edit4"));
        inimodLabel->setBuddy(inimodEdit_);
        answerGroup_ = new RadioGroup("RadioGroup7", QStringLiteral("Ответ Hayes-модема"), 1, modemPanel_);
        answerGroup_->setItems({QStringLiteral("Цифровой "), QStringLiteral("Символьный")});
        dialGroup_ = new RadioGroup("RadioGroup8", QStringLiteral("Набор номера"), 1, modemPanel_);
        dialGroup_->setItems({QStringLiteral("Импульсный"), QStringLiteral("Тональный")});
        redialBox_ = new QCheckBox(QStringLiteral("Повторный автоматический набор номера  при пропадании связи"), modemPanel_);
        redialBox_->setObjectName(QStringLiteral("CheckBox2"));
        minutesBefore_ = label(QStringLiteral("через "), modemPanel_);
        minutesBefore_->setObjectName(QStringLiteral("LabelMinutes1"));
        minutesEdit_ = numberEdit("Edit5", modemPanel_, 56, digits);
        minutesBefore_->setBuddy(minutesEdit_);
        minutesAfter_ = label(QStringLiteral("минут"), modemPanel_);
        minutesAfter_->setObjectName(QStringLiteral("LabelMinutes2"));
        auto* minutesRow = new QHBoxLayout;
        minutesRow->addSpacing(22);
        minutesRow->addWidget(minutesBefore_);
        minutesRow->addWidget(minutesEdit_);
        minutesRow->addWidget(minutesAfter_);
        minutesRow->addStretch(1);

        l->addWidget(phoneLabel, 0, 0, 1, 2);
        l->addWidget(phoneEdit_, 1, 0, 1, 2);
        l->addWidget(inimodLabel, 2, 0, 1, 2);
        l->addWidget(inimodEdit_, 3, 0, 1, 2);
        l->addWidget(answerGroup_, 4, 0);
        l->addWidget(dialGroup_, 4, 1);
        l->addWidget(redialBox_, 5, 0, 1, 2);
        l->addLayout(minutesRow, 6, 0, 1, 2);
    }

    canBusPanel_ = new QWidget(this);
    canBusPanel_->setObjectName(QStringLiteral("Panel3"));
    {
        auto* l = new QGridLayout(canBusPanel_);
        l->setContentsMargins(0, 0, 0, 0);
        auto* speedLabel = label(caption("Частота обмена по шине \r\nCAN-BUS (Kбод)"), canBusPanel_);
        canSpeedCombo_ = new QComboBox(canBusPanel_);
        canSpeedCombo_->setObjectName(QStringLiteral("ComboBox2"));
        for (auto c : kCanSpeedTexts)
            canSpeedCombo_->addItem(qs(c));
        speedLabel->setBuddy(canSpeedCombo_);
        auto* codeLabel = label(caption("Сетевой адрес компьютера\r\n(Hex)"), canBusPanel_);
        codePCEdit_ = numberEdit("Edit6", canBusPanel_, 48, hex);
        codeLabel->setBuddy(codePCEdit_);
        l->addWidget(speedLabel, 0, 0);
        l->addWidget(canSpeedCombo_, 0, 1, Qt::AlignLeft);
        l->addWidget(codeLabel, 1, 0);
        l->addWidget(codePCEdit_, 1, 1, Qt::AlignLeft);
        l->setColumnStretch(2, 1);
    }

    auto* right = new QVBoxLayout;
    right->addWidget(variantGroup_);
    right->addWidget(protocolPanel_);
    right->addWidget(modemPanel_);
    right->addWidget(canBusPanel_);
    right->addStretch(1);

    // ---- Bottom: trace option, buttons, status bar ----
    reportBox_ = new QCheckBox(QStringLiteral("Сохранить отчет по обмену с контр."), this);
    reportBox_->setObjectName(QStringLiteral("CheckBox3"));
    saveButton_ = new QPushButton(QStringLiteral("Сохранить"), this);
    saveButton_->setObjectName(QStringLiteral("Button1"));
    saveButton_->setDefault(true);
    exitButton_ = new QPushButton(QStringLiteral("Выход"), this);
    exitButton_->setObjectName(QStringLiteral("Button2"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(reportBox_);
    bottom->addStretch(1);
    bottom->addWidget(saveButton_);
    bottom->addWidget(exitButton_);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    auto* statusText = new QLabel(QStringLiteral("настройки обмена для контроллера"), status);
    statusText->setObjectName(QStringLiteral("StatusPanel0"));
    status->addWidget(statusText, 1);
    check_ = new FieldCheck(this, status);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addSpacing(8);
    columns->addLayout(right);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(columns);
    outer->addSpacing(4);
    outer->addLayout(bottom);
    outer->addWidget(status);
    // Zero size at first; keepOneWidth widens it to hold the window at its widest layout.
    widthKeeper_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    outer->addItem(widthKeeper_);
    // No bottom margin, so the status bar sits on the window's lower edge.
    outer->setContentsMargins(10, 10, 10, 0);
    // The window follows its content as panels come and go.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // A port click only updates the shown port value; form_.port is read later by collect().
    portGroup_->onClick = [this](int) { showPortValue(); };
    // These choices change which items and panels apply, so they go through react.
    linkGroup_->onClick = [this](int i) { react([this, i] { chooseLink(form_, i); }); };
    variantGroup_->onClick = [this](int i) { react([this, i] { chooseVariant(form_, i); }); };
    protGroup_->onClick = [this](int i) { react([this, i] { chooseProtocol(form_, i); }); };
    // clicked and not toggled: render()'s setChecked does not emit it, so drawing the form never
    // re-enters react.
    connect(avtoBox_, &QCheckBox::clicked, this, [this](bool on) { react([this, on] { chooseAvto(form_, on); }); });
    connect(redialBox_, &QCheckBox::clicked, this, [this](bool on) { react([this, on] { chooseRedial(form_, on); }); });
    connect(saveButton_, &QPushButton::clicked, this, &SettingsWindow::save);
    // saved_ stays false, so edit() returns false and writes nothing.
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsWindow::applyTabOrder()
{
    // Rebuilt radio buttons join the end of the focus chain; put every control back in the
    // order the operator reads the window.
    QList<QWidget*> chain;
    auto addGroup = [&chain](RadioGroup* g) {
        for (QRadioButton* b : g->buttons())
            chain << b;
    };
    addGroup(portGroup_);
    addGroup(linkGroup_);
    chain << avtoBox_;
    addGroup(speedGroup_);
    chain << setNumberEdit_ << channelCombo_ << multNumbEdit_;
    addGroup(variantGroup_);
    addGroup(protGroup_);
    addGroup(crcGroup_);
    chain << phoneEdit_ << inimodEdit_;
    addGroup(answerGroup_);
    addGroup(dialGroup_);
    chain << redialBox_ << minutesEdit_ << canSpeedCombo_ << codePCEdit_ << reportBox_ << saveButton_
          << exitButton_;
    // Each control is chained to the next in reading order; hidden ones stay in the list, and Qt
    // skips them when tabbing.
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void SettingsWindow::activate(const ChannelSettings& s)
{
    // A copy: picked port values and saved fields go into settings_ and reach the caller only
    // through edit() after a save.
    settings_ = s;
    // Cleared so an earlier save does not count for this opening.
    saved_ = false;
    form_ = loadSettingsForm(s);
    // Marks left from an earlier opening are removed.
    clearMarks();
    render();
}

bool SettingsWindow::edit(ChannelSettings& s)
{
    activate(s);
    exec();
    if (saved_) {
        // The port values picked during this opening live only in settings_.ports, so they are
        // copied over after the form.
        storeSettingsForm(form_, s);
        s.ports = settings_.ports;
    }
    return saved_;
}

void SettingsWindow::showPortValue()
{
    const int port = portGroup_->itemIndex();
    // No port chosen, or a port without a device entry, shows an empty label.
    if (port < 0 || port >= int(settings_.ports.device.size())) {
        portValueLabel_->clear();
        return;
    }
    portValueLabel_->setText(QString::fromStdString(settings_.ports.device[std::size_t(port)]));
}

void SettingsWindow::pickPort()
{
    const int port = portGroup_->itemIndex();
    // Picking needs a chosen port; the refusal is laid on the port group.
    if (port < 0 || port >= int(settings_.ports.device.size()))
        return (void)check_->refuse(portGroup_, QStringLiteral("Не выбран последовательный порт"));
    // The picker gets the port's caption and current value; portLister_ may be empty, and the
    // picker then lists the real ports.
    PortPickerWindow picker(QString::fromUtf8(kPortNames[std::size_t(port)].data(), int(kPortNames[std::size_t(port)].size())),
                            QString::fromStdString(settings_.ports.device[std::size_t(port)]), this, portLister_);
    // When set, the hook is handed the picker before it runs.
    if (onPortPicker_)
        onPortPicker_(picker);
    if (picker.exec() != QDialog::Accepted)
        return;
    // Written into settings_ at once; it reaches the caller only if the settings are then saved,
    // since the next activate() overwrites settings_.
    settings_.ports.device[std::size_t(port)] = picker.value().toStdString();
    showPortValue();
}

void SettingsWindow::collect()
{
    // Link, variant, protocol, avto and redial are not read here: their clicks already went into
    // form_ through react.
    form_.port = portGroup_->itemIndex();
    form_.speed = speedGroup_->itemIndex();
    form_.channel = channelCombo_->currentIndex();
    form_.crc = crcGroup_->itemIndex();
    form_.answer = answerGroup_->itemIndex();
    form_.dial = dialGroup_->itemIndex();
    form_.canSpeed = canSpeedCombo_->currentIndex();
    form_.report = reportBox_->isChecked();
    form_.setNumber = setNumberEdit_->text().toStdString();
    form_.multNumb = multNumbEdit_->text().toStdString();
    form_.phone = phoneEdit_->text().toStdString();
    form_.inimod = inimodEdit_->text().toStdString();
    form_.minutes = minutesEdit_->text().toStdString();
    form_.codePC = codePCEdit_->text().toStdString();
}

void SettingsWindow::render()
{
    // Writes only when the text differs, so redrawing does not move the cursor or reset the undo
    // history of unchanged fields.
    auto setText = [](QLineEdit* e, const std::string& text) {
        const QString t = QString::fromStdString(text);
        if (e->text() != t)
            e->setText(t);
    };

    bool rebuilt = false;
    QStringList links;
    for (const LinkItem& item : form_.links)
        links << qs(item.text);
    // rebuilt records whether any buttons were recreated, which decides whether the tab order is
    // redone at the end.
    rebuilt |= linkGroup_->setItems(links);
    QStringList speeds;
    for (int index : form_.speedList.speeds)
        speeds << QString::fromStdString(speedText(index));
    // The speed captions come from speedText for each speed index the form lists.
    rebuilt |= speedGroup_->setItems(speeds);
    speedGroup_->setTitle(qs(form_.speedList.caption));

    // The choices are applied after any rebuild, since rebuilt buttons start unchecked.
    portGroup_->setItemIndex(form_.port);
    showPortValue();
    linkGroup_->setItemIndex(form_.link);
    speedGroup_->setItemIndex(form_.speed);
    variantGroup_->setItemIndex(form_.variant);
    protGroup_->setItemIndex(form_.prot);
    crcGroup_->setItemIndex(form_.crc);
    answerGroup_->setItemIndex(form_.answer);
    dialGroup_->setItemIndex(form_.dial);

    avtoBox_->setChecked(form_.avto);
    avtoBox_->setVisible(form_.channelAndAvto);
    setText(setNumberEdit_, form_.setNumber);
    // Only on a change, so the palette is not reset on every render.
    if (setNumberEdit_->isReadOnly() != form_.setNumberReadOnly) {
        setNumberEdit_->setReadOnly(form_.setNumberReadOnly);
        // A fixed number looks fixed: the field takes the window's colour.
        QPalette p;
        if (form_.setNumberReadOnly)
            p.setColor(QPalette::Base, p.color(QPalette::Window));
        setNumberEdit_->setPalette(p);
    }
    channelCombo_->setCurrentIndex(form_.channel);
    channelLabel_->setVisible(form_.channelAndAvto);
    channelCombo_->setVisible(form_.channelAndAvto);
    setText(multNumbEdit_, form_.multNumb);
    multNumbLabel_->setVisible(form_.multiplexer);
    multNumbEdit_->setVisible(form_.multiplexer);

    protocolPanel_->setVisible(form_.protocolPanel);
    crcGroup_->setVisible(form_.crcGroup);

    modemPanel_->setVisible(form_.modemPanel);
    setText(phoneEdit_, form_.phone);
    setText(inimodEdit_, form_.inimod);
    answerGroup_->setVisible(form_.hayesGroups);
    dialGroup_->setVisible(form_.hayesGroups);
    redialBox_->setChecked(form_.redial);
    setText(minutesEdit_, form_.minutes);
    minutesBefore_->setVisible(form_.minutesShown);
    minutesEdit_->setVisible(form_.minutesShown);
    minutesAfter_->setVisible(form_.minutesShown);

    canBusPanel_->setVisible(form_.canBusPanel);
    canSpeedCombo_->setCurrentIndex(form_.canSpeed);
    setText(codePCEdit_, form_.codePC);
    reportBox_->setChecked(form_.report);

    // Only a rebuild disturbs the focus chain, so an unchanged render leaves it alone.
    if (rebuilt)
        applyTabOrder();
}

void SettingsWindow::react(const std::function<void()>& reaction)
{
    // The widgets go into form_ first, so the rule sees typed values, and render then shows its
    // result.
    collect();
    reaction();
    render();
}

void SettingsWindow::clearMarks()
{
    check_->clear();
    // All eight radio groups lose their white mark along with the field refusal.
    for (RadioGroup* g : {portGroup_, linkGroup_, speedGroup_, variantGroup_, protGroup_, crcGroup_, answerGroup_,
                          dialGroup_})
        g->setMissing(false);
}

QWidget* SettingsWindow::fieldWidget(FormField f) const
{
    // Maps the check's field to its widget; None, or a value not listed, gives nullptr.
    switch (f) {
    case FormField::Port: return portGroup_;
    case FormField::Speed: return speedGroup_;
    case FormField::Link: return linkGroup_;
    case FormField::Channel: return channelCombo_;
    case FormField::SetNumber: return setNumberEdit_;
    case FormField::MultNumb: return multNumbEdit_;
    case FormField::CodePC: return codePCEdit_;
    case FormField::Phone: return phoneEdit_;
    case FormField::Inimod: return inimodEdit_;
    case FormField::Answer: return answerGroup_;
    case FormField::Dial: return dialGroup_;
    case FormField::Minutes: return minutesEdit_;
    case FormField::None: break;
    }
    return nullptr;
}

void SettingsWindow::save()
{
    collect();
    clearMarks();
    // Only the first problem found is shown; the operator saves again after correcting it.
    const FormField problem = checkSettingsForm(form_);
    if (problem != FormField::None) {
        QWidget* w = fieldWidget(problem);
        // Choice groups get the white mark and are passed to refuse with false as the last
        // argument; other fields with true.
        const bool choice = isChoiceGroup(problem);
        if (choice)
            static_cast<RadioGroup*>(w)->setMissing(true);
        // The reason text comes from formFieldReason for this form and field.
        check_->refuse(w, qs(formFieldReason(form_, problem)), !choice);
        return;
    }
    // Stored into settings_ here; edit() then stores form_ again into the caller's settings.
    storeSettingsForm(form_, settings_);
    saved_ = true;
    accept();
}

} // namespace kv
