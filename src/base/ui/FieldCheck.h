#pragma once
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QWidget>

namespace kv {

// How a window says why it refused an entry. The windows keep their old way of refusing (the
// focus goes to the field, nothing is saved, no message box); this adds the reason, so that a
// new operator is not left guessing why "Сохранить" did nothing:
//   - a red frame around the field,
//   - the reason as the field's tooltip,
//   - the reason in the window's status line, when the window has one.
// The mark goes away as soon as the field changes (typing, a choice, a toggled button inside
// a group), when the field is hidden, or when the window calls clear(). One field is marked at
// a time: a new refusal moves the mark.
//
//     FieldCheck check_{this, statusBar};
//     ...
//     if (name.isEmpty())
//         return check_.refuse(nameEdit, QStringLiteral("Не указано название группы"));
//
// Tests find the frame as the visible child named "FieldCheckFrame" of the field's parent.
class FieldCheck final : public QObject {
    Q_OBJECT
public:
    // `window` owns the helper; `status` may be null (the tooltip then carries the reason alone).
    explicit FieldCheck(QWidget* window, QStatusBar* status = nullptr);
    ~FieldCheck() override;

    void setStatusBar(QStatusBar* status) { status_ = status; }

    // Marks `field` as refused for `reason`. With `focus` the field also gets the focus and a
    // line edit's or spin box's text is selected, ready to be typed over. Always returns false,
    // so a check can `return check.refuse(...)`.
    bool refuse(QWidget* field, const QString& reason, bool focus = true);
    // Removes the mark, the tooltip and the status text it put there.
    void clear();

    QWidget* field() const { return field_; }
    QString reason() const { return reason_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeFrame();
    void watchChanges(QWidget* field);

    QPointer<QStatusBar> status_;
    QPointer<QWidget> field_;
    QPointer<QWidget> frame_;
    QString reason_;
    QString oldToolTip_;
    QList<QMetaObject::Connection> watches_;
};

} // namespace kv
