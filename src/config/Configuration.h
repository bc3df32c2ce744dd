#pragma once
#include <array>
#include <string>

#include "config/IniFile.h"
#include "config/Settings.h"

// The work folder and its configuration file: where every data file of the run is, the channel
// settings and the configuration suffix that names the list files, and which alarm sounds can
// be played. The ground every subsystem stands on.

namespace kv {

constexpr const char* kConfigFileName = "kvarnik.ini";

class Configuration {
public:
    explicit Configuration(std::string folder);

    // The work folder, with a trailing separator.
    const std::string& folder() const { return folder_; }
    // A data file of the work folder by name (case-insensitive fallback for files from Windows).
    std::string filePath(const std::string& name) const;

    IniFile& ini() { return ini_; }
    ChannelSettings& settings() { return settings_; }
    const ChannelSettings& settings() const { return settings_; }
    ConfigSections& sections() { return sections_; }
    const std::string& suffix() const { return suffix_; }

    // Reads the configuration file anew (missing keys take their defaults).
    void load();
    // The whole "Parametr" section, or "avarYes" alone; false with `ini().lastError()`.
    bool save();
    bool saveAlarmFlag();

    // File names of the lists, with the configuration suffix.
    std::string groupFile() const { return filePath("Zakaz" + suffix_ + ".fil"); }
    std::string toleranceFile() const { return filePath("Dopusk" + suffix_ + ".fil"); }
    std::string reportFile() const { return filePath("Report" + suffix_ + ".fil"); }
    std::string titleFile() const { return filePath("Title" + suffix_ + ".fil"); }
    std::string telecontrolFile() const { return filePath("Tupr" + suffix_ + ".fil"); }
    std::string bitSignalFile() const { return filePath("Matr" + suffix_ + ".Fil"); }
    std::string eventNamesFile() const { return filePath("Ar_Sob" + suffix_ + ".Fil"); }
    std::string sensorNamesFile() const { return filePath("DatUsl" + suffix_ + ".txt"); }

    // Voice1..Voice3 can be played; checked for the sounds first..last (1-based, inclusive).
    std::array<bool, 3> soundOk{};
    void checkSoundFiles(int first, int last);

private:
    std::string folder_;
    IniFile ini_;
    ChannelSettings settings_;
    ConfigSections sections_;
    std::string suffix_;
};

} // namespace kv
