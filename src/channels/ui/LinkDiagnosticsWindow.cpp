/*
 * A non-modal window that shows the lines of a LinkStats in a read-only, fixed-width text view and
 * saves a report of them to a file. A 500 ms timer calls refresh, which redraws only when the
 * stats' revision has moved, so the view keeps up with exchanges that go on behind it.
 * showLinkDiagnostics reuses one window per owner, found among the owner's direct children, and
 * creates it the first time.
 */
#include "channels/ui/LinkDiagnosticsWindow.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "channels/ControllerLink.h"
#include "base/ui/SaveDialog.h"
#include "base/Operator.h"
#include "protocol/LinkStats.h"

namespace kv {

LinkDiagnosticsWindow::LinkDiagnosticsWindow(const LinkStats& stats, Operator& op, QString defaultFolder,
                                             QWidget* parent)
    : QDialog(parent), stats_(stats), op_(op), folder_(std::move(defaultFolder))
{
    setObjectName(QStringLiteral("LinkDiagnostics"));
    setWindowTitle(QStringLiteral("Диагностика связи"));
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    // A fixed-width font keeps the columns of the counter lines aligned.
    memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Label1"));
    saveButton_ = new QPushButton(QStringLiteral("Сохранить"), this);
    saveButton_->setObjectName(QStringLiteral("Button1"));
    // Not auto-default, so it does not become the default button when it has focus.
    saveButton_->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("Button2"));
    connect(saveButton_, &QPushButton::clicked, this, &LinkDiagnosticsWindow::save);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(saveButton_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(memo_, 1);
    layout->addLayout(buttons);
    resize(560, 360);

    // Replaceable through setFileChooser; an empty path returned means cancelled, and save() then
    // does nothing.
    chooser_ = [this](const QString& suggested) {
        return askSaveFileName(this, QStringLiteral("Сохранить диагностику связи"), suggested,
                               QStringLiteral("Текст (*.txt)"));
    };
    // Live while open: the exchanges of the online view go on behind it.
    connect(&timer_, &QTimer::timeout, this, &LinkDiagnosticsWindow::refresh);
    timer_.start(500);
    refresh();
}

void LinkDiagnosticsWindow::refresh()
{
    // shown_ starts at ~0ul, so the first call draws unless the revision happens to equal that
    // value.
    if (stats_.revision() == shown_)
        return;
    shown_ = stats_.revision();
    QStringList lines;
    for (const std::string& l : stats_.lines())
        lines << QString::fromStdString(l);
    memo_->setPlainText(lines.join(QLatin1Char('\n')));
}

void LinkDiagnosticsWindow::save()
{
    // Suggests the file name Diagnostika.txt inside the default folder.
    const QString path = chooser_(QDir(folder_).filePath(QStringLiteral("Diagnostika.txt")));
    if (path.isEmpty())
        return;
    std::string error;
    // On failure the reason goes to the operator as an error and the status label keeps its
    // earlier text.
    if (!saveLinkReport(stats_, path.toStdString(), &error)) {
        op_.message(MessageKind::Error, "Не удалось записать файл " + path.toStdString() + ": " + error);
        return;
    }
    status_->setText(QStringLiteral("Записано: ") + QDir::toNativeSeparators(path));
}

LinkDiagnosticsWindow* showLinkDiagnostics(QWidget* owner, ControllerLink& ws)
{
    // Only direct children count; a new window is parented to owner, so the next call finds it
    // again.
    auto* w = owner->findChild<LinkDiagnosticsWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!w)
        w = new LinkDiagnosticsWindow(ws.exchange().stats(), ws.op(), QString::fromStdString(ws.folder()), owner);
    w->refresh();
    w->show();
    w->raise();
    return w;
}

} // namespace kv
