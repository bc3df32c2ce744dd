#pragma once
// Window tests drive modal dialogs from inside their own event loops.
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kv::test {

// Runs `steps` as soon as `dialog` is shown (by a modal loop that starts later).
inline void whenShown(QWidget* dialog, std::function<void()> steps, int tries = 300)
{
    QTimer::singleShot(10, dialog, [dialog, steps, tries] {
        if (dialog->isVisible())
            steps();
        else if (tries > 0)
            whenShown(dialog, steps, tries - 1);
    });
}

// Runs `steps` once `ready` holds, looking every 20 ms, at most `tries` more times; nothing
// runs after `context` has gone.
inline void whenHolds(QObject* context, std::function<bool()> ready, std::function<void()> steps, int tries)
{
    QTimer::singleShot(20, context, [context, ready, steps, tries] {
        if (ready())
            steps();
        else if (tries > 0)
            whenHolds(context, ready, steps, tries - 1);
    });
}

// Runs `steps` once a window of type W below `parent` is shown and its read has ended
// (`W::isReady`), and closes it when the steps left it open.
template <class W>
void whenReady(QWidget* parent, std::function<void(W*)> steps, int tries = 500)
{
    QTimer::singleShot(5, parent, [parent, steps, tries] {
        auto* w = parent->findChild<W*>();
        if (w && w->isVisible() && w->isReady()) {
            steps(w);
            if (w->isVisible())
                w->reject();
        } else if (tries > 0) {
            whenReady<W>(parent, steps, tries - 1);
        }
    });
}

} // namespace kv::test
