/*
 * Presents a serial line reached over TCP through the SerialPort interface, either as plain bytes
 * or with Telnet COM port control (RFC 2217). open connects a non-blocking socket under one
 * deadline and, for RFC 2217, negotiates the Telnet options before handing the port out. All input
 * passes through receive, which polls once and either appends bytes to rx_ or feeds parse. parse
 * is a Telnet state machine that strips escapes, answers option requests, and collects server
 * answers and the modem state. command sends one subnegotiation and pumps receive until its answer
 * arrives or its deadline passes; setParams, setDtr, setRts and setBreak are built on it, and
 * write records when its bytes should have left the far line so that the next setParams waits for
 * them.
 */
#include "platform/NetworkPort.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
// Selects the socket implementation below; without it, the stubs at the end make open fail with a
// message.
#define KV_HAVE_SOCKETS 1
#elif defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#define KV_HAVE_SOCKETS 1
#endif

namespace kv {

namespace {

// Telnet.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
// The options negotiate offers: binary transmission, suppress go-ahead and COM port control.
constexpr uint8_t kOptBinary = 0, kOptSga = 3, kOptComPort = 44;
// COM port option commands (the server answers with the code + 100).
constexpr uint8_t kSetBaud = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5;
constexpr uint8_t kSetLineStateMask = 10, kSetModemStateMask = 11, kPurgeData = 12;
// subnegotiation keeps only codes above this as answers to commands; kNotifyModemState is handled
// before that test.
constexpr uint8_t kServerOffset = 100;
constexpr uint8_t kNotifyModemState = 107;
// Modem state bits.
constexpr uint8_t kCts = 0x10, kDsr = 0x20, kCd = 0x80;
// A change of the line settings waits this long beyond the time the last bytes need on the
// line: the server writes them to its device only when it gets to them.
constexpr int kDrainMarginMs = 100;

using Steady = std::chrono::steady_clock;

// Every deadline here is in steady-clock microseconds, so changes of the wall clock do not move
// it.
int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch()).count();
}

// Rounds up so that a deadline still ahead never gives 0, which callers take as "time is up": 1500
// µs left gives (1500 + 999) / 1000 = 2 ms.
int msLeft(int64_t deadlineUs)
{
    const int64_t left = deadlineUs - nowUs();
    return left <= 0 ? 0 : int(std::min<int64_t>((left + 999) / 1000, INT_MAX));
}

// Casts to unsigned char first, because std::tolower takes only non-negative values or EOF.
std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The parity values sent with kSetParity; an enum value outside the switch falls back to 1 (none).
uint8_t parityCode(Parity p)
{
    switch (p) {
    case Parity::None: return 1;
    case Parity::Odd: return 2;
    case Parity::Even: return 3;
    case Parity::Mark: return 4;
    case Parity::Space: return 5;
    }
    return 1;
}

// Host and port for messages, with an IPv6 host in brackets: host "::1", port 23 gives "[::1]:23".
std::string where(const NetworkAddress& a)
{
    return (a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
}

} // namespace

std::optional<NetworkAddress> parseNetworkAddress(const std::string& value)
{
    const auto sep = value.find("://");
    if (sep == std::string::npos)
        return std::nullopt;
    NetworkAddress a;
    const std::string scheme = lower(value.substr(0, sep));
    if (scheme == "rfc2217")
        a.rfc2217 = true;
    else if (scheme != "tcp")
        return std::nullopt;
    std::string rest = value.substr(sep + 3);
    // Trailing slashes and white space are dropped before the port is looked for.
    while (!rest.empty() && (rest.back() == '/' || std::isspace(static_cast<unsigned char>(rest.back()))))
        rest.pop_back();
    std::string portText;
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        // A bracketed host must be followed directly by ":" and a port.
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        a.host = rest.substr(1, close - 1);
        portText = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        // Without brackets exactly one colon is allowed, so an IPv6 literal must be written in
        // brackets.
        if (colon == std::string::npos || rest.find(':') != colon)
            return std::nullopt;
        a.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    }
    // One to five digits only, which keeps std::stol from throwing; the range test then rejects
    // "0" and "65536".
    if (a.host.empty() || portText.empty() || portText.size() > 5
        || !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long port = std::stol(portText);
    if (port < 1 || port > 65535)
        return std::nullopt;
    a.port = uint16_t(port);
    return a;
}

