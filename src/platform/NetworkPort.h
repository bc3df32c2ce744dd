#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/SerialPort.h"

// A controller behind a serial device server or a GSM/Ethernet gateway, reached over TCP.
//
//   tcp://HOST:PORT       raw bytes; the line settings are the device server's own
//   rfc2217://HOST:PORT   Telnet with the COM port option: the program sets speed, data bits,
//                         parity (mark and space too, for the ninth-bit addressing), stop bits,
//                         flow control, DTR, RTS and break, purges the server's buffers and hears
//                         of CTS, DSR and carrier from the server's notifications
//
// Every wait is bounded by the wall clock whatever the network does: bytes that come in bursts
// or late never stretch a read past its time-out, the connection and the option negotiation
// have their own bound, and a connection the server or the network dropped makes the port gone
// (kPortGone), as a pulled-out adapter does.

namespace kv {

// A socket as the system names it: a descriptor on POSIX systems, a handle on Windows.
#ifdef _WIN32
using NetworkSocket = unsigned long long;
#else
using NetworkSocket = int;
#endif

struct NetworkAddress {
    bool rfc2217 = false;
    std::string host;
    uint16_t port = 0;
};

// "tcp://HOST:PORT" or "rfc2217://HOST:PORT" (scheme in any case; an IPv6 host in brackets).
std::optional<NetworkAddress> parseNetworkAddress(const std::string& value);
bool isNetworkPortValue(const std::string& value);

struct NetworkPortLimits {
    int connectMs = 5000;   // connection and option negotiation, each
    int replyMs = 2000;     // the server's confirmation of a line setting or a purge
};

class NetworkPort final : public SerialPort {
public:
    // The open port, or nullptr with the reason in `error` (the operator's language).
    static std::unique_ptr<NetworkPort> open(const NetworkAddress& address, std::string& error,
                                             NetworkPortLimits limits = {});
    ~NetworkPort() override;
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    bool setParams(const LineParams& p) override;
    LineParams params() const override { return params_; }
    bool setDtr(bool on) override;
    bool setRts(bool on) override;
    bool setBreak(bool on) override;
    ModemStatus modemStatus() override;
    void setTimeouts(int readTotalMs, int writePerByteMs) override;
    int read(uint8_t* buf, int n) override;
    int write(const uint8_t* buf, int n) override;
    void discardInput() override;

private:
    NetworkPort(NetworkSocket fd, bool rfc2217, NetworkPortLimits limits);

    // Takes what the socket has, waiting at most `waitMs` for the first bytes (0: no wait,
    // -1: until something comes). False once the connection is gone.
    bool receive(int waitMs);
    void parse(const uint8_t* p, std::size_t n);
    void subnegotiation();
    bool sendRaw(const std::vector<uint8_t>& bytes, int limitMs);
    // Sends a COM port option command and waits for the server's answer to it (code + 100).
    bool command(uint8_t code, const std::vector<uint8_t>& value, std::vector<uint8_t>* answer = nullptr,
                 bool awaitAnswer = true);
    bool control(uint8_t value);
    void waitForProbe(int64_t deadlineUs);
    bool negotiate(std::string& error);
    // Waits until the bytes written last have left a line at the current speed, so that a
    // change of parity or speed never reaches them in the server's queue.
    void waitForLineDrain();

    NetworkSocket fd_;
    bool rfc2217_;
    NetworkPortLimits limits_;
    bool gone_ = false;
    LineParams params_;
    int readTimeoutMs_ = 1000;
    int writePerByteMs_ = 500;

    std::vector<uint8_t> rx_;   // data bytes received and not read yet
    std::size_t rxPos_ = 0;
    // Telnet receive state.
    enum class Tn { Data, Iac, Option, Sb, SbIac } tn_ = Tn::Data;
    uint8_t verb_ = 0;
    std::vector<uint8_t> sb_;
    bool comPortAccepted_ = false;
    bool comPortRefused_ = false;
    // The server's answers (option, code, value) since the last command was sent.
    std::vector<std::vector<uint8_t>> answers_;
    bool answersSeen_ = false;       // the server answers commands at all
    bool waitForAnswers_ = true;     // false once a server left a command unanswered
    bool paramsSent_ = false;
    bool modemStateKnown_ = false;
    uint8_t modemState_ = 0;
    int64_t drainUntilUs_ = 0;       // steady clock, microseconds
};

} // namespace kv
