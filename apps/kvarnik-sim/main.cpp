// The simulated controller on a pseudo-terminal: the program (or any serial tool) opens the
// device path printed on the first line of standard output as if it were a serial port.
// With --rfc2217 it is a serial device server instead: it listens on the loopback address and
// prints "rfc2217://127.0.0.1:PORT"; the line settings come from the client's COM port option
// commands, so parity (and the ninth bit the addressing by network number reads) reaches the
// controller in order with the bytes, which a pseudo-terminal cannot carry.
// The controller serves until it is killed or its standard input is closed. Windows has no
// pseudo-terminals: there it serves RFC 2217 only.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <io.h>

#include <atomic>
#include <thread>
#else
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "DemoBlanks.h"
#include "reports/ReportBlank.h"
#include "sim/Controller.h"
#include "sim/Faults.h"
#include "sim/FlashExport.h"
#include "sim/Line.h"
#include "sim/RealTimeClock.h"
#include "sim/Values.h"
#include "sim/VirtualClock.h"
#include "sim/Responders.h"

using namespace kv::sim;

namespace {

// The line's end: a pseudo-terminal or a TCP connection, a TCP connection only on Windows.
#ifdef _WIN32
using Handle = SOCKET;
// Marks a line that is not open: no client connected yet, or no pseudo-terminal in RFC 2217 mode.
const Handle kNoHandle = INVALID_SOCKET;
long readLine(Handle h, uint8_t* p, std::size_t n) { return ::recv(h, reinterpret_cast<char*>(p), int(n), 0); }
long writeLine(Handle h, const uint8_t* p, std::size_t n)
{
    return ::send(h, reinterpret_cast<const char*>(p), int(n), 0);
}
// Replies of the Telnet negotiation go through plain send on Windows, which has no MSG_NOSIGNAL.
long sendReply(Handle h, const uint8_t* p, std::size_t n) { return writeLine(h, p, n); }
void closeLine(Handle h) { ::closesocket(h); }
// Interrupted or would-block failures are worth another try; flush loops on them instead of giving
// up.
bool retryable() { return WSAGetLastError() == WSAEINTR || WSAGetLastError() == WSAEWOULDBLOCK; }
#else
using Handle = int;
const Handle kNoHandle = -1;
long readLine(Handle h, uint8_t* p, std::size_t n) { return ::read(h, p, n); }
long writeLine(Handle h, const uint8_t* p, std::size_t n) { return ::write(h, p, n); }
// MSG_NOSIGNAL keeps a write to a client that has already gone from raising SIGPIPE and ending the
// process; the failure comes back as -1 instead, and the caller drops the client.
long sendReply(Handle h, const uint8_t* p, std::size_t n) { return ::send(h, p, n, MSG_NOSIGNAL); }
void closeLine(Handle h) { ::close(h); }
// EAGAIN comes from the non-blocking master when the terminal's buffer is full.
bool retryable() { return errno == EINTR || errno == EAGAIN; }
#endif

// Waits up to `timeoutMs` (-1: without a limit) for bytes on the line (or a client at the
// listener) and for standard input. Returns the line's poll events, 0 when the wait was cut
// short, -1 when waiting failed; `stdinClosed` turns true when standard input has ended.
int waitForLine(Handle h, int timeoutMs, bool& stdinClosed)
{
#ifdef _WIN32
    // Windows waits on sockets alone: a thread reads standard input to its end, and the wait
    // looks at what it found every tenth of a second.
    static std::atomic<bool> ended{false};
    // The static initialiser runs once, so only one reader thread is ever started; it is detached
    // and lives until the process ends.
    static const bool started = [] {
        std::thread([] {
            char buf[256];
            while (::_read(0, buf, sizeof buf) > 0) {
            }
            // Set when _read returns 0 at end of input, or a negative value on error.
            ended = true;
        }).detach();
        return true;
    }();
    (void)started;
    WSAPOLLFD fd{h, POLLRDNORM, 0};
    // The wait is capped at 100 ms even when no limit was asked for, so the end of standard input
    // is seen within a tenth of a second. For example, 250 ms waits 100 ms, returns 0, and the
    // caller simply loops.
    const int r = ::WSAPoll(&fd, 1, timeoutMs < 0 || timeoutMs > 100 ? 100 : timeoutMs);
    stdinClosed = ended;
    if (r < 0)
        return WSAGetLastError() == WSAEINTR ? 0 : -1;
    // In winsock2, POLLIN includes POLLRDNORM, so the caller's test of POLLIN sees data or a
    // pending client here too.
    return r == 0 ? 0 : fd.revents;
#else
    pollfd fds[2] = {{h, POLLIN, 0}, {0, POLLIN, 0}};
    // Once standard input has ended it is no longer polled; otherwise its lasting hang-up would
    // wake the poll at once on every pass.
    const int r = ::poll(fds, stdinClosed ? 1 : 2, timeoutMs);
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    // Whatever arrives on standard input is read and dropped; only a read of 0 (end) or a failure
    // counts, and it marks the input closed.
    if (!stdinClosed && (fds[1].revents & (POLLIN | POLLHUP))) {
        char buf[256];
        if (::read(0, buf, sizeof buf) <= 0)
            stdinClosed = true;
    }
    // When only standard input woke the poll, this is 0 and the caller treats it as nothing
    // arrived on the line.
    return fds[0].revents;
#endif
}

void usage()
{
    std::fprintf(stderr,
                 "kvarnik-sim: a simulated controller on a pseudo-terminal\n"
                 "  --protocol trad|ft11|ft12   frame protocol (trad)\n"
                 "  --crc 0|1|2                 FT1.2 CRC mode (0)\n"
                 "  --no-counter-echo           FT1.2 replies with control byte 0 always\n"
                 "  --seeded                    a failure history and extremes, as after months of work\n"
                 "  --net N                     network number (0)\n"
                 "  --model N                   model index 0..3 (0)\n"
                 "  --minute-offset N           the controller's clock N minutes off the computer's (0)\n"
                 "  --interval N                minutes between extended interval records, 1..255 (15)\n"
                 "  --line plain|can|gateway    the controller itself, a CAN adapter, a gateway\n"
                 "  --sprav PATH                reference file to take the parameters from\n"
                 "  --fault NAME[:TIMES]        arm a fault (TIMES -1: until the end)\n"
                 "  --usb-export DIR --serial HEX\n"
                 "                              write the archives as the controller's flash files\n"
                 "                              under DIR and end (no terminal)\n"
                 "  --at 'YYYY-MM-DD HH:MM'     the controller's clock starts there and runs on; with\n"
                 "                              --usb-export: the controller's time of the copy\n"
                 "  --demo-blanks FILE          write the demo folder's report blanks, whose columns\n"
                 "                              name this controller's archives, to FILE and end\n"
                 "  --rfc2217                   serve RFC 2217 on 127.0.0.1 instead of a terminal\n"
                 "The device path (or address) goes to standard output; closing standard input\n"
                 "ends it.\n");
}

// Replies wait for their moment here and are written to the terminal when it comes.
class PtySink final : public OutputSink {
public:
    void emit(std::span<const uint8_t> bytes, int64_t startUs) override
    {
        // Every byte of one reply carries the same moment.
        for (uint8_t b : bytes)
            pending_.push_back({b, startUs});
        // A stable sort keeps bytes with the same time in the order they were emitted, so replies
        // queued out of order are written by time without mixing up each reply's own bytes.
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const Item& a, const Item& b) { return a.atUs < b.atUs; });
    }
    // kNever when nothing waits, so the main loop may block without a limit.
    int64_t nextUs() const { return pending_.empty() ? kNever : pending_.front().atUs; }
    // Telnet doubles the byte 0xFF in data.
    bool flush(Handle line, int64_t nowUs, bool telnet)
    {
        std::vector<uint8_t> out;
        // Only bytes already due are taken; later ones stay queued. 0xFF is doubled after a byte
        // is chosen, so the doubling never changes when a byte goes out.
        while (!pending_.empty() && pending_.front().atUs <= nowUs) {
            out.push_back(pending_.front().value);
            if (telnet && out.back() == 0xFF)
                out.push_back(0xFF);
            pending_.pop_front();
        }
        std::size_t done = 0;
        // Partial writes are continued until everything taken is out; a retryable failure is
        // retried at once. On any other failure the bytes already taken from the queue are lost,
        // and false tells the caller to end or drop the client.
        while (done < out.size()) {
            const long n = writeLine(line, out.data() + done, out.size() - done);
            if (n < 0) {
                if (retryable())
                    continue;
                return false;
            }
            done += std::size_t(n);
        }
        return true;
    }

