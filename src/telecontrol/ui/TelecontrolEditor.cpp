/*
 * A modal dialog for one telecontrol command, plus the list-window adapter that opens it. prepare
 * copies a command into the fields and adapts bit ranges and module choices to the controller
 * model; run adds the modal loop and reports whether save wrote the command back. save passes the
 * fields read by form() to saveTuForm, which either names a required field left empty or accepts.
 * TelecontrolListItems edits a fresh command for Add and Insert and inserts it only after a save,
 * and edits the list entry itself for Change.
 */
#include "telecontrol/ui/TelecontrolEditor.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/ui/FieldCheck.h"
#include "base/ui/FormLayouts.h"

namespace kv {

namespace {

// Typing stops at the field's limit; editing keys always pass, and a longer text read from
// the file stays until the operator shortens it.
class TypingLimit final : public QObject {
public:
    // Parented to the edit, so the filter is deleted with it.
    TypingLimit(QLineEdit* edit, int limit) : QObject(edit), edit_(edit), limit_(limit) { edit->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != edit_ || event->type() != QEvent::KeyPress)
            return false;
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.isEmpty() || !typed.at(0).isPrint())
            return false;
        // At the limit a printable key is dropped unless it replaces a selection, which cannot
        // make the text longer.
        return edit_->text().size() >= limit_ && !edit_->hasSelectedText();
    }

private:
    QLineEdit* edit_;
    int limit_;
};

QLineEdit* lineEdit(QWidget* parent, const char* name, int typingLimit, int width)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(width);
    new TypingLimit(e, typingLimit);
    return e;
}

QSpinBox* spin(QWidget* parent, const char* name, int max, bool wrapping)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, max);
    // Wrapping makes stepping past the maximum return to 0; the wait field is built without it.
    s->setWrapping(wrapping);
    s->setMinimumWidth(80);
    s->setMaximumWidth(110);
    return s;
}

QComboBox* moduleList(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    // Four output or input modules, items 0..3, matching the clamp in prepare.
    for (int m = 0; m < 4; ++m)
        c->addItem(QStringLiteral("ККД%1").arg(m));
    return c;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

} // namespace

