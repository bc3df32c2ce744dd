/*
 * Builds the workspace from its work folder and runs the program-wide steps on it: activation,
 * reloading and saving the list files, and applying a settings change. The constructor hands the
 * configuration to the link and binds the run-time flag references to the link's and the
 * configuration's fields. It also registers a change hook, so menu visibility follows link events.
 * activate() must run before settings are trusted, because it is what loads the configuration.
 * Every failed read or write becomes an operator message rather than an exception.
 */
#include "app/Workspace.h"

#include "text/DateTime.h"

#include <algorithm>
#include <cstring>

#include "config/SoundFiles.h"
#include "protocol/LineControl.h"
#include "text/Cp1251.h"
#include "text/Files.h"
#include "config/WorkFolder.h"

namespace kv {

namespace {

// Text file lines (cp1251, CR LF or LF) as UTF-8, blank lines kept out.
std::vector<std::string> readTextLines(const std::string& path, bool& readable)
{
    // A missing or unreadable file gives an empty list with readable false; "A\r\n\r\nB" gives
    // {"A", "B"}, since the line left empty after its CR is dropped.
    std::vector<std::string> lines;
    std::string bytes;
    readable = text::readFileBytes(path, bytes);
    if (!readable)
        return lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(text::fromCp1251(line));
        // When no LF remains, end is the size, so pos steps past it and the loop ends without
        // reading past the bytes.
        pos = end + 1;
    }
    return lines;
}

} // namespace

// config_ is declared before link_ and the parts before the references, so each initializer here
// uses only members already constructed.
Workspace::Workspace(std::string folder, Clock& clock, EventPump& pump, Operator& op)
    : config_(std::move(folder)),
      link_(config_, clock, pump, op),
      descriptorFiles_(config_, op),
      online(link_.online),
      modemLinkUp(link_.modemLinkUp),
      versionDone(link_.versionDone),
      modelIndex(link_.modelIndex),
      soundOk(config_.soundOk),
      version(link_.version)
{
    // The default report period runs from midnight of today up to the current time.
    reports_.period.end = clock.now();
    reports_.period.start = text::truncToDay(reports_.period.end);
    // The hook captures this; Workspace cannot be copied, so the captured pointer stays with its
    // object.
    link_.setChangeHook([this](ControllerLink::Change change) { followLink(change); });
}

Workspace::~Workspace() = default;

void Workspace::followLink(ControllerLink::Change change)
{
    switch (change) {
    case ControllerLink::Change::SettingsSaved:
        menu_.telecontrolVisible = settings().telecontrolMenuVisible();
        break;
    case ControllerLink::Change::ModelRead:
        // Interval and sensor-name items need a model index above 1.
        menu_.intervalsVisible = modelIndex > 1;
        menu_.sensorNamesVisible = modelIndex > 1;
        break;
    case ControllerLink::Change::ModemLink:
        menu_.endHayesEnabled = modemLinkUp;
        break;
    }
}

void Workspace::activate()
{
    // Configuration.
    config_.load();
    const ChannelSettings& s = settings();
    link_.debugLog().setWriteToFile(s.report);
    link_.rebuildCanBlock();
    menu_.telecontrolVisible = s.telecontrolMenuVisible();
    menu_.modemItemsVisible = s.modem;
    menu_.speedDetectionEnabled = speedDetectionEnabledAtActivation(s.channelType);

    // Reference catalog and archive counts: catalog first, then the model table, so the
    // model's daily, monthly and interval counts stand and only the hourly override stays.
    modelIndex = s.blok1;
    archiveCounts() = ArchiveCounts{};
    // A failed reference load does not stop activation: the catalog and model counts are still
    // rebuilt and applied.
    const bool loaded = link_.loadReference();
    link_.rebuildCatalog(false);
    archiveCounts().applyModel(modelIndex);
    if (!loaded)
        op().message(MessageKind::Error, kNoReferenceMessage);
    // Without the reference file, controller work is hidden and teleindication is offered instead.
    menu_.workWithControllerVisible = loaded;
    menu_.teleindicationVisible = !loaded;
    menu_.intervalsVisible = modelIndex > 1;
    menu_.sensorNamesVisible = modelIndex > 1;

    exchange().state().attemptCount = attemptSetting();
    checkSoundFiles(1, 3);

    // A port left open from before is closed, not just forgotten: it was opened without
    // sharing, so a forgotten handle would block the next open of the same port.
    closePort();

    loadFailureTexts();
    loadListFilesAtActivation();
    menu_.usbFlashVisible = text::fileExists(reportFile());
}