private:
    struct Item {
        uint8_t value;
        int64_t atUs;
    };
    std::deque<Item> pending_;
};

// The server side of Telnet's COM port option: takes the line settings from the client's
// commands (confirming each with its value) and gives the data bytes with the ninth bit and
// speed of the moment they came.
class ComPortServer {
public:
    // Settings go back to no parity and 9600 baud for each new client, so nothing carries over
    // from the last connection.
    void reset()
    {
        *this = ComPortServer{};
    }
    // Returns what to send back (negotiation, confirmations); data bytes go to `data`.
    std::vector<uint8_t> feed(const uint8_t* p, std::size_t n, int64_t atUs, std::vector<WireByte>& data)
    {
        std::vector<uint8_t> reply;
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t b = p[i];
            // State 0 is plain data, 1 follows an IAC (255), 2 waits for the option after
            // WILL/WONT/DO/DONT, 3 is inside a subnegotiation (after IAC SB), and 4 follows an IAC
            // inside it.
            switch (state_) {
            case 0:
                if (b == 0xFF)
                    state_ = 1;
                else
                    data.push_back(wire(b, atUs));
                break;
            case 1:
                // IAC IAC is one data byte 0xFF.
                if (b == 0xFF) {
                    data.push_back(wire(b, atUs));
                    state_ = 0;
                } else if (b == 250) {
                    sb_.clear();
                    state_ = 3;
                } else if (b >= 251) {
                    verb_ = b;
                    state_ = 2;
                } else {
                    // Any other Telnet command after IAC is ignored.
                    state_ = 0;
                }
                break;
            case 2: {
                state_ = 0;
                // Only WILL and DO get an answer. WONT and DONT get none, and a DO for option 44
                // gets none either. For example, WILL 44 gets DO 44, and DO 1 gets WONT 1.
                const bool wanted = b == 0 || b == 3 || b == 44;   // binary, no go-ahead, COM port
                if (verb_ == 251)   // WILL
                    reply.insert(reply.end(), {0xFF, uint8_t(wanted ? 253 : 254), b});
                else if (verb_ == 253 && b != 44)   // DO
                    reply.insert(reply.end(), {0xFF, uint8_t(wanted ? 251 : 252), b});
                break;
            }
            case 3:
                if (b == 0xFF)
                    state_ = 4;
                else if (sb_.size() < 16)
                    sb_.push_back(b);
                break;
            case 4:
                // IAC SE ends the subnegotiation. IAC followed by any other byte keeps that byte,
                // so IAC IAC stores a single 0xFF.
                if (b == 240) {
                    state_ = 0;
                    command(reply);
                } else {
                    if (sb_.size() < 16)
                        sb_.push_back(b);
                    state_ = 3;
                }
                break;
            }
        }
        return reply;
    }

