#pragma once
#include <string>
#include <string_view>

#include "document/ReportTable.h"
#include "document/TextMeasure.h"

// The web view's HTML: plain pages in Russian that print on A4, without any script.

namespace kv {
struct ReportBlank;
}

namespace kv::web {

// Text for an HTML element or an attribute in double quotes; bytes that are no UTF-8 become
// "?" (a request may carry anything).
std::string html(std::string_view text);
// A value for a URL's query: everything but letters, digits and "-._~" percent-encoded.
std::string urlEncoded(std::string_view text);
// What a request's value shows in a message: at most `most` characters, HTML-escaped.
std::string shownValue(std::string_view text, std::size_t most = 80);

// A whole page: the title, the navigation line (HTML, may be empty), the body (HTML).
// `landscape`: the printed page is A4 across (a wide table).
std::string page(const std::string& title, const std::string& nav, const std::string& body, bool landscape = false);

// The short page of a refused request: its status's name and the reason.
std::string errorPage(int status, const std::string& reason);

// The report table as the report preview's grid shows it: the column captions wrapped as the
// grid wraps them (one header row, or two under merged headers that span their columns), the
// rows with their labels and the total row, each cell's text without its surrounding blanks,
// the grid's column widths (a blank's stored widths first). `measure` measures as the grid's
// font does. Returns the table's width in pixels in `width`.
std::string reportTableHtml(ReportTable table, const ReportBlank* blank, const TextMeasure& measure, int& width);

} // namespace kv::web
