// kvarnik-cli serve as a real server on a free port of the loopback address: refused requests,
// the login with its session cookie, TLS, slow clients; the store unchanged by any of it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <regex>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/CliFixture.h"
#include "app/cli/Serve.h"
#include "text/Files.h"
#include "web/WebHtml.h"
#include "web/WebUsers.h"

using namespace kv;

namespace {

// These names are URL-encoded once here and then pasted into the query strings of the requests.
const std::string kDaily = web::urlEncoded("Суточный отчет за месяц");
const std::string kMonthly = web::urlEncoded("Месячный отчет за год");
const std::string kName = web::urlEncoded("Котельная");

// status stays 0 when the answer does not start with an HTTP/1.1 status line, for example on a
// refused connect or when the server closes without replying.
struct Reply {
    int status = 0;
    std::string head;
    std::string body;
};

// One request as raw bytes over a socket of its own; the whole answer, read until the server
// closes the connection.
Reply ask(int port, const std::string& request)
{
    Reply r;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The 10 s receive time-out bounds each recv, so a server that never closes cannot hang a
    // test.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return r;
    }
    // send may write part of the data, so it loops; MSG_NOSIGNAL turns an early close by the
    // server into an error instead of SIGPIPE, and the reply that was sent, such as a 413, is
    // still read.
    for (std::size_t done = 0; done < request.size();) {
        const ssize_t n = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    std::string all;
    char buf[8192];
    // Reads until the server closes (recv returns 0) or the time-out or an error ends the read.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        all.append(buf, std::size_t(n));
    ::close(fd);
    // Without a blank line, the whole answer becomes the head and the body stays empty.
    const std::size_t split = all.find("\r\n\r\n");
    r.head = all.substr(0, split);
    r.body = split == std::string::npos ? "" : all.substr(split + 4);
    if (all.rfind("HTTP/1.1 ", 0) == 0)
        r.status = std::atoi(all.c_str() + 9);
    return r;
}

std::string get(const std::string& target, const std::string& more = "")
{
    // Connection: close makes the server close after one reply, which ask's read loop depends on;
    // each line in `more` must end with CRLF.
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + more + "\r\n";
}

class Serve : public test::CliFixture {
protected:
    void SetUp() override
    {
        CliFixture::SetUp();
        // Descriptors for the three kinds and a collect from November 1 to December 10 give the
        // report pages data to build from.
        for (const char* kind : {"monthly", "daily", "hourly"})
            ASSERT_EQ(run({"descriptors", kind}), kCliOk) << err_.str();
        ASSERT_EQ(run({"collect", "Котельная", "--from", "2026-11-01", "--to", "2026-12-10"}), kCliOk) << err_.str();
    }
    void TearDown() override
    {
        // The server thread uses the fixture's workspace and streams, so it is joined before the
        // fixture tears them down.
        stopServer();
        CliFixture::TearDown();
    }
    // Starts the server on a thread of its own; false when it did not start (its status in rc_).
    bool startServer(cli::ServeOptions o)
    {
        // Port 0 asks the system for a free port, and serve reports the real port through the
        // callback.
        o.port = 0;
        // The promise is shared so that the thread's copy keeps it alive for as long as the thread
        // runs.
        auto port = std::make_shared<std::promise<int>>();
        auto listening = port->get_future();
        server_ = std::thread([this, o, port] {
            bool told = false;
            rc_ = cli::serve(*ws_, o, serveOut_, serveErr_, &stop_, [&](int p) {
                told = true;
                port->set_value(p);
            });
            // When serve returns without ever listening, 0 is set here so that listening.get()
            // cannot wait forever.
            if (!told)
                port->set_value(0);
        });
        port_ = listening.get();
        if (port_ == 0) {
            // Joining makes rc_ final before the caller reads it.
            server_.join();
            return false;
        }
        return true;
    }
    void stopServer()
    {
        if (server_.joinable()) {
            // serve is handed &stop_; setting it and joining waits for serve to return.
            stop_ = true;
            server_.join();
            EXPECT_EQ(rc_, kCliOk) << serveErr_.str();
        }
    }
    std::string storeBytes()
    {
        std::string b;
        // Reads the raw bytes of Archives.db so that any write to it shows up as a difference.
        text::readFileBytes((dir_ / "Archives.db").string(), b);
        return b;
    }

