#include "collection/StoreValueSource.h"

#include <algorithm>
#include <cmath>

#include "protocol/ExchangeResult.h"

namespace kv {

namespace {

// The controller sends at most this many values for one read; a longer period is cut there
// alike, so a report from the store shows what the line would have.
constexpr std::size_t kMaxValues = 100;

long long minutes(double t) { return std::llround(t * 1440.0); }

} // namespace

StoreStatus findStoredController(ArchiveStore& store, const std::string& name, const std::string& identity,
                                 StoredController& out)
{
    std::vector<StoredController> all;
    const StoreStatus listed = store.controllers(all);
    if (!listed.ok) {
        // A store that cannot list its controllers is still asked about one named in full.
        if (identity.empty())
            return listed;
        out = {name, identity};
        return {};
    }
    std::vector<StoredController> named;
    for (const StoredController& c : all)
        if (c.name == name && (identity.empty() || c.identity == identity))
            named.push_back(c);
    if (named.empty())
        return StoreStatus::failed("В хранилище архивов нет контроллера " + name
                                   + (identity.empty() ? std::string() : " (" + identity + ")"));
    if (named.size() > 1) {
        std::string ids;
        for (const StoredController& c : named)
            ids += (ids.empty() ? "" : ", ") + c.identity;
        return StoreStatus::failed("В хранилище архивов несколько контроллеров " + name
                                   + ", укажите идентификатор: " + ids);
    }
    out = named.front();
    return {};
}

StoreStatus StoreValueSource::prepare(ArchiveReportContext& ctx)
{
    for (int k = 0; k < 3; ++k) {
        ArchiveDescriptorTable& t = tables_[std::size_t(k)];
        t.clear();
        for (int a = 0; a < kDescriptorSlots; ++a) {
            uint8_t* s = t.slot(a);
            s[0] = uint8_t(a);
            s[8] = 0;
            s[9] = kFormatFloating;
            double newest = 0;
            if (StoreStatus st = store_.newest(controller_, StoredKind(k + 1), a, newest); !st.ok)
                return status_ = st;
            if (newest <= 0)
                continue;
            std::vector<StoredValue> last;
            if (StoreStatus st = store_.read(controller_, StoredKind(k + 1), a, newest, newest, last); !st.ok)
                return status_ = st;
            if (!last.empty() && last.back().format == StoredFormat::Integer)
                s[9] = kFormatInteger;
        }
        ctx.tables[k] = &t;
    }
    ctx.source = this;
    ctx.channelType = 0;
    return {};
}

ArchiveReadResult StoreValueSource::read(const ArchiveReadRequest& rq)
{
    ArchiveReadResult r;
    r.code = xr::NoDataForPeriod;
    r.firstTime = rq.start;
    if (rq.kind < 1 || rq.kind > 3 || rq.archives.empty())
        return r;
    std::vector<StoredValue> rows;
    if (StoreStatus st = store_.read(controller_, StoredKind(rq.kind), rq.archives.front(), rq.start, rq.end, rows);
        !st.ok) {
        status_ = st;
        r.code = xr::NoAnswer;
        return r;
    }
    if (rows.empty())
        return r;
    r.code = 0;
    // The steps of the period before the first stored value are missing too when the store
    // holds the archive before the period: the controller had them, a collection missed them.
    // Without earlier values the archive begins there, as the controller would show it.
    int lead = 0;
    std::vector<StoredValue> before;
    const double earliest = readStamp(rq.kind, rq.start, -int(kMaxValues));
    if (StoreStatus st = store_.read(controller_, StoredKind(rq.kind), rq.archives.front(), earliest,
                                     rq.start - 0.5 / 86400.0, before);
        !st.ok) {
        status_ = st;
        r.code = xr::NoAnswer;
        return r;
    }
    while (!before.empty() && std::size_t(lead) < kMaxValues
           && minutes(readStamp(rq.kind, rows.front().time, -(lead + 1))) >= minutes(rq.start))
        ++lead;
    r.firstTime = readStamp(rq.kind, rows.front().time, -lead);
    r.values.assign(std::size_t(lead), 0);
    r.missing.assign(std::size_t(lead), 1);
    bool gaps = lead > 0;
    int i = lead;
    for (const StoredValue& v : rows) {
        while (minutes(readStamp(rq.kind, r.firstTime, i)) < minutes(v.time) && r.values.size() < kMaxValues) {
            r.values.push_back(0);
            r.missing.resize(r.values.size(), 0);
            r.missing.back() = 1;
            gaps = true;
            ++i;
        }
        if (r.values.size() >= kMaxValues)
            break;
        // A stamp off the kind's steps is no row of the report.
        if (minutes(readStamp(rq.kind, r.firstTime, i)) != minutes(v.time))
            continue;
        r.values.push_back(v.value);
        newestRead_ = std::max(newestRead_, v.readTime);
        ++i;
    }
    if (gaps)
        r.missing.resize(r.values.size(), 0);
    return r;
}

StoreStatus buildStoredReport(ArchiveStore& store, const std::string& name, const std::string& identity,
                              ArchiveReportBlank& blank, ReportPeriod period, char decimal, TraceLog* log,
                              ReportTable& table)
{
    StoredController controller;
    if (const StoreStatus st = findStoredController(store, name, identity, controller); !st.ok)
        return st;
    StoreValueSource source(store, controller);
    ArchiveReportContext ctx;
    if (const StoreStatus st = source.prepare(ctx); !st.ok)
        return st;
    ctx.debugLog = log;
    ctx.decimal = decimal;
    const ArchiveReportOutcome built = buildArchiveReport(blank, period, ctx, table);
    if (built.build == ReportBuild::NoDescriptors)
        return StoreStatus::failed(kNoDescriptorsMessage);
    if (built.build == ReportBuild::ReadFailed)
        return source.status().ok ? StoreStatus::failed("Архив " + std::to_string(built.failedArchive) + ": чтение не удалось")
                                  : source.status();
    // The same stored figures make the same files, whoever asks and whenever.
    table.madeAt = source.newestRead();
    return {};
}

} // namespace kv
