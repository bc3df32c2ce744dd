/*
 * Collects one listed controller per call. collect points the shared link at the controller's
 * settings, opens and connects the line, and hands over to ControllerRun. ControllerRun loads or
 * reads the descriptor tables, plans each wanted archive from the store's newest value minus the
 * margin, reads it, and then reads the interval chains. KeptLink records the link's settings,
 * tables, model and counts before anything changes and puts them back when collect returns, so the
 * next controller starts from the work folder's own state. Values read are written even after a
 * failure, and every run is logged with its first failure's reason.
 */
#include "collection/ControllerCollection.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "config/Settings.h"
#include "channels/ControllerLink.h"
#include "archives/ArchiveDescriptors.h"
#include "archives/ExtendedInterval.h"
#include "collection/ArchiveCollection.h"
#include "archives/DescriptorReading.h"
#include "protocol/LineControl.h"
#include "reports/ArchiveReport.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"

namespace kv {

namespace {

// The controllers' own files (their descriptor tables) live under this folder of the work folder.
constexpr const char* kCollectFolder = "Collect";
constexpr const char* kNoConnection = "Нет связи с ЗЕНТАР";
const char* const kKindKeys[4] = {"hourly", "daily", "monthly", "interval"};
const char* const kKindWords[4] = {"часовой", "суточный", "месячный", "интервалов"};

bool wantsAny(const ArchiveChoice& c) { return c.all || !c.numbers.empty(); }

// Without a configured start, the first of the current month is stepped back one month, or twelve
// for monthly values. A now in mid-March gives the first of February for hourly, daily and
// interval values, and the first of March a year earlier for monthly ones.
double firstCollectionStart(StoredKind kind, double now, const CollectionSettings& s)
{
    if (s.since)
        return *s.since;
    const auto c = text::decodeDateTime(now);
    const double month = text::encodeDate(c.year, c.month, 1);
    return text::addMonths(month, kind == StoredKind::Monthly ? -12 : -1);
}

// kKindWords is indexed by kind - 1, so kind must be one of the four StoredKind values.
std::string archiveFailure(StoredKind kind, int archive, ExchangeResult code)
{
    return "Архив " + std::to_string(archive) + " (" + kKindWords[int(kind) - 1] + ")   " + exchangeMessage(code);
}

// What the link holds for its own controller, put back after each listed one.
struct KeptLink {
    // The copies are taken at construction, so it must be built before collect changes any setting
    // of the link.
    KeptLink(ControllerLink& ws, ArchiveDescriptorStore& tables)
        : ws_(ws), tables_(tables), settings_(ws.settings()), descriptors_(tables), counts_(ws.archiveCounts()),
          model_(ws.modelIndex), versionDone_(ws.versionDone)
    {
    }
    // Settings, tables, model and version flag are restored first and the catalog is rebuilt from
    // them. The saved counts are then laid over the rebuilt catalog and the CAN block is rebuilt
    // last, the same order collect uses to set them up.
    ~KeptLink()
    {
        ws_.settings() = settings_;
        tables_ = descriptors_;
        ws_.modelIndex = model_;
        ws_.versionDone = versionDone_;
        ws_.rebuildCatalog(false);
        ws_.archiveCounts() = counts_;
        ws_.rebuildCanBlock();
    }
    KeptLink(const KeptLink&) = delete;
    KeptLink& operator=(const KeptLink&) = delete;

private:
    ControllerLink& ws_;
    ArchiveDescriptorStore& tables_;
    ChannelSettings settings_;
    ArchiveDescriptorStore descriptors_;
    ArchiveCounts counts_;
    int model_;
    bool versionDone_;
};

// One controller on the open, connected line.
class ControllerRun {
public:
    ControllerRun(ControllerLink& ws, ArchiveDescriptorStore& tables, ArchiveStore& store, const CollectionSettings& settings, const ListedController& lc,
                  const StoredController& controller, std::string folder)
        : ws_(ws), tables_(tables), store_(store), settings_(settings), lc_(lc), controller_(controller), folder_(std::move(folder))
    {
    }