    std::thread server_;
    std::atomic<bool> stop_{false};
    int port_ = 0;
    // Stays -1 until serve returns on the server thread.
    int rc_ = -1;
    std::ostringstream serveOut_, serveErr_;
};

} // namespace

TEST_F(Serve, BadRequestsGetARussianPageAndChangeNothing)
{
    ASSERT_TRUE(startServer({}));
    // The printed address carries the real port, not the 0 that was passed in.
    EXPECT_EQ(serveOut_.str(), "listening on http://127.0.0.1:" + std::to_string(port_) + "/\n");
    const std::string before = storeBytes();
    const std::string daily = "/report?name=" + kName + "&blank=" + kDaily;
    const std::string nov = "&from=2026-11-01&to=2026-11-30";
    // a2000 is meant to overflow one parameter and a9000 the address; two 5000-byte headers
    // overflow the header total, while one 9000-byte header line fails to parse.
    const std::string a2000(2000, 'a'), a9000(9000, 'a'), h5000(5000, 'h');
    struct Case {
        std::string request;
        int status;
        const char* text;   // in the page's message
    };
    const Case cases[] = {
        {get("/nowhere"), 404, "Нет такой страницы"},
        {get("/report?name=" + kName + "&blank=" + web::urlEncoded("Нет такого") + nov), 404, "нет бланка отчета «Нет такого»"},
        {get("/report?name=" + web::urlEncoded("Нет такого") + "&blank=" + kDaily + nov), 404, "нет контроллера Нет такого"},
        {get("/controller?name=" + kName + "&identity=7"), 404, "нет контроллера Котельная (7)"},
        {get("/controller"), 400, "Не указан контроллер"},
        {get("/report?name=" + kName + nov), 400, "Не указан бланк отчета"},
        // Periods: malformed, reversed, longer than a page builds, a format nobody makes.
        {get(daily + "&from=2026-13-01&to=2026-11-30"), 400, "Неверная дата начала отчетного периода: «2026-13-01»"},
        {get(daily + "&from=2026-11-01&to=yesterday"), 400, "Неверная дата окончания"},
        {get(daily + "&from=2026-11-30&to=2026-11-01"), 400, "раньше даты начала"},
        {get(daily + "&from=2020-01-01&to=2026-11-30"), 400, "длиннее 366 дней"},
        {get("/report?name=" + kName + "&blank=" + kMonthly + "&from=1990-01&to=2026-12"), 400, "длиннее 120 месяцев"},
        {get(daily + nov + "&format=exe"), 400, "Неизвестный вид отчета «exe»"},
        // Path traversal in every segment: a page is found by its whole path, a blank by name.
        {get("/../../etc/passwd"), 404, "Нет такой страницы"},
        {get("/%2e%2e/%2e%2e/etc/passwd"), 404, "Нет такой страницы"},
        {get("/report/..%2F..%2FArchives.db"), 404, "Нет такой страницы"},
        {get("/report%2F..%2F..%2Fetc%2Fpasswd"), 404, "Нет такой страницы"},
        {get("/report?name=" + kName + "&blank=..%2F..%2FReport.fil" + nov), 404, "нет бланка отчета «../../Report.fil»"},
        {get("/report?name=" + kName + "&blank=%2e%2e%2f%2e%2e%2fetc%2fpasswd" + nov), 404, "нет бланка отчета «../../etc/passwd»"},
        {get("/report?name=..%2FArchives.db&blank=" + kDaily + nov), 404, "нет контроллера ../Archives.db"},
        // Names like SQL are names: the queries take them as parameters.
        {get("/report?name=" + web::urlEncoded("x' OR '1'='1") + "&blank=" + kDaily + nov), 404, "нет контроллера x' OR '1'='1"},
        {get("/controller?name=" + web::urlEncoded("'; DROP TABLE controllers; --")), 404, "нет контроллера '; DROP TABLE"},
        // Too long: a parameter, the whole address, the headers.
        {get("/report?name=" + a2000 + "&blank=" + kDaily + nov), 414, "Значение параметра name длиннее"},
        {get("/?q=" + a9000), 414, "Адрес запроса длиннее"},
        {get("/", "X-A: " + h5000 + "\r\nX-B: " + h5000 + "\r\n"), 431, "Заголовки запроса длиннее"},
        {get("/", "X-A: " + a9000 + "\r\n"), 400, "Запрос не разобран"},
        // Bodies where none belongs, or larger than the login form.
        {"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc", 400, "Запрос GET не несёт тела"},
        {"POST /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 20000\r\n\r\n" + std::string(20000, 'u'), 413, "Тело запроса больше"},
        // Methods the view does not take.
        {"PUT / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx", 405, "Метод PUT здесь не разрешён"},
        {"DELETE /report HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405, "Метод DELETE здесь не разрешён"},
        {"POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx", 405, "Метод POST здесь не разрешён"},
        {"BREW / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 400, "Запрос не разобран"},
        {"GARBAGE\r\n\r\n", 400, "Запрос не разобран"},
    };
    // Every refusal must be an HTML page in Russian whose text contains the expected message
    // escaped with web::html.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 120));
        const Reply r = ask(port_, c.request);
        EXPECT_EQ(r.status, c.status) << r.head;
        EXPECT_NE(r.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << r.head;
        EXPECT_NE(r.body.find("<html lang=\"ru\">"), std::string::npos);
        // On failure, the body is printed from its heading onward.
        EXPECT_NE(r.body.find(web::html(c.text)), std::string::npos) << r.body.substr(r.body.find("<h1>"));
    }
    // A request that comes as it should is answered, and nothing above changed the store.
    EXPECT_EQ(ask(port_, get(daily + nov)).status, 200);
    // Stopping the server first means no request is still being served when the store is compared.
    stopServer();
    EXPECT_TRUE(storeBytes() == before);
}

TEST_F(Serve, ASlowClientIsLetGoAfterTheTimeOut)
{
    cli::ServeOptions o;
    o.timeoutSeconds = 1;
    ASSERT_TRUE(startServer(o));
    // Half a request line, then nothing: the server closes the connection after the time-out
    // (the reply's read waits up to 10 s, so a server that kept waiting would fail this).
    const auto begun = std::chrono::steady_clock::now();
    const Reply r = ask(port_, "GET /report?name=");
    // The limit of 5 s lies above the 1 s time-out and below ask's 10 s read wait.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(5));
    // The connection is closed without a reply, so no status line is parsed.
    EXPECT_EQ(r.status, 0) << r.head;
    // The server still answers others.
    EXPECT_EQ(ask(port_, get("/")).status, 200);
}

TEST_F(Serve, AnotherAddressThanLoopbackNeedsAUsersFile)
{
    cli::ServeOptions o;
    // A non-loopback address without --users is refused before listening, with a usage status.
    o.host = "0.0.0.0";
    EXPECT_FALSE(startServer(o));
    EXPECT_EQ(rc_, kCliUsage);
    EXPECT_NE(serveErr_.str().find("give --users FILE"), std::string::npos) << serveErr_.str();
    // Both the IPv4 and the IPv6 loopback forms are accepted, while a LAN address and malformed
    // text are not.
    EXPECT_TRUE(cli::isLoopback("127.0.0.1"));
    EXPECT_TRUE(cli::isLoopback("::1"));
    EXPECT_FALSE(cli::isLoopback("192.168.1.5"));
    EXPECT_FALSE(cli::isLoopback("127x"));
}

TEST_F(Serve, WithUsersEveryPageWantsALoginWhoseCookieExpiresAndEndsAtLogout)
{
    const std::string users = (dir_ / "users").string();
    std::string error;
    ASSERT_TRUE(web::storeUser(users, "оператор", "верный пароль", error)) << error;
    cli::ServeOptions o;
    o.users = users;
    ASSERT_TRUE(startServer(o));
    const std::string daily = "/report?name=" + kName + "&blank=" + kDaily + "&from=2026-11-01&to=2026-11-30";
    // Without a session, every page redirects to /login, the unknown page included, so nothing
    // answers 404 before login.
    for (const std::string& page : {std::string("/"), daily, daily + "&format=csv", std::string("/nowhere")}) {
        const Reply r = ask(port_, get(page));
        EXPECT_EQ(r.status, 303) << page;
        EXPECT_NE(r.head.find("Location: /login"), std::string::npos) << page;
    }
    const Reply form = ask(port_, get("/login"));
    EXPECT_EQ(form.status, 200);
    for (const char* part : {"<form method=\"post\" action=\"/login\">", "name=\"user\"", "type=\"password\" name=\"password\"",
                             ">Войти</button>"})
        EXPECT_NE(form.body.find(part), std::string::npos) << part;

    // The body is URL-encoded, and Content-Length is its exact byte count.
    auto login = [&](const std::string& user, const std::string& password) {
        const std::string body = "user=" + web::urlEncoded(user) + "&password=" + web::urlEncoded(password);
        return ask(port_, "POST /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                                   + std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    // A wrong password, an unknown user and empty fields all get 401, and none of them sets a
    // cookie.
    for (const auto& [user, password] : {std::pair<std::string, std::string>{"оператор", "неверный"},
                                         {"никто", "верный пароль"}, {"", ""}}) {
        const Reply no = login(user, password);
        EXPECT_EQ(no.status, 401) << user;
        EXPECT_NE(no.body.find("Неверное имя или пароль"), std::string::npos);
        EXPECT_EQ(no.head.find("Set-Cookie"), std::string::npos);
    }
    const Reply yes = login("оператор", "верный пароль");
    EXPECT_EQ(yes.status, 303);
    EXPECT_NE(yes.head.find("Location: /\r\n"), std::string::npos) << yes.head;
    std::smatch m;
    // The cookie is 64 lowercase hex digits and lives 28800 s, which is 8 h; the lookahead forbids
    // anything after Max-Age, so there is no Secure attribute over plain HTTP.
    ASSERT_TRUE(std::regex_search(yes.head, m, std::regex(
        "Set-Cookie: kvsession=([0-9a-f]{64}); Path=/; HttpOnly; SameSite=Strict; Max-Age=28800(?!;)")))
        << yes.head;
    const std::string cookie = "Cookie: kvsession=" + m[1].str() + "\r\n";
    EXPECT_EQ(ask(port_, get("/", cookie)).status, 200);
    EXPECT_EQ(ask(port_, get(daily + "&format=csv", cookie)).status, 200);
    EXPECT_EQ(ask(port_, get("/", "Cookie: kvsession=" + std::string(64, '0') + "\r\n")).status, 303);

    // Eight hours later the session is over.
    clock_.advanceMs(8 * 3600 * 1000 - 1000);
    EXPECT_EQ(ask(port_, get("/", cookie)).status, 200);
    // The last second reaches 28800 s, and the session is refused, so a session is valid only for
    // less than 8 h.
    clock_.advanceMs(1000);
    EXPECT_EQ(ask(port_, get("/", cookie)).status, 303);

    // A logout ends the session at once and clears the cookie.
    const Reply again = login("оператор", "верный пароль");
    // A second login issues a new session, which the logout below ends.
    ASSERT_TRUE(std::regex_search(again.head, m, std::regex("kvsession=([0-9a-f]{64})")));
    const std::string second = "Cookie: kvsession=" + m[1].str() + "\r\n";
    const Reply out = ask(port_, "POST /logout HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + second
                                          + "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(out.status, 303);
    EXPECT_NE(out.head.find("Location: /login"), std::string::npos);
    // Max-Age=0 with an empty value tells the browser to drop the cookie.
    EXPECT_NE(out.head.find("Set-Cookie: kvsession=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0"), std::string::npos)
        << out.head;
    EXPECT_EQ(ask(port_, get("/", second)).status, 303);
}

TEST_F(Serve, AddUserAsksTwiceAndRefusesAMismatch)
{
    const std::string users = (dir_ / "users").string();
    std::ostringstream err;
    std::istringstream differ("один\nдругой\n");
    // addUser reads the password twice; a mismatch gives a usage status and leaves no users file.
    EXPECT_EQ(cli::addUser(users, "оператор", differ, err), kCliUsage);
    EXPECT_NE(err.str().find("the two passwords differ"), std::string::npos);
    EXPECT_FALSE(text::fileExists(users));
    std::istringstream once("один\n");
    // A single line, with no confirmation, is refused as well.
    EXPECT_EQ(cli::addUser(users, "оператор", once, err), kCliUsage);
    std::istringstream same("один\nодин\n");
    EXPECT_EQ(cli::addUser(users, "оператор", same, err), kCliOk) << err.str();
    web::UserFile file;
    std::string error;
    ASSERT_TRUE(file.load(users, error)) << error;
    // The stored file accepts the password that was typed twice.
    EXPECT_TRUE(file.check("оператор", "один"));
}

TEST_F(Serve, TlsServesThePagesWithTheOperatorsCertificateAndASecureCookie)
{
    const std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                             " -addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert
                           + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string users = (dir_ / "users").string();
    std::string error;
    ASSERT_TRUE(web::storeUser(users, "оператор", "пароль", error)) << error;
    cli::ServeOptions o;
    o.tlsCert = cert;
    o.tlsKey = key;
    o.users = users;
    ASSERT_TRUE(startServer(o));
    EXPECT_EQ(serveOut_.str(), "listening on https://127.0.0.1:" + std::to_string(port_) + "/\n");

    httplib::SSLClient tls("127.0.0.1", port_);
    // The client trusts exactly this certificate, so verification passes only if the server
    // presents it.
    tls.set_ca_cert_path(cert.c_str());
    tls.enable_server_certificate_verification(true);
    const auto form = tls.Get("/login");
    ASSERT_TRUE(form) << httplib::to_string(form.error());
    EXPECT_EQ(form->status, 200);
    const auto in = tls.Post("/login", "user=%D0%BE%D0%BF%D0%B5%D1%80%D0%B0%D1%82%D0%BE%D1%80&password=%D0%BF%D0%B0%D1%80%D0%BE%D0%BB%D1%8C",
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->status, 303);
    const std::string cookie = in->get_header_value("Set-Cookie");
    // Over TLS, Secure follows the same attributes as on plain HTTP.
    EXPECT_NE(cookie.find("; HttpOnly; SameSite=Strict; Max-Age=28800; Secure"), std::string::npos) << cookie;
    // Only the name=value part, before the first ';', is sent back.
    const auto list = tls.Get("/", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    EXPECT_NE(list->body.find("Котельная"), std::string::npos);

    // Plain HTTP on the TLS port gets no page.
    EXPECT_NE(ask(port_, get("/")).status, 200);
}

TEST_F(Serve, AWrongCertificateIsToldAtStart)
{
    const std::string junk = (dir_ / "junk.pem").string();
    // One junk file serves as both the certificate and the key, so loading fails before anything
    // listens.
    ASSERT_TRUE(text::writeFileAtomic(junk, "not a certificate\n"));
    cli::ServeOptions o;
    o.tlsCert = junk;
    o.tlsKey = junk;
    EXPECT_FALSE(startServer(o));
    // A certificate that cannot be read ends serve with kCliExchangeFailed, not a usage status.
    EXPECT_EQ(rc_, kCliExchangeFailed);
    EXPECT_NE(serveErr_.str().find("cannot be read"), std::string::npos) << serveErr_.str();
}
