#pragma once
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

} // namespace kv