private:
    WireByte wire(uint8_t b, int64_t atUs) const
    {
        // The ninth bit comes from the byte and the parity set at the moment it arrived, through
        // Line::ninthBitOf.
        return WireByte{b, Line::ninthBitOf(b, parity_), baud_, atUs};
    }
    void command(std::vector<uint8_t>& reply)
    {
        // Only COM port subnegotiations with at least an option, a code and one value byte are
        // acted on.
        if (sb_.size() < 3 || sb_[0] != 44)
            return;
        const uint8_t code = sb_[1];
        const uint8_t v = sb_[2];
        if (code == 1 && sb_.size() >= 6) {
            // The speed is four bytes, most significant first; 00 00 25 80 gives 9600. A value
            // that is not positive leaves the speed as it was but is still confirmed.
            const int baud = (sb_[2] << 24) | (sb_[3] << 16) | (sb_[4] << 8) | sb_[5];
            if (baud > 0)
                baud_ = baud;
        } else if (code == 3 && v >= 1 && v <= 5) {
            static const kv::Parity parities[] = {kv::Parity::None, kv::Parity::Odd, kv::Parity::Even,
                                                  kv::Parity::Mark, kv::Parity::Space};
            parity_ = parities[v - 1];
        }
        if (code == 10 || code == 11)
            return;   // masks are not confirmed
        // The confirmation uses the code plus 100, as an RFC 2217 server does; SET-PARITY 3 is
        // answered with 103 and the value bytes, each 0xFF doubled.
        reply.insert(reply.end(), {0xFF, 250, 44, uint8_t(code + 100)});
        for (std::size_t i = 2; i < sb_.size(); ++i) {
            reply.push_back(sb_[i]);
            if (sb_[i] == 0xFF)
                reply.push_back(0xFF);
        }
        reply.insert(reply.end(), {0xFF, 240});
    }

    // The Telnet parser's state, as numbered in feed.
    int state_ = 0;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sb_;
    // Parity and speed apply to each data byte from the moment their command is read, in order
    // with the bytes.
    kv::Parity parity_ = kv::Parity::None;
    // The speed given to data bytes until a client sets one.
    int baud_ = 9600;
};

