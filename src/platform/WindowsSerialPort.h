#pragma once
#include <memory>
#include <string>

#include "protocol/SerialPort.h"

// A serial port of Windows (COM1 .. COM256) through the Windows API itself: the line settings
// in the device control block, the modem lines by escape functions, the bounds of reads and
// writes by the port's time-outs.

namespace kv {

class WindowsSerialPort final : public SerialPort {
public:
    // The device name Windows opens for a port value: "\\.\COMn" for "COMn" (any case, n from
    // 1 to 256) and for "\\.\COMn" itself; any other "\\.\..." name as it is; else "".
    static std::string deviceName(const std::string& value);

    // Opens the port for reading and writing, not shared with other programs; nullptr when it
    // does not exist, is busy or cannot be set up.
    static std::unique_ptr<WindowsSerialPort> open(const std::string& value);
    ~WindowsSerialPort() override;
    WindowsSerialPort(const WindowsSerialPort&) = delete;
    WindowsSerialPort& operator=(const WindowsSerialPort&) = delete;

    bool setParams(const LineParams& p) override;
    LineParams params() const override { return params_; }
    bool setDtr(bool on) override;
    bool setRts(bool on) override;
    bool setBreak(bool on) override;
    // The port's CTS, DSR and carrier. A port without modem lines (a virtual one) stands for a
    // line that is connected and powered, as a pseudo-terminal does on Linux.
    ModemStatus modemStatus() override;
    void setTimeouts(int readTotalMs, int writePerByteMs) override;
    int read(uint8_t* buf, int n) override;
    int write(const uint8_t* buf, int n) override;
    void discardInput() override;
    // How many received bytes wait to be read, or -1 when the port does not say.
    int waitingInput();

private:
    explicit WindowsSerialPort(void* handle) : handle_(handle) {}
    bool applyTimeouts();
    int failure();

    void* handle_;
    LineParams params_;
    int readTimeoutMs_ = 1000;
    int writePerByteMs_ = 500;
};

} // namespace kv
