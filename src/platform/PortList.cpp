/*
 * Lists the machine's serial ports and picks the name each one is kept under, using one of two
 * branches chosen at compile time. On Windows, the port names come from the registry's map of
 * serial devices. They are joined by COM name with what the device manager knows of each port
 * (description, USB serial number) and sorted by COM number, and the device name is also the
 * stable name. Elsewhere, libserialport lists the ports, and each device is matched to a link in
 * the by-id folder by comparing resolved paths. The instance-ID parser is compiled on every
 * platform.
 */
#include "platform/PortList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <initguid.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <map>

#include "text/Files.h"
#else
#include <libserialport.h>
#endif

namespace kv {

namespace fs = std::filesystem;

// The first backslash must sit right after a three-letter "USB" prefix (any case), and the part
// after the second backslash is taken. For "USB\VID_X\SN" the backslashes are at 3 and 9, so the
// result is "SN". "usb\a\5&1&0" gives "" because of its '&'. "USB\a\b\c" gives "" because the last
// part still holds a backslash. An ID with a single backslash also gives "".
std::string usbSerialOfInstanceId(const std::string& instanceId)
{
    const auto first = instanceId.find('\\');
    if (first != 3)
        return {};
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(instanceId[i])) != "USB"[i])
            return {};
    const auto second = instanceId.find('\\', first + 1);
    if (second == std::string::npos)
        return {};
    const std::string last = instanceId.substr(second + 1);
    return last.empty() || last.find_first_of("&\\") != std::string::npos ? std::string() : last;
}

#ifdef _WIN32

namespace {

// 3 for "COM3"; ports of other names come after the numbered ones.
int comNumber(const std::string& name)
{
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0)
        return 1 << 20;
    int n = 0;
    // Every character after the prefix must be a digit: "COM12" gives 12, while "COM1A" sorts with
    // the names that are not COM names.
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return 1 << 20;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::string deviceProperty(HDEVINFO set, SP_DEVINFO_DATA& d, DWORD property)
{
    wchar_t buf[512] = {};
    DWORD type = 0;
    // The buffer is zeroed and its size is passed one wide character short, so a string stored
    // without its terminator still ends in a zero. Any failure, including a value too long for the
    // buffer, gives "".
    if (!SetupDiGetDeviceRegistryPropertyW(set, &d, property, &type, reinterpret_cast<BYTE*>(buf), sizeof buf - sizeof(wchar_t),
                                           nullptr))
        return {};
    return text::fromUtf16(buf);
}

std::string instanceId(DEVINST dev)
{
    wchar_t buf[MAX_DEVICE_ID_LEN + 1] = {};
    return CM_Get_Device_IDW(dev, buf, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS ? text::fromUtf16(buf) : std::string();
}

struct PortDevice {
    std::string description;
    std::string usbSerial;
};

// The device manager's ports, by their COM names: a USB adapter's serial number is in its own
// instance ID or, for an adapter whose driver makes a device of its own per port, in its
// parent's.
std::map<std::string, PortDevice> portDevices()
{
    std::map<std::string, PortDevice> out;
    // DIGCF_PRESENT limits the set to devices present now, so a port whose device is not present
    // gets no description or serial number.
    const HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return out;
    SP_DEVINFO_DATA d{};
    d.cbSize = sizeof d;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &d); ++i) {
        std::string name;
        if (const HKEY key = SetupDiOpenDevRegKey(set, &d, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            key != INVALID_HANDLE_VALUE) {
            wchar_t buf[64] = {};
            // As in deviceProperty, one wide character is held back so the name always ends in a
            // zero. A device without a readable PortName is skipped below.
            DWORD size = sizeof buf - sizeof(wchar_t);
            if (RegQueryValueExW(key, L"PortName", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS)
                name = text::fromUtf16(buf);
            RegCloseKey(key);
        }
        if (name.empty())
            continue;
        PortDevice p;
        p.description = deviceProperty(set, d, SPDRP_FRIENDLYNAME);
        if (p.description.empty())
            p.description = deviceProperty(set, d, SPDRP_DEVICEDESC);
        p.usbSerial = usbSerialOfInstanceId(instanceId(d.DevInst));
        DEVINST parent = 0;
        // The parent's instance ID is read only when the device's own ID yields no serial number.
        if (p.usbSerial.empty() && CM_Get_Parent(&parent, d.DevInst, 0) == CR_SUCCESS)
            p.usbSerial = usbSerialOfInstanceId(instanceId(parent));
        // A later device with the same port name replaces the earlier one.
        out[name] = p;
    }
    SetupDiDestroyDeviceInfoList(set);
    return out;
}

} // namespace

std::string stableNameFor(const std::string& device, const std::string&)
{
    return device;
}

std::vector<SerialPortEntry> listSerialPorts(const std::string&)
{
    // Every COM port the system has, whatever its driver, is a value of this key.
    std::vector<SerialPortEntry> out;
    HKEY key = nullptr;
    // Without this key the list is empty.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    const std::map<std::string, PortDevice> devices = portDevices();
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256] = {};
        wchar_t data[256] = {};
        // Both lengths are reset on every pass because the call overwrites them with what it read.
        // The name length counts characters and the data size counts bytes, each leaving room for
        // a terminating zero.
        DWORD nameLength = 255;
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        // A value that failed to read or is not a string is skipped without ending the
        // enumeration.
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        SerialPortEntry e;
        e.device = text::fromUtf16(data);
        e.stableName = e.device;
        if (const auto it = devices.find(e.device); it != devices.end()) {
            e.description = it->second.description;
            e.usbSerial = it->second.usbSerial;
        }
        out.push_back(std::move(e));
    }
    RegCloseKey(key);
    // COM10, COM3 and COM1 sort as COM1, COM3, COM10 rather than in text order. Names without a
    // COM number share one value and fall back to text order.
    std::sort(out.begin(), out.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        const int na = comNumber(a.device), nb = comNumber(b.device);
        return na != nb ? na < nb : a.device < b.device;
    });
    return out;
}

