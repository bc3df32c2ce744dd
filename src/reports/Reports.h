#pragma once
#include "document/ReportTable.h"
#include "reports/ReportBlank.h"
#include "reports/ReportPeriod.h"
#include "reports/TitleFile.h"

// What the reports of a run share: the blanks, the title file, the one report table that
// every producer fills before showing or printing it, and what the archive reports keep for the
// run: the period and the reporting hours.

namespace kv {

struct ReportsState {
    BlankList blanks;
    TitleFile titles;
    ReportTable table;
    ReportPeriod period;
    ReportingHours hours;
};

} // namespace kv
