#include "base/ui/FieldCheck.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QStatusBar>
#include <QWidget>

namespace kv {

namespace {

// Drawn over the field's edge rather than set through the field's palette or style sheet:
// fields already use their palette (a read-only number, a group without a choice), and a frame
// drawn beside the field looks the same on every kind of control.
class RefusalFrame final : public QWidget {
public:
    explicit RefusalFrame(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("FieldCheckFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QPen pen(QColor(220, 0, 0));
        pen.setWidth(2);
        p.setPen(pen);
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
};

} // namespace

FieldCheck::FieldCheck(QWidget* window, QStatusBar* status) : QObject(window), status_(status) {}

FieldCheck::~FieldCheck()
{
    if (field_)
        field_->removeEventFilter(this);
}

bool FieldCheck::refuse(QWidget* field, const QString& reason, bool focus)
{
    clear();
    if (!field)
        return false;
    field_ = field;
    reason_ = reason;
    oldToolTip_ = field->toolTip();
    field->setToolTip(reason);
    if (QWidget* parent = field->parentWidget()) {
        frame_ = new RefusalFrame(parent);
        placeFrame();
        frame_->show();
        frame_->raise();
    }
    if (status_)
        status_->showMessage(reason);
    field->installEventFilter(this);
    watchChanges(field);
    if (focus) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(field))
            e->selectAll();
        else if (auto* s = qobject_cast<QAbstractSpinBox*>(field))
            s->selectAll();
    }
    return false;
}

void FieldCheck::clear()
{
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
    if (field_) {
        field_->removeEventFilter(this);
        if (field_->toolTip() == reason_)
            field_->setToolTip(oldToolTip_);
    }
    // Not deleted at once: clear() may run while Qt walks the field's siblings (a window
    // hiding its children), and the frame is one of them.
    if (frame_) {
        frame_->hide();
        frame_->deleteLater();
        frame_ = nullptr;
    }
    // Only the text this helper put there: the window may have said something since.
    if (status_ && !reason_.isEmpty() && status_->currentMessage() == reason_)
        status_->clearMessage();
    field_ = nullptr;
    reason_.clear();
    oldToolTip_.clear();
}

void FieldCheck::placeFrame()
{
    if (frame_ && field_)
        // Over the field's own border: a frame outside it would be cut off where the field
        // fills its parent.
        frame_->setGeometry(field_->geometry());
}

void FieldCheck::watchChanges(QWidget* field)
{
    auto changed = [this] { clear(); };
    if (auto* e = qobject_cast<QLineEdit*>(field)) {
        watches_ << connect(e, &QLineEdit::textChanged, this, changed);
    } else if (auto* s = qobject_cast<QSpinBox*>(field)) {
        watches_ << connect(s, &QSpinBox::valueChanged, this, changed);
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(field)) {
        watches_ << connect(d, &QDoubleSpinBox::valueChanged, this, changed);
    } else if (auto* c = qobject_cast<QComboBox*>(field)) {
        watches_ << connect(c, &QComboBox::currentIndexChanged, this, changed);
        watches_ << connect(c, &QComboBox::editTextChanged, this, changed);
    } else if (auto* b = qobject_cast<QAbstractButton*>(field)) {
        watches_ << connect(b, &QAbstractButton::toggled, this, changed);
    } else {
        // A group of controls (radio buttons in a box): any of them changing counts.
        for (auto* b : field->findChildren<QAbstractButton*>())
            watches_ << connect(b, &QAbstractButton::toggled, this, changed);
        for (auto* e : field->findChildren<QLineEdit*>())
            watches_ << connect(e, &QLineEdit::textChanged, this, changed);
    }
}

bool FieldCheck::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize: placeFrame(); break;
        case QEvent::Hide: clear(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kv
