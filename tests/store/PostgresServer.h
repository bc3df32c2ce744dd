#pragma once
#include <string>

namespace kv::test {

// A PostgreSQL server of the test program's own: a new cluster in a temporary folder, reached
// only through the unix socket in that folder (it listens on no network address), started
// on first use and stopped and removed when the program ends. Its role `kv` needs no password.
//
// initdb refuses to run as root; as root the server runs as the `postgres` user the Debian
// package creates, in a folder handed to that user.
class PostgresServer {
public:
    // The program's server, started now when it is not yet; null with the reason in `why`
    // (missing server programs are a failure: scripts/install-deps.sh installs them).
    static PostgresServer* get(std::string& why);
    // Stops and removes the server, if one was started.
    static void shutdown();

    // A new empty database and its connection URI; "" with the reason in `why`.
    std::string newDatabase(std::string& why);
    // The URI of a database on this server.
    std::string uri(const std::string& database) const;

private:
    PostgresServer() = default;
    bool start(std::string& why);
    void stop();
    // Runs one of the server's programs as the server's user, its output in the folder's log.
    bool run(const std::string& program, const std::string& args, std::string& why) const;

    std::string bin_;
    std::string dir_;
    bool asPostgres_ = false;
    bool started_ = false;
    int databases_ = 0;
};

} // namespace kv::test
