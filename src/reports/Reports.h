#pragma once
#include "document/ReportTable.h"
#include "reports/ReportBlank.h"
#include "reports/TitleFile.h"

// What the reports of a run share: the blanks, the title file and the one report table that
// every producer fills before showing or printing it.

namespace kv {

struct ReportsState {
    BlankList blanks;
    TitleFile titles;
    ReportTable table;
};

} // namespace kv
