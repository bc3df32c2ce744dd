#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainMenu.h"
#include "archives/DescriptorFiles.h"
#include "channels/ControllerLink.h"
#include "config/Configuration.h"
#include "lists/GroupList.h"
#include "online/FailureTexts.h"
#include "online/OnlineParts.h"
#include "reports/Reports.h"
#include "telecontrol/BitSignals.h"
#include "telecontrol/Telecontrol.h"

// Everything the program holds for its whole run, composed of the objects of the subsystems: the
// configuration, the controller link (engine, port, catalog, run-time state), the descriptor
// files, the failure texts, the bit signals and telecontrol commands, the parameter groups and
// the reports state. Created at start; the main window and the command line work on it and hand
// each window the parts it works on. The accessors below forward to the parts.

namespace kv {

constexpr const char* kNoReferenceMessage =
    "В каталоге отсутствует справочный файл SPRAV.TXT - чтение параметров ЗЕНТАР запрещено";
constexpr const char* kNoFailureTextsMessage =
    "В каталоге отсутствует список отказов ЗЕНТАР - просмотр текущих и накопленных отказов запрещен ";
constexpr const char* kDebugModeStatus = "Отладочная печать и однократные запросы";

class Workspace {
public:
    Workspace(std::string folder, Clock& clock, EventPump& pump, Operator& op);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The parts, for the windows and sessions that work on them.
    Configuration& config() { return config_; }
    ControllerLink& link() { return link_; }
    DescriptorFiles& descriptorFiles() { return descriptorFiles_; }
    Failures& failures() { return failures_; }
    // A workspace serves wherever the link or the configuration is asked for.
    operator ControllerLink&() { return link_; }
    operator Configuration&() { return config_; }
    operator OnlineParts() { return {link_, descriptorFiles_, failures_}; }

    // The work folder, with a trailing separator.
    const std::string& folder() const { return config_.folder(); }
    // A data file of the work folder by name (case-insensitive fallback for files from Windows).
    std::string filePath(const std::string& name) const { return config_.filePath(name); }

    Clock& clock() { return link_.clock(); }
    EventPump& pump() { return link_.pump(); }
    Operator& op() { return link_.op(); }

    // The activation sequence: configuration, reference catalog and archive counts, sound
    // files, failure texts, the list and descriptor files. Messages go to the operator.
    void activate();
    // The program is closing: hang up a modem link, close the port.
    void shutdown();

    // Configuration.
    IniFile& ini() { return config_.ini(); }
    ChannelSettings& settings() { return config_.settings(); }
    const ChannelSettings& settings() const { return config_.settings(); }
    ConfigSections& sections() { return config_.sections(); }
    const std::string& suffix() const { return config_.suffix(); }
    void saveSettings() { link_.saveSettings(); }      // the whole "Parametr" section
    void saveAlarmFlag() { link_.saveAlarmFlag(); }    // "avarYes" alone
    // After the settings window: a save writes the configuration; the model index goes back to
    // "Blok1" with its catalog (no model table), the modem items and the speed search follow
    // the new channel, and the CAN adapter block is rebuilt.
    void afterSettingsWindow(bool saved);

    // Reference catalog.
    ReferenceFile& reference() { return link_.reference(); }
    ParamCatalog& catalog() { return link_.catalog(); }
    ArchiveCounts& archiveCounts() { return link_.archiveCounts(); }
    bool catalogLoaded() const { return link_.catalogLoaded(); }

    // Failure texts (lines of Error.txt, UTF-8).
    const std::vector<std::string>& failureTexts() const { return failures_.texts; }
    // The failure records last read by the failure window or the failure report.
    FailureStore& failureStore() { return failures_.store; }

    // The archive descriptor tables, event descriptors and interval names (tables read at
    // activation).
    ArchiveDescriptorStore& descriptors() { return descriptorFiles_.store(); }
    ArchiveDescriptorTable& descriptorTable(ArchiveKind k) { return descriptorFiles_.table(k); }
    // Writes the table of a kind as its file; a failed write is shown with the reason.
    bool saveDescriptors(ArchiveKind k) { return descriptorFiles_.save(k); }
    bool saveEventDescriptors() { return descriptorFiles_.saveEvents(); }
    // The bit-signal descriptions (read at every activation).
    BitSignalTable& bitSignals() { return bitSignals_; }
    int bitSignalCount() const { return bitSignals_.count(); }
    // Writes them: 4096 bytes when a signal is described, an empty file otherwise.
    bool saveBitSignals();
    const std::vector<std::string>& sensorNames() const { return sensorNames_; }

    // The parameter groups (read from their file before each window that uses them).
    GroupList& groups() { return groups_; }
    // Read the group file with its tolerance bounds; write both; write the bounds alone.
    // A failed write is shown to the operator with the reason.
    void loadGroupFiles();
    bool saveGroupFiles();
    bool saveToleranceFile();

