/*
 * Owns one controller connection: the exchange, its CAN layer, the command and archive readers
 * built on them, the modem, the logs and the reference catalog. openPort opens the line, and
 * connect brings up the controller and, when needed, the modem. versionRead learns the model,
 * while releaseController and hangUpModem end a session. Calls that talk over the port hold a
 * lease on the line while they run, and each change goes to the hook through told.
 */
#include "channels/ControllerLink.h"

#include "protocol/LineControl.h"

namespace kv {

ControllerLink::ControllerLink(Configuration& config, Clock& clock, EventPump& pump, Operator& op)
    : config_(config),
      clock_(clock),
      pump_(pump),
      op_(op),
      debugLog_(clock, pump),
      dataLog_(clock, pump),
      exchange_(clock, pump, debugLog_),
      canLink_(exchange_),
      commands_(exchange_, canLink_),
      archives_(exchange_, canLink_, commands_),
      modem_(clock, pump, debugLog_, op)
{
    exchange_.setLine(&line_);
    // The CAN layer gives up when the modem's cancel flag or the exchange's stop request is set;
    // both flags are read at the time of each check.
    canLink_.setCancelRequest([this] { return modem_.state().cancel || exchange_.stopRequested(); });
    // The current catalog is looked up on each call, so a rebuilt catalog is seen without setting
    // this hook again.
    commands_.setFormatLookup([this](const ParamCode& code) -> std::optional<uint8_t> {
        return catalog_.findFormat(code.classIndex, code.number);
    });
    debugLog_.setFolder(config_.folder());
    dataLog_.setFolder(config_.folder());
    exchange_.state().attemptCount = attemptSetting_;
}

ControllerLink::~ControllerLink() = default;

void ControllerLink::told(Change change)
{
    if (changeHook_)
        changeHook_(change);
}

void ControllerLink::saveSettings()
{
    // A failed save is reported, but the rest still runs: the trace setting, the CAN block and the
    // SettingsSaved notice.
    if (!config_.save())
        op_.message(MessageKind::Error,
                    "Не удалось записать файл настроек " + config_.ini().path() + ": " + config_.ini().lastError());
    // The trace goes to its file from the next line on, not from the next start.
    debugLog_.setWriteToFile(settings().report);
    rebuildCanBlock();
    told(Change::SettingsSaved);
}

void ControllerLink::saveAlarmFlag()
{
    if (!config_.saveAlarmFlag())
        op_.message(MessageKind::Error,
                    "Не удалось записать файл настроек " + config_.ini().path() + ": " + config_.ini().lastError());
}

bool ControllerLink::loadReference()
{
    // Anything short of a full load counts as not loaded, and rebuildCatalog then leaves the
    // catalog empty.
    catalogLoaded_ = reference_.load(config_.folder()) == ReferenceLoad::Loaded;
    return catalogLoaded_;
}

void ControllerLink::rebuildCatalog(bool applyModelTableFirst)
{
    // versionRead passes false here because it has already applied the model's archive counts.
    if (applyModelTableFirst)
        archiveCounts_.applyModel(modelIndex);
    catalog_.clear();
    if (catalogLoaded_)
        catalog_.build(reference_, modelIndex, &archiveCounts_);
}

void ControllerLink::toggleDebugMode()
{
    // Switches between 3 and 1; any value other than 3 becomes 3.
    attemptSetting_ = attemptSetting_ == 3 ? 1 : 3;
}

void ControllerLink::rebuildCanBlock()
{
    CanBusConfig cfg;
    cfg.acceptanceFilter = settings().canBus.acceptanceFilter;
    cfg.acceptanceMask = settings().canBus.acceptanceMask;
    cfg.cnf321 = settings().canBus.cnf321;
    cfg.speedPc = settings().speedPC;
    canLink_.setInitBlock(makeCanInitBlock(cfg));
}

bool ControllerLink::openPort()
{
    const ChannelSettings& s = settings();
    ExchangeState& st = exchange_.state();
    // These exchange fields are updated even when the port is busy and the call returns false.
    st.protocol = s.prot;
    st.networkNumber = s.setNumber;
    st.crcMode = s.crc;
    st.gatewayNode = 0;
    st.computerAddress = s.codePC;
    // The port an exchange still uses stays; the command that wanted a new one waits.
    if (line_.inUse())
        return false;
    closePort();
    if (opener_)
        line_.replace(openLine(*opener_, s.portName(), s.speed, s.channelType, exchange_,
                               [this](SerialPort& p) { return canLink_.initAdapter(p); }));
    // Either there is no opener or the open failed; the message names the port and adds the
    // opener's reason on its own line when there is one.
    if (!port()) {
        const std::string why = opener_ ? opener_->lastError() : std::string();
        op_.message(MessageKind::Error, kBadPortMessage + s.portName() + (why.empty() ? "" : "\n" + why));
        return false;
    }
    return true;
}

bool ControllerLink::connect()
{
    // A port waiting to be closed takes no new connection.
    if (!port() || line_.closePending())
        return false;
    const PortHolder::Lease held = line_.lease();
    ChannelSettings& s = settings();
    ConnectRequest req;
    req.channelType = s.channelType;
    req.switchChannel = s.multNumb;
    req.channel = s.channel;
    req.autoDetect = s.avto;
    // The modem link is brought up only once. After a success, modemLinkUp answers true without
    // calling bringUp again, until markModemDown clears it.
    const ConnectOutcome out = kv::connect(exchange_, *port(), req, op_, [this] {
        if (modemLinkUp)
            return true;
        modemLinkUp = modemLink_ ? modemLink_()
                                 : modem_.bringUp(port(), settings().channelType, modemFieldsFrom(settings()));
        told(Change::ModemLink);
        return modemLinkUp;
    });
    // The outcome's channel type replaces the setting whether or not the connection succeeded.
    s.channelType = static_cast<uint8_t>(out.channelType);
    return out.connected;
}

ExchangeResult ControllerLink::versionRead()
{
    // Also returns 0 when there is nothing to do: offline, no port, or a version already read on a
    // line other than types 6 and 8, which read it again on every call.
    if (!online || !port())
        return 0;
    const PortHolder::Lease held = line_.lease();
    const int type = settings().channelType;
    if (versionDone && type != 6 && type != 8)
        return 0;
    exchange_.probeFrameCounter(*port(), type);
    VersionInfo info;
    const ExchangeResult r = commands_.readVersion(*port(), type, info);
    // On failure, the previous version and versionDone are kept.
    if (r != 0)
        return r;
    version = info;
    versionDone = true;
    modelIndex = info.model;
    archiveCounts_.applyModel(modelIndex);
    told(Change::ModelRead);
    // If the model differs from the saved one, the catalog is rebuilt and the settings are saved,
    // which also rebuilds the CAN block and tells SettingsSaved.
    if (modelIndex != settings().blok1) {
        rebuildCatalog(false);
        settings().blok1 = static_cast<uint8_t>(modelIndex);
        saveSettings();
    }
    return 0;
}

void ControllerLink::releaseController()
{
    const ChannelSettings& s = settings();
    // Runs only for channel types below 6 with a nonzero network number; the busy cursor covers
    // the release exchange.
    if (s.channelType < 6 && s.setNumber != 0 && port()) {
        const PortHolder::Lease held = line_.lease();
        op_.setBusy(true);
        releaseAtEnd(exchange_, *port(), s.channelType);
        op_.setBusy(false);
    }
}

void ControllerLink::hangUpModem()
{
    const int type = settings().channelType;
    bool close = false;
    if (modemLinkUp && port() && (type == 6 || type == 8)) {
        const PortHolder::Lease held = line_.lease();
        close = modem_.hangUp(*port(), type);
    }
    // The port closes only when the modem's hang-up asks for it; the link is marked down either
    // way.
    if (close)
        closePort();
    markModemDown();
}

void ControllerLink::markModemDown()
{
    modemLinkUp = false;
    modem_.markDown();
    told(Change::ModemLink);
}

} // namespace kv
