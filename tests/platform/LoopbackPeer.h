#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The far side of a network port for tests: a TCP server on 127.0.0.1 that accepts one
// connection and plays a script on it in its own thread. The script gets the connected socket
// through a small helper that reads with a bound, so a broken client fails the test instead
// of hanging it.

namespace kv::test {

using Bytes = std::vector<uint8_t>;

class PeerSocket {
public:
    explicit PeerSocket(int fd) : fd_(fd) {}
    // What arrives within `ms` (at least one read when something is there).
    Bytes readFor(int ms)
    {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<long long>(0, left.count()))) <= 0)
                return out;
            uint8_t buf[1024];
            const ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
            if (r <= 0) {
                closed = true;
                return out;
            }
            out.insert(out.end(), buf, buf + r);
        }
    }
    // Reads until `n` bytes came or `ms` passed.
    Bytes readCount(std::size_t n, int ms)
    {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0)
                break;
            uint8_t b[1];
            if (::recv(fd_, b, 1, 0) != 1)
                break;
            out.push_back(b[0]);
        }
        return out;
    }
    void send(const Bytes& b) { ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL); }
    void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Drops the connection at once (a reset, as a gateway losing power looks from afar).
    void cut()
    {
        linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }
    bool closed = false;   // the client closed its end

private:
    int fd_;
};

class LoopbackPeer {
public:
    explicit LoopbackPeer(std::function<void(PeerSocket&)> script)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            PeerSocket s(::accept(listen_, nullptr, nullptr));
            script(s);
            if (s.fd() >= 0) {
                // Keep the connection until the client is done with it.
                s.readFor(stayMs.load());
                ::close(s.fd());
            }
        });
    }
    ~LoopbackPeer()
    {
        thread_.join();
        ::close(listen_);
    }
    uint16_t port() const { return port_; }
    std::string url(const char* scheme) const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_); }
    std::atomic<int> stayMs{300};

    // A port on which nobody listens (closed right after the system gave it).
    static uint16_t closedPort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        return ntohs(a.sin_port);
    }

private:
    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace kv::test
