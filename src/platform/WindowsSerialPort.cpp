#include "platform/WindowsSerialPort.h"

#include <windows.h>

#include <cctype>

#include "text/Files.h"

namespace kv {

namespace {

HANDLE handleOf(void* h) { return static_cast<HANDLE>(h); }

BYTE parityOf(Parity p)
{
    switch (p) {
    case Parity::Odd: return ODDPARITY;
    case Parity::Even: return EVENPARITY;
    case Parity::Mark: return MARKPARITY;
    case Parity::Space: return SPACEPARITY;
    case Parity::None: break;
    }
    return NOPARITY;
}

Parity parityFrom(BYTE p)
{
    switch (p) {
    case ODDPARITY: return Parity::Odd;
    case EVENPARITY: return Parity::Even;
    case MARKPARITY: return Parity::Mark;
    case SPACEPARITY: return Parity::Space;
    default: return Parity::None;
    }
}

// Raw bytes both ways: no software flow control, no replaced or dropped characters, and a line
// error does not stop the port until someone clears it.
void makeRaw(DCB& dcb)
{
    // What the driver says it holds may be nothing Windows knows (a virtual port's driver, a
    // line another program left in a state of its own): such a field is set to a plain value,
    // so that the port can be set up at all.
    if (dcb.Parity > SPACEPARITY)
        dcb.Parity = NOPARITY;
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8)
        dcb.ByteSize = 8;
    if (dcb.StopBits > TWOSTOPBITS)
        dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
}

} // namespace

std::string WindowsSerialPort::deviceName(const std::string& value)
{
    // COM1..COM9 open by their plain names too, but COM10 and above only in the device
    // namespace: every port goes there.
    const std::string space = "\\\\.\\";
    const bool inSpace = value.rfind(space, 0) == 0;
    const std::string name = inSpace ? value.substr(space.size()) : value;
    int n = 0;
    bool com = name.size() >= 4 && name.size() <= 6 && name[3] != '0';
    for (std::size_t i = 0; com && i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (i < 3)
            com = std::toupper(c) == "COM"[i];
        else if (std::isdigit(c))
            n = n * 10 + (c - '0');
        else
            com = false;
    }
    if (com && n >= 1 && n <= 256)
        return space + "COM" + std::to_string(n);
    return inSpace && !name.empty() && !com ? value : std::string();
}

std::unique_ptr<WindowsSerialPort> WindowsSerialPort::open(const std::string& value)
{
    const std::string device = deviceName(value);
    if (device.empty())
        return nullptr;
    // No sharing: a second program (or a second window of this one) cannot open the port.
    const HANDLE h = CreateFileW(text::toUtf16(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    std::unique_ptr<WindowsSerialPort> self(new WindowsSerialPort(h));
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb))
        return nullptr;
    makeRaw(dcb);
    if (!SetCommState(h, &dcb))
        return nullptr;
    SetupComm(h, 4096, 4096);
    self->params_ = LineParams{int(dcb.BaudRate), int(dcb.ByteSize), parityFrom(dcb.Parity),
                               dcb.StopBits == TWOSTOPBITS ? 2 : 1, dcb.fOutxCtsFlow != 0};
    if (!self->applyTimeouts())
        return nullptr;
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return self;
}

WindowsSerialPort::~WindowsSerialPort()
{
    CloseHandle(handleOf(handle_));
}

bool WindowsSerialPort::setParams(const LineParams& p)
{
    if (p.baud <= 0 || p.dataBits < 5 || p.dataBits > 8 || (p.stopBits != 1 && p.stopBits != 2))
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handleOf(handle_), &dcb))
        return false;
    makeRaw(dcb);
    dcb.BaudRate = DWORD(p.baud);
    dcb.ByteSize = BYTE(p.dataBits);
    dcb.Parity = parityOf(p.parity);
    dcb.fParity = p.parity != Parity::None;
    dcb.StopBits = p.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fOutxCtsFlow = p.ctsFlow;
    // RTS as the program sets it, unless it was the other half of a handshake just ended.
    if (!p.ctsFlow && dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(handleOf(handle_), &dcb))
        return false;
    params_ = p;
    return true;
}

