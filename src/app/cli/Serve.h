#pragma once
#include <atomic>
#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "app/Workspace.h"

// "serve": the read-only web view of the store, for people without the workstation.

namespace kv::cli {

struct ServeOptions {
    std::string store;                 // --store; empty: Archives.db in the work folder
    std::string host = "127.0.0.1";    // --listen HOST:PORT
    int port = 8080;                   // 0: any free port
    std::string users;                 // --users FILE
    std::string tlsCert, tlsKey;       // --tls-cert, --tls-key
    int timeoutSeconds = 10;           // --timeout: how long a slow client is waited for
};

// Serves until `stop` is set (or SIGTERM/SIGINT arrive); `started` learns the port it listens on.
// The reports' documents are drawn on the calling thread. Returns the exit status.
int serve(Workspace& ws, const ServeOptions& options, std::ostream& out, std::ostream& err,
          const std::atomic<bool>* stop = nullptr, const std::function<void(int port)>& started = {});

// Adds the user to the users file, or gives it a new password: asked twice on the terminal, or
// two lines read from `in` when it is no terminal. Returns the exit status.
int addUser(const std::string& file, const std::string& name, std::istream& in, std::ostream& err);

// Whether `host` is a loopback address (127.0.0.0/8, ::1, "localhost").
bool isLoopback(const std::string& host);

} // namespace kv::cli
