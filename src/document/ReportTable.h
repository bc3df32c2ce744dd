#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The one table every report ends in. A producer fills it completely (title, indexes,
// columns, merged headers, cells), then shows it in the table view or prints it; the layout
// fills the computed fields. Texts are UTF-8.

namespace kv {

struct ReportColumn {
    // Up to 60 characters. A header that may need wrapping ends with a blank: the word after
    // the last blank is not shown when the header wraps.
    std::string header;
    int32_t width = 0;        // computed by the layout
    int32_t tag = 0;          // carried for producers, unused by the layout
    uint16_t headerLines = 0; // computed by the layout
};

struct MergedHeader {
    std::string text;         // up to 63 characters
    uint8_t first = 0;        // columns counted from 0
    uint8_t last = 0;
};

struct ReportTable {
    static constexpr int MaxColumns = 20;
    static constexpr std::size_t MaxHeaderChars = 60;
    static constexpr std::size_t MaxMergedChars = 63;

    std::string title;        // large on the first page; caption = title + " " + subtitle
    std::string subtitle;     // underlined under the heading block
    int headingIndex = 0;     // 0 none, 1 the customer heading block, k >= 2 title entry k - 2
    int signatureIndex = 0;   // 0 none, k >= 1 title entry k - 1
    int columnCount = 0;      // 1..20
    int rowCount = 0;
    std::array<ReportColumn, MaxColumns> columns{};
    std::vector<MergedHeader> merged;
    std::vector<std::string> cells;   // column-major: column c, row r at c * rowCount + r
    // When the figures were had (local date-time value): the date its PDF and XLSX files say they
    // were made, so that the same figures give the same files. 0: the moment they are written.
    double madeAt = 0;

    // Computed by the layout.
    std::vector<std::string> wrappedHeaderLines;  // every column's header lines, column order
    int totalWidth = 0;
    int headerLineHeight = 0;
    int headerHeight = 0;       // the column-header band
    int mergedBandHeight = 0;   // the band of merged headers above it; 0 without any

    bool stop = false;          // set when the operator leaves the view

    // Empties the table for a new producer (the stop flag is left alone).
    void clear();
    // Columns with these headers, `rows` rows of empty cells.
    void setShape(const std::vector<std::string>& headers, int rows);
    const std::string& cell(int column, int row) const;
    void setCell(int column, int row, std::string text);
    // Cells present for every column and row, columns 1..20, merged headers within them.
    bool consistent() const;
    // The merged header whose first column is `column`, or nullptr.
    const MergedHeader* mergedStartingAt(int column) const;
    bool underMerged(int column) const { return mergedOver(column) != nullptr; }
    // The merged header that spans `column`, or nullptr.
    const MergedHeader* mergedOver(int column) const;
    // The header lines of one column (after the layout).
    std::vector<std::string> headerLinesOf(int column) const;
};

} // namespace kv
