/*
 * Turns the tool's arguments into options, finds the named command in the command families' tables
 * and runs it against a workspace. parseCliOptions fills CliOptions. runCli clears the link
 * counters, calls runCommand and, with --stats, prints the counters afterwards. runCommand checks
 * the command and its arguments in full before opening a session on the line, so a usage error
 * never touches the port. The usage text is built from the same family tables that the lookup
 * searches, in the same order.
 */
#include "app/CommandLine.h"

#include <string_view>

#include "app/Workspace.h"
#include "app/cli/CliCommands.h"

// The dispatcher: finds the command in the families' tables, lets it check its arguments, opens
// the line for it when it needs one. Each family keeps its commands' lines of the usage text.

namespace kv {

namespace {

// The families in the order the usage text lists them.
std::span<const std::span<const cli::Command>> families()
{
    // Built once. The order sets the order of the usage text. If two families declared the same
    // name, it also decides which one findCommand returns: the first.
    static const std::span<const cli::Command> all[] = {cli::lineCommands(), cli::reportCommands(),
                                                        cli::collectCommands(), cli::onlineCommands(),
                                                        cli::serveCommands()};
    return all;
}

// Linear search over all families. Returns a pointer into the static tables, valid for the whole
// run, or null for an unknown or empty name.
const cli::Command* findCommand(std::string_view name)
{
    for (const auto family : families())
        for (const cli::Command& command : family)
            if (command.name == name)
                return &command;
    return nullptr;
}

} // namespace

const char* cliUsage()
{
    // Built on the first call and kept, so the returned pointer stays valid for the rest of the
    // program.
    static const std::string text = [] {
        std::string t = "usage: kvarnik-cli [--data-dir DIR] [--trace] [--stats] COMMAND ...\n"
                        "       kvarnik-cli [--data-dir DIR] --version\n"
                        "work folder: DIR, else the program's folder when it may be written there, else\n"
                        "  $XDG_DATA_HOME/kvarnik/work (~/.local/share/kvarnik/work), made on first use\n"
                        "commands:\n";
        for (const auto family : families())
            for (const cli::Command& command : family)
                t += command.usage;
        return t;
    }();
    return text.c_str();
}

bool parseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error)
{
    std::size_t i = 0;
    // Options are read only up to the first argument that does not start with '-'. Everything from
    // there on is the command, so ["--trace","read","--x"] turns trace on and gives the command
    // ["read","--x"].
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--data-dir") {
            if (i + 1 >= args.size()) {
                error = "--data-dir needs a folder";
                return false;
            }
            out.dataDir = args[++i];
        } else if (a.rfind("--data-dir=", 0) == 0) {
            // 11 is the length of "--data-dir=", so "--data-dir=/tmp/w" gives "/tmp/w".
            out.dataDir = a.substr(11);
        } else if (a == "--trace") {
            out.trace = true;
        } else if (a == "--stats") {
            out.stats = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--help" || a == "-h") {
            // False with an empty error means help was asked for, as opposed to a malformed
            // option.
            error.clear();
            return false;
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            break;
        }
    }
    out.command.assign(args.begin() + std::ptrdiff_t(i), args.end());
    if (out.version) {
        if (out.command.empty())
            return true;
        error = "--version takes no command";
        return false;
    }
    if (out.command.empty()) {
        error = "no command";
        return false;
    }
    return true;
}

bool startupMessageConcerns(const std::vector<std::string>& command, const std::string& message)
{
    if (message == kNoFailureTextsMessage)
        return !command.empty() && command[0] == "failures";
    if (message == kNoReferenceMessage)
        return !command.empty() && command[0] == "read";
    return true;
}

static int runCommand(Workspace& ws, const CliOptions& opts, std::ostream& out, std::ostream& err);

int runCli(Workspace& ws, const CliOptions& opts, std::ostream& out, std::ostream& err)
{
    // Cleared first so --stats reports only this command's traffic. The counters are printed
    // whether or not the command succeeded.
    ws.exchange().stats().clear();
    const int status = runCommand(ws, opts, out, err);
    if (opts.stats)
        for (const std::string& line : ws.exchange().stats().lines())
            err << line << "\n";
    return status;
}

static int runCommand(Workspace& ws, const CliOptions& opts, std::ostream& out, std::ostream& err)
{
    const auto& c = opts.command;
    const std::string& name = c.empty() ? std::string() : c[0];

    // Check the whole command before touching the line.
    const cli::Command* command = findCommand(name);
    if (!command)
        return cli::usage(err, "unknown command " + name);
    cli::LineRun line;
    // Commands with a ready run function take no arguments. For the others, prepare checks the
    // arguments and fills line. It returns a status of 0 or more to stop before the line opens, or
    // a negative value to go on.
    if (command->run) {
        if (c.size() != 1)
            return cli::usage(err, name + " takes no arguments");
        line.run = command->run;
    } else if (const int rc = command->prepare(ws, c, out, err, line); rc >= 0) {
        return rc;
    }

    cli::Session s(ws, out, err);
    // When the session cannot open, noAnswer (if the command set one) still gets to report through
    // the session before the failure status is returned.
    if (const int rc = s.open(); rc != kCliOk) {
        if (line.noAnswer)
            line.noAnswer(s);
        return rc;
    }
    const int rc = line.run(s);
    s.close();
    return rc;
}

} // namespace kv
