#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/ReportTable.h"
#include "collection/ArchiveStore.h"
#include "document/TextMeasure.h"
#include "reports/ReportBlank.h"
#include "reports/ReportPeriod.h"

// The read-only web view of the store of collected values: what each page answers to a
// request, whatever carries the requests (the HTTP server is the command's). Answers are
// computed on any number of threads at once; each reads the store in a snapshot of its own.

namespace kv {
class Clock;
}

namespace kv::web {

class Sessions;
class UserFile;

struct Request {
    std::string method;   // "GET", "HEAD", "POST"
    std::string path;     // without the query
    // The query's (or a posted form's) values, decoded, in the order given.
    std::vector<std::pair<std::string, std::string>> params;
    std::string cookie;   // the Cookie header
    bool secure = false;  // came over TLS
};

struct Response {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Writes a report's document ("pdf", "xlsx") of blank number `blank` as the command-line tool
// writes it; false with the reason in `error`.
using DocumentWriter = std::function<bool(int blank, const ReportTable& table, const std::string& format,
                                          std::string& bytes, std::string& error)>;

struct SiteSetup {
    std::string store;          // the store's spec as --store takes it
    std::string defaultStore;   // the file when `store` is empty
    std::vector<ReportBlank> blanks;
    // A measure of the preview grid's font, one per thread; null: fixed metrics.
    std::function<std::unique_ptr<TextMeasure>()> measure;
    DocumentWriter documents;
    const Clock* clock = nullptr;
    // With a users file every page asks for a login; null: nobody is asked (the loopback address).
    const UserFile* users = nullptr;
    Sessions* sessions = nullptr;
};

// The longest periods a page builds: a daily report of a year (a leap year's days), a monthly one
// of ten years. The hourly report covers one day by itself.
constexpr int kMaxReportDays = 366;
constexpr int kMaxReportMonths = 120;

// "YYYY-MM-DD HH:MM" (or with "T" for the blank, as a browser's date-and-time field sends
// it), "YYYY-MM-DD" and "YYYY-MM" (the first of the month).
std::optional<double> parseWebDate(const std::string& text);

// The period of a blank of `type` from the request's `from` and `to` (an hourly blank may come
// without `to`); the Russian reason when it is refused.
bool webPeriod(int type, const std::string& from, const std::string& to, ReportPeriod& out, std::string& reason);

class Site {
public:
    explicit Site(SiteSetup setup);
    ~Site();

    Response handle(const Request& request) const;

    // The page of a refused request.
    static Response refusal(int status, const std::string& reason);

private:
    Response controllers() const;
    Response controller(const Request& r) const;
    Response report(const Request& r) const;
    Response login(const Request& r) const;
    Response logout(const Request& r) const;
    const TextMeasure& measure() const;
    // The navigation line: the links, and the logout button when there are accounts.
    std::string nav(const std::string& links) const;
    // Opens the store and finds the controller the request names; else the refusal.
    std::optional<Response> openController(const Request& r, std::unique_ptr<ArchiveStore>& store,
                                           StoredController& c) const;

    SiteSetup setup_;
};

} // namespace kv::web
