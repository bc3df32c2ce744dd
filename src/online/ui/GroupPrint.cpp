/*
 * Returns a print handler that shows the print dialog over the online view when asked and gives up
 * if the operator declines, then fills and prints; table and view are captured by reference and
 * must outlive it.
 */
#include "online/ui/GroupPrint.h"

#include "document/ui/TableView.h"
#include "online/GroupPrint.h"

namespace kv {

OnlineView::PrintHandler groupPrintHandler(ReportTable& table, TableView& view, QWidget* online)
{
    return [&table, &view, online](const GroupPrintout& printout, bool choosePrinter) {
        if (choosePrinter && !view.askPrinter(online))
            return;
        fillGroupTable(table, printout);
        view.printDirectly(online->font());
    };
}

} // namespace kv