bool isNetworkPortValue(const std::string& value)
{
    return parseNetworkAddress(value).has_value();
}

#ifdef KV_HAVE_SOCKETS

namespace {

// The system's socket calls, where Windows names them otherwise: its sockets take no flags
// (they are non-blocking, and a closed peer raises no signal there), say their errors apart
// from errno, and are closed by a call of their own.
#ifdef _WIN32
constexpr int kSendFlags = 0;
constexpr int kReceiveFlags = 0;
// On Windows a connect still in progress reports would-block, not EINPROGRESS.
constexpr int kConnectPending = EWOULDBLOCK;   // a connection on its way
constexpr NetworkSocket kNoSocket = INVALID_SOCKET;
using socklen_t = int;

// The system's own code of the last failure that has no errno counterpart, for its message.
thread_local int lastSystemError = 0;

// Maps the Winsock codes this file tests to errno values; any other code becomes EIO and is kept
// in lastSystemError so that reasonOf can show it.
int fromWindowsError(int code)
{
    switch (code) {
    case WSAEWOULDBLOCK: return EWOULDBLOCK;
    case WSAEINPROGRESS: return EINPROGRESS;
    case WSAEINTR: return EINTR;
    case WSAECONNREFUSED: return ECONNREFUSED;
    case WSAETIMEDOUT: return ETIMEDOUT;
    default: lastSystemError = code; return EIO;
    }
}
int socketError() { return fromWindowsError(WSAGetLastError()); }
int pollSockets(pollfd* p, unsigned n, int ms) { return WSAPoll(p, n, ms); }
void closeSocket(NetworkSocket s) { closesocket(s); }
void setNonBlocking(NetworkSocket s)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    // Keeps child processes from inheriting the socket, as FD_CLOEXEC does elsewhere.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}
// Windows' poll may not report a connection the peer refused until its time is up; select does.
int waitConnected(NetworkSocket s, int ms)
{
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // Splits milliseconds for select: 2500 ms gives 2 s and 500000 µs.
    timeval t{ms / 1000, (ms % 1000) * 1000};
    // The first argument is ignored on Windows; a refused connect shows up in the failed set,
    // success in the writable set, and 0 means time is up.
    return select(0, nullptr, &writable, &failed, &t);
}
std::string reasonOf(int error)
{
    return error == EIO ? "ошибка сети " + std::to_string(lastSystemError) : std::strerror(error);
}
bool startSockets()
{
    // The static local runs WSAStartup once per process; its result is kept, so a failure is not
    // retried.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#else
// MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
constexpr int kReceiveFlags = MSG_DONTWAIT;
constexpr int kConnectPending = EINPROGRESS;
constexpr NetworkSocket kNoSocket = -1;

int socketError() { return errno; }
int pollSockets(pollfd* p, unsigned n, int ms) { return ::poll(p, n, ms); }
void closeSocket(NetworkSocket s) { ::close(s); }
void setNonBlocking(NetworkSocket s)
{
    // O_NONBLOCK is added to the existing status flags; FD_CLOEXEC keeps the socket out of child
    // processes.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    fcntl(s, F_SETFD, FD_CLOEXEC);
}
int waitConnected(NetworkSocket s, int ms)
{
    pollfd p{s, POLLOUT, 0};
    return ::poll(&p, 1, ms);
}
std::string reasonOf(int error) { return std::strerror(error); }
bool startSockets() { return true; }
#endif

// A connected, non-blocking socket, or kNoSocket with the reason.
NetworkSocket connectTo(const NetworkAddress& a, int limitMs, std::string& error)
{
    if (!startSockets()) {
        error = "Нет связи с " + where(a) + ": сеть недоступна";
        return kNoSocket;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is the decimal port, so no service-name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(a.port);
    if (getaddrinfo(a.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        error = "Нет связи с " + where(a) + ": адрес не найден";
        return kNoSocket;
    }
    const int64_t deadline = nowUs() + int64_t(limitMs) * 1000;
    std::string reason = "нет ответа за " + std::to_string((limitMs + 999) / 1000) + " с";
    NetworkSocket fd = kNoSocket;
    for (addrinfo* ai = found; ai && fd == kNoSocket; ai = ai->ai_next) {
        const NetworkSocket s = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s == kNoSocket)
            continue;
        setNonBlocking(s);
        int rc = ::connect(s, ai->ai_addr, socklen_t(ai->ai_addrlen));
        int failure = rc != 0 ? socketError() : 0;
        // A connect in progress is waited for until the socket is writable; SO_ERROR then tells
        // whether it succeeded.
        if (rc != 0 && failure == kConnectPending) {
            int pr;
            do
                pr = waitConnected(s, msLeft(deadline));
            while (pr < 0 && socketError() == EINTR);
            int soError = 0;
            socklen_t len = sizeof soError;
            if (pr > 0 && getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len) == 0 && soError == 0)
                rc = 0;
            else if (pr > 0)
#ifdef _WIN32
                failure = fromWindowsError(soError);
#else
                failure = soError;
#endif
            else
                failure = ETIMEDOUT;
        }
        if (rc == 0) {
            fd = s;
            break;
        }
        // A refusal gets its own text; time-outs keep the default text.
        if (failure == ECONNREFUSED)
            reason = "соединение отвергнуто";
        else if (failure != ETIMEDOUT)
            reason = reasonOf(failure);
        closeSocket(s);
        // Once the deadline has passed, the remaining addresses are not tried.
        if (msLeft(deadline) == 0)
            break;
    }
    freeaddrinfo(found);
    if (fd == kNoSocket) {
        error = "Нет связи с " + where(a) + ": " + reason;
        return kNoSocket;
    }
    const int one = 1;
    // No delay, so short commands and replies go out at once; keep-alive lets an idle connection
    // to a vanished peer fail.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&one), sizeof one);
#ifdef TCP_USER_TIMEOUT
    // Unacknowledged data for this long means the other side is gone: the port fails instead
    // of waiting for the operating system's quarter of an hour.
    const unsigned userTimeout = 15000;
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
#endif
    return fd;
}

} // namespace

// An RFC 2217 port is returned only after negotiate succeeds; on failure the unique_ptr closes the
// socket, and the error gets the address in front.
std::unique_ptr<NetworkPort> NetworkPort::open(const NetworkAddress& address, std::string& error,
                                               NetworkPortLimits limits)
{
    error.clear();
    const NetworkSocket fd = connectTo(address, limits.connectMs, error);
    if (fd == kNoSocket)
        return nullptr;
    std::unique_ptr<NetworkPort> port(new NetworkPort(fd, address.rfc2217, limits));
    if (address.rfc2217 && !port->negotiate(error)) {
        error = "Нет связи с " + where(address) + ": " + error;
        return nullptr;
    }
    return port;
}

NetworkPort::NetworkPort(NetworkSocket fd, bool rfc2217, NetworkPortLimits limits)
    : fd_(fd), rfc2217_(rfc2217), limits_(limits)
{
}

NetworkPort::~NetworkPort()
{
    closeSocket(fd_);
}

bool NetworkPort::negotiate(std::string& error)
{
    // Offers binary and suppress go-ahead both ways, plus COM port control; only the server's DO
    // COM-PORT counts as acceptance.
    const std::vector<uint8_t> offer{kIac, kWill, kOptBinary, kIac, kDo, kOptBinary, kIac, kWill, kOptSga,
                                     kIac, kDo,   kOptSga,    kIac, kWill, kOptComPort};
    if (!sendRaw(offer, limits_.connectMs)) {
        error = "соединение разорвано";
        return false;
    }
    const int64_t deadline = nowUs() + int64_t(limits_.connectMs) * 1000;
    // Receives until the server accepts or refuses COM port control, the connection drops, or
    // connectMs passes.
    while (!comPortAccepted_ && !comPortRefused_ && !gone_) {
        const int wait = msLeft(deadline);
        if (wait == 0)
            break;
        receive(wait);
    }
    if (gone_) {
        error = "соединение разорвано";
        return false;
    }
    if (!comPortAccepted_) {
        error = "сервер не управляет линией (RFC 2217)";
        return false;
    }
    // Only the modem lines' states matter, not their changes, nor the line state. Not every
    // server confirms a mask, so none is waited for.
    command(kSetLineStateMask, {0}, nullptr, false);
    command(kSetModemStateMask, {kCts | kDsr | kCd}, nullptr, false);
    return !gone_;
}

// One poll of at most waitMs and at most one recv of up to 4096 bytes; true means the connection
// still stands, even when nothing came. A recv of 0 bytes is the peer closing, which marks the
// port gone.
bool NetworkPort::receive(int waitMs)
{
    if (gone_)
        return false;
    pollfd p{fd_, POLLIN, 0};
    const int pr = pollSockets(&p, 1, waitMs);
    if (pr < 0)
        return socketError() == EINTR;
    if (pr == 0)
        return true;
    uint8_t buf[4096];
    const auto r = ::recv(fd_, reinterpret_cast<char*>(buf), sizeof buf, kReceiveFlags);
    const int failure = r < 0 ? socketError() : 0;
    if (r == 0 || (r < 0 && failure != EAGAIN && failure != EWOULDBLOCK && failure != EINTR)) {
        gone_ = true;
        return false;
    }
    if (r > 0) {
        if (rfc2217_)
            parse(buf, std::size_t(r));
        else
            rx_.insert(rx_.end(), buf, buf + r);
    }
    return true;
}

// tn_, verb_ and sb_ persist between calls, so a Telnet sequence split across two recv chunks is
// still decoded; IAC IAC in data gives one 255 byte.
void NetworkPort::parse(const uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        switch (tn_) {
        case Tn::Data:
            if (b == kIac)
                tn_ = Tn::Iac;
            else
                rx_.push_back(b);
            break;
        case Tn::Iac:
            if (b == kIac) {
                rx_.push_back(b);
                tn_ = Tn::Data;
            } else if (b >= kWill && b <= kDont) {
                verb_ = b;
                tn_ = Tn::Option;
            } else if (b == kSb) {
                sb_.clear();
                tn_ = Tn::Sb;
            } else {
                tn_ = Tn::Data;   // NOP, GA, data mark and the like carry nothing for us
            }
            break;
        case Tn::Option: {
            tn_ = Tn::Data;
            const bool ours = b == kOptBinary || b == kOptSga || b == kOptComPort;
            if (verb_ == kDo) {
                if (b == kOptComPort)
                    comPortAccepted_ = true;
                // Options we offered are already agreed; refuse everything else once asked.
                if (!ours)
                    sendRaw({kIac, kWont, b}, limits_.replyMs);
            } else if (verb_ == kDont) {
                if (b == kOptComPort)
                    comPortRefused_ = true;
            } else if (verb_ == kWill) {
                // A server echoing our bytes back would corrupt every reply: refused like the rest.
                if (b != kOptBinary && b != kOptSga)
                    sendRaw({kIac, kDont, b}, limits_.replyMs);
            }
            break;
        }
        case Tn::Sb:
            if (b == kIac)
                tn_ = Tn::SbIac;
            else if (sb_.size() < 64)
                sb_.push_back(b);
            break;
        case Tn::SbIac:
            if (b == kSe) {
                tn_ = Tn::Data;
                subnegotiation();
            } else {
                // IAC IAC inside a subnegotiation is a 255 byte of its value; IAC followed by
                // anything other than SE is dropped.
                if (b == kIac && sb_.size() < 64)
                    sb_.push_back(b);
                tn_ = Tn::Sb;
            }
            break;
        }
    }
}

