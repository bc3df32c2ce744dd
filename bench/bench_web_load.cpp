// Load on the web view: many clients at once asking for reports of a running `kvarnik-cli serve`,
// bounded in time and in count. Prints the requests answered, the errors, the latency (p50, p99,
// greatest) and the requests per second; exit status 1 when any request failed.
//
//   bench_web_load --url http://127.0.0.1:PORT [--clients 200] [--seconds 30] [--requests N]
//                  [--user NAME --password-file FILE] [--expect DIR]... PATHS
//   bench_web_load --url ... [--user ...] --record DIR PATHS
//
// PATHS has one request path per line (`/report?name=...&blank=...&from=...&to=...`); client k
// starts at line k and walks down the list. With --user the tool logs in once through the form
// and every client shows that session. --record saves each path's answer as DIR/N (N its line,
// from 0); every --expect DIR given then names an answer a path may get: a body that is none of
// them is counted as a torn read (a page that shows part of one collection and part of another).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;
    int clients = 200;
    double seconds = 30;
    long requests = 0;   // 0: as many as the time allows
    std::string user;
    std::string passwordFile;
    std::string record;
    std::vector<std::string> expect;
    std::string paths;
};

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr, "bench_web_load: %s\n"
                         "usage: bench_web_load --url http://HOST:PORT [--clients N] [--seconds S] [--requests N]\n"
                         "       [--user NAME --password-file FILE] [--record DIR | --expect DIR...] PATHS\n",
                 why);
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(("no value after " + a).c_str());
            return argv[++i];
        };
        if (a == "--url") {
            const std::string url = value();
            const std::string scheme = "http://";
            if (url.compare(0, scheme.size(), scheme) != 0)
                usage("--url must be http://HOST:PORT");
            std::string rest = url.substr(scheme.size());
            if (const auto slash = rest.find('/'); slash != std::string::npos)
                rest.resize(slash);
            const auto colon = rest.rfind(':');
            o.host = rest.substr(0, colon);
            if (colon != std::string::npos)
                o.port = std::atoi(rest.c_str() + colon + 1);
        } else if (a == "--clients") {
            o.clients = std::atoi(value().c_str());
        } else if (a == "--seconds") {
            o.seconds = std::atof(value().c_str());
        } else if (a == "--requests") {
            o.requests = std::atol(value().c_str());
        } else if (a == "--user") {
            o.user = value();
        } else if (a == "--password-file") {
            o.passwordFile = value();
        } else if (a == "--record") {
            o.record = value();
        } else if (a == "--expect") {
            o.expect.push_back(value());
        } else if (!a.empty() && a[0] == '-') {
            usage(("unknown option " + a).c_str());
        } else if (o.paths.empty()) {
            o.paths = a;
        } else {
            usage("one file of paths");
        }
    }
    if (o.paths.empty())
        usage("no file of paths");
    if (o.clients < 1 || o.seconds <= 0 || o.port <= 0)
        usage("clients, seconds and the port must be positive");
    if (!o.user.empty() && o.passwordFile.empty())
        usage("--user needs --password-file");
    return o;
}

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void configure(httplib::Client& c)
{
    c.set_keep_alive(true);
    c.set_connection_timeout(10);
    // A slow answer under load is a latency to measure, not an error: only a server that says
    // nothing for a minute counts as failed.
    c.set_read_timeout(60);
    c.set_write_timeout(10);
}

// Logs in through the form; returns the session cookie ("kvsession=...") or empty.
std::string logIn(const Options& o)
{
    const auto password = readFile(o.passwordFile);
    if (!password) {
        std::fprintf(stderr, "bench_web_load: cannot read %s\n", o.passwordFile.c_str());
        return {};
    }
    std::string pw = *password;
    while (!pw.empty() && (pw.back() == '\n' || pw.back() == '\r'))
        pw.pop_back();
    httplib::Client c(o.host, o.port);
    configure(c);
    const httplib::Params form{{"user", o.user}, {"password", pw}};
    const auto res = c.Post("/login", form);
    if (!res || res->status != 303) {
        std::fprintf(stderr, "bench_web_load: login refused (%s)\n",
                     res ? std::to_string(res->status).c_str() : httplib::to_string(res.error()).c_str());
        return {};
    }
    const std::string cookie = res->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
}

