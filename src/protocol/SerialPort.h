#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The serial line as the exchange engine sees it. Production uses the operating system's
// device (libserialport); tests and the demo use the simulated line, whose reads and writes
// take the time the bytes need at the set baud on the injected clock.

namespace kv {

enum class Parity : uint8_t { None, Odd, Even, Mark, Space };

struct LineParams {
    int baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 2;
    bool ctsFlow = false;   // output flow control by CTS
    bool operator==(const LineParams&) const = default;
};

struct ModemStatus {
    bool cts = false;
    bool dsr = false;
    bool rlsd = false;      // carrier detect
};

// What read() and write() return when the device has gone for good (a pseudo-terminal whose
// other side closed, a USB adapter pulled out): no retry can reach the controller any more.
constexpr int kPortGone = -2;

class SerialPort {
public:
    virtual ~SerialPort() = default;

    virtual bool setParams(const LineParams& p) = 0;
    virtual LineParams params() const = 0;

    virtual bool setDtr(bool on) = 0;
    virtual bool setRts(bool on) = 0;
    virtual bool setBreak(bool on) = 0;
    virtual ModemStatus modemStatus() = 0;

    // readTotalMs bounds one read() call as a whole; writePerByteMs bounds writing,
    // per byte (0 = no write time-out).
    virtual void setTimeouts(int readTotalMs, int writePerByteMs) = 0;

    // Reads up to n bytes; returns as soon as n bytes arrived or the read time-out passed.
    // Returns the number read (0 on time-out), -1 when the device failed, kPortGone when it
    // vanished.
    virtual int read(uint8_t* buf, int n) = 0;
    // Writes n bytes; returns the number written, -1 on failure or kPortGone.
    virtual int write(const uint8_t* buf, int n) = 0;
    virtual void discardInput() = 0;
};

// Turns a port name of the configuration ("Com1".."Com8") into an open port, or nullptr.
class PortOpener {
public:
    virtual ~PortOpener() = default;
    virtual std::unique_ptr<SerialPort> open(const std::string& portName) = 0;
    // Why the last open() gave nullptr, when there is more to say than that it failed (a
    // network server that did not answer); else "".
    virtual std::string lastError() const { return {}; }
};

} // namespace kv
