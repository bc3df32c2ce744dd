// The name a serial port is kept under: its by-id link when it has one.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "platform/PortList.h"

namespace fs = std::filesystem;

TEST(PortList, AnAdapterIsKeptUnderItsByIdLinkAndAnyOtherPortUnderItsDevice)
{
    const kv::test::TempFolder dir("kv_port_list");
    fs::create_directories(dir / "by-id");
    // Each device is a plain one-byte file, and the links below reach it through a relative
    // target, as by-id links do.
    std::ofstream(dir / "ttyUSB1").put('x');
    std::ofstream(dir / "ttyS0").put('x');
    // Two links lead to ttyUSB1, and the expectation takes the if00 one, so a device with several
    // links must come out under that link.
    fs::create_symlink("../ttyUSB1", dir / "by-id" / "usb-Maker_Adapter_A1B2C3-if00-port0");
    fs::create_symlink("../ttyUSB1", dir / "by-id" / "usb-Maker_Adapter_A1B2C3-if01-port0");
    const std::string byId = (dir / "by-id").string();
    EXPECT_EQ(kv::stableNameFor((dir / "ttyUSB1").string(), byId),
              (dir / "by-id" / "usb-Maker_Adapter_A1B2C3-if00-port0").string());
    // ttyS0 has no link in the folder, and a by-id folder that does not exist changes nothing: the
    // device path comes back as given.
    EXPECT_EQ(kv::stableNameFor((dir / "ttyS0").string(), byId), (dir / "ttyS0").string());
    EXPECT_EQ(kv::stableNameFor((dir / "ttyS0").string(), (dir / "none").string()), (dir / "ttyS0").string());
}

TEST(PortList, AWindowsUsbAdaptersSerialNumberIsTheLastPartOfItsOwnId)
{
    const struct {
        const char* id;
        const char* serial;
    } cases[] = {
        {"USB\\VID_0403&PID_6001\\A50285BI", "A50285BI"},
        {"usb\\vid_067b&pid_2303\\5&2E3D1A8&0&2", ""},        // made up by Windows: no serial number
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", ""},   // the driver's own device: its parent has it
        {"ACPI\\PNP0501\\1", ""},
        {"USB\\VID_2341&PID_0043", ""},
        {"USB\\VID_2341&PID_0043\\", ""},
    };
    // In these cases a serial comes only from a USB id whose third part is present, non-empty and
    // free of '&'.
    for (const auto& c : cases)
        EXPECT_EQ(kv::usbSerialOfInstanceId(c.id), c.serial) << c.id;
}