struct Tally {
    std::vector<double> latencies;   // ms of every answered request
    long ok = 0;
    long failed = 0;                 // transport errors and answers other than 200
    long torn = 0;                   // 200 with a body none of the expected ones
    std::map<std::string, long> reasons;
};

double percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[i];
}

} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    std::vector<std::string> paths;
    {
        std::ifstream in(o.paths);
        if (!in)
            usage(("cannot read " + o.paths).c_str());
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                paths.push_back(line);
    }
    if (paths.empty())
        usage("no paths");

    httplib::Headers headers;
    if (!o.user.empty()) {
        const std::string cookie = logIn(o);
        if (cookie.empty())
            return 1;
        headers.emplace("Cookie", cookie);
    }

    if (!o.record.empty()) {
        httplib::Client c(o.host, o.port);
        configure(c);
        for (size_t i = 0; i < paths.size(); ++i) {
            const auto res = c.Get(paths[i], headers);
            if (!res || res->status != 200) {
                std::fprintf(stderr, "bench_web_load: %s: %s\n", paths[i].c_str(),
                             res ? std::to_string(res->status).c_str() : httplib::to_string(res.error()).c_str());
                return 1;
            }
            std::ofstream(o.record + "/" + std::to_string(i), std::ios::binary) << res->body;
        }
        std::printf("recorded %zu answers in %s\n", paths.size(), o.record.c_str());
        return 0;
    }

    // The answers each path may get (none given: any answer 200 will do).
    std::vector<std::vector<std::string>> expected(paths.size());
    for (const std::string& dir : o.expect)
        for (size_t i = 0; i < paths.size(); ++i) {
            const auto body = readFile(dir + "/" + std::to_string(i));
            if (!body)
                usage(("no recorded answer " + dir + "/" + std::to_string(i)).c_str());
            expected[i].push_back(*body);
        }

    std::atomic<long> issued{0};
    std::vector<Tally> tallies(static_cast<size_t>(o.clients));
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    std::vector<std::thread> threads;
    for (int k = 0; k < o.clients; ++k)
        threads.emplace_back([&, k] {
            Tally& t = tallies[static_cast<size_t>(k)];
            httplib::Client c(o.host, o.port);
            configure(c);
            for (size_t i = static_cast<size_t>(k) % paths.size(); Clock::now() < deadline; i = (i + 1) % paths.size()) {
                if (o.requests > 0 && issued.fetch_add(1) >= o.requests)
                    break;
                const auto t0 = Clock::now();
                const auto res = c.Get(paths[i], headers);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (!res) {
                    ++t.failed;
                    ++t.reasons[httplib::to_string(res.error())];
                    continue;
                }
                t.latencies.push_back(ms);
                if (res->status != 200) {
                    ++t.failed;
                    ++t.reasons["HTTP " + std::to_string(res->status)];
                } else if (!expected[i].empty()
                           && std::find(expected[i].begin(), expected[i].end(), res->body) == expected[i].end()) {
                    ++t.torn;
                    ++t.reasons["torn: " + paths[i]];
                } else {
                    ++t.ok;
                }
            }
        });
    for (auto& th : threads)
        th.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    Tally all;
    for (const Tally& t : tallies) {
        all.latencies.insert(all.latencies.end(), t.latencies.begin(), t.latencies.end());
        all.ok += t.ok;
        all.failed += t.failed;
        all.torn += t.torn;
        for (const auto& [reason, n] : t.reasons)
            all.reasons[reason] += n;
    }
    std::sort(all.latencies.begin(), all.latencies.end());
    const long total = all.ok + all.failed + all.torn;
    std::printf("clients=%d seconds=%.1f requests=%ld ok=%ld errors=%ld torn=%ld\n", o.clients, elapsed, total,
                all.ok, all.failed, all.torn);
    std::printf("latency ms: p50=%.0f p99=%.0f max=%.0f; requests/s=%.1f\n", percentile(all.latencies, 0.50),
                percentile(all.latencies, 0.99), all.latencies.empty() ? 0.0 : all.latencies.back(),
                static_cast<double>(total) / elapsed);
    int shown = 0;
    for (const auto& [reason, n] : all.reasons)
        if (shown++ < 10)
            std::printf("  %ld x %s\n", n, reason.c_str());
    return all.failed == 0 && all.torn == 0 && total > 0 ? 0 : 1;
}
