/*
 * A modal dialog that shows one kind of archive descriptor table, one archive at a time. In read
 * mode it first fills the table from the controller with a progress gauge; in view mode it shows
 * the table as stored. run() resets the per-call state, hides every panel and schedules fill()
 * through a zero-delay timer before entering exec(). fill() then does the read, shows the counts
 * and opens the page at archive 0 unless the operator left. The flags reading_, exit_ and
 * spinning_ carry state between fill(), exitClicked() and spinnerChanged() while the read and the
 * dialog's event loop interleave.
 */
#include "online/ui/DescriptorWindow.h"

#include "base/ui/HelpContext.h"
#include "config/HelpContexts.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "protocol/ui/WindowRead.h"
#include "archives/DescriptorReading.h"

namespace kv {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The label is parented, so Qt deletes it with `parent`; the object name is set so the widget can
// be found by name.
QLabel* label(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Enter in the name field stores the name, as the button does.
class NameEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Left empty, Enter falls through to the ordinary QLineEdit handling.
    std::function<void()> onEnter;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Return and keypad Enter are both taken; returning without the base handler keeps the key
        // from going on to the dialog.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onEnter) {
            onEnter();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

} // namespace

// Every widget is built once here; run() decides on each call which of them show.
DescriptorWindow::DescriptorWindow(OnlineParts parts, QWidget* parent) : QDialog(parent), ws_(parts.link), descriptors_(parts.descriptors)
{
    setObjectName(QStringLiteral("TPN9"));
    setModal(true);
    read_ = new WindowRead(this, ws_.exchange());
    auto* outer = new QVBoxLayout(this);

    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("Gauge1"));
    gauge_->setRange(0, 100);
    outer->addWidget(gauge_);

    namePanel_ = new QWidget(this);
    namePanel_->setObjectName(QStringLiteral("Panel3"));
    {
        auto* l = new QHBoxLayout(namePanel_);
        l->setContentsMargins(0, 0, 0, 0);
        auto* edit = new NameEdit(namePanel_);
        // The hook is set while the pointer still has the NameEdit type; name_ only keeps it as a
        // QLineEdit.
        edit->onEnter = [this] { storeName(); };
        name_ = edit;
        name_->setObjectName(QStringLiteral("Edit1"));
        name_->setMaxLength(int(kArchiveNameCapacity));
        saveName_ = new QToolButton(namePanel_);
        saveName_->setObjectName(QStringLiteral("SpeedButton1"));
        saveName_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
        saveName_->setToolTip(QStringLiteral("Сохранить название"));
        cancelName_ = new QToolButton(namePanel_);
        cancelName_->setObjectName(QStringLiteral("SpeedButton2"));
        cancelName_->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        cancelName_->setToolTip(QStringLiteral("Отменить ввод названия"));
        l->addWidget(name_, 1);
        l->addWidget(saveName_);
        l->addWidget(cancelName_);
        connect(saveName_, &QToolButton::clicked, this, [this] { storeName(); });
        connect(cancelName_, &QToolButton::clicked, this, [this] { restoreName(); });
    }
    outer->addWidget(namePanel_);

