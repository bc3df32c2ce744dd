#pragma once
#include <string>

#include "document/ReportTable.h"

// Exports of a filled report table that need no page: CSV.

namespace kv {

// UTF-8, one line per table row ended by "\n", cells separated by ";", each cell's text with
// its leading and trailing blanks removed; the first line holds the column captions, then the
// body rows with the total row. No title line.
std::string reportCsv(const ReportTable& table);
// The same as the file the preview exports for a spreadsheet: a byte-order mark first.
std::string reportCsvFile(const ReportTable& table);

} // namespace kv
