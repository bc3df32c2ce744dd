/*
 * A modal dialog that drives a LineSearch over the controller link. The operator picks the hex or
 * decimal form of the network number, types the number and picks a speed; "Подбор" then runs the
 * search inside startSearch. The search reports its progress through the display callback set in
 * the constructor, and showTexts copies that into four labels and the status bar. exitWindow can
 * be reached while search() is still running; it then only sets closeAfterSearch_, and startSearch
 * accepts the window once the search returns. done() resets the search and the fields, so the next
 * run() starts clean.
 */
#include "channels/ui/LineSearchWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "channels/ControllerLink.h"
#include "base/ui/FieldCheck.h"

namespace kv {

namespace {

// fromStdString reads the bytes as UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Makes one progress label; the minimum width of 220 keeps the column from narrowing as the texts
// change length.
QLabel* progressLabel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(220);
    return l;
}

} // namespace

LineSearchWindow::LineSearchWindow(ControllerLink& ws, QWidget* parent) : QDialog(parent), ws_(ws), search_(ws)
{
    setObjectName(QStringLiteral("TPn7"));
    setWindowTitle(QString::fromUtf8(kLineSearchCaption));
    setModal(true);

    auto* form = new QGroupBox(QStringLiteral("Вид сетевого номера"), this);
    form->setObjectName(QStringLiteral("RadioGroup1"));
    auto* formLayout = new QHBoxLayout(form);
    hex_ = new QRadioButton(QStringLiteral("Hex"), form);
    hex_->setObjectName(QStringLiteral("RadioHex"));
    dec_ = new QRadioButton(QStringLiteral("Dec"), form);
    dec_->setObjectName(QStringLiteral("RadioDec"));
    // Decimal is the initial form; hex() reads hex_, so this choice decides how the number is
    // parsed and what opened() fills in.
    dec_->setChecked(true);
    formLayout->addWidget(hex_);
    formLayout->addWidget(dec_);

    auto* numberLabel = new QLabel(QStringLiteral("Сетевой номер"), this);
    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("Edit1"));
    // Three characters at most; which characters get in at all is decided by the search's
    // keyPressed, called from eventFilter.
    number_->setMaxLength(3);
    // The dialog sees this field's key presses before the field does; see eventFilter.
    number_->installEventFilter(this);
    numberLabel->setBuddy(number_);
    auto* speedLabel = new QLabel(QStringLiteral("Скорость обмена"), this);
    speed_ = new QComboBox(this);
    speed_->setObjectName(QStringLiteral("ComboBox1"));
    speedLabel->setBuddy(speed_);

    auto* fields = new QGridLayout;
    fields->addWidget(form, 0, 0, 1, 2);
    fields->addWidget(numberLabel, 1, 0);
    fields->addWidget(number_, 1, 1);
    fields->addWidget(speedLabel, 2, 0);
    fields->addWidget(speed_, 2, 1);

    auto* progress = new QVBoxLayout;
    numberText_ = progressLabel("LabelNumber", this);
    speedText_ = progressLabel("LabelSpeed", this);
    outcome_ = progressLabel("LabelOutcome", this);
    model_ = progressLabel("LabelModel", this);
    model_->setWordWrap(true);
    // Two lines of height, so a wrapped model text does not grow the layout when it arrives.
    model_->setMinimumHeight(model_->fontMetrics().lineSpacing() * 2);
    for (QLabel* l : {numberText_, speedText_, outcome_, model_})
        progress->addWidget(l);
    progress->addStretch();

    searchButton_ = new QPushButton(QStringLiteral("Подбор"), this);
    searchButton_->setObjectName(QStringLiteral("Button1"));
    searchButton_->setDefault(true);
    exitButton_ = new QPushButton(QStringLiteral("Выход"), this);
    exitButton_->setObjectName(QStringLiteral("Button2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(searchButton_);
    buttons->addWidget(exitButton_);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar1"));
    status_->setSizeGripEnabled(false);

    auto* top = new QHBoxLayout;
    top->addLayout(fields);
    top->addSpacing(16);
    top->addLayout(progress);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addWidget(status_);

    // The core's message in the status line says why a number is refused; the field shows it too.
    check_ = new FieldCheck(this);
    connect(searchButton_, &QPushButton::clicked, this, &LineSearchWindow::startSearch);
    connect(exitButton_, &QPushButton::clicked, this, &LineSearchWindow::exitWindow);
    // Set before reset(), so any texts reset() publishes already reach the labels.
    search_.setDisplay([this](const LineSearchTexts& t) { showTexts(t); });
    search_.reset();
    number_->clear();
}

bool LineSearchWindow::hex() const { return hex_->isChecked(); }

void LineSearchWindow::run()
{
    speed_->clear();
    for (const std::string& item : searchSpeedItems(ws_.settings().channelType))
        speed_->addItem(qs(item));
    speed_->setCurrentIndex(0);
    // The field opens with what the search gives for the chosen form, hex or decimal.
    number_->setText(qs(search_.opened(hex())));
    // A deferred close left over from an earlier run must not carry over into this one.
    closeAfterSearch_ = false;
    searchButton_->setEnabled(true);
    number_->setFocus();
    // Blocks until accept() in startSearch or exitWindow ends the dialog; done() then clears the
    // window for the next call.
    exec();
}

void LineSearchWindow::startSearch()
{
    // A click that arrives while a search runs is ignored; the button is also disabled for that
    // time.
    if (search_.running())
        return;
    check_->clear();
    searchButton_->setEnabled(false);
    // Returns when the search ends. The combo index is passed as is, so index 0 is the first item
    // searchSpeedItems gave for the channel type.
    search_.search(number_->text().toStdString(), hex(), speed_->currentIndex());
    searchButton_->setEnabled(true);
    // A number searchNumberFromText cannot read (negative result) is marked on the field, with the
    // status text the search left as the reason.
    if (searchNumberFromText(number_->text().toStdString(), hex()) < 0)
        check_->refuse(number_, qs(search_.texts().status));
    if (closeAfterSearch_) {
        // "Выход" was chosen during the search: it takes effect now that the line is free.
        search_.exit();
        accept();
    }
}

void LineSearchWindow::exitWindow()
{
    // The search is asked to exit in both cases; while it is still running, the close waits for
    // startSearch to finish it.
    search_.exit();
    if (search_.running())
        closeAfterSearch_ = true;
    else
        accept();
}

// Esc and the close box take the same deferred path instead of closing at once.
void LineSearchWindow::reject() { exitWindow(); }

// Every way out, accept or reject, passes here, so the window is reset before the next run().
void LineSearchWindow::done(int result)
{
    check_->clear();
    search_.reset();
    number_->clear();
    speed_->setCurrentIndex(0);
    QDialog::done(result);
}

bool LineSearchWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == number_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString t = key->text();
        // Keys without text, and Ctrl or Alt combinations, reach the field unchanged.
        if (t.isEmpty() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return QDialog::eventFilter(watched, event);   // navigation and editing keys
        // Only the first code point is offered to the search; when keyPressed answers false the
        // key is swallowed and the field never sees it.
        const QList<uint> codes = t.toUcs4();
        if (!search_.keyPressed(codes.isEmpty() ? 0 : char32_t(codes.front()), hex()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LineSearchWindow::showTexts(const LineSearchTexts& t)
{
    numberText_->setText(qs(t.number));
    speedText_->setText(qs(t.speed));
    outcome_->setText(qs(t.outcome));
    model_->setText(qs(t.model));
    // An empty status clears the bar instead of showing an empty message.
    if (t.status.empty())
        status_->clearMessage();
    else
        status_->showMessage(qs(t.status));
}

} // namespace kv
