#pragma once
#include <string>
#include <vector>

// The machine's serial ports for the port picker: what the serial library lists (on Windows: the
// system's list of COM ports and the device manager's names for them), each with its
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

// The link in `byIdFolder` that leads to `device`, or `device` itself. (On Windows a port's
// COM number stays with its adapter: the device is its stable name.)
std::string stableNameFor(const std::string& device, const std::string& byIdFolder);

// The serial number in a Windows device instance ID: the last part of a USB device's ID
// ("USB\VID_0403&PID_6001\A50285BI"), unless Windows made that part up itself (it then holds
// '&'); else "".
std::string usbSerialOfInstanceId(const std::string& instanceId);

} // namespace kv
