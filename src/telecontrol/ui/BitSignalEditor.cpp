/*
 * A modal dialog for one bit-signal description, plus the list-window adapter that opens it.
 * prepare (or run, which adds the modal loop) stores the table, model, mode and slot, fills the
 * buffer-kind list for the model and loads the fields from formOnEntry. save hands form() to
 * saveForm, shows any message and marks the refused field, and closes only when the description
 * was saved. BitSignalListItems maps Add, Insert and Change onto run with the matching mode and
 * caption, and counts a nonzero result as a change to the list.
 */
#include "telecontrol/ui/BitSignalEditor.h"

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
#include "base/Operator.h"

namespace kv {

namespace {

// Typing stops at the field's limit; editing keys always pass. Unlike a maximum length it
// leaves a longer text read from the file alone until the operator shortens it.
class TypingLimit final : public QObject {
public:
    // Parented to the edit, so the filter lives and dies with it.
    TypingLimit(QLineEdit* edit, int limit) : QObject(edit), edit_(edit), limit_(limit)
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != edit_ || event->type() != QEvent::KeyPress)
            return false;
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.isEmpty() || !typed.at(0).isPrint())
            return false;   // Backspace, Enter, line feed, cursor keys, shortcuts
        // Swallows the key only at the limit with nothing selected; typing over a selection
        // replaces it and cannot lengthen the text, so it always passes.
        return edit_->text().size() >= limit_ && !edit_->hasSelectedText();
    }

private:
    QLineEdit* edit_;
    int limit_;
};

QLineEdit* lineEdit(QWidget* parent, const char* name, int typingLimit)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    new TypingLimit(e, typingLimit);
    return e;
}

QSpinBox* spin(QWidget* parent, const char* name)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // Wrapping: stepping up past the maximum goes to the minimum and back.
    s->setWrapping(true);
    s->setMinimumWidth(90);
    s->setMaximumWidth(120);
    return s;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

} // namespace

BitSignalEditor::BitSignalEditor(Operator& op, QWidget* parent) : QDialog(parent), op_(op)
{
    setObjectName(QStringLiteral("BitSignalEditor"));
    setWindowTitle(QString::fromUtf8(kAddBitSignalCaption));
    check_ = new FieldCheck(this);

    name_ = lineEdit(this, "Edit1", int(kBitSignalNameTyping));
    name_->setMinimumWidth(260);
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("ComboBox1"));
    position_ = spin(this, "SpinEdit1");
    normal_ = spin(this, "SpinEdit2");
    // The position range is set per buffer kind in prepare and chooseKind; only the normal state
    // has a fixed range.
    normal_->setRange(0, 1);
    normalText_ = lineEdit(this, "Edit2", int(kBitSignalTextTyping));
    alarmText_ = lineEdit(this, "Edit3", int(kBitSignalTextTyping));

    auto* signalBox = new QGroupBox(this);
    auto* signalForm = new QFormLayout(signalBox);
    signalForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    signalForm->addRow(QStringLiteral("Наименование битового сигнала"), name_);
    signalForm->addRow(QStringLiteral("Буфер битовых сигналов"), kind_);
    signalForm->addRow(QStringLiteral("Порядковый номер сигнала в буфере "), position_);
    signalForm->addRow(QStringLiteral("Нормальное состояние сигнала"), normal_);

    auto* textBox = new QGroupBox(this);
    auto* textForm = new QFormLayout(textBox);
    textForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    textForm->addRow(QStringLiteral("Сообщение о нормальном состоянии"), normalText_);
    textForm->addRow(QStringLiteral("Сообщение об аварийном состоянии"), alarmText_);

    alignFormLabels({signalForm, textForm});

    auto* saveButton = new QPushButton(QStringLiteral("Сохранить"), this);
    saveButton->setObjectName(QStringLiteral("Button1"));
    saveButton->setAutoDefault(false);
    saveButton->setMinimumWidth(110);
    auto* cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("Button2"));
    cancelButton->setAutoDefault(false);
    cancelButton->setMinimumWidth(110);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(signalBox);
    layout->addWidget(textBox);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // activated fires on the operator's choice only, not on setCurrentIndex in prepare, so a
    // loaded position is never reset to the kind's first slot.
    connect(kind_, &QComboBox::activated, this, &BitSignalEditor::chooseKind);
    connect(saveButton, &QPushButton::clicked, this, &BitSignalEditor::save);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

BitSignalEditor::~BitSignalEditor() = default;