bool WindowsSerialPort::setDtr(bool on)
{
    return EscapeCommFunction(handleOf(handle_), on ? SETDTR : CLRDTR) != 0;
}

bool WindowsSerialPort::setRts(bool on)
{
    return EscapeCommFunction(handleOf(handle_), on ? SETRTS : CLRRTS) != 0;
}

bool WindowsSerialPort::setBreak(bool on)
{
    return (on ? SetCommBreak(handleOf(handle_)) : ClearCommBreak(handleOf(handle_))) != 0;
}

ModemStatus WindowsSerialPort::modemStatus()
{
    DWORD bits = 0;
    if (!GetCommModemStatus(handleOf(handle_), &bits))
        return ModemStatus{false, true, true};
    return ModemStatus{(bits & MS_CTS_ON) != 0, (bits & MS_DSR_ON) != 0, (bits & MS_RLSD_ON) != 0};
}

void WindowsSerialPort::setTimeouts(int readTotalMs, int writePerByteMs)
{
    readTimeoutMs_ = readTotalMs;
    writePerByteMs_ = writePerByteMs;
    applyTimeouts();
}

bool WindowsSerialPort::applyTimeouts()
{
    COMMTIMEOUTS t{};
    if (readTimeoutMs_ > 0) {
        // Until all the bytes asked for came or the whole time passed.
        t.ReadTotalTimeoutConstant = DWORD(readTimeoutMs_);
    } else {
        // What is there, at once (all zeros would wait for ever).
        t.ReadIntervalTimeout = MAXDWORD;
    }
    t.WriteTotalTimeoutMultiplier = writePerByteMs_ > 0 ? DWORD(writePerByteMs_) : 0;
    return SetCommTimeouts(handleOf(handle_), &t) != 0;
}

int WindowsSerialPort::failure()
{
    const DWORD error = GetLastError();
    // Clears the port's error state, so that the next call may go through.
    DWORD errors = 0;
    ClearCommError(handleOf(handle_), &errors, nullptr);
    // A USB adapter pulled out: its port refuses everything from then on.
    switch (error) {
    case ERROR_BAD_COMMAND:
    case ERROR_ACCESS_DENIED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
    case ERROR_IO_DEVICE:
        return kPortGone;
    default:
        return -1;
    }
}

int WindowsSerialPort::read(uint8_t* buf, int n)
{
    if (n <= 0)
        return 0;
    DWORD got = 0;
    if (!ReadFile(handleOf(handle_), buf, DWORD(n), &got, nullptr))
        return got > 0 ? int(got) : failure();
    // Silence, or a device that is no longer there? A port whose driver cannot say what it
    // holds any more (a line hung up under it) is gone.
    DWORD errors = 0;
    COMSTAT stat{};
    if (got == 0 && !ClearCommError(handleOf(handle_), &errors, &stat))
        return kPortGone;
    return int(got);
}

int WindowsSerialPort::write(const uint8_t* buf, int n)
{
    if (n <= 0)
        return 0;
    DWORD done = 0;
    if (!WriteFile(handleOf(handle_), buf, DWORD(n), &done, nullptr)) {
        if (GetLastError() == ERROR_SEM_TIMEOUT || GetLastError() == ERROR_TIMEOUT)
            return int(done);
        return done > 0 ? int(done) : failure();
    }
    return int(done);
}

void WindowsSerialPort::discardInput()
{
    PurgeComm(handleOf(handle_), PURGE_RXCLEAR | PURGE_RXABORT);
}

int WindowsSerialPort::waitingInput()
{
    DWORD errors = 0;
    COMSTAT stat{};
    return ClearCommError(handleOf(handle_), &errors, &stat) ? int(stat.cbInQue) : -1;
}

} // namespace kv
