/*
 * Runs the "serve" command: it reads the options, refuses a non-loopback address without accounts,
 * a lone TLS file or a store that does not open, then puts a web::Site behind an httplib server
 * whose every route goes to one handler. A listener thread runs the server while the calling
 * thread loops, drawing the PDF and XLSX jobs that request threads hand over through a
 * DocumentQueue and waiting for a signal or the `stop` flag. On stopping, the queue is closed
 * before the listener is joined. With --add-user the same command stores an account read through
 * readSecret instead of serving.
 */
#include "app/cli/Serve.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "app/CommandLine.h"
#include "app/cli/CliCommands.h"

#ifdef KV_WITH_WEB
#include <httplib.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "collection/OpenStore.h"
#include "text/Files.h"
#include "web/WebHtml.h"
#include "web/WebSite.h"
#include "web/WebUsers.h"
#endif

// The web view's command: the HTTP server around the pages, the documents drawn on the thread
// that may draw, the accounts.

namespace kv::cli {

bool isLoopback(const std::string& host)
{
    // Matches "127." as a prefix, so every 127.x.y.z form counts; "[::1]" covers the bracketed
    // form as typed.
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

namespace {

// A function-local static keeps the factory given to setGridMeasure between calls; it stays an
// empty std::function until set.
std::function<std::unique_ptr<TextMeasure>()>& gridMeasure()
{
    static std::function<std::unique_ptr<TextMeasure>()> m;
    return m;
}

} // namespace

#ifndef KV_WITH_WEB

int serve(Workspace&, const ServeOptions&, std::ostream&, std::ostream& err, const std::atomic<bool>*,
          const std::function<void(int)>&)
{
    // A build without KV_WITH_WEB still knows the command but answers with the usage status.
    err << "kvarnik-cli: this build has no web view\n";
    return kCliUsage;
}

#else

namespace {

// Written only by the signal handler, as a volatile sig_atomic_t must be; the serving loop polls
// it about every 100 ms.
volatile std::sig_atomic_t stopSignal = 0;
extern "C" void onStopSignal(int) { stopSignal = 1; }

// The documents (PDF, XLSX) are drawn through the preview's code, which may run only on the
// thread that made the application: the request threads hand them over and wait.
class DocumentQueue {
public:
    // A Job lives on the request thread's stack and the queue keeps only its address; this holds
    // because run does not return before `done` is set.
    struct Job {
        int blank = 0;
        const ReportTable* table = nullptr;
        std::string format;
        std::string bytes;
        std::string error;
        bool ok = false;
        bool done = false;
    };

    // On a request thread: false when the server is going down.
    bool run(Job& job)
    {
        // The job's address is queued and the drawing thread woken, then the caller blocks until
        // `done`; `done` is checked under the same mutex that sets it, so the wakeup cannot be
        // missed.
        std::unique_lock lock(mutex_);
        if (closed_) {
            job.error = "сервер останавливается";
            return false;
        }
        jobs_.push_back(&job);
        wake_.notify_all();
        done_.wait(lock, [&] { return job.done; });
        return job.ok;
    }

    // On the drawing thread: draws what is waiting, or waits up to `most` for something to do.
    void serve(const std::function<void(Job&)>& draw, std::chrono::milliseconds most)
    {
        // Waits up to `most` only when nothing is queued, then drains all jobs. The mutex is
        // released while a job is drawn, so request threads can still queue meanwhile.
        std::unique_lock lock(mutex_);
        if (jobs_.empty())
            wake_.wait_for(lock, most);
        while (!jobs_.empty()) {
            Job* job = jobs_.front();
            jobs_.pop_front();
            lock.unlock();
            draw(*job);
            lock.lock();
            job->done = true;
            done_.notify_all();
        }
    }

    // Cuts short the wait in serve, so the loop sees at once that the listener has ended.
    void wake() { wake_.notify_all(); }

    // Nothing more is taken; what waits is refused.
    void close()
    {
        // Jobs still queued are marked done with an error and left with ok false, so each waiting
        // run returns false.
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (Job* job : jobs_) {
            job->error = "сервер останавливается";
            job->done = true;
        }
        jobs_.clear();
        done_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job*> jobs_;
    bool closed_ = false;
};

// Requests larger than these are refused before a page is looked at.
constexpr std::size_t kMaxValueLength = 1024;     // one parameter's value
// Compared with the sum, over all headers, of name plus value plus 4 for ": " and CRLF; "Host: a"
// counts 4 + 1 + 4 = 9.
constexpr std::size_t kMaxHeaderBytes = 8192;     // all header lines together
constexpr std::size_t kMaxBody = 16 * 1024;       // the login form is all that is posted

// Gives the text for the statuses the pre-routing and error handlers produce; any other status
// gets the general text.
const char* reasonFor(int status)
{
    switch (status) {
    case 400: return "Запрос не разобран";
    case 404: return "Нет такой страницы";
    case 405: return "Этот метод здесь не разрешён";
    case 408: return "Запрос не пришёл вовремя";
    case 413: return "Тело запроса больше, чем сервер принимает";
    case 414: return "Адрес запроса длиннее, чем сервер принимает";
    case 431: return "Заголовки запроса длиннее, чем сервер принимает";
    default: return "Запрос не выполнен";
    }
}

// Copies the site's status, headers, body and content type into httplib's response.
void answer(httplib::Response& res, const web::Response& page)
{
    res.status = page.status;
    for (const auto& [k, v] : page.headers)
        res.set_header(k, v);
    res.set_content(page.body, page.contentType);
}

} // namespace

int serve(Workspace& ws, const ServeOptions& o, std::ostream& out, std::ostream& err, const std::atomic<bool>* stop,
          const std::function<void(int)>& started)
{
    // Without --users only a loopback address is served, since the site has no login then.
    if (!isLoopback(o.host) && o.users.empty()) {
        err << "kvarnik-cli: serve on " << o.host
            << " would show the store to everyone who reaches that address: give --users FILE (accounts made with"
               " --add-user), or listen on 127.0.0.1\n";
        return kCliUsage;
    }
    // Both TLS files or neither.
    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        err << "kvarnik-cli: --tls-cert and --tls-key go together\n";
        return kCliUsage;
    }
    // The store must open now, so a wrong --store is told at once rather than on every page.
    {
        StoreStatus st;
        // Opened only as a check and closed at once, with the work folder's Archives.db passed as
        // the default when --store is empty.
        if (!openArchiveStore(o.store, ws.filePath("Archives.db"), st, StoreAccess::Snapshot)) {
            err << st.message << "\n";
            return kCliExchangeFailed;
        }
    }
    web::UserFile users;
    if (!o.users.empty()) {
        std::string error;
        if (!users.load(o.users, error)) {
            err << "kvarnik-cli: " << error << "\n";
            return kCliExchangeFailed;
        }
        // A users file that loads but holds no account is refused with a hint, since no one could
        // log in.
        if (users.empty()) {
            err << "kvarnik-cli: " << o.users << " has no user: add one with serve --users " << o.users
                << " --add-user NAME\n";
            return kCliExchangeFailed;
        }
    }
    // Sessions always exist, but the site receives them and the users only when --users was given.
    web::Sessions sessions(ws.clock());
    ws.loadBlanksAndTitles();

    DocumentQueue documents;
    web::SiteSetup setup;
    setup.store = o.store;
    setup.defaultStore = ws.filePath("Archives.db");
    for (int b = 0; b < ws.blanks().size(); ++b)
        setup.blanks.push_back(ws.blanks().at(b));
    setup.measure = gridMeasure();
    setup.clock = &ws.clock();
    if (!o.users.empty()) {
        setup.users = &users;
        setup.sessions = &sessions;
    }
    // Runs on a request thread; the table pointer stays valid because run blocks until the drawing
    // thread is done with the job. The bytes are moved out, the error copied.
    setup.documents = [&documents](int blank, const ReportTable& table, const std::string& format, std::string& bytes,
                                   std::string& error) {
        DocumentQueue::Job job;
        job.blank = blank;
        job.table = &table;
        job.format = format;
        const bool ok = documents.run(job);
        bytes = std::move(job.bytes);
        error = job.error;
        return ok;
    };
    const web::Site site(std::move(setup));

    std::unique_ptr<httplib::Server> server;
    const bool tls = !o.tlsCert.empty();
    if (tls) {
        auto s = std::make_unique<httplib::SSLServer>(o.tlsCert.c_str(), o.tlsKey.c_str());
        if (!s->is_valid()) {
            err << "kvarnik-cli: the certificate " << o.tlsCert << " or its key " << o.tlsKey
                << " cannot be read (PEM files expected)\n";
            return kCliExchangeFailed;
        }
        server = std::move(s);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    httplib::Server& http = *server;
    // Reports are built on as many threads at once; more clients wait their turn in the queue.
    http.new_task_queue = [] { return new httplib::ThreadPool(24); };
    // The --timeout seconds limit each read and write on a connection.
    http.set_read_timeout(o.timeoutSeconds, 0);
    http.set_write_timeout(o.timeoutSeconds, 0);
    // Besides the one-request limit below, an idle connection is kept for at most 2 seconds.
    http.set_keep_alive_timeout(2);
    // A connection is served one request and then closed: a kept connection holds its thread for
    // its next requests while the clients queued behind wait (under load some waited half a
    // minute); so every request waits its turn once, in the order they came.
    http.set_keep_alive_max_count(1);
    http.set_payload_max_length(kMaxBody);
    // Runs before any route: a Handled answer ends the request there, Unhandled lets it reach the
    // handler.
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        std::size_t headerBytes = 0;
        for (const auto& [k, v] : req.headers)
            headerBytes += k.size() + v.size() + 4;
        if (headerBytes > kMaxHeaderBytes) {
            answer(res, web::Site::refusal(431, reasonFor(431)));
            return httplib::Server::HandlerResponse::Handled;
        }
        for (const auto& [k, v] : req.params)
            if (k.size() > kMaxValueLength || v.size() > kMaxValueLength) {
                // The parameter's name is shown cut by shownValue to 40, so the refusal page does
                // not echo a long value.
                answer(res, web::Site::refusal(414, "Значение параметра " + web::shownValue(k, 40)
                                                        + " длиннее, чем сервер принимает"));
                return httplib::Server::HandlerResponse::Handled;
            }
        // GET and HEAD are refused when they carry a body, a Transfer-Encoding header or a nonzero
        // Content-Length.
        const bool bodyless = req.method == "GET" || req.method == "HEAD";
        if (bodyless && (!req.body.empty() || req.has_header("Transfer-Encoding")
                         || req.get_header_value<uint64_t>("Content-Length") > 0)) {
            answer(res, web::Site::refusal(400, "Запрос " + req.method + " не несёт тела"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Only an empty body is replaced, so an error page the site built itself, with its own body,
    // is sent as it is.
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            answer(res, web::Site::refusal(res.status, reasonFor(res.status)));
    });
    // A std::exception's message goes to err, any other exception is swallowed; the client gets
    // the same 500 page either way.
    http.set_exception_handler([&err](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
        try {
            if (e)
                std::rethrow_exception(e);
        } catch (const std::exception& x) {
            err << "kvarnik-cli: serve: " << x.what() << "\n";
        } catch (...) {
        }
        answer(res, web::Site::refusal(500, "Внутренняя ошибка сервера"));
    });
    // The site sees only the method, path, parameters and Cookie header, and is told whether the
    // connection is TLS.
    const auto handler = [&site, tls](const httplib::Request& req, httplib::Response& res) {
        web::Request r;
        r.method = req.method;
        r.path = req.path;
        r.params.assign(req.params.begin(), req.params.end());
        r.cookie = req.get_header_value("Cookie");
        r.secure = tls;
        answer(res, site.handle(r));
    };
    // Every method matches every path, so all routing happens in site.handle.
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Delete(".*", handler);
    http.Options(".*", handler);
    http.Patch(".*", handler);

    int port = o.port;
    // Port 0 takes what bind_to_any_port returns, the chosen port, positive on success; otherwise
    // bind_to_port reports success for the given port.
    const bool bound = port == 0 ? (port = http.bind_to_any_port(o.host)) > 0 : http.bind_to_port(o.host, port);
    if (!bound) {
        err << "kvarnik-cli: cannot listen on " << o.host << ":" << o.port << "\n";
        return kCliExchangeFailed;
    }
    // An IPv6 host is bracketed for the printed address: "::1" becomes "[::1]".
    const std::string shownHost = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
    out << "listening on " << (tls ? "https" : "http") << "://" << shownHost << ":" << port << "/" << std::endl;
    if (started)
        started(port);

    // Cleared so a signal from an earlier run does not stop this one at once.
    stopSignal = 0;
    const auto oldTerm = std::signal(SIGTERM, onStopSignal);
    const auto oldInt = std::signal(SIGINT, onStopSignal);
    std::atomic<bool> listening{true};
    // listen_after_bind blocks until the server stops; the flag and wake then end the loop below
    // without its 100 ms wait.
    std::thread listener([&] {
        http.listen_after_bind();
        listening = false;
        documents.wake();
    });
    // The documents are drawn through files in a folder of the server's own (mode 0700): a name
    // of its own in the shared temporary folder could be taken first by another local user (a
    // link to a file of the server's), and the document written through it.
    std::string folder = (std::filesystem::temp_directory_path() / "kvarnik-serve-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string in place; on failure the server still runs and
    // only document jobs fail.
    const bool ownFolder = ::mkdtemp(folder.data()) != nullptr;
    if (!ownFolder)
        err << "kvarnik-cli: serve: no folder of its own for documents in " << std::filesystem::temp_directory_path()
            << ": PDF and XLSX downloads will fail\n";
    // Runs on this thread, one job at a time, which is why one fixed name, report.<format>, in the
    // folder is enough. The file is removed whether the job worked or not.
    const auto draw = [&](DocumentQueue::Job& job) {
        if (!ownFolder) {
            job.ok = false;
            job.error = "нет временной папки для документов";
            return;
        }
        const std::string path = folder + "/report." + job.format;
        std::ostringstream why;
        job.ok = writeReportFile(ws, job.blank, *job.table, job.format, path, why) == kCliOk
              && text::readFileBytes(path, job.bytes);
        text::removeFile(path);
        if (!job.ok)
            job.error = why.str().empty() ? "не записан" : why.str();
    };
    bool stopping = false;
    // Keeps drawing until the listener ends, not just until a stop is asked, because request
    // threads may still be waiting on the queue while the server winds down.
    while (listening) {
        documents.serve(draw, std::chrono::milliseconds(100));
        // `stopping` makes sure http.stop is asked only once; it runs on a thread of its own so
        // this loop keeps drawing meanwhile.
        if (!stopping && (stopSignal || (stop && *stop))) {
            stopping = true;
            std::thread([&http] { http.stop(); }).detach();
        }
    }
    // Refuses anything queued after the last drain before waiting for the listener.
    documents.close();
    listener.join();
    if (ownFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Gives back the signal handlers that were in place before serving.
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGINT, oldInt);
    return kCliOk;
}

#endif

#ifdef KV_WITH_WEB

namespace {

// One line of standard input; on a terminal asked with `prompt` on standard error and not echoed.
bool readSecret(const char* prompt, std::istream& in, std::ostream& err, std::string& out)
{
    // On a terminal the prompt goes to err and echo is turned off for the read, then the saved
    // settings are put back. A trailing '\r' is cut so input with CRLF lines gives the same
    // password.
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        err << prompt << std::flush;
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    const bool got = bool(std::getline(in, out));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << "\n";
    }
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    return got;
}

} // namespace

int addUser(const std::string& file, const std::string& name, std::istream& in, std::ostream& err)
{
    if (!web::validUserName(name)) {
        err << "kvarnik-cli: a user's name is 1 to 64 bytes without \":\" and control characters\n";
        return kCliUsage;
    }
    std::string first, second;
    // The second line is read only when the first was.
    if (!readSecret("Пароль: ", in, err, first) || !readSecret("Повторите пароль: ", in, err, second)) {
        err << "kvarnik-cli: the password was not given twice\n";
        return kCliUsage;
    }
    if (first != second) {
        err << "kvarnik-cli: the two passwords differ; nothing changed\n";
        return kCliUsage;
    }
    // An empty password is refused after the two were compared, so two empty lines still end here.
    if (first.empty()) {
        err << "kvarnik-cli: an empty password is refused\n";
        return kCliUsage;
    }
    std::string error;
    if (!web::storeUser(file, name, first, error)) {
        err << "kvarnik-cli: " << error << "\n";
        return kCliExchangeFailed;
    }
    err << "user " << name << " stored in " << file << "\n";
    return kCliOk;
}

#else

int addUser(const std::string&, const std::string&, std::istream&, std::ostream& err)
{
    err << "kvarnik-cli: this build has no web view\n";
    return kCliUsage;
}

#endif

namespace {

// "HOST:PORT", "[V6]:PORT" or ":PORT".
bool parseListen(const std::string& text, std::string& host, int& port)
{
    // The last colon is taken, so "[::1]:8443" splits before 8443 and gives host "::1"; ":8080"
    // gives host 127.0.0.1.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty())
        host = "127.0.0.1";
    const std::string p = text.substr(colon + 1);
    // One to five digits, at most 65535; "0" is allowed and asks for any free port.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::atoi(p.c_str());
    return port <= 65535;
}

// c[0] is the command's name. An option missing its value, or --store and --users with an empty
// one, ends as an unknown option. --add-user stores the account and never starts the server.
int prepareServe(Workspace& ws, const std::vector<std::string>& c, std::ostream& out, std::ostream& err, LineRun&)
{
    ServeOptions o;
    std::string addName;
    bool adding = false;
    for (std::size_t i = 1; i < c.size(); ++i) {
        const bool more = i + 1 < c.size();
        if (c[i] == "--store" && more && !c[i + 1].empty()) {
            o.store = c[++i];
        } else if (c[i] == "--listen" && more) {
            if (!parseListen(c[++i], o.host, o.port))
                return usage(err, "--listen takes HOST:PORT, not " + c[i]);
        } else if (c[i] == "--users" && more && !c[i + 1].empty()) {
            o.users = c[++i];
        } else if (c[i] == "--tls-cert" && more) {
            o.tlsCert = c[++i];
        } else if (c[i] == "--tls-key" && more) {
            o.tlsKey = c[++i];
        } else if (c[i] == "--add-user" && more) {
            addName = c[++i];
            adding = true;
        } else if (c[i] == "--timeout" && more) {
            // atoi turns a non-number into 0, which the range check refuses.
            o.timeoutSeconds = std::atoi(c[++i].c_str());
            if (o.timeoutSeconds < 1 || o.timeoutSeconds > 600)
                return usage(err, "--timeout takes 1 to 600 seconds");
        } else {
            return usage(err, "unknown serve option " + c[i]);
        }
    }
    if (adding) {
        if (o.users.empty())
            return usage(err, "--add-user needs --users FILE");
        return addUser(o.users, addName, std::cin, err);
    }
    return serve(ws, o, out, err);
}

const Command kCommands[] = {
    {.name = "serve",
     .usage = "  serve [--store [sqlite:]FILE|postgresql://...] [--listen HOST:PORT] [--users FILE]\n"
              "        [--tls-cert FILE --tls-key FILE] [--timeout SECONDS]\n"
              "  serve --users FILE --add-user NAME\n"
              "                                   the read-only web view of the store: its controllers, their\n"
              "                                   last collection, the work folder's reports as pages and as\n"
              "                                   PDF, XLSX, CSV and the chart (default 127.0.0.1:8080; another\n"
              "                                   address needs --users); SIGTERM or Ctrl+C ends it. --add-user\n"
              "                                   asks the user's password twice (or reads two lines from a pipe)\n"
              "                                   and keeps its hash in FILE\n",
     .prepare = prepareServe},
};

} // namespace

std::span<const Command> serveCommands() { return kCommands; }

} // namespace kv::cli

namespace kv {

// The factory is copied into the site's setup when serve starts, so it must be set before then.
void setGridMeasure(std::function<std::unique_ptr<TextMeasure>()> measure) { cli::gridMeasure() = std::move(measure); }

} // namespace kv
