#include "online/ui/GroupPrint.h"

#include "archives/ui/TableView.h"
#include "online/GroupPrint.h"
#include "platform/QtCanvas.h"

namespace kv {

OnlineView::PrintHandler groupPrintHandler(ReportTable& table, TableView& view, QWidget* fontOf)
{
    return [&table, &view, fontOf](const GroupPrintout& printout, bool choosePrinter) {
        if (choosePrinter && !view.askPrinter())
            return;
        fillGroupTable(table, printout);
        table.stop = false;
        printTableOn(view.printer(), table, PrintTexts{}, CellPlacement::LeftIndent, fontOf->font());
    };
}

} // namespace kv
