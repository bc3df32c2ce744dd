#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collection/ControllerCollection.h"

// The nightly collection with every line at once: one worker per line (a port, modem or
// network port a controller is reached through), the controllers that share a line called in
// turn in the order of the list, each worker on a link, descriptor tables and store connection
// of its own, so one line's waits do not hold up another's.

namespace kv {

class Clock;
class Configuration;
class ControllerLink;
class EventPump;
class Operator;
class PortOpener;
struct ArchiveDescriptorStore;
struct ChannelSettings;

// What the port of a listed controller opens (a device, tcp://, rfc2217://, sim), as the text
// that names its line: two controllers with the same text share the line. `base` is the work
// folder's settings, whose "Ports" the list may leave to it.
std::string controllerLine(const ChannelSettings& base, const ControllerList& list, const ListedController& c);

// The list's controllers (their indexes) by line: each line's in the order of the list, the
// lines in the order of their first controller.
std::vector<std::vector<std::size_t>> controllersByLine(const ChannelSettings& base, const ControllerList& list);

// What the workers are made of. Each worker gets a copy of the configuration and the
// descriptor tables; the clock, event pump and operator are shared (the operator is told one
// message at a time).
struct LineWorkerParts {
    const Configuration* config = nullptr;
    const ArchiveDescriptorStore* descriptors = nullptr;
    Clock* clock = nullptr;
    EventPump* pump = nullptr;
    Operator* op = nullptr;
    int attemptCount = 3;
    // Who opens the ports of a worker's configuration.
    std::function<std::unique_ptr<PortOpener>(Configuration&)> openerFor;
    // A store connection of the worker's own; null with the reason when it cannot be had.
    std::function<std::unique_ptr<ArchiveStore>(StoreStatus&)> openStore;
    // Told of each worker's link before its first controller and after its last (its trace,
    // its counters), one worker at a time.
    std::function<void(ControllerLink&)> linkStarts;
    std::function<void(ControllerLink&)> linkEnds;
};

// Collects every listed controller with one worker per line. `done` is told of each controller
// as it ends, from its worker, one at a time. The results are in the order of the list.
std::vector<ControllerResult> collectByLines(const ControllerList& list, const CollectionSettings& settings,
                                             const LineWorkerParts& parts,
                                             const std::function<void(std::size_t, const ControllerResult&)>& done);

} // namespace kv
