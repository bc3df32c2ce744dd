#pragma once
#include <string>
#include <vector>

// The machine's serial ports for the port picker: what the serial library lists, each with its
// description and USB serial number, and the name to keep in the configuration. A USB adapter
// gets a new device name (ttyUSB0, ttyUSB1, ...) in the order it is plugged in, but keeps its
// link in /dev/serial/by-id, made from its maker, product and serial number: that link is the
// name kept, so the same adapter is found after a replug.

namespace kv {

struct SerialPortEntry {
    std::string device;        // as the system names it now (/dev/ttyUSB0, COM3)
    std::string stableName;    // what "Ports" keeps: the by-id link if there is one, else the device
    std::string description;
    std::string usbSerial;     // "" when not a USB port or not told
};

// Sorted by device name. `byIdFolder` is where the stable links are looked for.
std::vector<SerialPortEntry> listSerialPorts(const std::string& byIdFolder = "/dev/serial/by-id");

// The link in `byIdFolder` that leads to `device`, or `device` itself.
std::string stableNameFor(const std::string& device, const std::string& byIdFolder);

} // namespace kv
