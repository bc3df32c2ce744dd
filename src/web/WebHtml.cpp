/*
 * Turns text into the web view's HTML: escaping, query encoding, shortened echoes of request
 * values, the page frame with its shared style sheet, the error page and the report grid. Text of
 * any origin goes through html(), which walks it with utf8Length, so the other functions can put
 * the result straight into markup. page() wraps a body, and errorPage and reportTableHtml build
 * what goes into it.
 */
#include "web/WebHtml.h"

#include <algorithm>

#include "document/PageUnits.h"
#include "document/ReportLayout.h"
#include "reports/ReportBlank.h"
#include "text/Cp1251.h"

namespace kv::web {

namespace {

// The length of the UTF-8 sequence starting at s[i], or 0 when none starts there.
std::size_t utf8Length(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four. A continuation byte, or 0xF8 and above, gives 0. Example: 0xD0, the lead byte of a
    // Cyrillic letter, has b >> 5 == 6, so n is 2.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text counts as none, so no caller reads past s.size().
    if (n == 0 || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

const char* statusName(int status)
{
    switch (status) {
    case 400: return "Неверный запрос";
    case 401: return "Нужен вход";
    case 403: return "Доступ запрещён";
    case 404: return "Не найдено";
    case 405: return "Метод не разрешён";
    case 408: return "Время ожидания запроса истекло";
    case 413: return "Слишком большой запрос";
    case 414: return "Слишком длинный адрес";
    case 431: return "Слишком длинные заголовки запроса";
    case 500: return "Ошибка сервера";
    case 503: return "Хранилище архивов недоступно";
    default: return "Ошибка";
    }
}

// Every page carries this sheet inline. Its print rules hide navigation, downloads and forms, and
// repeat a report table's header row group on each printed page.
constexpr const char* kStyle = R"(body{font-family:"DejaVu Sans",Arial,sans-serif;font-size:14px;margin:1.5em;color:#000}
h1{font-size:1.3em;margin:.2em 0}
p.sub{margin:.2em 0 1em;text-decoration:underline}
p.controller{margin:0 0 .3em}
nav{margin-bottom:1em}nav a{margin-right:1em}form.logout{display:inline;margin-left:1em}
table{border-collapse:collapse}
th,td{border:1px solid #000;padding:2px 8px;text-align:center}
th{background:#eee;font-weight:normal}
table.list td{text-align:left}
table.report{font-family:Arial,"Liberation Sans","DejaVu Sans",sans-serif;font-size:12px}
table.report td,table.report th{white-space:nowrap}
.downloads a{margin-right:1em}
.bad{color:#a00}
form.period{margin:0}form.period input{margin-right:.5em}
@media print{nav,.downloads,form,.noprint{display:none}body{margin:0}
table.report{page-break-inside:auto}table.report tr{page-break-inside:avoid}
table.report thead{display:table-header-group}
th{background:none}}
)";

} // namespace

std::string html(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8Length(text, i);
        // A byte that starts no valid sequence becomes one '?' and only that byte is skipped, so
        // the bytes 0xFF 'a' give "?a".
        if (n == 0) {
            out += '?';
            ++i;
            continue;
        }
        const char c = text[i];
        // Only single bytes can match the checks below, because the lead byte of a multi-byte
        // sequence is 0xC0 or above; such sequences are copied whole. Control bytes other than
        // newline and tab become '?'.
        if (n == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
            out += '?';
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&#39;";
        else
            out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string urlEncoded(std::string_view text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string shownValue(std::string_view text, std::size_t most)
{
    std::size_t i = 0, chars = 0;
    // Counts characters, not bytes, and a stray byte counts as one character. With most = 80 a
    // Cyrillic text keeps 80 letters (160 bytes), and the cut never splits a sequence.
    while (i < text.size() && chars < most) {
        const std::size_t n = utf8Length(text, i);
        i += n == 0 ? 1 : n;
        ++chars;
    }
    return html(text.substr(0, i)) + (i < text.size() ? "…" : "");
}

std::string page(const std::string& title, const std::string& nav, const std::string& body, bool landscape)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width\"><title>";
    out += html(title);
    out += "</title><style>";
    out += kStyle;
    out += landscape ? "@page{size:A4 landscape;margin:10mm}" : "@page{size:A4;margin:12mm}";
    out += "</style></head><body>\n";
    // nav and body are inserted as given and must already be markup; only the title is escaped.
    if (!nav.empty())
        out += "<nav>" + nav + "</nav>\n";
    out += body;
    out += "\n</body></html>\n";
    return out;
}

std::string errorPage(int status, const std::string& reason)
{
    const std::string name = statusName(status);
    return page(std::to_string(status) + " " + name, "<a href=\"/\">Контроллеры</a>",
                "<h1>" + std::to_string(status) + " " + html(name) + "</h1>\n<p class=\"bad\">" + html(reason) + "</p>");
}

std::string reportTableHtml(ReportTable t, const ReportBlank* blank, const TextMeasure& measure, int& width)
{
    // layoutTable changes the table, which is why it is taken as a copy: it sets the column widths
    // from the measure, in screen units, before they are read below.
    layoutTable(t, measure, PageUnits::screen(), PreviewLengths);
    const int columns = std::clamp(t.columnCount, 0, ReportTable::MaxColumns);
    std::string out = "<table class=\"report\"><colgroup>";
    width = 0;
    for (int c = 0; c < columns; ++c) {
        int w = t.columns[std::size_t(c)].width;
        // A non-zero width stored in the blank replaces the laid-out one: grid column 0 takes
        // firstColumnWidth, and grid column c takes the blank's column c - 1. Example: laid-out
        // widths 120, 80, 80 with blank column widths 0 and 90 give 120, 80, 90, and width 290.
        if (blank && c == 0 && blank->firstColumnWidth != 0)
            w = blank->firstColumnWidth;
        else if (blank && c > 0 && c - 1 < kMaxBlankColumns && blank->columns[std::size_t(c - 1)].width != 0)
            w = blank->columns[std::size_t(c - 1)].width;
        width += w;
        out += "<col style=\"width:" + std::to_string(w) + "px\">";
    }
    out += "</colgroup>\n<thead>\n";
    auto caption = [&](int c) {
        std::string s;
        for (const std::string& l : t.headerLinesOf(c))
            s += (s.empty() ? "" : "<br>") + html(l);
        return s;
    };
    if (t.merged.empty()) {
        out += "<tr>";
        for (int c = 0; c < columns; ++c)
            out += "<th>" + caption(c) + "</th>";
        out += "</tr>\n";
    } else {
        std::string top = "<tr>", below = "<tr>";
        // Under merged headers there are two rows. A merged header's text appears once, at its
        // first column, with colspan last - first + 1 (3 for columns 2 to 4), and its columns'
        // captions go in the row below. Every other column spans both rows.
        for (int c = 0; c < columns; ++c) {
            if (const MergedHeader* m = t.mergedOver(c)) {
                if (c == m->first)
                    top += "<th colspan=\"" + std::to_string(m->last - m->first + 1) + "\">" + html(m->text) + "</th>";
                below += "<th>" + caption(c) + "</th>";
            } else {
                top += "<th rowspan=\"2\">" + caption(c) + "</th>";
            }
        }
        out += top + "</tr>\n" + below + "</tr>\n";
    }
    out += "</thead>\n<tbody>\n";
    for (int r = 0; r < t.rowCount; ++r) {
        out += "<tr>";
        for (int c = 0; c < columns; ++c)
            out += "<td>" + html(text::trimBlanks(t.cell(c, r))) + "</td>";
        out += "</tr>\n";
    }
    out += "</tbody></table>";
    return out;
}

} // namespace kv::web