void Workspace::loadFailureTexts()
{
    bool readable = false;
    // The readable flag is not consulted, so an absent file and an empty one both produce the same
    // message.
    failures_.texts = readTextLines(filePath("Error.txt"), readable);
    if (failures_.texts.empty())
        op().message(MessageKind::Error, kNoFailureTextsMessage);
}

void Workspace::loadListFilesAtActivation()
{
    descriptorFiles_.read();
    readBitSignals();
    // The modem is marked down before its menu items are set again from the settings.
    link_.markModemDown();
    menu_.modemItemsVisible = settings().modem;
    readSensorNames();
}

void Workspace::readBitSignals()
{
    bitSignals_.clear();
    bitSignals_.load(bitSignalFile());
}

bool Workspace::saveBitSignals()
{
    std::string error;
    if (bitSignals_.save(bitSignalFile(), &error))
        return true;
    op().message(MessageKind::Error, "Не удалось записать файл " + bitSignalFile() + ": " + error);
    return false;
}

void Workspace::readSensorNames()
{
    bool readable = false;
    // A missing sensor-names file silently leaves the list empty.
    sensorNames_ = readTextLines(sensorNamesFile(), readable);
}

void Workspace::loadGroupFiles()
{
    loadGroups(groups_, groupFile(), toleranceFile());
}

bool Workspace::saveGroupFiles()
{
    std::string error;
    if (saveGroups(groups_, groupFile(), toleranceFile(), &error))
        return true;
    op().message(MessageKind::Error, "Не удалось записать список параметров: " + error);
    return false;
}

bool Workspace::saveToleranceFile()
{
    std::string error;
    if (saveTolerances(groups_, toleranceFile(), &error))
        return true;
    op().message(MessageKind::Error, "Не удалось записать файл " + toleranceFile() + ": " + error);
    return false;
}

void Workspace::afterSettingsWindow(bool saved)
{
    const ChannelSettings& s = settings();
    // The exchange state is reset from the settings only on save; the frame counter and gateway
    // node start again from zero.
    if (saved) {
        saveSettings();
        // The port and the engine belong to the old configuration: a port left open by the
        // speed detection or the teleindication would carry the old line, protocol, network
        // number and CRC mode into the next online work.
        hangUpModem();
        closePort();
        ExchangeState& st = exchange().state();
        st.protocol = s.prot;
        st.networkNumber = s.setNumber;
        st.crcMode = s.crc;
        st.gatewayNode = 0;
        st.computerAddress = s.codePC;
        st.speedIndex = s.speed;
        st.frameCounter = 0;
    }
    // Even without a save, the model index falls back to "Blok1", dropping any model the
    // controller reported.
    modelIndex = s.blok1;
    rebuildCatalog(false);
    menu_.intervalsVisible = modelIndex > 1;
    menu_.sensorNamesVisible = modelIndex > 1;
    menu_.modemItemsVisible = s.modem;
    menu_.speedDetectionEnabled = speedDetectionEnabledAfterSettings(s.channelType);
    rebuildCanBlock();
}

bool Workspace::telesignalStart()
{
    // Nothing is opened when no signal is described, so the warning costs no line activity.
    if (bitSignals_.empty()) {
        op().message(MessageKind::Warning, kNoBitSignalsMessage);
        return false;
    }
    telecontrol_.load(telecontrolFile());
    if (!port() && !openPort())
        return false;
    // The lease lasts until return, covering the baud change, the connect and the version read.
    const PortHolder::Lease held = holdLine();
    LineParams p = port()->params();
    // The line speed comes from the settings index before connecting, whatever the port last used.
    p.baud = baudRate(settings().speed);
    port()->setParams(p);
    const bool connected = connect();
    if (connected)
        versionRead();
    else
        telesignalEnd();
    return connected;
}

void Workspace::shutdown()
{
    hangUpModem();
    closePort();
}

void Workspace::loadBlanksAndTitles()
{
    loadTitles(reports_.titles, titleFile());
    loadBlanks(reports_.blanks, reportFile());
}

void Workspace::saveBlanks(bool forced)
{
    std::string error;
    // The namespace qualification selects the free function rather than this member; forced is
    // passed through unchanged.
    if (!kv::saveBlanks(reports_.blanks, reportFile(), forced, &error))
        op().message(MessageKind::Error, error);
}

void Workspace::saveTitles()
{
    std::string error;
    if (!kv::saveTitles(reports_.titles, titleFile(), &error))
        op().message(MessageKind::Error, error);
}

} // namespace kv
