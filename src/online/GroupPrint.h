#pragma once
#include "document/ReportTable.h"
#include "online/OnlineSession.h"

namespace kv {

// The displayed group as a report table: title the group's name, subtitle the dated caption,
// the columns "Параметр" and "Значение", no heading or signature block.
void fillGroupTable(ReportTable& table, const GroupPrintout& printout);

} // namespace kv
