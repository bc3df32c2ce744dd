#pragma once
#include <functional>
#include <memory>
#include <string>

#include "base/Clock.h"
#include "base/EventPump.h"
#include "base/Operator.h"
#include "channels/ModemSession.h"
#include "config/Configuration.h"
#include "config/Logs.h"
#include "config/ParamCatalog.h"
#include "protocol/ArchiveCommands.h"
#include "protocol/CanBus.h"
#include "protocol/Commands.h"
#include "protocol/Exchange.h"
#include "protocol/PortHolder.h"
#include "protocol/SerialPort.h"

// The line to the one controller of the run and what talking to it needs: the exchange engine
// with its commands, the CAN adapter, the modem, the open port and who may hold it, the
// reference catalog of the controller's model, the traces, and the run-time state of the
// link (online or "Тест", the version read, the model). Every window and session that reads
// or commands the controller works on this object; the workspace owns it.

namespace kv {

constexpr const char* kBadPortMessage = "Неверный номер СОМ-порта ";

class ControllerLink {
public:
    ControllerLink(Configuration& config, Clock& clock, EventPump& pump, Operator& op);
    ~ControllerLink();
    ControllerLink(const ControllerLink&) = delete;
    ControllerLink& operator=(const ControllerLink&) = delete;

    Configuration& config() { return config_; }
    const std::string& folder() const { return config_.folder(); }
    std::string filePath(const std::string& name) const { return config_.filePath(name); }
    ChannelSettings& settings() { return config_.settings(); }
    const ChannelSettings& settings() const { return config_.settings(); }

    Clock& clock() { return clock_; }
    EventPump& pump() { return pump_; }
    Operator& op() { return op_; }

    // The configuration written (a failure shown with the reason); the trace goes to its file
    // from the next line on and the CAN adapter block follows the new settings.
    void saveSettings();
    void saveAlarmFlag();
    // Told after every save of the settings, when the controller reported its model and when
    // the modem link came up or went down, so what shows them (the main menu) can follow.
    enum class Change { SettingsSaved, ModelRead, ModemLink };
    void setChangeHook(std::function<void(Change)> hook) { changeHook_ = std::move(hook); }

    // Reference catalog of the model.
    ReferenceFile& reference() { return reference_; }
    ParamCatalog& catalog() { return catalog_; }
    ArchiveCounts& archiveCounts() { return archiveCounts_; }
    bool catalogLoaded() const { return catalogLoaded_; }
    // Reads the reference file of the work folder; false when there is none to work with.
    bool loadReference();
    // The catalog the commands check codes against (after every rebuild).
    void rebuildCatalog(bool applyModelTableFirst);

    // Run-time state.
    bool online = true;          // off while "Тест" runs
    bool modemLinkUp = false;
    bool versionDone = false;   // the first successful version read of the run
    int modelIndex = 1;          // from "Blok1", replaced by what the controller reports
    VersionInfo version;

    // Debug mode: single attempts and the visible trace.
    int attemptSetting() const { return attemptSetting_; }
    bool debugMode() const { return attemptSetting_ == 1; }
    void toggleDebugMode();

    DebugLog& debugLog() { return debugLog_; }
    DataLog& dataLog() { return dataLog_; }
    Exchange& exchange() { return exchange_; }
    CanLink& canLink() { return canLink_; }
    Commands& commands() { return commands_; }
    ArchiveCommands& archives() { return archives_; }
    // The CAN adapter block from the "CAN-BUS" section and "SpeedPC"; rebuilt whenever the
    // configuration is loaded or saved.
    void rebuildCanBlock();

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
    // The modem link is forgotten (a new configuration was activated).
    void markModemDown();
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
    // A controller selected by its network number is released (it answers nothing else on a
    // shared line until then).
    void releaseController();

private:
    void told(Change change);

    Configuration& config_;
    Clock& clock_;
    EventPump& pump_;
    Operator& op_;
    std::function<void(Change)> changeHook_;

    ReferenceFile reference_;
    ParamCatalog catalog_;
    ArchiveCounts archiveCounts_;
    bool catalogLoaded_ = false;

    int attemptSetting_ = 3;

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
};

} // namespace kv