// sb_ holds the option, then the code, then the value: IAC SB 44 107 0x30 IAC SE sets modemState_
// to 0x30, meaning CTS and DSR are on and CD is off.
void NetworkPort::subnegotiation()
{
    if (sb_.size() < 2 || sb_[0] != kOptComPort)
        return;
    const uint8_t code = sb_[1];
    std::vector<uint8_t> value(sb_.begin() + 2, sb_.end());
    if (code == kNotifyModemState && !value.empty()) {
        modemState_ = value[0];
        modemStateKnown_ = true;
        return;
    }
    // Everything received before the purge's confirmation was in the server's buffer or on
    // the way from it: stale.
    if (code == kServerOffset + kPurgeData) {
        rx_.clear();
        rxPos_ = 0;
    }
    // answersSeen_ records that the server sends COM port subnegotiations at all, which command
    // uses to tell a silent server from a missing answer.
    if (code > kServerOffset)
        answers_.push_back(std::move(sb_));
    answersSeen_ = true;
}

// Repeats send for partial writes; on would-block it waits for writability until limitMs runs out,
// a negative limit counting as 0. A time-out returns false without marking the port gone.
bool NetworkPort::sendRaw(const std::vector<uint8_t>& bytes, int limitMs)
{
    if (gone_)
        return false;
    const int64_t deadline = nowUs() + int64_t(std::max(limitMs, 0)) * 1000;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto r = ::send(fd_, reinterpret_cast<const char*>(bytes.data()) + done, int(bytes.size() - done), kSendFlags);
        if (r > 0) {
            done += std::size_t(r);
            continue;
        }
        const int failure = r < 0 ? socketError() : 0;
        if (r < 0 && failure != EAGAIN && failure != EWOULDBLOCK && failure != EINTR) {
            gone_ = true;
            return false;
        }
        const int wait = msLeft(deadline);
        if (wait == 0)
            return false;
        pollfd p{fd_, POLLOUT, 0};
        pollSockets(&p, 1, wait);
        // An error or hang-up on the socket means the connection is lost for good.
        if (p.revents & (POLLERR | POLLHUP)) {
            gone_ = true;
            return false;
        }
    }
    return true;
}

