#include "protocol/ui/WindowRead.h"

#include <QEvent>
#include <QWidget>

#include "protocol/Exchange.h"

namespace kv {

WindowRead::WindowRead(QWidget* window, Exchange& engine) : QObject(window), window_(window), engine_(engine)
{
    window_->installEventFilter(this);
}

void WindowRead::watchOwners()
{
    // The owners may have changed since the window was made (a window reused by another one).
    for (QWidget* w = window_->parentWidget(); w; w = w->parentWidget())
        w->installEventFilter(this);   // a second installation replaces the first
}

bool WindowRead::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        // A hide the window system makes (minimising) is no closing; one the program makes is.
        if (event->type() == QEvent::Show)
            stopped_ = false;
        else if (event->type() == QEvent::Hide && !event->spontaneous())
            stopped_ = true;
    } else if (reading_ > 0 && event->type() == QEvent::Close && watched->isWidgetType()
               && static_cast<QWidget*>(watched)->isWindow()) {
        // An owner asked to close (also one that waits for the line to be free first): this
        // window goes with it, and its read ends, so the owner finds the line free.
        stopped_ = true;
        if (window_->isVisible())
            window_->close();
    }
    return false;
}

WindowRead::Scope::Scope(WindowRead& read) : read_(read), before_(read.engine_.stopRequest())
{
    ++read_.reading_;
    read_.watchOwners();
    QPointer<WindowRead> guard(&read);
    read_.engine_.setStopRequest(
        [guard, before = before_] { return (guard && guard->stopped()) || (before && before()); });
}

WindowRead::Scope::~Scope()
{
    --read_.reading_;
    read_.engine_.setStopRequest(before_);
}

} // namespace kv
