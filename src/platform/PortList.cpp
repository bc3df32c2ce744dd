#include "platform/PortList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <libserialport.h>

namespace kv {

namespace fs = std::filesystem;

namespace {

std::string text(char* s)
{
    return s ? std::string(s) : std::string();
}

fs::path resolved(const fs::path& p)
{
    std::error_code ec;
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
    std::sort(out.begin(), out.end(),
              [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.device < b.device; });
    return out;
}

} // namespace kv
