/*
 * A modal dialog for editing a channel's failure-page and telesignal poll periods and the alarm
 * sound files for each. `edit` loads a copy of the settings through `activate`, runs the dialog,
 * and copies the result back only after a successful save. Keys typed into the period fields are
 * filtered one by one through `acceptPeriodKey`. Checking and converting the whole form is left to
 * `savePollFrequency`, which names the field it refuses. `changed_` tracks unsaved edits so that
 * closing can offer to save first, and `saved_` tells the caller whether a save happened.
 */
#include "online/ui/PollFrequencyWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/ui/FieldCheck.h"
#include "lists/ui/SoundFileChooser.h"

namespace kv {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

PollFrequencyWindow::PollFrequencyWindow(Operator& op, QWidget* parent) : QDialog(parent), op_(op)
{
    setObjectName(QStringLiteral("AtimeOTc"));
    setWindowTitle(QString::fromUtf8(kPollFrequencyCaption));

    failureBox_ = new QCheckBox(QStringLiteral("Периодический опрос страницы отказов "), this);
    failureBox_->setObjectName(QStringLiteral("CheckBox1"));
    failureLabel_ = new QLabel(QStringLiteral("Частота опроса (секунды)"), this);
    failureLabel_->setObjectName(QStringLiteral("Label1"));
    failureEdit_ = new QLineEdit(this);
    failureEdit_->setObjectName(QStringLiteral("Edit1"));
    failureEdit_->setFixedWidth(60);
    failureSoundBox_ = new QCheckBox(QStringLiteral("Звувой файл"), this);
    failureSoundBox_->setObjectName(QStringLiteral("CheckBox2"));
    // fileField builds the label, edit and browse button, and stores the new edit in
    // failureFileEdit_ through its reference parameter.
    failureFile_ = fileField("FilenameEdit1", failureFileEdit_, QStringLiteral("Звук отказов:"));

    telesignalPanel_ = new QWidget(this);
    telesignalPanel_->setObjectName(QStringLiteral("Panel1"));
    auto* tsLabel = new QLabel(QStringLiteral("Частота опроса параметров\nтелесигнализации"), telesignalPanel_);
    tsLabel->setObjectName(QStringLiteral("Label2"));
    telesignalEdit_ = new QLineEdit(telesignalPanel_);
    telesignalEdit_->setObjectName(QStringLiteral("Edit2"));
    telesignalEdit_->setFixedWidth(60);
    telesignalSoundBox_ = new QCheckBox(QStringLiteral("Звувой файл"), telesignalPanel_);
    telesignalSoundBox_->setObjectName(QStringLiteral("CheckBox3"));
    telesignalFile_ = fileField("FilenameEdit2", telesignalFileEdit_, QStringLiteral("Звук телесигнализации:"));
    // fileField parents the field to the dialog, so it is moved into the panel here; hiding
    // telesignalPanel_ then hides the file field too.
    telesignalFile_->setParent(telesignalPanel_);
    auto* tsLayout = new QGridLayout(telesignalPanel_);
    tsLayout->setContentsMargins(0, 8, 0, 0);
    tsLayout->addWidget(tsLabel, 0, 0);
    tsLayout->addWidget(telesignalEdit_, 0, 1);
    tsLayout->addWidget(telesignalSoundBox_, 1, 0, 1, 2);
    tsLayout->addWidget(telesignalFile_, 2, 0, 1, 2);

    saveButton_ = new QPushButton(QStringLiteral("Сохранить"), this);
    saveButton_->setObjectName(QStringLiteral("Button1"));
    // With autoDefault off on both buttons, Enter in a line edit presses neither Save nor Exit.
    saveButton_->setAutoDefault(false);
    exitButton_ = new QPushButton(QStringLiteral("Выход"), this);
    exitButton_->setObjectName(QStringLiteral("Button2"));
    exitButton_->setAutoDefault(false);

    auto* failureRow = new QHBoxLayout;
    failureRow->addWidget(failureLabel_);
    failureRow->addWidget(failureEdit_);
    failureRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    buttons->addWidget(exitButton_);
    auto* top = new QVBoxLayout(this);
    top->addWidget(failureBox_);
    top->addLayout(failureRow);
    top->addWidget(failureSoundBox_);
    top->addWidget(failureFile_);
    top->addWidget(telesignalPanel_);
    top->addStretch();
    top->addLayout(buttons);
    // The fixed-size constraint makes the window shrink and grow to fit as updateVisibility hides
    // and shows rows.
    top->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(360);

    check_ = new FieldCheck(this);
    // The filter on both period edits judges each key press before the edit sees it.
    failureEdit_->installEventFilter(this);
    telesignalEdit_->installEventFilter(this);
    for (QCheckBox* box : {failureBox_, failureSoundBox_, telesignalSoundBox_})
        connect(box, &QCheckBox::toggled, this, &PollFrequencyWindow::updateVisibility);
    // A file name typed or chosen is an edit worth asking about before it is dropped.
    for (QLineEdit* e : {failureFileEdit_, telesignalFileEdit_})
        connect(e, &QLineEdit::textEdited, this, [this] { changed_ = true; });
    // The dialog is accepted only when save succeeds, so a refused period keeps it open on that
    // field.
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    // "Выход", Esc and the window's close button all end in reject().
    connect(exitButton_, &QPushButton::clicked, this, &PollFrequencyWindow::reject);
}

PollFrequencyWindow::~PollFrequencyWindow() = default;

QWidget* PollFrequencyWindow::fileField(const char* name, QLineEdit*& edit, const QString& alarm)
{
    auto* w = new QWidget(this);
    w->setObjectName(QString::fromLatin1(name));
    // Both boxes read "Звувой файл"; the field itself says which alarm it sounds for.
    auto* label = new QLabel(alarm, w);
    label->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    edit = new QLineEdit(w);
    edit->setMinimumWidth(280);
    // The trailing colon is dropped for the tooltip: "Звук отказов:" becomes "Звук отказов".
    edit->setToolTip(alarm.chopped(1));
    label->setBuddy(edit);
    auto* button = new QToolButton(w);
    button->setText(QStringLiteral("..."));
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label);
    l->addWidget(edit);
    l->addWidget(button);
    // The lambda keeps the pointer value itself, not the reference parameter, which no longer
    // exists once fileField returns.
    QLineEdit* target = edit;
    connect(button, &QToolButton::clicked, this, [this, target] { browse(target); });
    return w;
}

