#include <algorithm>
#include <memory>
#include <mutex>

#include "app/cli/CliCommands.h"
#include "collection/ArchiveCollection.h"
#include "collection/ControllerCollection.h"
#include "collection/OpenStore.h"
#include "collection/ParallelCollection.h"
#include "reports/ArchiveReport.h"

// Collection into the store: one controller over a period, or a list of controllers each from
// what the store already holds.

namespace kv::cli {

namespace {

struct CollectJob {
    StoredController controller;
    double from = 0;
    double to = 0;
    std::unique_ptr<ArchiveStore> store;
};

// The arguments of "collect"; the store is opened here, so a store that cannot be written is
// refused before the line is touched. Returns -1 when they are fine, else the exit status.
int parseCollectJob(Workspace& ws, const std::vector<std::string>& c, CollectJob& job, std::ostream& err)
{
    std::optional<double> from, to;
    std::string storeSpec;
    bool haveIdentity = false;
    for (std::size_t i = 1; i < c.size(); ++i) {
        if (isDateOption(c, i)) {
            if (!takeDate(c, i, from, to))
                return usage(err, "bad date " + c[i + 1]);
        } else if (c[i] == "--store" && i + 1 < c.size()) {
            storeSpec = c[++i];
            if (storeSpec.empty())
                return usage(err, "--store needs [sqlite:]FILE or postgresql://...");
        } else if (c[i] == "--identity" && i + 1 < c.size()) {
            job.controller.identity = c[++i];
            haveIdentity = true;
        } else if (job.controller.name.empty() && !c[i].empty() && c[i][0] != '-') {
            job.controller.name = c[i];
        } else {
            return usage(err, "unknown collect option " + c[i]);
        }
    }
    if (job.controller.name.empty())
        return usage(err, "collect needs the controller's name");
    if (!from || !to)
        return usage(err, "collect needs --from and --to");
    if (*to < *from)
        return usage(err, "--to is before --from");
    job.from = *from;
    job.to = *to;
    // Without an identity of its own the controller is told apart by its network number.
    if (!haveIdentity)
        job.controller.identity = std::to_string(ws.settings().setNumber);
    bool described = false;
    for (int k = 0; k < 3; ++k)
        described = described || !ws.descriptorTable(ArchiveKind(k)).empty();
    if (!described) {
        err << kNoDescriptorsMessage << "\n";
        return kCliExchangeFailed;
    }
    StoreStatus st;
    job.store = openArchiveStore(storeSpec, ws.filePath("Archives.db"), st);
    if (!job.store) {
        err << st.message << "\n";
        return kCliExchangeFailed;
    }
    return -1;
}

// Ends a collection: its values (what was read before a failure included) in one write, the
// run in the store's log, one summary line; the failure is shown unless it was already.
int finishCollection(Workspace& ws, CollectJob& job, double started, const std::vector<StoredValue>& values,
                     std::string failure, bool failureShown, std::ostream& out, std::ostream& err)
{
    const StoreStatus w = job.store->write(job.controller, values);
    if (!w.ok && failure.empty())
        failure = w.message;
    const StoreStatus logged = job.store->logCollection(job.controller, {started, ws.clock().now(), failure.empty(), failure});
    out << "controller=" << job.controller.name << " values=" << values.size() << " changed=" << w.changed
        << (failure.empty() ? " ok" : " failed") << "\n";
    if (!logged.ok)
        err << logged.message << "\n";
    if (!failure.empty()) {
        if (!failureShown)
            err << failure << "\n";
        return kCliExchangeFailed;
    }
    return logged.ok ? kCliOk : kCliExchangeFailed;
}

// Every described hourly, daily and monthly archive over the days of the period, read as the
// reports read them, into the store.
int cmdCollect(Session& s, CollectJob& job)
{
    Workspace& ws = s.ws_;
    const double started = ws.clock().now();
    LineValueSource source(ws.archives(), s.port(), s.type(), ws.clock());
    const ArchiveDescriptorTable* tables[3];
    for (int k = 0; k < 3; ++k)
        tables[k] = &ws.descriptorTable(ArchiveKind(k));
    if (s.type() == 7)
        selectSwitchChannel(s.port(), ws.clock(), ws.settings().multNumb);
    const CollectedArchives got = collectArchives(source, tables, s.type(), job.from, job.to, started);
    std::string failure;
    if (got.code != 0)
        failure = "Архив " + std::to_string(got.failedArchive) + "   " + exchangeMessage(got.code);
    return finishCollection(ws, job, started, got.values, failure, false, s.out_, s.err_);
}

// Whether "collect" names a list of controllers rather than one controller over a period.
bool collectsList(const std::vector<std::string>& c)
{
    return std::none_of(c.begin() + 1, c.end(),
                        [](const std::string& a) { return a == "--from" || a == "--to" || a == "--identity"; });
}

// Every controller of the list, from what the store holds up to now: in turn, or with
// `--parallel` one worker per line at once; one line per controller in the order of the list
// and a total at the end either way. Succeeds only when every controller did.
int cmdCollectList(Workspace& ws, const std::vector<std::string>& c, std::ostream& out, std::ostream& err)
{
    std::string storeSpec, listPath;
    CollectionSettings settings;
    bool parallel = false;
    for (std::size_t i = 1; i < c.size(); ++i) {
        if (c[i] == "--store" && i + 1 < c.size()) {
            storeSpec = c[++i];
            if (storeSpec.empty())
                return usage(err, "--store needs [sqlite:]FILE or postgresql://...");
        } else if (c[i] == "--margin" && i + 1 < c.size()) {
            if (!parseMargins(c[++i], settings.marginDays))
                return usage(err, "the margin is KIND=DAYS[,KIND=DAYS...], kinds hourly, daily, monthly, interval: " + c[i]);
        } else if (c[i] == "--since" && i + 1 < c.size()) {
            settings.since = parseDate(c[++i]);
            if (!settings.since)
                return usage(err, "bad date " + c[i]);
        } else if (c[i] == "--parallel") {
            parallel = true;
        } else if (listPath.empty() && !c[i].empty() && c[i][0] != '-') {
            listPath = c[i];
        } else {
            return usage(err, "unknown collect option " + c[i]);
        }
    }
    if (listPath.empty())
        return usage(err, "collect needs the list of controllers or the controller's name with --from and --to");
    ControllerList list;
    std::string error;
    if (!loadControllerList(listPath, list, error))
        return usage(err, error);
    StoreStatus st;
    std::unique_ptr<ArchiveStore> store = openArchiveStore(storeSpec, ws.filePath("Archives.db"), st);
    if (!store) {
        err << st.message << "\n";
        return kCliExchangeFailed;
    }
    if (parallel && !ws.portOpenerFactory())
        return usage(err, "--parallel: this program cannot open a line per worker");
    std::vector<ControllerResult> results;
    if (parallel) {
        LineWorkerParts parts;
        parts.config = &ws.config();
        parts.descriptors = &ws.descriptors();
        parts.clock = &ws.clock();
        parts.pump = &ws.pump();
        parts.op = &ws.op();
        parts.attemptCount = ws.attemptSetting();
        parts.openerFor = ws.portOpenerFactory();
        // Each line writes through a connection of its own.
        parts.openStore = [&](StoreStatus& s) { return openArchiveStore(storeSpec, ws.filePath("Archives.db"), s); };
        std::mutex traced;
        parts.linkStarts = [&](ControllerLink& link) {
            if (const auto& echo = ws.debugLog().echo())
                link.debugLog().setEcho([&traced, echo](const std::string& line) {
                    const std::lock_guard<std::mutex> lock(traced);
                    echo(line);
                });
        };
        parts.linkEnds = [&](ControllerLink& link) { ws.exchange().stats().merge(link.exchange().stats()); };
        results = collectByLines(list, settings, parts, [&](std::size_t i, const ControllerResult& r) {
            if (!r.ok)
                err << list.controllers[i].section << ": " << r.message << "\n";
        });
    } else {
        ControllerCollection collection(ws.link(), ws.descriptors(), *store, settings);
        for (const ListedController& controller : list.controllers) {
            results.push_back(collection.collect(list, controller));
            if (!results.back().ok)
                err << controller.section << ": " << results.back().message << "\n";
        }
    }
    int failed = 0;
    for (const ControllerResult& r : results) {
        out << "controller=" << r.name << " values=" << r.values << " changed=" << r.changed;
        if (r.ok)
            out << " ok\n";
        else
            out << " failed: " << r.message << "\n";
        failed += r.ok ? 0 : 1;
    }
    out << "controllers=" << results.size() << " ok=" << int(results.size()) - failed << " failed=" << failed << "\n";
    return failed == 0 ? kCliOk : kCliExchangeFailed;
}

int prepareCollect(Workspace& ws, const std::vector<std::string>& c, std::ostream& out, std::ostream& err, LineRun& line)
{
    // A list of controllers: each connects and is released on its own.
    if (collectsList(c))
        return cmdCollectList(ws, c, out, err);
    auto collect = std::make_shared<CollectJob>();
    if (const int rc = parseCollectJob(ws, c, *collect, err); rc >= 0)
        return rc;
    line.run = [collect](Session& s) { return cmdCollect(s, *collect); };
    // A controller that does not answer is a collection of its own, failed.
    line.noAnswer = [collect](Session& s) {
        finishCollection(s.ws_, *collect, s.ws_.clock().now(), {}, "Нет связи с ЗЕНТАР", true, s.out_, s.err_);
    };
    return -1;
}

const Command kCommands[] = {
    {.name = "collect",
     .usage = "  collect [--store [sqlite:]FILE|postgresql://...] [--margin KIND=DAYS,...] [--since 'YYYY-MM-DD']\n"
              "          [--parallel] CONTROLLERS.ini\n"
              "                                   each listed controller in turn: its archives from the newest\n"
              "                                   stored value minus the margin up to now into the store (default\n"
              "                                   Archives.db in the work folder); one line per controller, a total;\n"
              "                                   --parallel: every line (port, modem) at once, the controllers of\n"
              "                                   one line in turn\n"
              "  collect NAME --from 'YYYY-MM-DD' --to 'YYYY-MM-DD' [--identity ID] [--store [sqlite:]FILE|postgresql://...]\n"
              "                                   every described hourly, daily and monthly archive over the days\n"
              "                                   into the store (default Archives.db in the work folder; a\n"
              "                                   postgresql:// URI names a shared PostgreSQL database)\n",
     .prepare = prepareCollect},
};

} // namespace

std::span<const Command> collectCommands() { return kCommands; }

} // namespace kv::cli