// Frames one COM port command, doubling any 255 in the value: 9600 baud gives IAC SB 44 1 0 0 0x25
// 0x80 IAC SE.
bool NetworkPort::command(uint8_t code, const std::vector<uint8_t>& value, std::vector<uint8_t>* answer,
                          bool awaitAnswer)
{
    std::vector<uint8_t> frame{kIac, kSb, kOptComPort, code};
    for (uint8_t b : value) {
        frame.push_back(b);
        if (b == kIac)
            frame.push_back(kIac);
    }
    frame.push_back(kIac);
    frame.push_back(kSe);
    // Some servers pass over a modem line command they cannot carry out (a terminal without
    // modem lines) without a word. A query of the speed behind it is always answered: its
    // answer coming first tells that no other will come, without waiting out the bound.
    const bool probe = code == kSetControl && awaitAnswer;
    // A set-speed value of zero asks only for the current speed.
    if (probe)
        frame.insert(frame.end(), {kIac, kSb, kOptComPort, kSetBaud, 0, 0, 0, 0, kIac, kSe});
    // Cleared before sending so that no earlier answer is matched with this command.
    answers_.clear();
    if (!sendRaw(frame, limits_.replyMs))
        return false;
    if (!awaitAnswer)
        return true;
    // A server that never answered (some gateways do not) is not waited for again and again.
    const int64_t deadline = nowUs() + int64_t(waitForAnswers_ ? limits_.replyMs : 0) * 1000;
    const uint8_t expected = uint8_t(code + kServerOffset);
    for (;;) {
        bool passedOver = false;
        for (const auto& a : answers_) {
            // Entries in answers_ always have at least option and code, so a[1] exists.
            if (a[1] == expected) {
                if (answer)
                    answer->assign(a.begin() + 2, a.end());
                if (probe)
                    waitForProbe(deadline);
                return true;
            }
            // The speed answer arriving without the control answer means the server passed over
            // the control command.
            passedOver = passedOver || (probe && a[1] == kServerOffset + kSetBaud);
        }
        if (passedOver)
            return false;
        if (gone_)
            return false;
        const int wait = msLeft(deadline);
        if (wait == 0) {
            // A server that has answered before but not this time refused the command; one that
            // never answered is taken to have carried it out.
            if (answersSeen_)
                return false;
            waitForAnswers_ = false;
            return true;
        }
        receive(wait);
    }
}

