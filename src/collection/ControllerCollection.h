#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "collection/ArchiveStore.h"
#include "collection/ControllerList.h"

// The nightly collection: each listed controller in turn is connected as online work connects
// (its port or network port, a modem call, the switch channel, its address), its descriptors
// read when they are not known yet, every wanted archive read from the newest value the store
// holds minus a margin up to now, the values written in one transaction, the run logged, the
// controller released and the call hung up. A controller that fails is logged with the
// reason and the next one is called.

namespace kv {

class ControllerLink;
struct ArchiveDescriptorStore;

struct CollectionSettings {
    // Rereads before the newest stored value, in days, per kind (hourly, daily, monthly,
    // interval): a value the controller revised after it was read is replaced by the new
    // one. The newest stored period itself is always read again.
    std::array<double, 4> marginDays = {1, 3, 0, 1};
    // Where the first collection of an archive begins; unset: hourly and daily values from the
    // first day of the previous month (so the month's reports can be built after the first
    // night), monthly values from the same month a year ago.
    std::optional<double> since;
};

// Parses "--margin" text: "hourly=2,daily=7" (days, any of hourly, daily, monthly, interval).
bool parseMargins(const std::string& text, std::array<double, 4>& margins);

struct ControllerResult {
    std::string name;
    long values = 0;    // values read
    long changed = 0;   // rows the write added or replaced
    bool ok = false;
    std::string message;   // the failure's reason
};

class ControllerCollection {
public:
    ControllerCollection(ControllerLink& link, ArchiveDescriptorStore& tables, ArchiveStore& store,
                         CollectionSettings settings);

    // Collects one listed controller of `list` on the link, reading its descriptors into
    // `tables`; the link's own settings and the tables are put back afterwards.
    ControllerResult collect(const ControllerList& list, const ListedController& controller);

    // The folder of the controller's descriptor files under the work folder.
    std::string descriptorFolder(const ListedController& controller) const;

private:
    ControllerLink& ws_;
    ArchiveDescriptorStore& tables_;
    ArchiveStore& store_;
    CollectionSettings settings_;
};

} // namespace kv