#else

namespace {

std::string text(char* s)
{
    return s ? std::string(s) : std::string();
}

fs::path resolved(const fs::path& p)
{
    std::error_code ec;
    // canonical follows every link. A path that cannot be resolved is compared as given.
    fs::path c = fs::canonical(p, ec);
    return ec ? p : c;
}

} // namespace

std::string stableNameFor(const std::string& device, const std::string& byIdFolder)
{
    std::error_code ec;
    if (byIdFolder.empty() || !fs::is_directory(byIdFolder, ec))
        return device;
    const fs::path target = resolved(device);
    std::vector<std::string> links;
    // With an error code, a folder that cannot be read yields no entries, so the device name is
    // returned.
    for (const auto& e : fs::directory_iterator(byIdFolder, ec))
        if (e.is_symlink(ec) && resolved(e.path()) == target)
            links.push_back(e.path().string());
    if (links.empty())
        return device;
    // One adapter may have several links (one per interface); the first by name is as stable.
    std::sort(links.begin(), links.end());
    return links.front();
}

std::vector<SerialPortEntry> listSerialPorts(const std::string& byIdFolder)
{
    std::vector<SerialPortEntry> out;
    sp_port** ports = nullptr;
    // The list ends with a null entry. Its strings are copied by text() before sp_free_port_list
    // frees them.
    if (sp_list_ports(&ports) == SP_OK && ports) {
        for (int i = 0; ports[i]; ++i) {
            SerialPortEntry e;
            e.device = text(sp_get_port_name(ports[i]));
            e.description = text(sp_get_port_description(ports[i]));
            if (sp_get_port_transport(ports[i]) == SP_TRANSPORT_USB)
                e.usbSerial = text(sp_get_port_usb_serial(ports[i]));
            e.stableName = stableNameFor(e.device, byIdFolder);
            out.push_back(std::move(e));
        }
        sp_free_port_list(ports);
    }
    // Plain text order, so /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(out.begin(), out.end(),
              [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.device < b.device; });
    return out;
}

#endif

} // namespace kv