// Base 0 takes decimal, 0x hex and leading-zero octal. Empty text, trailing characters and values
// out of range are refused: "08" stops at the 8 and is refused, while "0x10" gives 16.
bool intArg(const char* s, int lo, int hi, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 0);
    if (!s[0] || *end || v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    ControllerOptions copt;
    copt.baud = 0;   // a pseudo-terminal has no line speed
    ResponderOptions ropt;
    std::string line = "plain";
    int minuteOffset = 0;
    // 0 means --interval was not given, and the archives keep their own interval.
    int interval = 0;
    bool seeded = false;
    bool rfc2217 = false;
    std::vector<std::pair<Fault, int>> faults;
    std::string usbDir;
    std::string blanksFile;
    // -1 means --serial was not given; --usb-export cannot run without it.
    int serial = -1;
    // 0 means --at was not given.
    double exportAt = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The next argument, or null when this is the last one.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        int n = 0;
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--no-counter-echo") {
            ropt.echoCounter = false;
        } else if (a == "--seeded") {
            seeded = true;
        } else if (a == "--rfc2217") {
            rfc2217 = true;
        } else if (!v) {
            usage();
            return 2;
        } else if (a == "--protocol") {
            const std::string p = v;
            if (p == "trad")
                ropt.protocol = Protocol::Traditional;
            else if (p == "ft11")
                ropt.protocol = Protocol::Ft11;
            else if (p == "ft12")
                ropt.protocol = Protocol::Ft12;
            else {
                usage();
                return 2;
            }
            ++i;
        } else if (a == "--crc" && intArg(v, 0, 2, n)) {
            ropt.crcMode = n;
            ++i;
        } else if (a == "--net" && intArg(v, 0, 255, n)) {
            copt.networkNumber = uint8_t(n);
            ++i;
        } else if (a == "--minute-offset" && intArg(v, -1440, 1440, n)) {
            minuteOffset = n;
            ++i;
        } else if (a == "--interval" && intArg(v, 1, 255, n)) {
            interval = n;
            ++i;
        } else if (a == "--model" && intArg(v, 0, 3, n)) {
            copt.model = n;
            ++i;
        } else if (a == "--line") {
            line = v;
            if (line != "plain" && line != "can" && line != "gateway") {
                usage();
                return 2;
            }
            ++i;
        } else if (a == "--usb-export") {
            usbDir = v;
            ++i;
        } else if (a == "--demo-blanks") {
            blanksFile = v;
            ++i;
        } else if (a == "--at") {
            CivilTime t{};
            // All five fields must be read; the day is checked against its month and year, and
            // seconds start at zero.
            if (std::sscanf(v, "%d-%d-%d %d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute) != 5
                || t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) || t.hour > 23
                || t.minute > 59) {
                usage();
                return 2;
            }
            exportAt = dateTimeFromCivil(t);
            ++i;
        } else if (a == "--serial") {
            char* end = nullptr;
            const long sv = std::strtol(v, &end, 16);
            // Hex with up to four digits; "1A2B" gives 6699.
            if (!v[0] || *end || sv < 0 || sv > 0xFFFF) {
                std::fprintf(stderr, "kvarnik-sim: the serial number is 1 to 4 hexadecimal digits\n");
                return 2;
            }
            serial = int(sv);
            ++i;
        } else if (a == "--sprav") {
            copt.spravPath = v;
            ++i;
        } else if (a == "--fault") {
            std::string name = v;
            int times = 1;
            // "NAME:TIMES" sets the count, with -1 meaning until the end; a name without a colon
            // is armed once.
            if (const auto colon = name.find(':'); colon != std::string::npos) {
                if (!intArg(name.c_str() + colon + 1, -1, 1000000, times)) {
                    usage();
                    return 2;
                }
                name.resize(colon);
            }
            const auto f = faultByName(name);
            if (!f) {
                std::fprintf(stderr, "kvarnik-sim: unknown fault %s\n", name.c_str());
                return 2;
            }
            faults.emplace_back(*f, times);
            ++i;
        } else {
            usage();
            return 2;
        }
    }

    // Only the archive definitions are needed, so a virtual clock is enough; the program writes
    // the file and exits without opening a line.
    if (!blanksFile.empty()) {
        VirtualClock clock;
        Controller ctl(clock, copt);
        kv::BlankList blanks;
        std::string error;
        if (!kv::makeDemoBlanks(ctl.archives(), blanks, error) || !kv::saveBlanks(blanks, blanksFile, true, &error)) {
            std::fprintf(stderr, "kvarnik-sim: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

    if (!usbDir.empty()) {
        if (serial < 0) {
            usage();
            return 2;
        }
        RealTimeClock realClock;
        realClock.setOffsetMinutes(minuteOffset);
        VirtualClock fixedClock(exportAt);
        // With --at, the copy is taken at that fixed moment; otherwise the real clock is used with
        // --minute-offset applied.
        Controller ctl(exportAt > 0 ? static_cast<SimClock&>(fixedClock) : realClock, copt);
        std::vector<std::string> written;
        std::string error;
        if (!exportFlashFiles(ctl.archives(), ctl.dateTime(), unsigned(serial), usbDir, written, error)) {
            std::fprintf(stderr, "kvarnik-sim: %s\n", error.c_str());
            return 1;
        }
        // Each file written is printed on its own line of standard output.
        for (const std::string& w : written)
            std::printf("%s\n", w.c_str());
        return 0;
    }

    Handle master = kNoHandle;
#ifndef _WIN32
    int slave = -1;
#endif
    Handle listener = kNoHandle;
    std::string path;
#ifdef _WIN32
    if (!rfc2217) {
        std::fprintf(stderr, "kvarnik-sim: Windows has no pseudo-terminals: serve the line with --rfc2217\n");
        return 2;
    }
    WSADATA wsa;
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        std::fprintf(stderr, "kvarnik-sim: Windows sockets did not start\n");
        return 1;
    }
#endif
    if (rfc2217) {
        // The port is left 0, so the system picks a free one and getsockname reads it back. A
        // backlog of 1 fits serving one client at a time.
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener == kNoHandle || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
            || ::listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            std::perror("kvarnik-sim: socket");
            return 1;
        }
        path = "rfc2217://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    }
#ifndef _WIN32
    else {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            std::perror("kvarnik-sim: pseudo-terminal");
            return 1;
        }
        const char* name = ptsname(master);
        if (!name) {
            std::perror("kvarnik-sim: ptsname");
            return 1;
        }
        path = name;
        // Holding the terminal open keeps it alive between the program's sessions, and raw mode
        // keeps the line discipline from echoing or translating the controller's bytes.
        slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (slave >= 0) {
            termios t{};
            if (tcgetattr(slave, &t) == 0) {
                cfmakeraw(&t);
                tcsetattr(slave, TCSANOW, &t);
            }
        }
        // Non-blocking, so a full terminal buffer gives EAGAIN to flush instead of stopping the
        // loop.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
#endif

    RealTimeClock clock;
    clock.setOffsetMinutes(minuteOffset);
    // With --at, the live controller's clock starts at that moment and runs on from there.
    if (exportAt > 0)
        clock.startAt(exportAt);
    // Shared, because the line device keeps the controller too.
    auto ctl = std::make_shared<Controller>(clock, copt);
    if (interval)
        ctl->archives().extendedIntervals().setInterval(interval);
    if (seeded) {
        ctl->seedFailureHistory();
        ctl->extremes().seedDemo();
    }
    auto fl = std::make_shared<Faults>();
    for (const auto& [f, times] : faults)
        fl->arm(f, times);
    std::shared_ptr<LineDevice> device;
    // A CAN adapter takes no responder options, so --protocol, --crc and --no-counter-echo only
    // affect the plain and gateway lines.
    if (line == "can") {
        device = std::make_shared<CanAdapter>(ctl, fl);
    } else {
        ropt.gateway = line == "gateway";
        device = std::make_shared<SerialResponder>(ctl, fl, ropt);
    }

    // The path is the first line of standard output and is flushed at once, so a program reading a
    // pipe gets it without waiting; everything else goes to standard error.
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "kvarnik-sim: %s, model %d, network number %d, parameters from %s\n",
                 path.c_str(), copt.model, copt.networkNumber,
                 ctl->seededFrom().empty() ? "the built-in table" : ctl->seededFrom().c_str());

    PtySink sink;
    ComPortServer server;
    // In terminal mode the master is the line from the start; in RFC 2217 mode master is
    // kNoHandle, so the loop first waits for a client.
    Handle conn = master;   // where the line's bytes come from and go to; none: no client yet
    bool stdinClosed = false;
    for (;;) {
        const int64_t now = clock.nowUs();
        // Due replies are written before the timers run. On a terminal a failed write ends the
        // program; in RFC 2217 mode it only drops the client.
        if (conn != kNoHandle && !sink.flush(conn, now, rfc2217)) {
            if (!rfc2217)
                break;
            closeLine(conn);   // the client went away: wait for the next one
            conn = kNoHandle;
        }
        // Every timer that is due runs at its own scheduled time, so several can fire in one pass.
        while (device->nextTimerUs() <= now)
            device->onTimer(device->nextTimerUs(), sink);
        const int64_t next = std::min(sink.nextUs(), device->nextTimerUs());
        int timeoutMs = -1;
        if (next != kNever)
            timeoutMs = int(std::clamp<int64_t>((next - now + 999) / 1000, 0, 1000));
        // With no client, the wait is on the listener for a connection.
        const int events = waitForLine(conn != kNoHandle ? conn : listener, timeoutMs, stdinClosed);
        if (events < 0 || stdinClosed)
            break;   // standard input closed: the end
        if (conn == kNoHandle) {
            if (events & POLLIN) {
                // A failed accept leaves conn as kNoHandle, so the loop goes on waiting for a
                // client.
                conn = ::accept(listener, nullptr, nullptr);
                server.reset();
            }
            continue;
        }
        // In RFC 2217 mode a hang-up also leads to a read, so its 0 result detects the closed
        // client.
        if (events & (rfc2217 ? POLLIN | POLLHUP : POLLIN)) {
            uint8_t buf[512];
            const long n = readLine(conn, buf, sizeof buf);
            // Every byte of one read shares the time taken just after it.
            const int64_t at = clock.nowUs();
            if (rfc2217) {
                if (n <= 0) {
                    closeLine(conn);
                    conn = kNoHandle;
                    continue;
                }
                std::vector<WireByte> data;
                const std::vector<uint8_t> reply = server.feed(buf, std::size_t(n), at, data);
                // Negotiation replies are sent before the data bytes reach the device.
                if (!reply.empty() && sendReply(conn, reply.data(), reply.size()) < 0) {
                    closeLine(conn);
                    conn = kNoHandle;
                    continue;
                }
                for (const WireByte& b : data)
                    device->onByte(b, sink);
            } else {
                for (long i = 0; i < n; ++i)
                    device->onByte(WireByte{buf[i], true, 0, at}, sink);
            }
        }
    }
    // The master is closed below, so a connection that is the master is skipped here and not
    // closed twice.
    if (conn != kNoHandle && conn != master)
        closeLine(conn);
    if (listener != kNoHandle)
        closeLine(listener);
#ifndef _WIN32
    if (slave >= 0)
        ::close(slave);
#endif
    if (master != kNoHandle)
        closeLine(master);
    return 0;
}