    counts_ = new QWidget(this);
    counts_->setObjectName(QStringLiteral("Panel1"));
    {
        auto* g = new QGridLayout(counts_);
        g->setContentsMargins(0, 0, 0, 0);
        describedCaption_ = label(counts_, "Label1");
        describedCount_ = label(counts_, "Label2");
        linkedCaption_ = label(counts_, "Label3", QStringLiteral("Сцепленных архивов :"));
        linkedCount_ = label(counts_, "Label4");
        extendedCaption_ = label(counts_, "Label5", QStringLiteral("Расширенных архивов :"));
        extendedCount_ = label(counts_, "Label6");
        for (QLabel* n : {describedCount_, linkedCount_, extendedCount_})
            n->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(describedCaption_, 0, 0);
        g->addWidget(describedCount_, 0, 1);
        g->addWidget(linkedCaption_, 1, 0);
        g->addWidget(linkedCount_, 1, 1);
        g->addWidget(extendedCaption_, 2, 0);
        g->addWidget(extendedCount_, 2, 1);
    }
    outer->addWidget(counts_);

    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("Panel2"));
    {
        auto* l = new QVBoxLayout(page_);
        l->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        row->addWidget(label(page_, "Label10", QStringLiteral("Номер архива")));
        spinner_ = new QSpinBox(page_);
        spinner_->setObjectName(QStringLiteral("SpinEdit1"));
        row->addWidget(spinner_);
        row->addStretch(1);
        l->addLayout(row);
        kindLine_ = label(page_, "Label7");
        linkLine_ = label(page_, "Label8");
        formatLine_ = label(page_, "Label9");
        l->addWidget(kindLine_);
        l->addWidget(linkLine_);
        l->addWidget(formatLine_);
        // Changes the code makes itself are fenced with spinning_ so that this handler ignores
        // them.
        connect(spinner_, &QSpinBox::valueChanged, this, [this](int v) { spinnerChanged(v); });
    }
    outer->addWidget(page_);

    exitButton_ = new QPushButton(QStringLiteral("Выход"), this);
    exitButton_->setObjectName(QStringLiteral("Button1"));
    // With auto-default off, Enter in the dialog does not press Exit.
    exitButton_->setAutoDefault(false);
    connect(exitButton_, &QPushButton::clicked, this, &DescriptorWindow::exitClicked);
    outer->addWidget(exitButton_, 0, Qt::AlignHCenter);
    setMinimumWidth(420);
}

// The controller's count is clamped to 0..kDescriptorSlots, so the spinner's range and its wrap
// never leave the table; a negative count gives 0.
int DescriptorWindow::count() const
{
    return std::clamp(ws_.archiveCounts().count(int(kind_)), 0, kDescriptorSlots);
}

bool DescriptorWindow::run(ArchiveKind kind, bool readMode)
{
    // The same window can be run again, so every flag is reset before exec(); readOk_ stays false
    // unless a read in this run completes.
    kind_ = kind;
    readMode_ = readMode;
    setHelpContext(this, readMode ? help::DescriptorRead : help::DescriptorView);
    finished_ = false;
    exit_ = false;
    readOk_ = false;
    const QString what = kind == ArchiveKind::Interval
        ? QStringLiteral(" описателей архивов интервалов")
        : QStringLiteral(" описателей ") + QString::fromUtf8(pluralGenitive(kind)) + QStringLiteral(" архивов ");
    setWindowTitle((readMode ? QStringLiteral("Чтение") : QStringLiteral("Просмотр")) + what);
    namePanel_->hide();
    gauge_->setVisible(readMode);
    page_->hide();
    counts_->hide();
    describedCount_->clear();
    linkedCount_->clear();
    extendedCount_->clear();
    gauge_->setValue(0);
    // The zero-delay timer lets exec() start its event loop and show the window before fill()
    // begins the read.
    QTimer::singleShot(0, this, [this] { fill(); });
    exec();
    return readOk_;
}