void NetworkPort::waitForProbe(int64_t deadlineUs)
{
    // The speed query's answer must not stay behind to be taken for the next command's.
    for (;;) {
        for (const auto& a : answers_)
            if (a[1] == kServerOffset + kSetBaud)
                return;
        const int wait = msLeft(deadlineUs);
        if (gone_ || wait == 0)
            return;
        receive(wait);
    }
}

bool NetworkPort::control(uint8_t value)
{
    // The values used are 1 and 3 for no or hardware flow control, 5 and 6 for break on and off, 8
    // and 9 for DTR, and 11 and 12 for RTS.
    return command(kSetControl, {value});
}

// Sleeps until the last written bytes should have left the far line, plus kDrainMarginMs, and only
// when a write set that time: 10 bytes at 9600 baud, 8N1 (10 bits each), take 10416 µs, so the
// sleep is at most about 110 ms.
void NetworkPort::waitForLineDrain()
{
    const int64_t until = drainUntilUs_ + int64_t(kDrainMarginMs) * 1000;
    const int wait = msLeft(until);
    if (wait > 0 && drainUntilUs_ > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    drainUntilUs_ = 0;
}

// Settings are checked first; a plain TCP connection only records them. Over RFC 2217 only changed
// fields are sent, all of them the first time, and the first refusal stops the call; params_
// changes only when all succeed.
bool NetworkPort::setParams(const LineParams& p)
{
    if (p.baud <= 0 || p.dataBits < 5 || p.dataBits > 8 || (p.stopBits != 1 && p.stopBits != 2))
        return false;
    if (!rfc2217_) {
        params_ = p;
        return !gone_;
    }
    if (gone_)
        return false;
    waitForLineDrain();
    const bool first = !paramsSent_;
    std::vector<uint8_t> answer;
    auto agreed = [&](const std::vector<uint8_t>& asked) {
        // An answer with another value is a setting the server cannot make.
        return answer.empty() || answer == asked;
    };
    if (first || p.baud != params_.baud) {
        const auto b = uint32_t(p.baud);
        // The speed is sent as four bytes, most significant first.
        const std::vector<uint8_t> v{uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8), uint8_t(b)};
        answer.clear();
        if (!command(kSetBaud, v, &answer) || !agreed(v))
            return false;
    }
    if (first || p.dataBits != params_.dataBits) {
        answer.clear();
        if (!command(kSetDataSize, {uint8_t(p.dataBits)}, &answer) || !agreed({uint8_t(p.dataBits)}))
            return false;
    }
    if (first || p.parity != params_.parity) {
        answer.clear();
        if (!command(kSetParity, {parityCode(p.parity)}, &answer) || !agreed({parityCode(p.parity)}))
            return false;
    }
    if (first || p.stopBits != params_.stopBits) {
        answer.clear();
        if (!command(kSetStopSize, {uint8_t(p.stopBits)}, &answer) || !agreed({uint8_t(p.stopBits)}))
            return false;
    }
    if (first || p.ctsFlow != params_.ctsFlow) {
        if (!control(p.ctsFlow ? 3 : 1))
            return false;
    }
    paramsSent_ = true;
    params_ = p;
    return true;
}

