#pragma once
#include "online/ui/OnlineView.h"

namespace kv {

class TableView;
struct ReportTable;

// The online view's print of the displayed group: the report table is filled and printed
// directly on the printer the table view keeps (after the print dialog over the online view
// when the operator chose "Выбор принтера"), in the font of the online view.
OnlineView::PrintHandler groupPrintHandler(ReportTable& table, TableView& view, QWidget* online);

} // namespace kv