// Returns whether a save happened; `s` is left untouched when the operator leaves without saving.
bool PollFrequencyWindow::edit(ChannelSettings& s, bool telesignalsShown, const std::string& folder)
{
    activate(s, telesignalsShown, folder);
    exec();
    if (saved_)
        s = settings_;
    return saved_;
}

void PollFrequencyWindow::activate(const ChannelSettings& s, bool telesignalsShown, const std::string& folder)
{
    settings_ = s;
    folder_ = folder;
    telesignalsShown_ = telesignalsShown;
    // The window is reused across calls, so the saved flag and earlier field refusals are reset
    // for each run.
    saved_ = false;
    check_->clear();
    const PollFrequencyForm f = pollFrequencyForm(s, telesignalsShown);
    failureEdit_->setText(q(f.failurePeriod));
    telesignalEdit_->setText(q(f.telesignalPeriod));
    failureBox_->setChecked(f.failureWatch);
    failureSoundBox_->setChecked(f.failureSound);
    failureFileEdit_->setText(q(f.failureSoundFile));
    telesignalSoundBox_->setChecked(f.telesignalSound);
    telesignalFileEdit_->setText(q(f.telesignalSoundFile));
    updateVisibility();
    // Cleared last, so the values just loaded count as unchanged.
    changed_ = false;
}

void PollFrequencyWindow::updateVisibility()
{
    failureLabel_->setVisible(failureBox_->isChecked());
    failureEdit_->setVisible(failureBox_->isChecked());
    failureFile_->setVisible(failureSoundBox_->isChecked());
    // The telesignal panel depends only on telesignalsShown_; its file field also needs the sound
    // box checked.
    telesignalPanel_->setVisible(telesignalsShown_);
    telesignalFile_->setVisible(telesignalsShown_ && telesignalSoundBox_->isChecked());
}

bool PollFrequencyWindow::save()
{
    PollFrequencyForm f;
    f.failureWatch = failureBox_->isChecked();
    f.failurePeriod = failureEdit_->text().toStdString();
    f.failureSound = failureSoundBox_->isChecked();
    f.failureSoundFile = failureFileEdit_->text().toStdString();
    f.telesignalsShown = telesignalsShown_;
    f.telesignalPeriod = telesignalEdit_->text().toStdString();
    f.telesignalSound = telesignalSoundBox_->isChecked();
    f.telesignalSoundFile = telesignalFileEdit_->text().toStdString();
    // The work is done on a copy, so a refused field leaves settings_ exactly as it was loaded.
    ChannelSettings s = settings_;
    switch (savePollFrequency(f, s)) {
    // The refused field and the range reason go to the field check, and its answer becomes save's
    // result.
    case PollField::FailurePeriod: return check_->refuse(failureEdit_, QString::fromUtf8(kPeriodRangeReason));
    case PollField::TelesignalPeriod: return check_->refuse(telesignalEdit_, QString::fromUtf8(kPeriodRangeReason));
    case PollField::None:
        break;
    }
    settings_ = s;
    saved_ = true;
    changed_ = false;
    return true;
}

bool PollFrequencyWindow::mayClose()
{
    // With no changes, or when the operator declines to save, the window closes and the edits are
    // dropped.
    if (!changed_ || !op_.askYesNo(kSaveChangesQuestion))
        return true;
    // A refused period keeps the window open on it rather than dropping what was typed.
    return save();
}

void PollFrequencyWindow::reject()
{
    if (mayClose())
        QDialog::reject();
}

bool PollFrequencyWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses that produce exactly one character and carry no Ctrl or Alt are judged; all
    // other presses pass through, so shortcuts keep working.
    if ((watched == failureEdit_ || watched == telesignalEdit_) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString t = key->text();
        if (t.size() != 1 || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return QDialog::eventFilter(watched, event);
        const ushort ch = t.at(0).unicode();
        // Returning true swallows the key: any non-ASCII character, or one that acceptPeriodKey
        // refuses, never reaches the edit.
        if (ch >= 128 || !acceptPeriodKey(char(ch)))
            return true;
        // An accepted key counts as an edit that closing will ask about.
        changed_ = true;
    }
    return QDialog::eventFilter(watched, event);
}

void PollFrequencyWindow::browse(QLineEdit* edit)
{
    // An empty name means the chooser was cancelled, so the field keeps its text and nothing
    // counts as changed.
    const QString name = chooseSoundFile(this, edit->text(), folder_);
    if (!name.isEmpty()) {
        edit->setText(name);
        changed_ = true;
    }
}

} // namespace kv