// A plain TCP connection has no lines to set: each of these succeeds while the connection stands.
bool NetworkPort::setDtr(bool on)
{
    return rfc2217_ ? control(on ? 8 : 9) : !gone_;
}

bool NetworkPort::setRts(bool on)
{
    return rfc2217_ ? control(on ? 11 : 12) : !gone_;
}

bool NetworkPort::setBreak(bool on)
{
    return rfc2217_ ? control(on ? 5 : 6) : !gone_;
}

ModemStatus NetworkPort::modemStatus()
{
    // Picks up any modem-state notification already waiting, without blocking.
    receive(0);
    // Until the server tells otherwise (or always, on a raw connection) the line counts as
    // connected and powered, as a pseudo-terminal does.
    if (!rfc2217_ || !modemStateKnown_)
        return ModemStatus{false, true, true};
    return ModemStatus{(modemState_ & kCts) != 0, (modemState_ & kDsr) != 0, (modemState_ & kCd) != 0};
}

void NetworkPort::setTimeouts(int readTotalMs, int writePerByteMs)
{
    readTimeoutMs_ = readTotalMs;
    writePerByteMs_ = writePerByteMs;
}

// Serves bytes already in rx_ first, then receives until n bytes, the read time-out, or loss of
// the connection; a partial count is returned as it is, and kPortGone only when nothing was
// copied. A time-out of 0 or less still takes one look at what has arrived.
int NetworkPort::read(uint8_t* buf, int n)
{
    if (n <= 0)
        return 0;
    const int64_t deadline = nowUs() + int64_t(std::max(0, readTimeoutMs_)) * 1000;
    int got = 0;
    for (;;) {
        const int take = int(std::min<std::size_t>(std::size_t(n - got), rx_.size() - rxPos_));
        if (take > 0) {
            std::memcpy(buf + got, rx_.data() + rxPos_, std::size_t(take));
            rxPos_ += std::size_t(take);
            got += take;
            // The buffer is emptied once fully consumed, so it does not keep growing.
            if (rxPos_ == rx_.size()) {
                rx_.clear();
                rxPos_ = 0;
            }
        }
        if (got == n)
            return got;
        if (gone_)
            return got > 0 ? got : kPortGone;
        const int wait = msLeft(deadline);
        if (wait == 0) {
            // One look at what has already arrived, without waiting.
            receive(0);
            if (rx_.size() > rxPos_)
                continue;
            return got;
        }
        receive(wait);
    }
}

