/*
 * Groups the listed controllers by the line their port opens and collects each group on a thread
 * of its own. controllersByLine names each controller's line through controllerLine and buckets
 * the list indexes by that name; collectByLines then starts one worker per bucket. Each worker has
 * its own copy of the configuration and descriptor tables, its own link, port opener and store
 * connection, and it fills only the result slots of its own indexes. The operator, `done` and the
 * link hooks are passed through one mutex via SharedOperator. The clock is told how many workers
 * there are, and when each one begins and ends.
 */
#include "collection/ParallelCollection.h"

#include <filesystem>
#include <mutex>
#include <thread>

#include "archives/DescriptorReader.h"
#include "base/Operator.h"
#include "channels/ControllerLink.h"
#include "config/Configuration.h"
#include "text/Cp1251.h"
#include "text/Files.h"

namespace kv {

namespace {

// The workers' messages reach the one operator one at a time.
class SharedOperator final : public Operator {
public:
    // Keeps references only: the operator and the mutex must outlive this object, which
    // collectByLines ensures by joining every worker before they leave scope.
    SharedOperator(Operator& op, std::mutex& mutex) : op_(op), mutex_(mutex) {}
    bool askYesNo(const std::string& text) override
    {
        // The lock is held until the operator answers, so a question from one worker keeps every
        // other worker's messages waiting.
        const std::lock_guard<std::mutex> lock(mutex_);
        return op_.askYesNo(text);
    }
    bool confirm(const std::string& text) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return op_.confirm(text);
    }
    bool askRetryCancel(const std::string& caption, const std::string& text) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return op_.askRetryCancel(caption, text);
    }
    void message(MessageKind kind, const std::string& text) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        op_.message(kind, text);
    }
    // Several lines at once have no one busy state or status text to show.
    void setBusy(bool) override {}
    void setStatus(const std::string&) override {}

private:
    Operator& op_;
    std::mutex& mutex_;
};

bool isAddress(const std::string& v) { return v.find("://") != std::string::npos || v.rfind("sim", 0) == 0; }

} // namespace

std::string controllerLine(const ChannelSettings& base, const ControllerList& list, const ListedController& c)
{
    // A copy, so the list's own settings for this controller do not change the caller's base.
    ChannelSettings s = base;
    applyListedSettings(list, c, s);
    // A port index inside the device list picks that entry; an index past its end falls back to
    // portName().
    const std::string device = s.port < s.ports.device.size() ? s.ports.device[s.port] : s.portName();
    if (isAddress(device))
        return device;
    // A device reached under two names (a /dev/serial/by-id link and the device itself) is
    // one line.
    std::error_code ec;
    // The error_code overload does not throw; it fails for a name that is no file on this system,
    // such as a Windows port name.
    const std::filesystem::path real = std::filesystem::canonical(text::fsPath(device), ec);
    if (!ec)
        return text::pathText(real);
    // Windows names its ports without regard to case.
    return device.find('/') == std::string::npos ? text::asciiUpper(device) : device;
}

std::vector<std::vector<std::size_t>> controllersByLine(const ChannelSettings& base, const ControllerList& list)
{
    std::vector<std::string> names;
    std::vector<std::vector<std::size_t>> lines;
    for (std::size_t i = 0; i < list.controllers.size(); ++i) {
        const std::string line = controllerLine(base, list, list.controllers[i]);
        std::size_t n = 0;
        while (n < names.size() && names[n] != line)
            ++n;
        if (n == names.size()) {
            names.push_back(line);
            lines.emplace_back();
        }
        lines[n].push_back(i);
    }
    return lines;
}

std::vector<ControllerResult> collectByLines(const ControllerList& list, const CollectionSettings& settings,
                                             const LineWorkerParts& parts,
                                             const std::function<void(std::size_t, const ControllerResult&)>& done)
{
    const std::vector<std::vector<std::size_t>> lines = controllersByLine(parts.config->settings(), list);
    // Sized up front so each worker writes only the slots of its own line. Every index belongs to
    // exactly one line, so writing results needs no lock.
    std::vector<ControllerResult> results(list.controllers.size());
    std::mutex told;   // the operator, `done` and the link hooks: one worker at a time
    SharedOperator op(*parts.op, told);

    const auto work = [&](std::size_t number) {
        parts.clock->workerBegins(int(number));
        {
            // A copy per worker, so whatever the link changes in its configuration stays with this
            // worker.
            Configuration config = *parts.config;
            const std::unique_ptr<PortOpener> opener = parts.openerFor(config);
            ControllerLink link(config, *parts.clock, *parts.pump, op);
            link.loadReference();
            link.exchange().state().attemptCount = parts.attemptCount;
            link.debugLog().setWriteToFile(config.settings().report);
            link.rebuildCanBlock();
            link.setPortOpener(opener.get());
            ArchiveDescriptorStore tables = *parts.descriptors;
            StoreStatus opened;
            // When this is null, each controller of the line gets the store's reason as its
            // message and is never called.
            const std::unique_ptr<ArchiveStore> store = parts.openStore(opened);
            if (parts.linkStarts) {
                const std::lock_guard<std::mutex> lock(told);
                parts.linkStarts(link);
            }
            for (std::size_t index : lines[number]) {
                ControllerResult& r = results[index];
                if (store) {
                    r = ControllerCollection(link, tables, *store, settings).collect(list, list.controllers[index]);
                } else {
                    r.name = list.controllers[index].section;
                    r.message = opened.message;
                }
                // `done` sees the result only after it is complete, and only one worker at a time.
                const std::lock_guard<std::mutex> lock(told);
                done(index, r);
            }
            if (parts.linkEnds) {
                const std::lock_guard<std::mutex> lock(told);
                parts.linkEnds(link);
            }
        }
        parts.clock->workerEnds();
    };

    // Told the count before any thread starts. An empty list gives no lines, no threads and an
    // empty result.
    parts.clock->workersStart(int(lines.size()));
    std::vector<std::thread> workers;
    for (std::size_t n = 0; n < lines.size(); ++n)
        workers.emplace_back(work, n);
    // Every worker must end before returning, since each one refers to locals of this function.
    for (std::thread& w : workers)
        w.join();
    return results;
}

} // namespace kv
