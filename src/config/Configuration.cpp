/*
 * Ties a work folder to its configuration file. The constructor gives the folder a trailing
 * separator and points the ini file at it. load() rebuilds the ini object, refills the settings
 * and sections, and takes the list-file suffix from them; save, the alarm flag and the sound check
 * all work on that shared state.
 */
#include "config/Configuration.h"

#include <algorithm>

#include "config/SoundFiles.h"
#include "config/WorkFolder.h"
#include "text/Files.h"

namespace kv {

Configuration::Configuration(std::string folder)
    : folder_(withTrailingSeparator(std::move(folder))), ini_(configFilePath(folder_))
{
}

std::string Configuration::filePath(const std::string& name) const
{
    return text::resolveInFolder(folder_, name);
}

void Configuration::load()
{
    ini_ = IniFile(configFilePath(folder_));
    loadSettings(ini_, settings_, sections_);
    suffix_ = sections_.suffix;
}

bool Configuration::save()
{
    return kv::saveSettings(ini_, settings_);
}

bool Configuration::saveAlarmFlag()
{
    return kv::saveAlarmFlag(ini_, settings_);
}

void Configuration::checkSoundFiles(int first, int last)
{
    // The range is clamped to sounds 1..3, so checkSoundFiles(0, 5) checks all three and
    // checkSoundFiles(4, 9) checks none.
    for (int i = std::max(first, 1); i <= std::min(last, 3); ++i) {
        const std::string& name = settings_.voice[i - 1];
        std::string path = name;
        // A name that starts with '/' or holds ':' is used as an absolute path; any other name is
        // resolved inside the work folder.
        if (!name.empty() && name.front() != '/' && name.find(':') == std::string::npos)
            path = filePath(name);
        soundOk[i - 1] = !name.empty() && isPlayableWaveFile(path);
    }
}

} // namespace kv