void BitSignalEditor::prepare(BitSignalTable& table, int model, BitSignalEdit mode, int pos, const QString& caption)
{
    table_ = &table;
    model_ = model;
    mode_ = mode;
    pos_ = pos;
    // Cleared on every entry so a cancelled run returns 0 even after an earlier save.
    savedMode_ = 0;
    setWindowTitle(caption);

    // The list is rebuilt each time, because the kinds depend on the model passed in.
    kind_->clear();
    for (const SignalKind& k : signalKinds(model))
        kind_->addItem(qs(k.name));

    // The table, mode and slot decide what the fields hold on entry; the form's kindItem indexes
    // the list just filled.
    const BitSignalForm f = formOnEntry(table, mode, pos, model);
    name_->setText(qs(f.name));
    normalText_->setText(qs(f.normalText));
    alarmText_->setText(qs(f.alarmText));
    normal_->setValue(f.normal);
    // A kindItem of -1 leaves no kind selected, and the position then gets the wide 0..255 range.
    kind_->setCurrentIndex(f.kindItem);
    if (f.kindItem >= 0) {
        const SignalKind& k = signalKinds(model)[std::size_t(f.kindItem)];
        position_->setRange(k.first, k.last);
    } else {
        position_->setRange(0, 255);
    }
    // Set after the range: QSpinBox clamps a value to its current range, so a position of 40 set
    // before the range became 32..63 would be clamped against the previous kind's limits.
    position_->setValue(f.position);
    check_->clear();
    name_->setFocus();
}

int BitSignalEditor::run(BitSignalTable& table, int model, BitSignalEdit mode, int pos, const QString& caption)
{
    prepare(table, model, mode, pos, caption);
    exec();
    return savedMode_;
}

void BitSignalEditor::chooseKind(int item)
{
    const auto& kinds = signalKinds(model_);
    // Guards against -1, which a combo reports with no item chosen.
    if (item < 0 || item >= int(kinds.size()))
        return;
    position_->setRange(kinds[std::size_t(item)].first, kinds[std::size_t(item)].last);
    // A new kind starts at its first position.
    position_->setValue(kinds[std::size_t(item)].first);
}

BitSignalForm BitSignalEditor::form() const
{
    BitSignalForm f;
    f.name = name_->text().toStdString();
    f.kindItem = kind_->currentIndex();
    f.position = position_->value();
    f.normal = normal_->value();
    f.normalText = normalText_->text().toStdString();
    f.alarmText = alarmText_->text().toStdString();
    return f;
}

void BitSignalEditor::save()
{
    // Nothing to save into before prepare has run.
    if (!table_)
        return;
    const BitSignalSave r = saveForm(*table_, mode_, pos_, model_, form());
    // The message goes to the operator whether or not the save succeeded.
    if (!r.message.empty())
        op_.message(MessageKind::Warning, r.message);
    QWidget* field = nullptr;
    switch (r.focus) {
    case BitSignalSave::Focus::Name: field = name_; break;
    case BitSignalSave::Focus::Kind: field = kind_; break;
    case BitSignalSave::Focus::Position: field = position_; break;
    case BitSignalSave::Focus::None: break;
    }
    // The field's own reason is preferred; without one the operator's message is reused.
    if (field)
        check_->refuse(field, qs(r.reason.empty() ? r.message : r.reason));
    // A refused save keeps the dialog open with the fields as typed.
    if (!r.saved)
        return;
    // The mode's integer value is what run returns; the list items treat any nonzero value as
    // saved.
    savedMode_ = int(mode_);
    accept();
}

// ---- the list window's bit-signal mode ---------------------------------------------------

QString BitSignalListItems::rowText(int pos) const
{
    // Columns and layout come from bitSignalRow and depend on the current model.
    return QString::fromStdString(bitSignalRow(table_.at(pos), model()));
}

bool BitSignalListItems::add(int pos, bool insert)
{
    // Add and Insert differ only in caption and mode; where the new description lands is left to
    // saveForm.
    const QString caption = QString::fromUtf8(insert ? kInsertBitSignalCaption : kAddBitSignalCaption);
    return editor_.run(table_, model(), insert ? BitSignalEdit::Insert : BitSignalEdit::Add, pos, caption) != 0;
}

bool BitSignalListItems::change(int pos)
{
    // Change edits slot pos in place.
    return editor_.run(table_, model(), BitSignalEdit::Change, pos, QString::fromUtf8(kChangeBitSignalCaption)) != 0;
}

} // namespace kv
