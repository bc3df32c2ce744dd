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
    std::ofstream(dir / "ttyUSB1").put('x');
    std::ofstream(dir / "ttyS0").put('x');
    fs::create_symlink("../ttyUSB1", dir / "by-id" / "usb-Maker_Adapter_A1B2C3-if00-port0");
    fs::create_symlink("../ttyUSB1", dir / "by-id" / "usb-Maker_Adapter_A1B2C3-if01-port0");
    const std::string byId = (dir / "by-id").string();
    EXPECT_EQ(kv::stableNameFor((dir / "ttyUSB1").string(), byId),
              (dir / "by-id" / "usb-Maker_Adapter_A1B2C3-if00-port0").string());
    EXPECT_EQ(kv::stableNameFor((dir / "ttyS0").string(), byId), (dir / "ttyS0").string());
    EXPECT_EQ(kv::stableNameFor((dir / "ttyS0").string(), (dir / "none").string()), (dir / "ttyS0").string());
}
