#pragma once
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace kv {

class Exchange;

// A read that belongs to a window. Closing the window in any way — its "Выход", Esc, the
// close button, Alt+F4 — stops the read at its next exchange: the engine sends nothing more
// and answers Cancelled, and the window then shows nothing of the read (no question, no
// message, no report). A window it belongs to closing during the read closes it too.
// Minimising the window is not closing it.
//
//     WindowRead read_{this, ws_.exchange()};
//     ...
//     const WindowRead::Scope reading = read_.begin();
//     ... the exchanges ...
//     if (read_.stopped())
//         return;
class WindowRead final : public QObject {
public:
    WindowRead(QWidget* window, Exchange& engine);

    // The window (or an owner) closed since it was last shown, or stop() was called.
    bool stopped() const { return stopped_; }
    // A "Выход" that leaves the window on screen until the read has ended.
    void stop() { stopped_ = true; }

    // The length of one read: the engine asks this window whether to go on before every
    // exchange; the request that was there before comes back at the end.
    class Scope {
    public:
        Scope(WindowRead& read);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WindowRead& read_;
        std::function<bool()> before_;
    };
    [[nodiscard]] Scope begin() { return Scope(*this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchOwners();

    QWidget* window_;
    Exchange& engine_;
    bool stopped_ = false;
    int reading_ = 0;   // scopes open
};

} // namespace kv
