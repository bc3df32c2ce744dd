#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/EventPump.h"
#include "config/IniFile.h"
#include "config/Logs.h"
#include "app/MainMenu.h"
#include "base/Operator.h"
#include "config/ParamCatalog.h"
#include "config/Settings.h"
#include "archives/DescriptorReader.h"
#include "document/ReportTable.h"
#include "reports/ReportBlank.h"
#include "reports/TitleFile.h"
#include "reports/ReportPeriod.h"
#include "channels/ModemSession.h"
#include "lists/GroupList.h"
#include "online/FailureTexts.h"
#include "telecontrol/BitSignals.h"
#include "telecontrol/Telecontrol.h"
#include "protocol/ArchiveCommands.h"
#include "protocol/CanBus.h"
#include "protocol/Commands.h"
#include "protocol/Exchange.h"
#include "protocol/SerialPort.h"
#include "reports/Reports.h"

// Everything the program holds for its whole run: the settings, the reference catalog, the
// failure texts, the descriptor and bit-signal areas, the file names, the run-time flags,
// the exchange engine and the open port. One object, created at start and passed by
// reference; the windows show it and call its operations.

namespace kv {

constexpr const char* kNoReferenceMessage =
    "В каталоге отсутствует справочный файл SPRAV.TXT - чтение параметров ЗЕНТАР запрещено";
constexpr const char* kNoFailureTextsMessage =
    "В каталоге отсутствует список отказов ЗЕНТАР - просмотр текущих и накопленных отказов запрещен ";
constexpr const char* kDebugModeStatus = "Отладочная печать и однократные запросы";
constexpr const char* kConfigFileName = "kvarnik.ini";
constexpr const char* kBadPortMessage = "Неверный номер СОМ-порта ";

class Workspace {
public:
    Workspace(std::string folder, Clock& clock, EventPump& pump, Operator& op);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The work folder, with a trailing separator.
    const std::string& folder() const { return folder_; }
    // A data file of the work folder by name (case-insensitive fallback for files from Windows).
    std::string filePath(const std::string& name) const;

    Clock& clock() { return clock_; }
    EventPump& pump() { return pump_; }
    Operator& op() { return op_; }

    // The activation sequence: configuration, reference catalog and archive counts, sound
    // files, failure texts, the list and descriptor files. Messages go to the operator.
    void activate();
    // The program is closing: hang up a modem link, close the port.
    void shutdown();

    // Configuration.
    IniFile& ini() { return ini_; }
    ChannelSettings& settings() { return settings_; }
    const ChannelSettings& settings() const { return settings_; }
    ConfigSections& sections() { return sections_; }
    const std::string& suffix() const { return suffix_; }
    void saveSettings();      // the whole "Parametr" section
    void saveAlarmFlag();     // "avarYes" alone
    // After the settings window: a save writes the configuration; the model index goes back to
    // "Blok1" with its catalog (no model table), the modem items and the speed search follow
    // the new channel, and the CAN adapter block is rebuilt.
    void afterSettingsWindow(bool saved);

    // Reference catalog.
    ReferenceFile& reference() { return reference_; }
    ParamCatalog& catalog() { return catalog_; }
    ArchiveCounts& archiveCounts() { return archiveCounts_; }
    bool catalogLoaded() const { return catalogLoaded_; }

    // Failure texts (lines of Error.txt, UTF-8).
    const std::vector<std::string>& failureTexts() const { return failureTexts_; }
    // The failure records last read by the failure window or the failure report.
    FailureStore& failureStore() { return failureStore_; }

    // The archive descriptor tables, event descriptors and interval names (tables read at
    // activation).
    ArchiveDescriptorStore& descriptors() { return descriptors_; }
    ArchiveDescriptorTable& descriptorTable(ArchiveKind k) { return descriptors_.table(k); }
    // Writes the table of a kind as its file; a failed write is shown with the reason.
    bool saveDescriptors(ArchiveKind k);
    bool saveEventDescriptors();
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
    ReportPeriod& reportPeriod() { return reportPeriod_; }
    // The one report table every report fills before it is shown or printed.
    ReportTable& reportTable() { return reports_.table; }
    ReportingHours& reportingHours() { return reportingHours_; }

    // File names of the lists, with the configuration suffix.
    std::string groupFile() const { return filePath("Zakaz" + suffix_ + ".fil"); }
    std::string toleranceFile() const { return filePath("Dopusk" + suffix_ + ".fil"); }
    std::string reportFile() const { return filePath("Report" + suffix_ + ".fil"); }
    std::string titleFile() const { return filePath("Title" + suffix_ + ".fil"); }

    // Report blanks, titles and the report table. The files are read and written at the
    // moments the commands name; a failed write is told to the operator.
    ReportsState& reports() { return reports_; }
    void loadBlanksAndTitles();
    void saveBlanks(bool forced);
    void saveTitles();
    std::string telecontrolFile() const { return filePath("Tupr" + suffix_ + ".fil"); }
    // The telecontrol commands of the configuration (read before the windows that use them).
    TelecontrolCommands& telecontrol() { return telecontrol_; }
    std::string bitSignalFile() const { return filePath("Matr" + suffix_ + ".Fil"); }
    std::string descriptorFile(ArchiveKind k) const;
    std::string eventNamesFile() const { return filePath("Ar_Sob" + suffix_ + ".Fil"); }
    std::string sensorNamesFile() const { return filePath("DatUsl" + suffix_ + ".txt"); }

