/*
 * Opens a terminal device (a serial line or a pseudo-terminal) for exclusive raw use and
 * implements the port operations on it with termios and ioctl calls. The descriptor is
 * non-blocking with VMIN and VTIME at zero, so each system read or write returns at once. All
 * waiting is done by poll against a steady-clock deadline built from the times given to
 * setTimeouts. Errors that mean the device is gone become kPortGone, and other failures become -1.
 * Without POSIX terminal headers, every operation is a stub that fails or does nothing.
 */
#include "platform/PosixTtyPort.h"

#if defined(__unix__) || defined(__APPLE__)

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kv {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A rate not listed gives 0, which setParams takes as a refusal.
speed_t speedFor(int baud)
{
    switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    // A terminal without arbitrary rates gets the nearest standard one; on the
    // pseudo-terminals this class exists for, the rate has no effect anyway.
    case 56000:
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

int remainingMs(SteadyClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    // Clamped to the range 0..INT_MAX to fit poll's int time-out; a deadline already passed gives
    // 0.
    return left.count() < 0 ? 0 : int(std::min<long long>(left.count(), INT_MAX));
}

// A failed read or write: a hung-up or removed device is gone for good, anything else may
// pass.
int failure(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV ? kPortGone : -1;
}

} // namespace

std::unique_ptr<PosixTtyPort> PosixTtyPort::open(const std::string& devicePath)
{
    if (devicePath.empty())
        return nullptr;
    // O_NONBLOCK keeps the open from waiting for carrier on a modem line and makes reads return at
    // once. O_NOCTTY keeps the device from becoming the process's controlling terminal.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    // Only a terminal is accepted. An exclusive advisory lock held elsewhere through flock makes
    // the open fail instead of sharing the line.
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    // TIOCEXCL also refuses further opens of the device while this descriptor holds it; its result
    // is not checked.
    ioctl(fd, TIOCEXCL);
    // The object owns fd from here on, so the early returns below close it through the destructor.
    std::unique_ptr<PosixTtyPort> self(new PosixTtyPort(fd));
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return nullptr;
    // Raw bytes: no line editing, no echo, no translation, no signals.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME at zero, a read returns whatever is buffered, possibly nothing; read()
    // does the waiting with poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return nullptr;
    const speed_t s = cfgetospeed(&t);
    // Only 300, 1200 and 19200 are recognised from the current output speed; any other speed is
    // recorded as 9600.
    self->params_.baud = s == B300 ? 300 : s == B1200 ? 1200 : s == B19200 ? 19200 : 9600;
    self->params_.dataBits = (t.c_cflag & CSIZE) == CS7 ? 7 : 8;
    self->params_.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    self->params_.parity = Parity::None;
    self->params_.ctsFlow = false;
    return self;
}

PosixTtyPort::~PosixTtyPort()
{
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    ::close(fd_);
}

bool PosixTtyPort::setParams(const LineParams& p)
{
    termios t{};
    const speed_t speed = speedFor(p.baud);
    // Every check comes before the line is changed, so a refused setting leaves both the line and
    // params_ as they were.
    if (speed == 0 || p.dataBits < 5 || p.dataBits > 8 || tcgetattr(fd_, &t) != 0)
        return false;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The size, parity, stop-bit and mark/space flags are cleared first so nothing of the previous
    // setting survives. sizes[] is indexed from 5 bits, so 7 data bits pick sizes[2], which is
    // CS7.
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CMSPAR
    t.c_cflag &= ~tcflag_t(CMSPAR);
#endif
    t.c_cflag |= sizes[p.dataBits - 5];
    switch (p.parity) {
    case Parity::None: break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: t.c_cflag |= PARENB; break;
#ifdef CMSPAR
    // With CMSPAR the parity bit is fixed, and PARODD selects mark (1) rather than space (0).
    case Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
#else
    case Parity::Mark:
    case Parity::Space: return false;
#endif
    }
    if (p.stopBits == 2)
        t.c_cflag |= CSTOPB;
#ifdef CRTSCTS
    if (p.ctsFlow)
        t.c_cflag |= CRTSCTS;
    else
        t.c_cflag &= ~tcflag_t(CRTSCTS);
#endif
    if (tcsetattr(fd_, TCSANOW, &t) != 0)
        return false;
    params_ = p;
    return true;
}

bool PosixTtyPort::modemLine(int bit, bool on)
{
    // TIOCMBIS sets and TIOCMBIC clears only the bits given, so the other modem lines keep their
    // state.
    return ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool PosixTtyPort::setDtr(bool on) { return modemLine(TIOCM_DTR, on); }
bool PosixTtyPort::setRts(bool on) { return modemLine(TIOCM_RTS, on); }

bool PosixTtyPort::setBreak(bool on)
{
    // The break is held on the line until setBreak(false) clears it.
    return ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0;
}

ModemStatus PosixTtyPort::modemStatus()
{
    int bits = 0;
    if (ioctl(fd_, TIOCMGET, &bits) != 0) {
        // A pseudo-terminal has no modem lines: it stands for a line that is connected and
        // powered, so the modem-power test and the CAN adapter's carrier see it up.
        return ModemStatus{false, true, true};
    }
    return ModemStatus{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CD) != 0};
}

void PosixTtyPort::setTimeouts(int readTotalMs, int writePerByteMs)
{
    readTimeoutMs_ = readTotalMs;
    writePerByteMs_ = writePerByteMs;
}

int PosixTtyPort::read(uint8_t* buf, int n)
{
    if (n <= 0)
        return 0;
    // The time-out covers the whole call, not each byte, and a negative one counts as 0, which
    // means one attempt without waiting. With 1000 ms and n = 10, if 4 bytes come at 200 ms and no
    // more, 4 is returned at about 1000 ms.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(0, readTimeoutMs_));
    int got = 0;
    for (;;) {
        const ssize_t r = ::read(fd_, buf + got, size_t(n - got));
        if (r > 0) {
            got += int(r);
            if (got == n)
                return got;
            continue;
        }
        // EAGAIN, EWOULDBLOCK and EINTR only mean there is nothing now and lead to the wait.
        // Another error returns the bytes already read and reports the failure only when there are
        // none.
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return got > 0 ? got : failure(errno);
        const int wait = remainingMs(deadline);
        if (wait == 0)
            return got;
        pollfd pfd{fd_, POLLIN, 0};
        const int pr = poll(&pfd, 1, wait);
        if (pr < 0 && errno != EINTR)
            return got > 0 ? got : -1;
        // The other side of a pseudo-terminal went away: the device is gone.
        if (pr > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pfd.revents & POLLIN))
            return got > 0 ? got : kPortGone;
    }
}

