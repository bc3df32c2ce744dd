#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

// The start-up timing probe (bench/bench_startup): with KV_STARTUP_PROBE set, the program
// prints a mark on standard output when it reaches a point of its start ("shown": its first
// window painted) and the bench takes the time from the process start to that line. The
// program then ends at once: what follows is not being measured. With "online" it goes on
// after "shown" into online work and marks "online" at the first values polled. Header-only, so that the empty
// window the bench compares against marks its first paint the same way.

namespace kv {

// The probe's mode, "" when the variable is not set.
inline QByteArray startupProbeMode() { return qgetenv("KV_STARTUP_PROBE"); }

// Prints `mark`; the last mark ends the process.
inline void startupProbeMark(const char* mark, bool last = true)
{
    std::printf("%s\n", mark);
    std::fflush(stdout);
    if (last)
        std::_Exit(0);
}

// Runs `then` once the window has been painted for the first time (after the paint returns).
inline void afterFirstPaint(QWidget* window, std::function<void()> then)
{
    class Watch final : public QObject {
    public:
        Watch(QWidget* w, std::function<void()> f) : QObject(w), then_(std::move(f)) { w->installEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && then_) {
                watched->removeEventFilter(this);
                QTimer::singleShot(0, QCoreApplication::instance(), std::exchange(then_, nullptr));
            }
            return false;
        }

    private:
        std::function<void()> then_;
    };
    new Watch(window, std::move(then));
}

} // namespace kv
