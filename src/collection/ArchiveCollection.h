#pragma once
#include <functional>
#include <string>
#include <vector>

#include "collection/ArchiveStore.h"
#include "protocol/ExchangeResult.h"

namespace kv {

class ArchiveDescriptorTable;
class ArchiveValueSource;

struct CollectedArchives {
    std::vector<StoredValue> values;
    ExchangeResult code = 0;     // the failed read's result; 0 when every read succeeded
    StoredKind failedKind = StoredKind::Hourly;
    int failedArchive = -1;
};

// Reads every archive described in the hourly, daily and monthly tables (null or empty: the
// kind is skipped) over the days from `from` to `to` through `source`, with the reads a report
// of the kind makes: a day of hours, up to a month of days, up to a year of months at a time.
// Stops at the first failed read; what was read before it is kept.
CollectedArchives collectArchives(ArchiveValueSource& source, const ArchiveDescriptorTable* const tables[3],
                                  int channelType, double from, double to, double readTime);

// What a collection from the newest stored values on reads: per archive, whether it is wanted
// and the moment to read from; up to `to`, the collection's own time.
struct CollectionPlan {
    const ArchiveDescriptorTable* tables[3] = {nullptr, nullptr, nullptr};   // hourly, daily, monthly
    int channelType = 0;
    std::function<bool(StoredKind, int)> wanted;   // null: every described archive
    std::function<double(StoredKind, int)> from;
    double to = 0;
    double readTime = 0;
};

// Reads every wanted archive from its own moment up to `plan.to`, with the reads of the form
// above. Only values of periods that have ended by `plan.to` are kept: an hour, day or month
// still running holds no final value yet, and is read again by the next collection.
CollectedArchives collectArchives(ArchiveValueSource& source, const CollectionPlan& plan);

} // namespace kv
