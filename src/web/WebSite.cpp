/*
 * Answers the web view's requests. Site::handle checks the session and the method, then routes to
 * login, logout, the controller list, one controller's blanks with their period forms, or a report
 * shown as HTML or sent as a download. Each page opens the archive store as a snapshot for that
 * request alone, and any failing store call turns into a 503 page. Request values are read with
 * param and value, checked by webPeriod and parseWebDate, and escaped with the WebHtml functions
 * before they reach markup. The session travels in one cookie, which login sets and logout clears.
 */
#include "web/WebSite.h"

#include <cmath>
#include <cstdio>

#include "base/Clock.h"
#include "collection/OpenStore.h"
#include "collection/StoreValueSource.h"
#include "reports/ArchiveReport.h"
#include "reports/ReportChart.h"
#include "reports/ReportExport.h"
#include "text/Cp1251.h"
#include "text/DateTime.h"
#include "web/WebHtml.h"
#include "web/WebUsers.h"

namespace kv::web {

namespace {

// Metrics of a grid font about Arial's at 12 pixels, where no font is at hand (tests).
class FixedMeasure final : public TextMeasure {
public:
    TextSize measure(std::string_view utf8) const override
    {
        int chars = 0;
        // Counts UTF-8 characters by skipping continuation bytes, at 7 pixels wide and 14 high
        // each; "Итог" (8 bytes) measures 28 by 14.
        for (const char c : utf8)
            chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return {chars * 7, 14};
    }
};

const std::string* param(const Request& r, const char* key)
{
    // When a key is given twice, its first value wins. A null result tells absence apart from an
    // empty value, which report uses for the format.
    for (const auto& [k, v] : r.params)
        if (k == key)
            return &v;
    return nullptr;
}

std::string value(const Request& r, const char* key)
{
    const std::string* v = param(r, key);
    // An absent value and an empty value read the same here.
    return v ? *v : std::string();
}

constexpr const char* kSessionCookie = "kvsession";

const char* const kBlankTypes[] = {"Общий", "Часовый", "Суточный", "Месячный"};
const char* const kKindNames[] = {"часовые", "суточные", "месячные", "интервальные"};

// A type outside 0..3 shows as "?".
std::string blankTypeName(int type) { return type >= 0 && type <= 3 ? kBlankTypes[type] : "?"; }

// How a stored period of each kind is shown.
std::string stamp(int kind, double t)
{
    // Kind 2 shows the date only, kind 3 month and year, and any other kind the date with hours
    // and minutes.
    switch (kind) {
    case 2: return text::formatDateTime("dd.mm.yyyy", t);
    case 3: return text::formatDateTime("mm.yyyy", t);
    default: return text::formatDateTime("dd.mm.yyyy hh:nn", t);
    }
}

std::string controllerQuery(const StoredController& c)
{
    // The identity is added only when it is set. Both values are percent-encoded, and callers
    // escape the whole query again with html() inside attributes, where & becomes &amp;.
    std::string q = "name=" + urlEncoded(c.name);
    if (!c.identity.empty())
        q += "&identity=" + urlEncoded(c.identity);
    return q;
}

std::string controllerTitle(const StoredController& c)
{
    return c.identity.empty() ? c.name : c.name + " (" + c.identity + ")";
}

Response htmlPage(std::string body)
{
    Response r;
    r.body = std::move(body);
    return r;
}

// A file name for a download: the blank and the period, without what file systems refuse.
std::string downloadName(const std::string& blank, const std::string& from, const std::string& to,
                         const std::string& ext)
{
    // The end is left out when it is empty or equal to the start: blank B from A to C gives "B A -
    // C.ext", and with to empty gives "B A.ext".
    std::string name = blank + " " + from + (to.empty() || to == from ? "" : " - " + to);
    // Control bytes and each of /\:*?"<>| become '_'. The bytes of UTF-8 letters are all 0x80 or
    // above and pass unchanged.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    return name + "." + ext;
}

} // namespace

namespace {

std::string loginForm(const std::string& problem)
{
    std::string body = "<h1>Вход</h1>\n";
    if (!problem.empty())
        body += "<p class=\"bad\">" + html(problem) + "</p>\n";
    body += "<form method=\"post\" action=\"/login\"><p><label>Пользователь <input name=\"user\" autocomplete=\"username\""
            " required autofocus></label></p><p><label>Пароль <input type=\"password\" name=\"password\""
            " autocomplete=\"current-password\" required></label></p><p><button type=\"submit\">Войти</button></p></form>";
    return page("Вход", "", body);
}

Response redirect(const std::string& to, std::string cookie = {})
{
    Response r;
    // A 303 makes the browser follow with a GET, so a posted login or logout is not sent again on
    // reload. The small body links the target for clients that do not follow.
    r.status = 303;
    r.headers.emplace_back("Location", to);
    if (!cookie.empty())
        r.headers.emplace_back("Set-Cookie", std::move(cookie));
    r.body = page("Переход", "", "<p><a href=\"" + html(to) + "\">Дальше</a></p>");
    return r;
}

std::string sessionCookie(const std::string& token, int maxAge, bool secure)
{
    // HttpOnly keeps the token from page scripts and SameSite=Strict keeps it off requests from
    // other sites. Secure is added only for secure requests. Logout passes an empty token with
    // Max-Age 0 so the browser drops the cookie.
    return std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict; Max-Age="
         + std::to_string(maxAge) + (secure ? "; Secure" : "");
}

} // namespace

// Accepts exactly these shapes: yyyy-mm (7 characters, day 1), yyyy-mm-dd (10), and yyyy-mm-dd
// followed by hh:nn after a blank or 'T' (16), as the month, date and datetime-local inputs send
// them. Month, day and hour are not range-checked here; a false result from encodeDateTime refuses
// the value, and so does a year before 1900.
std::optional<double> parseWebDate(const std::string& s)
{
    auto digits = [&](std::size_t at, std::size_t n, int& out) {
        // Reads n digits at position at into out. Returns false when the text is too short or a
        // character is not a digit.
        if (at + n > s.size())
            return false;
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    text::CivilDateTime c;
    c.day = 1;
    if (!digits(0, 4, c.year) || s.size() < 7 || s[4] != '-' || !digits(5, 2, c.month))
        return std::nullopt;
    if (s.size() == 7) {
        // A month.
    } else if (s.size() >= 10 && s[7] == '-' && digits(8, 2, c.day)) {
        if (s.size() == 16) {
            if ((s[10] != ' ' && s[10] != 'T') || !digits(11, 2, c.hour) || s[13] != ':' || !digits(14, 2, c.minute))
                return std::nullopt;
        } else if (s.size() != 10) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    double v = 0;
    if (c.year < 1900 || !text::encodeDateTime(c, v))
        return std::nullopt;
    return v;
}

bool webPeriod(int type, const std::string& from, const std::string& to, ReportPeriod& out, std::string& reason)
{
    if (from.empty()) {
        reason = "Не указано начало отчетного периода";
        return false;
    }
    const std::optional<double> f = parseWebDate(from);
    if (!f) {
        reason = "Неверная дата начала отчетного периода: «" + from + "»";
        return false;
    }
    std::optional<double> t = f;
    // An hourly blank may come without an end, and then t stays equal to the start. Every other
    // type needs both dates.
    if (!to.empty() || type != int(ReportType::Hourly)) {
        if (to.empty()) {
            reason = "Не указан конец отчетного периода";
            return false;
        }
        t = parseWebDate(to);
        if (!t) {
            reason = "Неверная дата окончания отчетного периода: «" + to + "»";
            return false;
        }
    }
    // periodOfBlank fits both dates to the blank's type. Its failure is reported as an end that
    // comes before the start.
    if (!periodOfBlank(type, *f, *t, out)) {
        reason = "Дата окончания отчетного периода раньше даты начала";
        return false;
    }
    if (type == int(ReportType::Monthly)) {
        const auto a = text::decodeDateTime(out.start), b = text::decodeDateTime(out.end);
        // Months are counted inclusively: from January to December of one year is 0 * 12 + 11 + 1
        // = 12 months.
        if ((b.year - a.year) * 12 + (b.month - a.month) + 1 > kMaxReportMonths) {
            reason = "Отчетный период длиннее " + std::to_string(kMaxReportMonths) + " месяцев";
            return false;
        }
    } else if (type != int(ReportType::Hourly) && out.end - out.start + 1 > kMaxReportDays + 1e-6) {
        reason = "Отчетный период длиннее " + std::to_string(kMaxReportDays) + " дней";
        return false;
    }
    return true;
}

Site::Site(SiteSetup setup) : setup_(std::move(setup)) {}
Site::~Site() = default;

Response Site::refusal(int status, const std::string& reason)
{
    Response r;
    r.status = status;
    r.body = errorPage(status, reason);
    return r;
}

const TextMeasure& Site::measure() const
{
    // Fonts are measured on each thread with its own measure.
    struct PerThread {
        const Site* site = nullptr;
        std::unique_ptr<TextMeasure> measure;
    };
    thread_local PerThread mine;
    // The cache remembers which Site it was made for, so another Site on the same thread gets a
    // fresh measure. A null result from setup_.measure also falls back to FixedMeasure.
    if (mine.site != this || !mine.measure) {
        mine.site = this;
        mine.measure = setup_.measure ? setup_.measure() : nullptr;
        if (!mine.measure)
            mine.measure = std::make_unique<FixedMeasure>();
    }
    return *mine.measure;
}

Response Site::handle(const Request& r) const
{
    // With accounts, nothing but the login form is shown to someone who has not logged in.
    if (setup_.users && r.path != "/login"
        && !(setup_.sessions && setup_.sessions->valid(cookieValue(r.cookie, kSessionCookie))))
        return redirect("/login");
    const bool read = r.method == "GET" || r.method == "HEAD";
    const bool page = r.path == "/" || r.path == "/controller" || r.path == "/report";
    if (page || r.path == "/login" || r.path == "/logout") {
        // Pages answer only GET and HEAD; /login also takes POST, and /logout takes POST only. A
        // wrong method gets a 405 whose Allow header lists the accepted methods, and any other
        // path gets a 404.
        const bool allowed = page ? read : r.path == "/login" ? read || r.method == "POST" : r.method == "POST";
        if (!allowed) {
            Response no = refusal(405, "Метод " + r.method + " здесь не разрешён");
            no.headers.emplace_back("Allow", page ? "GET, HEAD" : r.path == "/login" ? "GET, HEAD, POST" : "POST");
            return no;
        }
    } else {
        return refusal(404, "Нет такой страницы");
    }
    if (r.path == "/login")
        return login(r);
    if (r.path == "/logout")
        return logout(r);
    if (r.path == "/")
        return controllers();
    if (r.path == "/controller")
        return controller(r);
    return report(r);
}

Response Site::login(const Request& r) const
{
    // Without a users file nobody is asked to log in.
    if (!setup_.users || !setup_.sessions)
        return redirect("/");
    // A GET shows the empty form. A POST either shows the form again with 401 and a message, or
    // opens a session and redirects to the list with its cookie.
    if (r.method != "POST")
        return htmlPage(loginForm(""));
    const std::string user = value(r, "user");
    if (!setup_.users->check(user, value(r, "password"))) {
        Response no = htmlPage(loginForm("Неверное имя или пароль"));
        no.status = 401;
        return no;
    }
    return redirect("/", sessionCookie(setup_.sessions->open(user), setup_.sessions->lifetime(), r.secure));
}

Response Site::logout(const Request& r) const
{
    // The session named by the cookie is closed and the cookie cleared by Max-Age 0. The browser
    // then goes to the login form when there are accounts, otherwise to the list.
    if (setup_.sessions)
        setup_.sessions->close(cookieValue(r.cookie, kSessionCookie));
    return redirect(setup_.users ? "/login" : "/", sessionCookie("", 0, r.secure));
}

std::string Site::nav(const std::string& links) const
{
    if (!setup_.users)
        return links;
    // Logout is a form rather than a link because /logout accepts only POST.
    return links + "<form class=\"logout\" method=\"post\" action=\"/logout\"><button type=\"submit\">Выход</button></form>";
}

// One row per stored controller: its link, its identity, the last collection run (the last entry
// of the store's list), and the first and last stamps of kinds 1 to 4. Any failing store call ends
// the whole page with a 503 rather than a partial table.
Response Site::controllers() const
{
    StoreStatus st;
    const std::unique_ptr<ArchiveStore> store = openArchiveStore(setup_.store, setup_.defaultStore, st, StoreAccess::Snapshot);
    if (!store)
        return refusal(503, st.message);
    std::vector<StoredController> all;
    if (st = store->controllers(all); !st.ok)
        return refusal(503, st.message);
    std::string body = "<h1>Контроллеры хранилища архивов</h1>\n";
    // An empty store still gets the table header after the notice.
    if (all.empty())
        body += "<p>В хранилище архивов нет ни одного контроллера.</p>";
    body += "<table class=\"list\"><thead><tr><th rowspan=\"2\">Контроллер</th><th rowspan=\"2\">Идентификатор</th>"
            "<th colspan=\"3\">Последний сбор</th>";
    for (const char* k : kKindNames)
        body += std::string("<th colspan=\"2\">") + k + "</th>";
    body += "</tr>\n<tr><th>время</th><th>итог</th><th>сообщение</th>";
    for (int k = 0; k < 4; ++k)
        body += "<th>первый</th><th>последний</th>";
    body += "</tr></thead>\n<tbody>\n";
    for (const StoredController& c : all) {
        std::vector<StoredCollection> runs;
        if (st = store->collections(c, runs); !st.ok)
            return refusal(503, st.message);
        body += "<tr><td><a href=\"/controller?" + html(controllerQuery(c)) + "\">" + html(c.name) + "</a></td><td>"
              + html(c.identity) + "</td>";
        if (runs.empty()) {
            body += "<td colspan=\"3\">не было</td>";
        } else {
            const StoredCollection& last = runs.back();
            body += "<td>" + text::formatDateTime("dd.mm.yyyy hh:nn", last.started) + "</td><td"
                  + (last.ok ? ">успешно" : " class=\"bad\">ошибка") + "</td><td>" + html(last.message) + "</td>";
        }
        for (int k = 1; k <= 4; ++k) {
            double first = 0, lastStamp = 0;
            if (st = store->span(c, StoredKind(k), first, lastStamp); !st.ok)
                return refusal(503, st.message);
            // A span of 0 and 0 is taken as no data of that kind.
            if (first == 0 && lastStamp == 0)
                body += "<td colspan=\"2\">нет</td>";
            else
                body += "<td>" + stamp(k, first) + "</td><td>" + stamp(k, lastStamp) + "</td>";
        }
        body += "</tr>\n";
    }
    body += "</tbody></table>";
    return htmlPage(page("Контроллеры", nav(""), body, true));
}

namespace {

// The controller a request names, or the refusal.
std::optional<Response> findController(ArchiveStore& store, const Request& r, StoredController& out)
{
    const std::string name = value(r, "name");
    if (name.empty())
        return Site::refusal(400, "Не указан контроллер");
    const StoreStatus st = findStoredController(store, name, value(r, "identity"), out);
    if (!st.ok)
        return Site::refusal(st.message.find("несколько") != std::string::npos ? 400 : 404, st.message);
    return std::nullopt;
}

// The period form of a blank: dates (and the hour) or months as the period dialog takes them,
// filled with a recent period.
std::string periodForm(const StoredController& c, const ReportBlank& b, double now)
{
    // The form sends by GET to /report, with name, identity and blank in hidden fields. Defaults:
    // an hourly blank starts yesterday at 00:00, with step 3600 allowing whole hours only. A
    // monthly blank runs from January of this year to this month. Others run from one month before
    // today to yesterday.
    const double today = text::truncToDay(now);
    std::string f = "<form class=\"period\" method=\"get\" action=\"/report\">"
                    "<input type=\"hidden\" name=\"name\" value=\"" + html(c.name) + "\">";
    if (!c.identity.empty())
        f += "<input type=\"hidden\" name=\"identity\" value=\"" + html(c.identity) + "\">";
    f += "<input type=\"hidden\" name=\"blank\" value=\"" + html(b.name) + "\">";
    if (b.type == uint8_t(ReportType::Hourly)) {
        f += "<label>Дата и час начала <input type=\"datetime-local\" name=\"from\" step=\"3600\" required value=\""
           + text::formatDateTime("yyyy-mm-dd\"T\"hh:nn", today - 1) + "\"></label>";
    } else if (b.type == uint8_t(ReportType::Monthly)) {
        const auto d = text::decodeDateTime(today);
        f += "<label>с <input type=\"month\" name=\"from\" required value=\"" + std::to_string(d.year)
           + "-01\"></label><label>по <input type=\"month\" name=\"to\" required value=\""
           + text::formatDateTime("yyyy-mm", today) + "\"></label>";
    } else {
        f += "<label>с <input type=\"date\" name=\"from\" required value=\""
           + text::formatDateTime("yyyy-mm-dd", text::addMonths(today, -1)) + "\"></label>"
           + "<label>по <input type=\"date\" name=\"to\" required value=\""
           + text::formatDateTime("yyyy-mm-dd", today - 1) + "\"></label>";
    }
    f += "<button type=\"submit\">Отчет</button></form>";
    return f;
}

} // namespace

std::optional<Response> Site::openController(const Request& r, std::unique_ptr<ArchiveStore>& store,
                                             StoredController& c) const
{
    StoreStatus st;
    store = openArchiveStore(setup_.store, setup_.defaultStore, st, StoreAccess::Snapshot);
    if (!store)
        return refusal(503, st.message);
    return findController(*store, r, c);
}

Response Site::controller(const Request& r) const
{
    std::unique_ptr<ArchiveStore> store;
    StoredController c;
    if (auto refused = openController(r, store, c))
        return *refused;
    // Without a clock, the form defaults are built from the time value 0.
    const double now = setup_.clock ? setup_.clock->now() : 0;
    std::string body = "<h1>" + html(controllerTitle(c)) + "</h1>\n";
    if (setup_.blanks.empty())
        body += "<p>В рабочей папке нет бланков отчетов.</p>";
    else
        body += "<table class=\"list\"><thead><tr><th>Бланк отчета</th><th>Вид</th><th>Отчетный период</th></tr></thead>\n<tbody>\n";
    for (const ReportBlank& b : setup_.blanks)
        body += "<tr><td>" + html(b.name) + "</td><td>" + blankTypeName(b.type) + "</td><td>" + periodForm(c, b, now)
              + "</td></tr>\n";
    if (!setup_.blanks.empty())
        body += "</tbody></table>";
    return htmlPage(page(controllerTitle(c), nav("<a href=\"/\">Контроллеры</a>"), body));
}

Response Site::report(const Request& r) const
{
    // The cheap checks come first, so the store is opened only when the name, the blank, the
    // format and the period are all acceptable.
    if (value(r, "name").empty())
        return refusal(400, "Не указан контроллер");
    const std::string blankName = value(r, "blank");
    if (blankName.empty())
        return refusal(400, "Не указан бланк отчета");
    int blank = -1;
    for (std::size_t b = 0; b < setup_.blanks.size(); ++b)
        if (setup_.blanks[b].name == blankName) {
            blank = int(b);
            break;
        }
    if (blank < 0)
        return refusal(404, "В рабочей папке нет бланка отчета «" + blankName + "»");
    const ReportBlank& b = setup_.blanks[std::size_t(blank)];
    // An absent format means html, but a format given empty is refused below.
    const std::string format = param(r, "format") ? value(r, "format") : "html";
    if (format != "html" && format != "pdf" && format != "xlsx" && format != "csv" && format != "svg")
        return refusal(400, "Неизвестный вид отчета «" + format + "»: html, pdf, xlsx, csv или svg");
    ReportPeriod period;
    std::string reason;
    if (!webPeriod(b.type, value(r, "from"), value(r, "to"), period, reason))
        return refusal(400, reason);

    std::unique_ptr<ArchiveStore> store;
    StoredController c;
    if (auto refused = openController(r, store, c))
        return *refused;
    StoreStatus st;
    ArchiveReportBlank view = reportBlankView(b);
    ReportTable table;
    // A failure to build the table from the stored values is answered with 503.
    if (st = buildStoredReport(*store, c.name, c.identity, view, period, '.', nullptr, table); !st.ok)
        return refusal(503, st.message);

    const std::string from = value(r, "from"), to = value(r, "to");
    auto download = [&](std::string bytes, const char* type, const char* ext) {
        Response d;
        d.contentType = type;
        d.body = std::move(bytes);
        // An ASCII fallback name report.<ext> comes first, and the real name follows in filename*
        // as percent-encoded UTF-8, built from the blank and the request's own date strings.
        d.headers.emplace_back("Content-Disposition", std::string("attachment; filename=\"report.") + ext
                                                          + "\"; filename*=UTF-8''"
                                                          + urlEncoded(downloadName(b.name, from, to, ext)));
        return d;
    };
    if (format == "csv")
        return download(reportCsv(table), "text/csv; charset=utf-8", "csv");
    if (format == "svg")
        return download(reportChartSvgDocument(table, reportChart(table), 1200, 700, '.'), "image/svg+xml", "svg");
    if (format == "pdf" || format == "xlsx") {
        std::string bytes, error;
        // pdf and xlsx are written by setup_.documents, given the blank's index. Without that
        // function, or when it fails, the answer is 500 with the reason.
        if (!setup_.documents || !setup_.documents(blank, table, format, bytes, error))
            return refusal(500, "Документ не записан: " + (setup_.documents ? error : std::string("нет вывода документов")));
        return download(std::move(bytes),
                        format == "pdf" ? "application/pdf"
                                        : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                        format.c_str());
    }

    int width = 0;
    const std::string grid = reportTableHtml(table, &b, measure(), width);
    // The download links repeat the request's own controller, blank and date strings with format
    // added, so each download covers the same period as the page.
    std::string query = controllerQuery(c) + "&blank=" + urlEncoded(b.name) + "&from=" + urlEncoded(from);
    if (!to.empty())
        query += "&to=" + urlEncoded(to);
    // The navigation is not printed: the page itself says whose report it is, on paper too.
    std::string body = "<p class=\"controller\">Контроллер: " + html(controllerTitle(c)) + "</p>\n<h1>"
                       + html(table.title) + "</h1>\n<p class=\"sub\">" + html(table.subtitle) + "</p>\n"
                       "<p class=\"downloads\">Скачать: ";
    for (const char* f : {"pdf", "xlsx", "csv"})
        body += "<a href=\"/report?" + html(query) + "&amp;format=" + f + "\">" + text::asciiUpper(f) + "</a>";
    body += "<a href=\"/report?" + html(query) + "&amp;format=svg\">График (SVG)</a></p>\n" + grid;
    const std::string links = "<a href=\"/\">Контроллеры</a><a href=\"/controller?" + html(controllerQuery(c)) + "\">"
                            + html(controllerTitle(c)) + "</a>";
    // A table wider than an upright A4 page's print area is printed across.
    return htmlPage(page(table.title + " " + table.subtitle, this->nav(links), body, width > 700));
}

} // namespace kv::web