    // The failure's reason, or "" when everything wanted was read.
    std::string run(std::vector<StoredValue>& values)
    {
        // One moment serves as the end of every archive's reads, the read time of every value and
        // the reference for first-collection starts, so all values of a run carry the same read
        // time.
        const double now = ws_.clock().now();
        ws_.exchange().probeFrameCounter(*ws_.port(), type());
        ws_.archives().beginSession();
        // Descriptors come first because the tables they fill decide which archives the plan can
        // read; a kind that is not wanted is left with an empty table, which collectArchives
        // skips.
        if (std::string f = knowDescriptors(); !f.empty())
            return f;
        if (type() == 7)
            selectSwitchChannel(*ws_.port(), ws_.clock(), ws_.settings().multNumb);

        CollectionPlan plan;
        for (int k = 0; k < 3; ++k)
            plan.tables[k] = &tables_.table(ArchiveKind(k));
        plan.channelType = type();
        plan.wanted = [this](StoredKind kind, int a) { return lc_.archives[std::size_t(kind) - 1].wants(a); };
        std::string storeFailure;
        // storeFailure is captured by reference and filled by startOf while collectArchives runs,
        // so it must outlive that call. Only the first store failure is kept, and a lookup that
        // leaves newest at 0 falls back to the first-collection start, so reading goes on.
        plan.from = [&](StoredKind kind, int a) { return startOf(kind, a, now, storeFailure); };
        plan.to = now;
        plan.readTime = now;
        LineValueSource source(ws_.archives(), *ws_.port(), type(), ws_.clock());
        CollectedArchives got = collectArchives(source, plan);
        // Values are handed out before any failure check, so collect can store what was read ahead
        // of the failing archive.
        values = std::move(got.values);
        // A store failure is reported ahead of a line failure, and either one skips the interval
        // archives.
        if (!storeFailure.empty())
            return storeFailure;
        if (got.code != 0)
            return archiveFailure(got.failedKind, got.failedArchive, got.code);
        return collectIntervals(now, values);
    }

private:
    int type() const { return ws_.settings().channelType; }

    // The newest stored value minus the margin, or where a first collection begins.
    double startOf(StoredKind kind, int archive, double now, std::string& failure)
    {
        double newest = 0;
        const StoreStatus s = store_.newest(controller_, kind, archive, newest);
        if (!s.ok && failure.empty())
            failure = s.message;
        // A newest stamp of 0 means a first collection. Otherwise, a newest daily stamp of 45000
        // with the default daily margin of 3 gives 44997, so the three days before it and the
        // newest day itself are read again.
        if (newest <= 0)
            return firstCollectionStart(kind, now, settings_);
        return newest - settings_.marginDays[std::size_t(kind) - 1];
    }

    // The tables of the wanted kinds from the controller's folder; a kind never read from this
    // controller is read now and kept there for the next night.
    std::string knowDescriptors()
    {
        // The version is read at most once per run, and only when some wanted kind has no
        // descriptor file yet; a controller whose files all exist is never asked for it.
        bool versionKnown = false;
        for (int k = 0; k < 4; ++k) {
            ArchiveDescriptorTable& table = tables_.table(ArchiveKind(k));
            // Every table is cleared, wanted or not, so no table from the previous controller
            // survives into this one.
            table.clear();
            if (!wantsAny(lc_.archives[std::size_t(k)]))
                continue;
            const std::string path = text::joinPath(folder_, descriptorFileName(ArchiveKind(k), ""));
            if (text::fileExists(path)) {
                table.load(path);
                continue;
            }
            if (!versionKnown) {
                if (std::string f = readVersion(); !f.empty())
                    return f;
                versionKnown = true;
            }
            // A lost port after the online read also counts as a failure, since nothing further
            // can be read over it.
            if (readDescriptorsOnline(ws_, tables_, ArchiveKind(k)) != DescriptorReader::Outcome::Done || !ws_.port())
                return std::string("Описатели архивов (") + kKindKeys[k] + ") не прочитаны";
            countDescriptors(table, ws_.archiveCounts().count(k));
            // A failure to create the folder is not reported here; the save below then fails and
            // reports the path.
            std::error_code ec;
            std::filesystem::create_directories(text::fsPath(folder_), ec);
            std::string error;
            if (!table.save(path, &error))
                return path + ": " + error;
        }
        return {};
    }

