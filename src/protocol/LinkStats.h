#pragma once
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "protocol/ExchangeResult.h"

// What the line did during one online session or one command-line command, for the service
// engineer who has to tell a bad line from a bad controller: per protocol the exchanges, the
// attempts they took, every result met and the time from the start of the answered attempt to
// the reply's end; beside it the last lines of the exchange trace.

namespace kv {

struct ProtocolCounters {
    int exchanges = 0;
    int attempts = 0;
    std::map<ExchangeResult, int> results;
    std::vector<int> roundTripMs;   // of the exchanges that succeeded, in order

    int minRoundTrip() const;
    int maxRoundTrip() const;
    int medianRoundTrip() const;    // the lower of the middle two for an even count
};

class LinkStats {
public:
    static constexpr std::size_t kTraceLines = 20000;

    void record(const std::string& protocol, int attempts, ExchangeResult result, int roundTripMs);
    void noteTrace(const std::string& line);
    void clear();
    // Adds another link's counters (a worker's line) to these; its trace is not taken.
    void merge(const LinkStats& other);

    bool empty() const { return byProtocol_.empty(); }
    const std::map<std::string, ProtocolCounters>& byProtocol() const { return byProtocol_; }
    const std::deque<std::string>& trace() const { return trace_; }
    // Changes with every record, so a window can tell whether to redraw.
    unsigned long revision() const { return revision_; }

    // The counters as text, one line each (what the window shows and the CLI prints).
    std::vector<std::string> lines() const;
    // The counters, an empty line, then the trace: the file for the service engineer.
    std::string report() const;

private:
    std::map<std::string, ProtocolCounters> byProtocol_;
    std::deque<std::string> trace_;
    unsigned long revision_ = 0;
};

// Writes the report to `path` (Windows-1251, CR LF, through a temporary file).
bool saveLinkReport(const LinkStats& stats, const std::string& path, std::string* error = nullptr);

} // namespace kv
