// The client of the RFC 2217 wire check: the program's network port against a server that
// loops the bytes back and shows the client's RTS as CTS and its DTR as DSR. Sets the line,
// sends bytes that need escaping and reads them back, follows the modem lines, purges, and
// leaves the line at 19200 7M2 with CTS flow control, DTR and RTS on.
// Argument: the port value (rfc2217://127.0.0.1:PORT). Exit status 0 when all held.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/NetworkPort.h"

namespace {

bool waitForModem(kv::NetworkPort& port, bool cts, bool dsr)
{
    for (int i = 0; i < 100; ++i) {
        const kv::ModemStatus s = port.modemStatus();
        if (s.cts == cts && s.dsr == dsr)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int fail(const char* what)
{
    std::printf("FAIL: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const auto address = kv::parseNetworkAddress(argv[1]);
    if (!address)
        return 2;
    std::string error;
    auto port = kv::NetworkPort::open(*address, error);
    if (!port) {
        std::printf("cannot open: %s\n", error.c_str());
        return 3;
    }
    if (!port->setParams(kv::LineParams{9600, 8, kv::Parity::Space, 1, false}))
        return fail("9600 8S1 refused");
    if (!port->setDtr(true) || !port->setRts(false))
        return fail("DTR/RTS refused");
    if (!waitForModem(*port, false, true))
        return fail("no DSR on, CTS off notification");
    if (!port->setRts(true) || !waitForModem(*port, true, true))
        return fail("no CTS on notification");

    port->setTimeouts(2000, 100);
    const uint8_t out[6] = {0x01, 0xFF, 0x7F, 0xFF, 0xFF, 0x10};
    if (port->write(out, 6) != 6)
        return fail("write");
    uint8_t back[6] = {};
    if (port->read(back, 6) != 6 || std::string(back, back + 6) != std::string(out, out + 6))
        return fail("the looped bytes differ");

    const uint8_t stale = 0x55;
    port->write(&stale, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    port->discardInput();
    port->setTimeouts(200, 100);
    uint8_t b = 0;
    if (port->read(&b, 1) != 0)
        return fail("a byte survived the purge");

    if (!port->setBreak(true) || !port->setBreak(false))
        return fail("break refused");
    if (!port->setParams(kv::LineParams{19200, 7, kv::Parity::Mark, 2, true}))
        return fail("19200 7M2 with CTS flow refused");
    std::printf("ok\n");
    return 0;
}
