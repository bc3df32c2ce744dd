#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// The far side of a network port for tests: a TCP server on 127.0.0.1 that accepts one
// connection and plays a script on it in its own thread. The script gets the connected socket
// through a small helper that reads with a bound, so a broken client fails the test instead
// of hanging it.

namespace kv::test {

using Bytes = std::vector<uint8_t>;

// The socket calls where Windows names them otherwise.
#ifdef _WIN32
using PeerFd = SOCKET;
constexpr PeerFd kNoPeerFd = INVALID_SOCKET;
constexpr int kPeerSendFlags = 0;
using socklen_t = int;
inline int peerPoll(pollfd* p, unsigned n, int ms) { return WSAPoll(p, n, ms); }
inline void peerClose(PeerFd s) { closesocket(s); }
inline bool peerSocketsStarted()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#else
using PeerFd = int;
constexpr PeerFd kNoPeerFd = -1;
constexpr int kPeerSendFlags = MSG_NOSIGNAL;
inline int peerPoll(pollfd* p, unsigned n, int ms) { return ::poll(p, n, ms); }
inline void peerClose(PeerFd s) { ::close(s); }
inline bool peerSocketsStarted() { return true; }
#endif

class PeerSocket {
public:
    explicit PeerSocket(PeerFd fd) : fd_(fd) {}
    // What arrives within `ms` (at least one read when something is there).
    Bytes readFor(int ms)
    {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (peerPoll(&p, 1, int(std::max<long long>(0, left.count()))) <= 0)
                return out;
            uint8_t buf[1024];
            const auto r = ::recv(fd_, reinterpret_cast<char*>(buf), sizeof buf, 0);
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
            if (peerPoll(&p, 1, int(left.count())) <= 0)
                break;
            uint8_t b[1];
            if (::recv(fd_, reinterpret_cast<char*>(b), 1, 0) != 1)
                break;
            out.push_back(b[0]);
        }
        return out;
    }
    void send(const Bytes& b) { ::send(fd_, reinterpret_cast<const char*>(b.data()), int(b.size()), kPeerSendFlags); }
    void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Drops the connection at once (a reset, as a gateway losing power looks from afar).
    void cut()
    {
        linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
        peerClose(fd_);
        fd_ = kNoPeerFd;
    }
    PeerFd fd() const { return fd_; }
    bool closed = false;   // the client closed its end

private:
    PeerFd fd_;
};

class LoopbackPeer {
public:
    explicit LoopbackPeer(std::function<void(PeerSocket&)> script)
    {
        peerSocketsStarted();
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
            if (peerPoll(&p, 1, 5000) <= 0)
                return;
            PeerSocket s(::accept(listen_, nullptr, nullptr));
            script(s);
            if (s.fd() != kNoPeerFd) {
                // Keep the connection until the client is done with it.
                s.readFor(stayMs.load());
                peerClose(s.fd());
            }
        });
    }
    ~LoopbackPeer()
    {
        thread_.join();
        peerClose(listen_);
    }
    uint16_t port() const { return port_; }
    std::string url(const char* scheme) const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_); }
    std::atomic<int> stayMs{300};

    // A port on which nobody listens (closed right after the system gave it).
    static uint16_t closedPort()
    {
        peerSocketsStarted();
        const PeerFd s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        peerClose(s);
        return ntohs(a.sin_port);
    }

private:
    PeerFd listen_ = kNoPeerFd;
    uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace kv::test
