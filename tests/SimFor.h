#pragma once
// The simulated controller that the settings in use expect.
#include <filesystem>

#include "config/Settings.h"
#include "sim/SimPort.h"

namespace kv::test {

// Station options from the settings' model, address, protocol and line, with the parameters
// seeded from the Sprav.txt of `folder`.
inline sim::StationOptions simFor(const ChannelSettings& s, const std::filesystem::path& folder)
{
    return sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel, s.channelType, s.multNumb,
                                           (folder / "Sprav.txt").string());
}

} // namespace kv::test
