#include "store/PostgresServer.h"

#ifdef KV_WITHOUT_POSTGRESQL

// A build without the server's client (the Windows one) has no server to start: every test that
// needs one fails, saying why, and stays out of that build's runs by name.
namespace kv::test {

PostgresServer* PostgresServer::get(std::string& why)
{
    why = "this build has no PostgreSQL client";
    return nullptr;
}
void PostgresServer::shutdown() {}
std::string PostgresServer::newDatabase(std::string& why)
{
    why = "this build has no PostgreSQL client";
    return {};
}
std::string PostgresServer::uri(const std::string&) const { return {}; }

} // namespace kv::test

#else

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace kv::test {

namespace {

std::unique_ptr<PostgresServer>& theServer()
{
    static std::unique_ptr<PostgresServer> server;
    return server;
}

// The newest installed server version's programs.
std::string serverPrograms()
{
    std::string best;
    int bestVersion = -1;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string version = e.path().filename().string();
        const int v = std::atoi(version.c_str());
        if (v > bestVersion && fs::exists(e.path() / "bin" / "pg_ctl") && fs::exists(e.path() / "bin" / "initdb")) {
            bestVersion = v;
            best = (e.path() / "bin").string();
        }
    }
    return best;
}

std::string tail(const std::string& file)
{
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    const std::string s = all.str();
    return s.size() > 2000 ? s.substr(s.size() - 2000) : s;
}

// Stops the server when the test program ends, also after a failed test.
class StopAtEnd : public ::testing::Environment {
public:
    void TearDown() override { PostgresServer::shutdown(); }
};
[[maybe_unused]] ::testing::Environment* const stopAtEnd = ::testing::AddGlobalTestEnvironment(new StopAtEnd);

} // namespace

PostgresServer* PostgresServer::get(std::string& why)
{
    auto& server = theServer();
    if (!server) {
        server.reset(new PostgresServer);
        if (!server->start(why)) {
            server->stop();
            server.reset();
            return nullptr;
        }
    }
    return server.get();
}

void PostgresServer::shutdown()
{
    if (theServer())
        theServer()->stop();
    theServer().reset();
}

bool PostgresServer::run(const std::string& program, const std::string& args, std::string& why) const
{
    const std::string log = dir_ + "/commands.log";
    const std::string cmd = (asPostgres_ ? "runuser -u postgres -- " : "") + bin_ + "/" + program + " " + args + " >>"
                          + log + " 2>&1";
    if (std::system(cmd.c_str()) == 0)
        return true;
    why = program + " failed: " + tail(log) + tail(dir_ + "/server.log");
    return false;
}

bool PostgresServer::start(std::string& why)
{
    bin_ = serverPrograms();
    if (bin_.empty()) {
        why = "no PostgreSQL server programs under /usr/lib/postgresql/*/bin (the package postgresql;"
              " scripts/install-deps.sh installs it)";
        return false;
    }
    std::string pattern = (fs::temp_directory_path() / "kv_pg_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        why = "no temporary folder";
        return false;
    }
    dir_ = pattern;
    asPostgres_ = geteuid() == 0;
    if (asPostgres_) {
        const passwd* pw = getpwnam("postgres");
        if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            why = "running as root, and there is no user postgres to run the server (the package postgresql creates it)";
            return false;
        }
    }
    if (!run("initdb", "-D " + dir_ + "/data -U kv -A trust -E UTF8 --locale=C.UTF-8 --no-sync --no-instructions", why))
        return false;
    // No network address, the socket in the folder; no fsync, the data is thrown away anyway.
    if (!run("pg_ctl", "-D " + dir_ + "/data -l " + dir_ + "/server.log -w -t 60 -o \"-k " + dir_
                            + " -c listen_addresses= -F\" start",
             why))
        return false;
    started_ = true;
    return true;
}

void PostgresServer::stop()
{
    if (started_) {
        std::string ignored;
        run("pg_ctl", "-D " + dir_ + "/data -m immediate -w stop", ignored);
        started_ = false;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        dir_.clear();
    }
}

std::string PostgresServer::uri(const std::string& database) const
{
    return "postgresql://kv@/" + database + "?host=" + dir_;
}

std::string PostgresServer::newDatabase(std::string& why)
{
    const std::string name = "store" + std::to_string(++databases_);
    PGconn* db = PQconnectdb(uri("postgres").c_str());
    PGresult* r = PQexec(db, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        why = std::string("CREATE DATABASE failed: ") + PQerrorMessage(db);
    PQclear(r);
    PQfinish(db);
    return ok ? uri(name) : "";
}

} // namespace kv::test

#endif
