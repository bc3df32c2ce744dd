/*
 * Turns a report table, with its title and signature grids, into a one-sheet spreadsheet through
 * libxlsxwriter. xlsxSheetOf gathers the non-empty first-column cells of the title and signature
 * grids and copies the table grid. writeXlsx then writes the title lines, a blank row, the fixed
 * header rows (merged areas included), the body rows, another blank row and the signature lines.
 * It writes to a temporary file beside the target and renames it over the target only after the
 * workbook closes without error. On Windows the temporary file is created first under its UTF-16
 * name, so that the library can be given a narrow name for it.
 */
#include "platform/XlsxExport.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>

#ifdef _WIN32
#include <windows.h>
#endif

#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "text/Files.h"
#include "text/NumberFormat.h"

namespace kv {

namespace {

#ifdef _WIN32
// The spreadsheet library opens its file with the C library's narrow calls, which read a name in
// the ANSI code page. The file is made first under its own (UTF-16) name; the library then gets
// a narrow name of it that the code page holds: the name itself, else its short (8.3) form.
// "" when neither fits.
std::string narrowNameFor(const std::string& path)
{
    // The file must exist before GetShortPathNameW can name it, so it is created (or emptied)
    // here.
    const std::wstring wide = text::toUtf16(path);
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    CloseHandle(h);
    const auto inCodePage = [](const std::wstring& w) -> std::string {
        BOOL lost = FALSE;
        // With WC_NO_BEST_FIT_CHARS, any character the code page lacks sets lost, so a name that
        // would point at another file is rejected. This first call only counts the bytes,
        // including the terminating zero.
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.c_str(), -1, nullptr, 0, nullptr, &lost);
        if (n <= 0 || lost)
            return {};
        std::string out(std::size_t(n), '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.c_str(), -1, out.data(), n, nullptr, &lost);
        // Drops the terminating zero counted in n.
        out.resize(std::size_t(n - 1));
        return lost ? std::string() : out;
    };
    if (std::string name = inCodePage(wide); !name.empty())
        return name;
    wchar_t shortName[MAX_PATH] = {};
    const DWORD n = GetShortPathNameW(wide.c_str(), shortName, MAX_PATH);
    // A result of MAX_PATH or more is the buffer size needed, not a name.
    return n > 0 && n < MAX_PATH ? inCodePage(shortName) : std::string();
}
#endif

// Each '\r' becomes '\n', so "a\rb" gives "a\nb" and the wrapped header cell breaks there.
std::string lines(const std::string& cell)
{
    std::string s = cell;
    for (char& ch : s)
        if (ch == '\r')
            ch = '\n';
    return s;
}

} // namespace

XlsxSheet xlsxSheetOf(const ReportTable& t, const DocumentGrid& table, const DocumentGrid& title,
                      const DocumentGrid& signature)
{
    XlsxSheet s;
    s.name = "Отчет";
    // Only column 0 of each title row is taken, and empty rows are skipped.
    for (std::size_t r = 0; r < title.cells.size(); ++r)
        if (!title.cell(int(r), 0).empty())
            s.titleLines.push_back(title.cell(int(r), 0));
    s.madeAt = t.madeAt;
    s.table = table;
    for (std::size_t r = 0; r < signature.cells.size(); ++r)
        if (!signature.cell(int(r), 0).empty())
            s.signatureLines.push_back(signature.cell(int(r), 0));
    return s;
}

bool writeXlsx(const XlsxSheet& sheet, const std::string& path, std::string* error)
{
    // Written beside the target and renamed over it when complete.
    const std::string tmp = path + ".tmp";
#ifdef _WIN32
    const std::string libraryName = narrowNameFor(tmp);
    // An empty narrow name leaves wb null, and the file that narrowNameFor made is removed.
    lxw_workbook* wb = libraryName.empty() ? nullptr : workbook_new(libraryName.c_str());
    if (!wb) {
        text::removeFile(tmp);
        if (error)
            *error = "cannot create " + tmp;
        return false;
    }
#else
    lxw_workbook* wb = workbook_new(tmp.c_str());
    if (!wb) {
        if (error)
            *error = "cannot create " + tmp;
        return false;
    }
#endif
    // The creation time is set only for a positive madeAt.
    if (sheet.madeAt > 0) {
        lxw_doc_properties properties{};
        properties.created = std::time_t(text::secondsSinceEpochOfLocal(sheet.madeAt));
        workbook_set_properties(wb, &properties);
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
    lxw_format* titleFmt = workbook_add_format(wb);
    format_set_bold(titleFmt);
    lxw_format* headFmt = workbook_add_format(wb);
    format_set_bold(headFmt);
    format_set_border(headFmt, LXW_BORDER_THIN);
    format_set_align(headFmt, LXW_ALIGN_CENTER);
    format_set_align(headFmt, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(headFmt);
    lxw_format* textFmt = workbook_add_format(wb);
    format_set_border(textFmt, LXW_BORDER_THIN);
    format_set_align(textFmt, LXW_ALIGN_CENTER);
    std::map<int, lxw_format*> numberFmts;
    // One format per count of decimals, cached: 2 gives "0.00", 0 gives "0".
    auto numberFmt = [&](int decimals) {
        auto it = numberFmts.find(decimals);
        if (it != numberFmts.end())
            return it->second;
        lxw_format* f = workbook_add_format(wb);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_align(f, LXW_ALIGN_CENTER);
        std::string pattern = decimals > 0 ? "0." + std::string(std::size_t(decimals), '0') : "0";
        format_set_num_format(f, pattern.c_str());
        numberFmts[decimals] = f;
        return f;
    };

    const DocumentGrid& g = sheet.table;
    for (std::size_t c = 0; c < g.widths.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), g.widths[c] / 7.0, nullptr);
    lxw_row_t row = 0;
    for (const std::string& l : sheet.titleLines)
        worksheet_write_string(ws, row++, 0, l.c_str(), titleFmt);
    ++row;
    const lxw_row_t headerTop = row;
    // Marks the header cells that merged areas cover, so that the loop below does not write
    // separate strings over them.
    std::vector<std::vector<bool>> covered(std::size_t(g.fixedRows), std::vector<bool>(g.widths.size(), false));
    for (const DocumentGrid::Area& a : g.merged) {
        // Merged areas that start in the body rows are left out.
        if (a.row >= g.fixedRows)
            continue;
        // With headerTop 3, an area at row 0, column 1 spanning 2 rows and 3 columns covers sheet
        // rows 3–4 and columns 1–3. It shows the text of its top-left cell.
        worksheet_merge_range(ws, lxw_row_t(headerTop + a.row), lxw_col_t(a.column),
                              lxw_row_t(headerTop + a.row + a.rows - 1), lxw_col_t(a.column + a.columns - 1),
                              lines(g.cell(a.row, a.column)).c_str(), headFmt);
        // Clipped to the header rows and the column count, so an area reaching past them stays
        // inside covered.
        for (int r = a.row; r < a.row + a.rows && r < g.fixedRows; ++r)
            for (int c = a.column; c < a.column + a.columns && c < int(g.widths.size()); ++c)
                covered[std::size_t(r)][std::size_t(c)] = true;
    }
    for (int r = 0; r < g.fixedRows; ++r)
        for (int c = 0; c < int(g.widths.size()); ++c)
            if (!covered[std::size_t(r)][std::size_t(c)])
                worksheet_write_string(ws, lxw_row_t(headerTop + r), lxw_col_t(c), lines(g.cell(r, c)).c_str(), headFmt);
    row = lxw_row_t(headerTop + g.fixedRows);
    for (int r = g.fixedRows; r < int(g.cells.size()); ++r, ++row)
        for (int c = 0; c < int(g.widths.size()); ++c) {
            const std::string& cell = g.cell(r, c);
            double v = 0;
            int decimals = 0;
            // Column 0 is always text. Other cells become numbers when parseCellNumber accepts
            // them, with a format that keeps the decimals shown in the text.
            if (c > 0 && text::parseCellNumber(cell, v, decimals))
                worksheet_write_number(ws, row, lxw_col_t(c), v, numberFmt(decimals));
            else
                worksheet_write_string(ws, row, lxw_col_t(c), std::string(text::trimBlanks(cell)).c_str(), textFmt);
        }
    ++row;
    for (const std::string& l : sheet.signatureLines)
        worksheet_write_string(ws, row++, 0, l.c_str(), nullptr);
    // The library writes the file only on close, so failures surface here.
    const lxw_error rc = workbook_close(wb);
    if (rc != LXW_NO_ERROR) {
        if (error)
            *error = lxw_strerror(rc);
        text::removeFile(tmp);
        return false;
    }
#ifdef _WIN32
    if (!text::replaceFileDurably(tmp, path, error)) {
        text::removeFile(tmp);
        return false;
    }
    return true;
#else
    std::error_code ec;
    // Replaces an existing target in one step.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        if (error)
            *error = ec.message();
        std::remove(tmp.c_str());
        return false;
    }
    return true;
#endif
}

} // namespace kv