int PosixTtyPort::write(const uint8_t* buf, int n)
{
    if (n <= 0)
        return 0;
    // The limit scales with the count: 4 bytes at 500 ms per byte give 2000 ms. A per-byte time of
    // zero or less gives -1, and poll then waits without a time-out.
    const long long limit = writePerByteMs_ > 0 ? static_cast<long long>(writePerByteMs_) * n : -1;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limit < 0 ? 0 : limit);
    int done = 0;
    while (done < n) {
        const ssize_t r = ::write(fd_, buf + done, size_t(n - done));
        if (r > 0) {
            done += int(r);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return failure(errno);
        const int wait = limit < 0 ? -1 : remainingMs(deadline);
        // At the deadline the count written so far is returned, which may be less than n.
        if (wait == 0)
            return done;
        pollfd pfd{fd_, POLLOUT, 0};
        if (poll(&pfd, 1, wait) < 0 && errno != EINTR)
            return -1;
        if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))
            return kPortGone;
    }
    return done;
}

void PosixTtyPort::discardInput()
{
    // TCIFLUSH drops bytes received and not yet read; the output queue is left alone.
    tcflush(fd_, TCIFLUSH);
}

} // namespace kv

#else

namespace kv {

// Without POSIX terminals no port ever opens, and every other member reports failure or an empty
// status.
std::unique_ptr<PosixTtyPort> PosixTtyPort::open(const std::string&) { return nullptr; }
PosixTtyPort::~PosixTtyPort() = default;
bool PosixTtyPort::setParams(const LineParams&) { return false; }
bool PosixTtyPort::setDtr(bool) { return false; }
bool PosixTtyPort::setRts(bool) { return false; }
bool PosixTtyPort::setBreak(bool) { return false; }
ModemStatus PosixTtyPort::modemStatus() { return {}; }
void PosixTtyPort::setTimeouts(int, int) {}
int PosixTtyPort::read(uint8_t*, int) { return -1; }
int PosixTtyPort::write(const uint8_t*, int) { return -1; }
void PosixTtyPort::discardInput() {}
bool PosixTtyPort::modemLine(int, bool) { return false; }

} // namespace kv

#endif
