/*
 * Turns the operator's requests into Qt message boxes, a wait cursor and a forwarded status text.
 * Each dialog is parented to the active window, or to the stored parent when no window is active,
 * so the box opens over the window the user is working in. Every text passes through qs before it
 * is shown.
 */
#include "app/ui/QtOperator.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include "app/MainMenu.h"

namespace kv {

namespace {
// A "\r\n" pair first becomes "\n\n" and is then collapsed, so "a\r\nb" shows as "a", a break and
// "b", not with an empty line between.
QString qs(const std::string& s)
{
    // Message texts may use a lone CR as line break, as the stored texts do.
    return QString::fromStdString(s).replace(QChar('\r'), QChar('\n')).replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
}

// The program's name over its message boxes. Not the application's display name: Qt would
// append that to every window title.
QString boxTitle() { return QString::fromUtf8(kProgramCaption); }
} // namespace

bool QtOperator::askYesNo(const std::string& text)
{
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : parent_;
    return QMessageBox::question(parent, boxTitle(), qs(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

// Unlike askYesNo, No is the default button here, so pressing Enter declines.
bool QtOperator::confirm(const std::string& text)
{
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : parent_;
    return QMessageBox::question(parent, boxTitle(), qs(text), QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

// The caption given by the caller titles this box instead of the program's name; closing the box
// with Escape counts as Cancel and yields false.
bool QtOperator::askRetryCancel(const std::string& caption, const std::string& text)
{
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : parent_;
    return QMessageBox::warning(parent, qs(caption), qs(text), QMessageBox::Retry | QMessageBox::Cancel,
                                QMessageBox::Retry)
        == QMessageBox::Retry;
}

void QtOperator::message(MessageKind kind, const std::string& text)
{
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : parent_;
    const QString title = boxTitle();
    switch (kind) {
    case MessageKind::Information: QMessageBox::information(parent, title, qs(text)); break;
    case MessageKind::Warning: QMessageBox::warning(parent, title, qs(text)); break;
    case MessageKind::Error: QMessageBox::critical(parent, title, qs(text)); break;
    }
}

// Busy calls nest: only the first of them sets the wait cursor, and only the matching last release
// restores it. A release at depth zero is ignored, so an extra false cannot pop a cursor that
// someone else pushed.
void QtOperator::setBusy(bool busy)
{
    if (busy) {
        if (busyDepth_++ == 0)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0) {
        if (--busyDepth_ == 0)
            QGuiApplication::restoreOverrideCursor();
    }
}

// With no sink set, the text is dropped.
void QtOperator::setStatus(const std::string& text)
{
    if (status_)
        status_(text);
}

} // namespace kv