    // The model the controller reports decides its archive counts; the work folder's own
    // configuration is not touched by what one listed controller says.
    std::string readVersion()
    {
        VersionInfo info;
        const ExchangeResult r = ws_.commands().readVersion(*ws_.port(), type(), info);
        if (r != 0)
            return exchangeMessage(r);
        // These changes reach only the link's in-memory settings, which KeptLink puts back once
        // this controller is done.
        ws_.modelIndex = info.model;
        if (info.model != ws_.settings().blok1) {
            ws_.settings().blok1 = uint8_t(info.model);
            ws_.rebuildCatalog(false);
        }
        ws_.archiveCounts().applyModel(info.model);
        return {};
    }

    // The interval archives: each wanted chain read whole (the controller offers no shorter
    // read), its records from the newest stored one minus the margin kept.
    std::string collectIntervals(double now, std::vector<StoredValue>& values)
    {
        const ArchiveDescriptorTable& table = tables_.table(ArchiveKind::Interval);
        const ArchiveChoice& choice = lc_.archives[3];
        // An empty interval table means the kind was not wanted or has no descriptors; either way
        // there is nothing to read.
        if (table.empty() || !wantsAny(choice))
            return {};
        std::vector<ExtendedArchive> heads = extendedArchives(table);
        std::erase_if(heads, [&](const ExtendedArchive& h) { return !choice.wants(h.number); });
        if (heads.empty())
            return {};
        ExtendedIntervalReading reading(ws_, tables_.table(ArchiveKind::Interval));
        int minutes = kUnknownInterval;
        // One interval length is read for all chains, and a failure is reported against the first
        // wanted chain.
        if (const ExchangeResult r = reading.readInterval(minutes); r != 0)
            return archiveFailure(StoredKind::Interval, heads.front().number, r);
        if (!usableInterval(minutes))
            return kExtendedNoInterval;
        for (const ExtendedArchive& head : heads) {
            std::string storeFailure;
            const double from = startOf(StoredKind::Interval, head.number, now, storeFailure);
            if (!storeFailure.empty())
                return storeFailure;
            ExtendedTree tree;
            // A day turnover ends interval reading without a failure: this chain and the remaining
            // ones stay unread, and the run counts as successful. Any other nonzero code fails the
            // run.
            const ExchangeResult r = reading.read(head.number, minutes, tree);
            // At midnight the head turns over: the chain is read by the next collection.
            if (r == xr::PassingDay)
                return {};
            if (r != 0)
                return archiveFailure(StoredKind::Interval, head.number, r);
            const StoredFormat format =
                table.format(head.number) == kFormatInteger ? StoredFormat::Integer : StoredFormat::Floating;
            for (const ExtendedDay& d : tree.days)
                for (const ExtendedHour& h : d.hours)
                    for (const ExtendedRecord& rec : h.records) {
                        // A record's moment is its day plus its minutes since midnight as a
                        // fraction of 1440: hour 13, minute 30 gives date + 810/1440 = date +
                        // 0.5625. With 30-minute intervals it ends at date + 0.5833 and is kept
                        // only if that is no later than now plus one second. The 1e-9 allowance
                        // keeps a record lying exactly at from despite rounding.
                        const double moment = d.date + (h.hour * 60 + rec.minute) / 1440.0;
                        // Only intervals that have ended: the running one is read again next time.
                        if (moment < from - 1e-9 || moment + minutes / 1440.0 > now + 1.0 / 86400.0)
                            continue;
                        StoredValue v;
                        v.kind = StoredKind::Interval;
                        v.archive = head.number;
                        v.time = moment;
                        v.value = rec.value;
                        v.format = format;
                        v.readTime = now;
                        v.source = StoredSource::Line;
                        values.push_back(v);
                    }
        }
        return {};
    }

