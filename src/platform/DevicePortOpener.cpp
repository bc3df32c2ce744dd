/*
 * Turns a configured port name into an open SerialPort. valueFor finds the name's value in the
 * ports map, with case and surrounding blanks ignored, else the platform's device for Com1..Com8.
 * open tries that value as a network address, then as a device path, then passes it to the
 * fallback. lastError_ is cleared on each open and is set here only by the network port.
 */
#include "platform/DevicePortOpener.h"

#include <cctype>

#include "platform/NetworkPort.h"
#ifdef _WIN32
#include "platform/WindowsSerialPort.h"
#else
#include "platform/LibSerialPort.h"
#include "platform/PosixTtyPort.h"
#endif

namespace kv {

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s)
{
    // A string of blanks only gives "".
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// 1..8 for "Com1".."Com8" in any case, else 0.
int comNumber(const std::string& name)
{
    const std::string n = lower(trimmed(name));
    // Only one digit 1..8 passes: "com9" and "com10" give 0.
    if (n.size() != 4 || n.compare(0, 3, "com") != 0 || n[3] < '1' || n[3] > '8')
        return 0;
    return n[3] - '0';
}

} // namespace

DevicePortOpener::DevicePortOpener(std::map<std::string, std::string> ports, Fallback fallback)
    : ports_(std::move(ports)), fallback_(std::move(fallback))
{
}

std::string DevicePortOpener::defaultDevice(int n)
{
#ifdef _WIN32
    return "COM" + std::to_string(n);
#else
    // Com1 is /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(n - 1);
#endif
}

std::map<std::string, std::string> DevicePortOpener::portMap(const std::array<std::string, 8>& values)
{
    std::map<std::string, std::string> m;
    for (std::size_t i = 0; i < values.size(); ++i)
        m["Com" + std::to_string(i + 1)] = values[i];
    return m;
}

bool DevicePortOpener::isDevicePath(const std::string& value)
{
    if (value.empty())
        return false;
    // A leading "/" is a POSIX path; a leading "\\" is a Windows device name such as "\\.\COM12".
    if (value[0] == '/' || value.rfind("\\\\", 0) == 0)
        return true;
#ifdef _WIN32
    const std::string v = lower(value);
    // "COM" followed by digits only, such as "com12"; plain "com" is not taken.
    if (v.size() > 3 && v.compare(0, 3, "com") == 0) {
        for (std::size_t i = 3; i < v.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(v[i])))
                return false;
        return true;
    }
#endif
    return false;
}

std::string DevicePortOpener::valueFor(const std::string& portName) const
{
    const std::string key = lower(trimmed(portName));
    // The first map entry that matches wins. An entry with an empty value returns "" and does not
    // fall through to the default device.
    for (const auto& [name, value] : ports_)
        if (lower(trimmed(name)) == key)
            return trimmed(value);
    const int n = comNumber(portName);
    return n > 0 ? defaultDevice(n) : std::string();
}

std::unique_ptr<SerialPort> DevicePortOpener::open(const std::string& portName)
{
    lastError_.clear();
    const std::string value = valueFor(portName);
    if (value.empty())
        return nullptr;
    // A network address is tried before a device path.
    if (const auto address = parseNetworkAddress(value))
        return NetworkPort::open(*address, lastError_);
    if (isDevicePath(value)) {
#ifdef _WIN32
        return WindowsSerialPort::open(value);
#else
        if (auto port = LibSerialPort::open(value))
            return port;
        // The serial library lists only ports with a hardware device behind them; a
        // pseudo-terminal (the simulated controller program offers one) is driven directly.
        return PosixTtyPort::open(value);
#endif
    }
    // Anything else, such as "sim", goes to the fallback, if one is set.
    return fallback_ ? fallback_(value) : nullptr;
}

} // namespace kv