TelecontrolEditor::TelecontrolEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TelecontrolEditor"));
    setWindowTitle(QString::fromUtf8(kAddTuCaption));
    check_ = new FieldCheck(this);

    name_ = lineEdit(this, "EditName", int(kTuNameChars), 330);
    // 127 and 63 are only the initial limits; prepare narrows them to the model's ranges.
    controlBit_ = spin(this, "SpinControlBit", 127, true);
    controlValue_ = spin(this, "SpinControlValue", 1, true);
    output_ = moduleList(this, "ComboOutput");
    outputLabel_ = new QLabel(QStringLiteral("Выход"), this);
    feedback_ = new QCheckBox(QStringLiteral("Проверять сигнал обратной связи"), this);
    feedback_->setObjectName(QStringLiteral("CheckFeedback"));
    restore_ = new QCheckBox(QStringLiteral("Восстанавливать состояние сигнала управления"), this);
    restore_->setObjectName(QStringLiteral("CheckRestore"));

    auto* commandBox = new QGroupBox(this);
    auto* commandForm = new QFormLayout(commandBox);
    commandForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    commandForm->addRow(QStringLiteral("Наименование команды телеуправления"), name_);
    auto* controlRow = new QHBoxLayout;
    controlRow->addWidget(controlBit_);
    controlRow->addSpacing(12);
    controlRow->addWidget(outputLabel_);
    controlRow->addWidget(output_);
    controlRow->addStretch(1);
    commandForm->addRow(QStringLiteral("Номер  сигнала управления"), controlRow);
    commandForm->addRow(QStringLiteral("Управляющий сигнал"), controlValue_);
    commandForm->addRow(QString(), restore_);
    commandForm->addRow(QString(), feedback_);

    panel_ = new QGroupBox(this);
    panel_->setObjectName(QStringLiteral("PanelFeedback"));
    feedbackBit_ = spin(panel_, "SpinFeedbackBit", 63, true);
    feedbackValue_ = spin(panel_, "SpinFeedbackValue", 1, true);
    input_ = moduleList(panel_, "ComboInput");
    inputLabel_ = new QLabel(QStringLiteral("Вход"), panel_);
    // All three feedback texts share one typing limit and width.
    cannot_ = lineEdit(panel_, "EditCannot", int(kTuTextChars), 260);
    success_ = lineEdit(panel_, "EditSuccess", int(kTuTextChars), 260);
    failure_ = lineEdit(panel_, "EditFailure", int(kTuTextChars), 260);
    // Non-wrapping, so holding the arrow stops at kMaxTuWait instead of jumping back to 0.
    wait_ = spin(panel_, "SpinWait", kMaxTuWait, false);
    auto* panelForm = new QFormLayout(panel_);
    panelForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* feedbackRow = new QHBoxLayout;
    feedbackRow->addWidget(feedbackBit_);
    feedbackRow->addSpacing(12);
    feedbackRow->addWidget(inputLabel_);
    feedbackRow->addWidget(input_);
    feedbackRow->addStretch(1);
    panelForm->addRow(QStringLiteral("Номер сигнала обратной связи"), feedbackRow);
    panelForm->addRow(QStringLiteral("Сигнал обратной связи"), feedbackValue_);
    panelForm->addRow(QStringLiteral("Сообщение о невозможности выполнения команды"), cannot_);
    panelForm->addRow(QStringLiteral("Сообщение об удачном исполнении"), success_);
    panelForm->addRow(QStringLiteral("Сообщение о неудачном исполнении"), failure_);
    panelForm->addRow(QStringLiteral("Время ожидания выполнения команды (сек.)"), wait_);

    alignFormLabels({commandForm, panelForm});

    auto* saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    saveButton->setObjectName(QStringLiteral("ButtonSave"));
    saveButton->setAutoDefault(false);
    saveButton->setMinimumWidth(110);
    auto* cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("ButtonCancel"));
    cancelButton->setAutoDefault(false);
    cancelButton->setMinimumWidth(110);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(commandBox);
    layout->addWidget(panel_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Ticking the box shows the panel and unticking hides it; the window is fixed-size, so it
    // grows and shrinks with the panel.
    connect(feedback_, &QCheckBox::toggled, panel_, &QWidget::setVisible);
    connect(saveButton, &QPushButton::clicked, this, &TelecontrolEditor::save);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TelecontrolEditor::~TelecontrolEditor() = default;

void TelecontrolEditor::prepare(Tu_CL& command, int model, const QString& caption)
{
    command_ = &command;
    model_ = model;
    saved_ = false;
    setWindowTitle(caption);
    // Ranges go in before the values below, since a spin box clamps each value to the range it has
    // at that moment.
    const TuRanges r = tuRanges(model);
    controlBit_->setRange(0, r.controlMax);
    feedbackBit_->setRange(0, r.feedbackMax);
    // Module choices exist only where tuRanges says so; hidden, their indexes are still read by
    // form().
    for (QWidget* w : {static_cast<QWidget*>(output_), static_cast<QWidget*>(outputLabel_),
                       static_cast<QWidget*>(input_), static_cast<QWidget*>(inputLabel_)})
        w->setVisible(r.modules);

    name_->setText(qs(command.name));
    controlBit_->setValue(command.controlBit);
    // Any nonzero stored value shows as 1, the only nonzero value the 0..1 spin accepts.
    controlValue_->setValue(command.controlValue ? 1 : 0);
    // An out-of-range module index would leave the combo with no selection; clamping picks the
    // last module instead, so 7 shows as ККД3.
    output_->setCurrentIndex(std::min<int>(command.outputModule, 3));
    restore_->setChecked(command.restore != 0);
    feedback_->setChecked(command.feedback != 0);
    // Needed besides setChecked: toggled fires only on a change, and the panel starts out visible,
    // so a first command without feedback would otherwise show it.
    panel_->setVisible(command.feedback != 0);
    feedbackBit_->setValue(command.feedbackBit);
    feedbackValue_->setValue(command.feedbackValue ? 1 : 0);
    input_->setCurrentIndex(std::min<int>(command.inputModule, 3));
    cannot_->setText(qs(command.cannotText));
    success_->setText(qs(command.successText));
    failure_->setText(qs(command.failureText));
    // A stored wait above the maximum is shown as the maximum.
    wait_->setValue(std::min<int>(command.waitTime, kMaxTuWait));
    // Marks from the previous command are cleared before editing starts.
    check_->clear();
    name_->setFocus();
}

bool TelecontrolEditor::run(Tu_CL& command, int model, const QString& caption)
{
    prepare(command, model, caption);
    exec();
    return saved_;
}

Tu_CL TelecontrolEditor::form() const
{
    Tu_CL f;
    f.name = ss(name_->text());
    // Casts are lossless: the spin ranges stay within 0..127.
    f.controlBit = uint8_t(controlBit_->value());
    f.controlValue = uint8_t(controlValue_->value());
    // currentIndex is -1 with no selection; cast straight to uint8_t it would become 255, so it
    // becomes module 0.
    f.outputModule = uint8_t(std::max(0, output_->currentIndex()));
    f.restore = restore_->isChecked() ? 1 : 0;
    f.feedback = feedback_->isChecked() ? 1 : 0;
    f.feedbackBit = uint8_t(feedbackBit_->value());
    f.feedbackValue = uint8_t(feedbackValue_->value());
    f.inputModule = uint8_t(std::max(0, input_->currentIndex()));
    f.cannotText = ss(cannot_->text());
    f.successText = ss(success_->text());
    f.failureText = ss(failure_->text());
    // Fits in 16 bits because the wait spin is limited to kMaxTuWait.
    f.waitTime = uint16_t(wait_->value());
    return f;
}

void TelecontrolEditor::save()
{
    // Without prepare there is no command to write to.
    if (!command_)
        return;
    // Each empty required field maps to its widget and message; the dialog then stays open.
    switch (saveTuForm(form(), model_, *command_)) {
    case TuFocus::Name:
        check_->refuse(name_, QStringLiteral("Не указано наименование команды"));
        return;
    case TuFocus::CannotText:
        check_->refuse(cannot_, QStringLiteral("Не указано сообщение о невозможности выполнения команды"));
        return;
    case TuFocus::SuccessText:
        check_->refuse(success_, QStringLiteral("Не указано сообщение об удачном исполнении"));
        return;
    case TuFocus::FailureText:
        check_->refuse(failure_, QStringLiteral("Не указано сообщение о неудачном исполнении"));
        return;
    case TuFocus::None:
        break;
    }
    // Reached only when saveTuForm reports nothing to fix.
    saved_ = true;
    accept();
}

// ---- the list window's telecontrol mode --------------------------------------------------

QString TelecontrolListItems::rowText(int pos) const { return qs(list_[std::size_t(pos)].name); }

bool TelecontrolListItems::add(int pos, bool insert)
{
    // A fresh command is edited, so a cancelled Add or Insert leaves the list untouched.
    Tu_CL fresh;
    if (!editor_.run(fresh, model(), QString::fromUtf8(insert ? kInsertTuCaption : kAddTuCaption)))
        return false;
    // Insert clamps its slot: pos 7 in a list of 5 becomes 5, an append; Add always appends.
    const std::size_t at = insert ? std::size_t(std::clamp(pos, 0, count())) : list_.size();
    list_.insert(list_.begin() + std::ptrdiff_t(at), fresh);
    return true;
}

bool TelecontrolListItems::change(int pos)
{
    // Edits the stored command in place; a cancel leaves it as it was.
    return editor_.run(list_[std::size_t(pos)], model(), QString::fromUtf8(kChangeTuCaption));
}

void TelecontrolListItems::remove(int pos)
{
    // Positions outside the list are ignored.
    if (pos >= 0 && pos < count())
        list_.erase(list_.begin() + pos);
}

} // namespace kv
