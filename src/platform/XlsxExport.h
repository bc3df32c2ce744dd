#pragma once
#include <string>
#include <vector>

#include "document/ReportTable.h"
#include "reports/ReportDocument.h"

// The report as a spreadsheet: the title lines, the header rows with their merged areas, the
// column widths, the body with numbers as numbers (each with its column's decimals; the
// placeholders "..." and "***" as text), the total row and the signature lines.

namespace kv {

struct XlsxSheet {
    std::string name;                         // sheet name
    std::vector<std::string> titleLines;
    DocumentGrid table;                       // header rows first (table.fixedRows of them)
    std::vector<std::string> signatureLines;
    double madeAt = 0;                        // the file's creation date; 0: now
};

XlsxSheet xlsxSheetOf(const ReportTable& t, const DocumentGrid& table, const DocumentGrid& title,
                      const DocumentGrid& signature);
bool writeXlsx(const XlsxSheet& sheet, const std::string& path, std::string* error = nullptr);

} // namespace kv
