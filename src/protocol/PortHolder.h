#pragma once
#include <functional>
#include <memory>

#include "protocol/SerialPort.h"

// The open port and who is using it. Exchanges let window messages through while they wait,
// and a message handler (the main window coming back to front, a menu command, closing the
// program) may ask to close or replace the port that the exchange still holds. Every exchange
// holds a lease for as long as it uses the port; while any lease is out the port is neither
// replaced nor deleted: a close waits until the last lease returns, and a replacement is
// refused. When the last lease returns the owner hears of it, so commands that had to wait for
// the line can run then.

namespace kv {

class PortHolder {
public:
    class Lease {
    public:
        Lease() = default;
        explicit Lease(PortHolder& h) : holder_(&h) { ++h.uses_; }
        Lease(Lease&& o) noexcept : holder_(o.holder_) { o.holder_ = nullptr; }
        Lease& operator=(Lease&& o) noexcept
        {
            if (this != &o) {
                release();
                holder_ = o.holder_;
                o.holder_ = nullptr;
            }
            return *this;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { release(); }

    private:
        void release()
        {
            if (holder_)
                holder_->returned();
            holder_ = nullptr;
        }
        PortHolder* holder_ = nullptr;
    };

    PortHolder() = default;
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    // The open port, or null. A port whose close waits for an exchange is still given out:
    // the exchange that holds it goes on to its end on the same port.
    SerialPort* get() const { return port_.get(); }
    Lease lease() { return Lease(*this); }
    bool inUse() const { return uses_ > 0; }

    // Takes a new port, closing the old one. Refused (the new port is closed, false returned)
    // while an exchange holds the old one.
    bool replace(std::unique_ptr<SerialPort> p)
    {
        if (uses_ > 0)
            return false;
        closePending_ = false;
        port_ = std::move(p);
        return true;
    }
    // Closes the port at once, or when the last lease returns.
    void close()
    {
        if (uses_ > 0)
            closePending_ = port_ != nullptr;
        else
            port_.reset();
    }
    bool closePending() const { return closePending_; }

    // Called each time the last lease returns (after a pending close was carried out).
    void setIdleHook(std::function<void()> hook) { idleHook_ = std::move(hook); }

private:
    void returned()
    {
        if (--uses_ > 0)
            return;
        if (closePending_) {
            closePending_ = false;
            port_.reset();
        }
        if (idleHook_)
            idleHook_();
    }

    std::unique_ptr<SerialPort> port_;
    int uses_ = 0;
    bool closePending_ = false;
    std::function<void()> idleHook_;
};

} // namespace kv
