/*
 * Keeps per-protocol exchange counters and a bounded trace of exchange lines, and turns them into
 * report text. record adds one exchange to the counters under its protocol name and bumps the
 * revision. merge adds another link's counters but not its trace, and clear drops both. lines
 * formats the counters, report appends the trace, and saveLinkReport writes that text with CR LF
 * line ends in Windows-1251.
 */
#include "protocol/LinkStats.h"

#include <algorithm>

#include "text/Cp1251.h"
#include "text/Files.h"

namespace kv {

namespace {

// Strips spaces only, not tabs; an empty or all-space string gives "", e.g. "  No answer " becomes
// "No answer".
std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace

int ProtocolCounters::minRoundTrip() const
{
    return roundTripMs.empty() ? 0 : *std::min_element(roundTripMs.begin(), roundTripMs.end());
}

int ProtocolCounters::maxRoundTrip() const
{
    return roundTripMs.empty() ? 0 : *std::max_element(roundTripMs.begin(), roundTripMs.end());
}

int ProtocolCounters::medianRoundTrip() const
{
    if (roundTripMs.empty())
        return 0;
    // Works on a copy because nth_element reorders, and roundTripMs must keep its recorded order.
    std::vector<int> v = roundTripMs;
    // Index (size-1)/2 picks the lower middle: 4 values give index 1, 5 values give index 2.
    const auto mid = v.begin() + std::ptrdiff_t((v.size() - 1) / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

void LinkStats::record(const std::string& protocol, int attempts, ExchangeResult result, int roundTripMs)
{
    ProtocolCounters& c = byProtocol_[protocol];
    ++c.exchanges;
    c.attempts += attempts;
    ++c.results[result];
    // Only successful exchanges with a non-negative time add a round trip, so the min, median and
    // max cover those alone.
    if (result == 0 && roundTripMs >= 0)
        c.roundTripMs.push_back(roundTripMs);
    ++revision_;
}

void LinkStats::noteTrace(const std::string& line)
{
    trace_.push_back(line);
    // Holds at most kTraceLines (20000) lines, dropping the oldest first.
    if (trace_.size() > kTraceLines)
        trace_.pop_front();
}

void LinkStats::clear()
{
    byProtocol_.clear();
    trace_.clear();
    ++revision_;
}

void LinkStats::merge(const LinkStats& other)
{
    for (const auto& [protocol, theirs] : other.byProtocol_) {
        ProtocolCounters& mine = byProtocol_[protocol];
        mine.exchanges += theirs.exchanges;
        mine.attempts += theirs.attempts;
        for (const auto& [result, count] : theirs.results)
            mine.results[result] += count;
        mine.roundTripMs.insert(mine.roundTripMs.end(), theirs.roundTripMs.begin(), theirs.roundTripMs.end());
    }
    ++revision_;
}

std::vector<std::string> LinkStats::lines() const
{
    std::vector<std::string> out;
    if (byProtocol_.empty()) {
        out.emplace_back("Обменов не было");
        return out;
    }
    for (const auto& [protocol, c] : byProtocol_) {
        out.push_back("Протокол " + protocol);
        out.push_back("  Обменов: " + std::to_string(c.exchanges) + ", попыток: " + std::to_string(c.attempts));
        for (const auto& [result, count] : c.results) {
            // Codes outside 0..50 give "", and then the parenthesised text is left off the line.
            const std::string text = trimmed(exchangeMessage(result));
            out.push_back("  Результат " + std::to_string(result) + (text.empty() ? "" : " (" + text + ")") + ": "
                          + std::to_string(count));
        }
        if (!c.roundTripMs.empty())
            out.push_back("  Время ответа, мс: наименьшее " + std::to_string(c.minRoundTrip()) + ", медиана "
                          + std::to_string(c.medianRoundTrip()) + ", наибольшее " + std::to_string(c.maxRoundTrip()));
    }
    return out;
}

std::string LinkStats::report() const
{
    std::string out;
    for (const std::string& l : lines())
        out += l + "\n";
    out += "\nПротокол обмена\n";
    for (const std::string& l : trace_)
        out += l + "\n";
    return out;
}

bool saveLinkReport(const LinkStats& stats, const std::string& path, std::string* error)
{
    std::string crlf;
    for (char c : stats.report()) {
        // A CR goes before each LF, so "a\nb" becomes "a\r\nb".
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return text::writeFileAtomic(path, text::toCp1251(crlf), error);
}

} // namespace kv