    ControllerLink& ws_;
    ArchiveDescriptorStore& tables_;
    ArchiveStore& store_;
    const CollectionSettings& settings_;
    const ListedController& lc_;
    const StoredController& controller_;
    std::string folder_;
};

} // namespace

// Items are comma-separated key=days pairs, and keys are matched case-insensitively. A key given
// twice keeps its last value, and kinds not named keep what margins held: "hourly=2, DAILY = 7"
// sets the first two entries to 2 and 7. An empty text or a trailing comma yields an empty item
// without '=' and fails, though items already parsed stay written into margins.
bool parseMargins(const std::string& text, std::array<double, 4>& margins)
{
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t comma = std::min(text.find(',', pos), text.size());
        const std::string item(text::trimBlanks(std::string_view(text).substr(pos, comma - pos)));
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string key = text::asciiUpper(text::trimBlanks(std::string_view(item).substr(0, eq)));
        const std::string number(text::trimBlanks(std::string_view(item).substr(eq + 1)));
        char* end = nullptr;
        const double days = std::strtod(number.c_str(), &end);
        // The whole number must parse and lie in 0..3660; written as a negated range, the test
        // also rejects NaN.
        if (number.empty() || end != number.c_str() + number.size() || !(days >= 0 && days <= 3660))
            return false;
        int k = 0;
        while (k < 4 && text::asciiUpper(kKindKeys[k]) != key)
            ++k;
        if (k == 4)
            return false;
        margins[std::size_t(k)] = days;
        pos = comma + 1;
    }
    return true;
}

ControllerCollection::ControllerCollection(ControllerLink& ws, ArchiveDescriptorStore& tables, ArchiveStore& store,
                                           CollectionSettings settings)
    : ws_(ws), tables_(tables), store_(store), settings_(std::move(settings))
{
}

std::string ControllerCollection::descriptorFolder(const ListedController& controller) const
{
    // The descriptors of each controller live in Collect/<folder name> under the work folder, with
    // the section name made usable as a folder name.
    return text::joinPath(text::joinPath(ws_.folder(), kCollectFolder), controllerFolderName(controller.section));
}

ControllerResult ControllerCollection::collect(const ControllerList& list, const ListedController& lc)
{
    ControllerResult result;
    result.name = lc.section;
    // It is declared before any setting changes so it records the link's own state, and it is
    // destroyed only after the store write and the log, when collect returns.
    const KeptLink kept(ws_, tables_);
    ChannelSettings& s = ws_.settings();
    applyListedSettings(list, lc, s);
    ws_.modelIndex = s.blok1;
    // The version flag is cleared for each controller, and the model starts from the listed
    // settings until readVersion reports one.
    ws_.versionDone = false;
    ws_.rebuildCatalog(false);
    ws_.archiveCounts().applyModel(ws_.modelIndex);
    ws_.rebuildCanBlock();
    // Without an Identity key the network number serves as identity, so two same-named controllers
    // at different numbers stay apart.
    const StoredController controller{lc.section, lc.hasIdentity ? lc.identity : std::to_string(s.setNumber)};

    const double started = ws_.clock().now();
    std::vector<StoredValue> values;
    std::string failure;
    if (!ws_.openPort()) {
        failure = kBadPortMessage + s.portName();
    } else if (!ws_.connect()) {
        failure = kNoConnection;
    } else {
        ControllerRun run(ws_, tables_, store_, settings_, lc, controller, descriptorFolder(lc));
        failure = run.run(values);
    }
    // Whenever a port is present, the controller is released, the modem hung up and the port
    // closed, whether the run succeeded or not.
    if (ws_.port()) {
        releaseAtEnd(ws_.exchange(), *ws_.port(), s.channelType);
        // A modem call is not left running while the next controller is called.
        ws_.hangUpModem();
        ws_.closePort();
    }
    // What was read before a failure is kept: the next collection goes on from it.
    result.values = long(values.size());
    // A write or log failure becomes the result only when no earlier failure is set, so the first
    // reason is the one reported; the log records the read failure, not the write's.
    if (!values.empty()) {
        const StoreStatus w = store_.write(controller, values);
        if (w.ok)
            result.changed = w.changed;
        else if (failure.empty())
            failure = w.message;
    }
    const StoreStatus logged = store_.logCollection(controller, {started, ws_.clock().now(), failure.empty(), failure});
    if (!logged.ok && failure.empty())
        failure = logged.message;
    result.ok = failure.empty();
    result.message = failure;
    return result;
}

} // namespace kv