void DescriptorWindow::fill()
{
    // Events already queued are handled before the possibly long read begins.
    ws_.pump().processEvents();
    bool ok = true;
    if (readMode_) {
        reading_ = true;
        DescriptorReader::Outcome outcome;
        {
            // The scope lives only for the read, so exitClicked() can stop the read only while it
            // runs.
            const WindowRead::Scope stoppable = read_->begin();
            outcome = readDescriptorsOnline(ws_, descriptors_.store(), kind_, [this](int p) { gauge_->setValue(p); });
        }
        reading_ = false;
        // Any outcome other than Done leaves the counts and the page hidden.
        ok = outcome == DescriptorReader::Outcome::Done;
        readOk_ = ok;
    }
    // exit_ is set by exitClicked() during the read; the window then closes without showing
    // anything.
    if (exit_) {
        finished_ = true;
        Q_EMIT filled();
        accept();
        return;
    }
    if (ok) {
        const DescriptorCounts c = countDescriptors(descriptors_.table(kind_), count());
        const QString plural = QString::fromUtf8(pluralGenitive(kind_));
        describedCaption_->setText(kind_ == ArchiveKind::Interval
                                       ? QStringLiteral("Описано архивов интервалов  :")
                                       : QStringLiteral("Описано ") + plural + QStringLiteral(" архивов :"));
        describedCount_->setText(QString::number(c.described));
        linkedCount_->setText(QString::number(c.linked));
        extendedCount_->setText(QString::number(c.extended));
        // The linked count is shown for hourly and daily archives only, and the extended count for
        // hourly only.
        const bool linked = kind_ == ArchiveKind::Hourly || kind_ == ArchiveKind::Daily;
        linkedCaption_->setVisible(linked);
        linkedCount_->setVisible(linked);
        extendedCaption_->setVisible(kind_ == ArchiveKind::Hourly);
        extendedCount_->setVisible(kind_ == ArchiveKind::Hourly);
        counts_->show();
        if (kind_ == ArchiveKind::Interval) {
            gauge_->hide();
            namePanel_->show();
            // Only a name stored after this point asks for the save on exit.
            nameChanged_ = false;
        }
        // The range runs one past each end: -1 and count() are wrap values that spinnerChanged()
        // turns into the last and the first archive. The fence keeps this setup from offering a
        // name, so archive 0 is shown directly.
        spinning_ = true;
        spinner_->setRange(-1, count());
        spinner_->setValue(0);
        spinning_ = false;
        showArchive(0);
        page_->show();
    }
    // finished_ is set and filled() emitted on failure as well.
    finished_ = true;
    adjustSize();
    Q_EMIT filled();
}

void DescriptorWindow::showArchive(int n)
{
    // shown_ is the archive that storeName(), restoreName() and offerPendingName() work on.
    shown_ = n;
    const ArchiveDescriptorTable& t = descriptors_.table(kind_);
    if (kind_ == ArchiveKind::Interval)
        name_->setText(qs(t.name(n)));
    const SlotDescription d = describeSlot(t, n);
    kindLine_->setText(qs(d.kind));
    linkLine_->setText(qs(d.link));
    formatLine_->setText(qs(d.format));
    if (kind_ == ArchiveKind::Interval)
        name_->setFocus();
}

void DescriptorWindow::spinnerChanged(int value)
{
    if (spinning_)
        return;
    // The pending name is offered before shown_ moves on, so it is stored for the archive it was
    // typed for.
    offerPendingName();
    int n = value;
    // With count() 5, the value 5 becomes 0 and -1 becomes 4. With count() 0, -1 stays -1, and
    // max() below still shows archive 0.
    if (value < 0)
        n = count() - 1;
    else if (value >= count())
        n = 0;
    if (n != value) {
        spinning_ = true;
        spinner_->setValue(n);
        spinning_ = false;
    }
    showArchive(std::max(n, 0));
}

void DescriptorWindow::storeName()
{
    // The name goes into the table in memory only; nameChanged_ asks exitClicked() to save the
    // file.
    descriptors_.table(kind_).setName(shown_, name_->text().toStdString());
    nameChanged_ = true;
}

void DescriptorWindow::restoreName()
{
    name_->setText(qs(descriptors_.table(kind_).name(shown_)));
}

void DescriptorWindow::offerPendingName()
{
    // Only the view mode of interval archives, with the name panel showing, can have a typed name
    // waiting.
    if (readMode_ || kind_ != ArchiveKind::Interval || !namePanel_->isVisible())
        return;
    if (name_->text().toStdString() == descriptors_.table(kind_).name(shown_))
        return;
    if (ws_.op().askYesNo("Сохранить название архива ?"))
        storeName();
    else
        restoreName();
}

void DescriptorWindow::exitClicked()
{
    // exit_ is set first so that fill(), when the read returns to it, sees that the operator left.
    exit_ = true;
    if (reading_) {
        // The read stops at its next exchange, without filling anything, and the window goes.
        accept();
        return;
    }
    offerPendingName();
    // Interval descriptors are written at most once per run, on exit and only after a name was
    // stored.
    if (!readMode_ && kind_ == ArchiveKind::Interval && nameChanged_)
        descriptors_.save(ArchiveKind::Interval);
    accept();
}

// Esc and the close button take the same path as Exit, so they also stop a read or offer a typed
// name.
void DescriptorWindow::reject()
{
    exitClicked();
}

} // namespace kv