    // The blanks and titles of the reports state, and what the archive reports keep for the
    // run: the period and the reporting hours.
    BlankList& blanks() { return reports_.blanks; }
    TitleFile& titles() { return reports_.titles; }
    ReportPeriod& reportPeriod() { return reports_.period; }
    // The one report table every report fills before it is shown or printed.
    ReportTable& reportTable() { return reports_.table; }
    ReportingHours& reportingHours() { return reports_.hours; }

    // File names of the lists, with the configuration suffix.
    std::string groupFile() const { return config_.groupFile(); }
    std::string toleranceFile() const { return config_.toleranceFile(); }
    std::string reportFile() const { return config_.reportFile(); }
    std::string titleFile() const { return config_.titleFile(); }

    // Report blanks, titles and the report table. The files are read and written at the
    // moments the commands name; a failed write is told to the operator.
    ReportsState& reports() { return reports_; }
    void loadBlanksAndTitles();
    void saveBlanks(bool forced);
    void saveTitles();
    std::string telecontrolFile() const { return config_.telecontrolFile(); }
    // The telecontrol commands of the configuration (read before the windows that use them).
    TelecontrolCommands& telecontrol() { return telecontrol_; }
    std::string bitSignalFile() const { return config_.bitSignalFile(); }
    std::string descriptorFile(ArchiveKind k) const { return descriptorFiles_.file(k); }
    std::string eventNamesFile() const { return config_.eventNamesFile(); }
    std::string sensorNamesFile() const { return config_.sensorNamesFile(); }

    // Debug mode: single attempts and the visible trace.
    int attemptSetting() const { return link_.attemptSetting(); }
    bool debugMode() const { return link_.debugMode(); }
    void toggleDebugMode() { link_.toggleDebugMode(); }

    const MenuState& menu() const { return menu_; }
    MenuState& menu() { return menu_; }

    // Check of the sound files first..last (1-based, inclusive).
    void checkSoundFiles(int first, int last) { config_.checkSoundFiles(first, last); }

    // Services.
    DebugLog& debugLog() { return link_.debugLog(); }
    DataLog& dataLog() { return link_.dataLog(); }
    Exchange& exchange() { return link_.exchange(); }

    CanLink& canLink() { return link_.canLink(); }
    Commands& commands() { return link_.commands(); }
    ArchiveCommands& archives() { return link_.archives(); }
    void rebuildCanBlock() { link_.rebuildCanBlock(); }
    void rebuildCatalog(bool applyModelTableFirst) { link_.rebuildCatalog(applyModelTableFirst); }

    void setPortOpener(PortOpener* opener) { link_.setPortOpener(opener); }
    // Who opens ports for a configuration of its own: work beside the workspace's own line (the
    // collection with a worker per line) gets its ports there. Unset, such work is refused.
    using PortOpenerFactory = std::function<std::unique_ptr<PortOpener>(Configuration&)>;
    void setPortOpenerFactory(PortOpenerFactory f) { portOpenerFactory_ = std::move(f); }
    const PortOpenerFactory& portOpenerFactory() const { return portOpenerFactory_; }
    bool openPort() { return link_.openPort(); }
    bool connect() { return link_.connect(); }
    void setModemLink(std::function<bool()> link) { link_.setModemLink(std::move(link)); }
    ModemSession& modem() { return link_.modem(); }
    void hangUpModem() { link_.hangUpModem(); }
    SerialPort* port() { return link_.port(); }
    bool setPort(std::unique_ptr<SerialPort> p) { return link_.setPort(std::move(p)); }
    void closePort() { link_.closePort(); }
    bool lineBusy() const { return link_.lineBusy(); }
    PortHolder::Lease holdLine() { return link_.holdLine(); }
    void setLineIdleHook(std::function<void()> hook) { link_.setLineIdleHook(std::move(hook)); }
    ExchangeResult versionRead() { return link_.versionRead(); }

    // "Телеиндикация" without online work: described signals, the port, the connect step and
    // the version read. True when the window may be shown; an addressed controller then stays
    // selected for the window's polls (released at once when the connect failed).
    bool telesignalStart();
    // The window of the telesignal start has closed: the addressed controller is released.
    void telesignalEnd() { link_.releaseController(); }

private:
    void followLink(ControllerLink::Change change);
    void loadListFilesAtActivation();
    void readBitSignals();
    void readSensorNames();
    void loadFailureTexts();

    Configuration config_;
    ControllerLink link_;
    DescriptorFiles descriptorFiles_;
    Failures failures_;
    BitSignalTable bitSignals_;
    TelecontrolCommands telecontrol_;
    std::vector<std::string> sensorNames_;
    GroupList groups_;
    ReportsState reports_;
    MenuState menu_;
    PortOpenerFactory portOpenerFactory_;

public:
    // Run-time flags, the link's and the configuration's (declared after the parts they name).
    bool& online;                 // off while "Тест" runs
    bool& modemLinkUp;
    bool& versionDone;            // the first successful version read of the run
    int& modelIndex;              // from "Blok1", replaced by what the controller reports
    std::array<bool, 3>& soundOk; // Voice1..Voice3 can be played
    VersionInfo& version;
};

} // namespace kv
