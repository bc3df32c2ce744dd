#pragma once
#include <string>

#include "archives/DescriptorReader.h"
#include "base/Operator.h"
#include "config/Configuration.h"

// The archive descriptor tables, the event descriptors and the interval names with the files of
// the work folder they are read from at activation and written to after a completed read or an
// edit. A failed write is told to the operator with the reason.

namespace kv {

class DescriptorFiles {
public:
    DescriptorFiles(const Configuration& config, Operator& op) : config_(config), op_(op) {}

    ArchiveDescriptorStore& store() { return store_; }
    ArchiveDescriptorTable& table(ArchiveKind k) { return store_.table(k); }

    std::string file(ArchiveKind k) const;
    std::string eventNamesFile() const { return config_.eventNamesFile(); }

    void read();
    bool save(ArchiveKind k);
    bool saveEvents();

private:
    const Configuration& config_;
    Operator& op_;
    ArchiveDescriptorStore store_;
};

} // namespace kv
