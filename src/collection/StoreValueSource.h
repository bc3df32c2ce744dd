#pragma once
#include <array>
#include <string>

#include "archives/ArchiveDescriptors.h"
#include "collection/ArchiveStore.h"
#include "reports/ArchiveReport.h"

// Archive values for a report taken from the store instead of the line: a controller's report
// can be built on a day it does not answer, with the same blank, fill and totals.

namespace kv {

// The controller a report names: with an empty `identity` the only one of that name. Fails
// with the reason when the store has none or several of the name.
StoreStatus findStoredController(ArchiveStore& store, const std::string& name, const std::string& identity,
                                 StoredController& out);

class StoreValueSource final : public ArchiveValueSource {
public:
    StoreValueSource(ArchiveStore& store, StoredController controller)
        : store_(store), controller_(std::move(controller)) {}

    // Points `ctx` at this source and at descriptor tables made from what the store holds:
    // every archive a simple one, of the format its newest stored value has (an archive with
    // nothing stored reads as nothing for the period, as an empty archive of the controller).
    StoreStatus prepare(ArchiveReportContext& ctx);

    void beginReport() override
    {
        status_ = {};
        newestRead_ = 0;
    }
    // The stored values of the request's period, one per hour, day or month as the controller
    // sends them. The steps the store lacks between two values it holds are marked missing, so
    // are those at the period's start when it holds the archive from before. A failed store
    // read is a failed read; status() then tells why.
    ArchiveReadResult read(const ArchiveReadRequest& request) override;

    const StoreStatus& status() const { return status_; }
    // When the newest of the values handed out since beginReport() was read from the controller.
    double newestRead() const { return newestRead_; }
    const StoredController& controller() const { return controller_; }

private:
    ArchiveStore& store_;
    StoredController controller_;
    std::array<ArchiveDescriptorTable, 3> tables_;
    StoreStatus status_;
    double newestRead_ = 0;
};

// Builds `blank`'s report over `period` from the values the store holds of the controller
// named `name` (and `identity`, when not empty) into `table`, as "report --controller" builds
// it. A failure tells why: no such controller or several, a failed store read, no archive
// descriptors. `log` may be null.
StoreStatus buildStoredReport(ArchiveStore& store, const std::string& name, const std::string& identity,
                              ArchiveReportBlank& blank, ReportPeriod period, char decimal, TraceLog* log,
                              ReportTable& table);

} // namespace kv
