/*
 * A modal dialog that reads the event descriptor table from the controller and then lets the
 * operator step through the event slots and rename those that are described. run() resets the
 * result, hides the page and schedules read() through a zero-delay timer before exec(). read()
 * marks the operator busy, selects the switch channel when the channel type calls for it, and
 * reads with a gauge that keeps events flowing. It then either reports the failure or shows the
 * count and the first slot. A name entered is written to the table and saved at once.
 */
#include "online/ui/EventDescriptorWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "protocol/ui/WindowRead.h"
#include "protocol/LineControl.h"

namespace kv {

EventDescriptorWindow::EventDescriptorWindow(OnlineParts parts, QWidget* parent) : QDialog(parent), ws_(parts.link), descriptors_(parts.descriptors)
{
    setObjectName(QStringLiteral("TASobit"));
    setWindowTitle(QStringLiteral("Чтение описателей архива событий"));
    setModal(true);
    read_ = new WindowRead(this, ws_.exchange());
    auto* outer = new QVBoxLayout(this);
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    gauge_->setRange(0, 100);
    outer->addWidget(gauge_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Label3"));
    outer->addWidget(status_);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("Описано  событий :"), this));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("Label2"));
    countRow->addWidget(count_);
    countRow->addStretch(1);
    outer->addLayout(countRow);

    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("Panel2"));
    auto* p = new QVBoxLayout(page_);
    p->setContentsMargins(0, 0, 0, 0);
    auto* spinRow = new QHBoxLayout;
    spinRow->addWidget(new QLabel(QStringLiteral("Номер события"), page_));
    spin_ = new QSpinBox(page_);
    spin_->setObjectName(QStringLiteral("SpinEdit1"));
    // Qt's own wrapping covers the ends, so unlike the archive descriptor window no extra values
    // are needed.
    spin_->setRange(0, kEventSlots - 1);
    spin_->setWrapping(true);
    spinRow->addWidget(spin_);
    spinRow->addStretch(1);
    p->addLayout(spinRow);
    nameCaption_ = new QLabel(QStringLiteral("Название архивируемого события"), page_);
    nameCaption_->setObjectName(QStringLiteral("Label4"));
    p->addWidget(nameCaption_);
    auto* nameRow = new QHBoxLayout;
    name_ = new QLineEdit(page_);
    name_->setObjectName(QStringLiteral("Edit1"));
    name_->setMaxLength(int(kEventNameCapacity));
    enter_ = new QPushButton(QStringLiteral(" Ввод имени события"), page_);
    enter_->setObjectName(QStringLiteral("Button2"));
    enter_->setAutoDefault(false);
    nameRow->addWidget(name_, 1);
    nameRow->addWidget(enter_);
    p->addLayout(nameRow);
    notSet_ = new QLabel(QStringLiteral("Событие не задано"), page_);
    notSet_->setObjectName(QStringLiteral("Label5"));
    p->addWidget(notSet_);
    outer->addWidget(page_);
    connect(spin_, &QSpinBox::valueChanged, this, [this](int n) { showEvent(n); });
    connect(enter_, &QPushButton::clicked, this, &EventDescriptorWindow::enterName);

    auto* exit = new QPushButton(QStringLiteral("Выход"), this);
    exit->setObjectName(QStringLiteral("Button1"));
    exit->setAutoDefault(false);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(exit, 0, Qt::AlignHCenter);
    setMinimumWidth(420);
}

// true only when the read ran through with result 0.
bool EventDescriptorWindow::run()
{
    ok_ = false;
    page_->hide();
    status_->clear();
    count_->clear();
    gauge_->setValue(0);
    QTimer::singleShot(0, this, [this] { read(); });
    exec();
    return ok_;
}

void EventDescriptorWindow::read()
{
    // Without a port the window stays open with an empty page, and run() returns false.
    if (!ws_.port()) {
        Q_EMIT filled();
        return;
    }
    const int type = ws_.settings().channelType;
    ws_.op().setBusy(true);
    // Channel type 7 needs the switch channel numbered multNumb selected before the read.
    if (type == 7)
        selectSwitchChannel(*ws_.port(), ws_.clock(), ws_.settings().multNumb);
    EventDescriptorTable& t = descriptors_.store().events;
    EventReadOutcome out;
    {
        const WindowRead::Scope reading = read_->begin();
        // Events are processed at each progress step, so the window repaints and Exit can be
        // handled during the read.
        out = readEventDescriptors(ws_.exchange(), *ws_.port(), type, t, [this](int p) {
            gauge_->setValue(p);
            ws_.pump().processEvents();
        });
    }
    // Busy is cleared only after the read's scope has closed; every path from here on leaves it
    // cleared.
    ws_.op().setBusy(false);
    // A read stopped through the window ends quietly: no message, and ok_ stays false.
    if (read_->stopped()) {
        Q_EMIT filled();
        return;
    }
    if (out.result != 0) {
        // failedAt goes into both texts; the label joins the parts with spaces, the operator
        // message with a carriage return.
        const std::string where = "Чтение архива событий " + std::to_string(out.failedAt);
        status_->setText(QString::fromStdString(where + "   " + exchangeMessage(out.result)));
        ws_.op().message(MessageKind::Error, where + "\r" + exchangeMessage(out.result));
        Q_EMIT filled();
        return;
    }
    ok_ = true;
    count_->setText(QString::number(t.describedCount()));
    spin_->setValue(0);
    // setValue(0) emits nothing when the spinner already shows 0, so the first slot is shown
    // directly.
    showEvent(0);
    page_->show();
    adjustSize();
    Q_EMIT filled();
}

void EventDescriptorWindow::showEvent(int n)
{
    const EventDescriptorTable& t = descriptors_.store().events;
    // A descriptor of 0 counts as a slot not set: its name row is hidden and the notice is shown.
    const bool described = t.descriptor(n) != 0;
    nameCaption_->setVisible(described);
    name_->setVisible(described);
    enter_->setVisible(described);
    notSet_->setVisible(!described);
    if (described)
        name_->setText(QString::fromStdString(t.name(n)));
}

void EventDescriptorWindow::enterName()
{
    // When the table refuses the name, focus goes back to the field and nothing is saved.
    if (!descriptors_.store().events.setName(spin_->value(), name_->text().toStdString())) {
        name_->setFocus();
        return;
    }
    descriptors_.saveEvents();
}

} // namespace kv