int NetworkPort::write(const uint8_t* buf, int n)
{
    if (n <= 0)
        return 0;
    if (gone_)
        return kPortGone;
    std::vector<uint8_t> out;
    out.reserve(std::size_t(n) + 8);
    for (int i = 0; i < n; ++i) {
        out.push_back(buf[i]);
        // Only RFC 2217 needs a 255 data byte doubled; plain TCP sends bytes unchanged.
        if (rfc2217_ && buf[i] == kIac)
            out.push_back(kIac);
    }
    // The send limit is the per-byte time times the bytes, with connectMs per byte when no
    // positive time is set: 500 ms for 20 bytes gives 10000 ms, capped at INT_MAX.
    const long long perByte = writePerByteMs_ > 0 ? writePerByteMs_ : limits_.connectMs;
    const int limit = int(std::min<long long>(perByte * n, INT_MAX));
    if (!sendRaw(out, limit))
        return gone_ ? kPortGone : -1;
    // The time these bytes take on the far line (start, data, parity, stop bits).
    const int bits = 1 + params_.dataBits + (params_.parity != Parity::None ? 1 : 0) + params_.stopBits;
    const int64_t lineUs = int64_t(n) * bits * 1000000 / std::max(params_.baud, 1);
    // Back-to-back writes add their times together; after an idle gap the count starts again from
    // now.
    drainUntilUs_ = std::max(drainUntilUs_, nowUs()) + lineUs;
    return n;
}

// Over RFC 2217 the purge waits for the server's confirmation, whose arrival clears rx_; then
// everything readable at once is taken in and dropped.
void NetworkPort::discardInput()
{
    if (gone_)
        return;
    if (rfc2217_) {
        // Purge the server's receive buffer; its confirmation ends the stale bytes.
        command(kPurgeData, {1});
    }
    // Continues only while more data is ready without waiting, and stops if the connection is
    // lost.
    while (receive(0)) {
        pollfd p{fd_, POLLIN, 0};
        if (pollSockets(&p, 1, 0) <= 0)
            break;
    }
    rx_.clear();
    rxPos_ = 0;
}

#else

// Without socket support, a network port cannot be opened, and every operation fails or does
// nothing.
std::unique_ptr<NetworkPort> NetworkPort::open(const NetworkAddress&, std::string& error, NetworkPortLimits)
{
    error = "Сетевые порты здесь недоступны";
    return nullptr;
}
NetworkPort::NetworkPort(NetworkSocket fd, bool rfc2217, NetworkPortLimits limits) : fd_(fd), rfc2217_(rfc2217), limits_(limits) {}
NetworkPort::~NetworkPort() = default;
bool NetworkPort::setParams(const LineParams&) { return false; }
bool NetworkPort::setDtr(bool) { return false; }
bool NetworkPort::setRts(bool) { return false; }
bool NetworkPort::setBreak(bool) { return false; }
ModemStatus NetworkPort::modemStatus() { return {}; }
void NetworkPort::setTimeouts(int, int) {}
int NetworkPort::read(uint8_t*, int) { return -1; }
int NetworkPort::write(const uint8_t*, int) { return -1; }
void NetworkPort::discardInput() {}

#endif

} // namespace kv