    // Run-time flags.
    bool online = true;          // off while "Тест" runs
    bool modemLinkUp = false;
    bool versionDone = false;   // the first successful version read of the run
    int modelIndex = 1;          // from "Blok1", replaced by what the controller reports
    std::array<bool, 3> soundOk{};   // Voice1..Voice3 can be played

    // Debug mode: single attempts and the visible trace.
    int attemptSetting() const { return attemptSetting_; }
    bool debugMode() const { return attemptSetting_ == 1; }
    void toggleDebugMode();

    const MenuState& menu() const { return menu_; }
    MenuState& menu() { return menu_; }

    // Check of the sound files first..last (1-based, inclusive).
    void checkSoundFiles(int first, int last);

    // Services.
    DebugLog& debugLog() { return debugLog_; }
    DataLog& dataLog() { return dataLog_; }
    Exchange& exchange() { return exchange_; }

    CanLink& canLink() { return canLink_; }
    Commands& commands() { return commands_; }
    ArchiveCommands& archives() { return archives_; }
    // The CAN adapter block from the "CAN-BUS" section and "SpeedPC"; rebuilt whenever the
    // configuration is loaded or saved.
    void rebuildCanBlock();
    // The catalog the commands check codes against (after every rebuild).
    void rebuildCatalog(bool applyModelTableFirst);

    // Who turns "Com1".."Com8" into a port (devices, the simulated controller, a test line).
    void setPortOpener(PortOpener* opener) { opener_ = opener; }
    // Open port: hands protocol, network number, CRC mode, gateway node and computer address
    // to the engine, closes a port still open and opens the configured one with its line
    // discipline. On failure "Неверный номер СОМ-порта " + the name, and no port.
    bool openPort();
    // The connect step on the open port: switch channel, wiring, network number or the modem
    // link. A detected wiring replaces the configured channel type for the rest of the run.
    bool connect();
    // Brings a modem link up on channel types 6 and 8. The desktop program sets its modem
    // window here; without one the configured number is dialled directly.
    void setModemLink(std::function<bool()> link) { modemLink_ = std::move(link); }
    ModemSession& modem() { return modem_; }
    // Hangs up a modem link that is up (closing the port when the modem would not let go).
    void hangUpModem();
    // The open port (null when none).
    SerialPort* port() { return line_.get(); }
    // Refused while an exchange holds the line.
    bool setPort(std::unique_ptr<SerialPort> p) { return line_.replace(std::move(p)); }
    // At once, or as soon as the exchange holding the line returns.
    void closePort() { line_.close(); }
    // An exchange holds the line: commands that open, close or reconnect it must wait.
    bool lineBusy() const { return line_.inUse(); }
    // Held by every operation that keeps using the port across message processing.
    PortHolder::Lease holdLine() { return line_.lease(); }
    // Told each time the last exchange lets go of the line.
    void setLineIdleHook(std::function<void()> hook) { line_.setIdleHook(std::move(hook)); }

    // The version read before online work and the telesignal view: frame counter probe,
    // version and model; a model other than "Blok1" rebuilds the catalog and is stored.
    ExchangeResult versionRead();
    // "Телеиндикация" without online work: described signals, the port, the connect step and
    // the version read. True when the window may be shown; an addressed controller then stays
    // selected for the window's polls (released at once when the connect failed).
    bool telesignalStart();
    // The window of the telesignal start has closed: the addressed controller is released.
    void telesignalEnd();
    VersionInfo version;

private:
    void loadListFilesAtActivation();
    void readDescriptorFiles();
    void readBitSignals();
    void readSensorNames();
    void loadFailureTexts();

    std::string folder_;
    Clock& clock_;
    EventPump& pump_;
    Operator& op_;

    IniFile ini_;
    ChannelSettings settings_;
    ConfigSections sections_;
    std::string suffix_;

    ReferenceFile reference_;
    ParamCatalog catalog_;
    ArchiveCounts archiveCounts_;
    bool catalogLoaded_ = false;

    std::vector<std::string> failureTexts_;
    ArchiveDescriptorStore descriptors_;
    FailureStore failureStore_;
    BitSignalTable bitSignals_;
    TelecontrolCommands telecontrol_;
    std::vector<std::string> sensorNames_;
    GroupList groups_;
    ReportPeriod reportPeriod_;
    ReportingHours reportingHours_;

    int attemptSetting_ = 3;
    MenuState menu_;

    DebugLog debugLog_;
    DataLog dataLog_;
    Exchange exchange_;
    CanLink canLink_;
    Commands commands_;
    ArchiveCommands archives_;
    PortOpener* opener_ = nullptr;
    std::function<bool()> modemLink_;
    ModemSession modem_;
    PortHolder line_;
    ReportsState reports_;
};

} // namespace kv
