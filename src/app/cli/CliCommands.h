#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Workspace.h"
#include "protocol/LineControl.h"

// What the tool's command families share: the session on the opened line, the table entry each
// family lists its commands in, and the option parsing more than one family uses.

namespace kv::cli {

// The opened and connected line one command runs on.
class Session {
public:
    Session(Workspace& ws, std::ostream& out, std::ostream& err) : ws_(ws), out_(out), err_(err) {}

    // 0 when connected; otherwise the exit status.
    int open()
    {
        if (!ws_.openPort())
            return kCliExchangeFailed;
        if (!ws_.connect()) {
            err_ << "Нет связи с ЗЕНТАР\n";
            ws_.hangUpModem();
            ws_.closePort();
            return kCliExchangeFailed;
        }
        ws_.exchange().probeFrameCounter(*ws_.port(), type());
        // Each command is a read session of its own: nothing read for an earlier one is reused.
        ws_.archives().beginSession();
        return kCliOk;
    }

    void close()
    {
        if (ws_.port()) {
            releaseAtEnd(ws_.exchange(), *ws_.port(), type());
            // A modem call is not left running after the tool has ended.
            ws_.hangUpModem();
            ws_.closePort();
        }
    }

    int fail(ExchangeResult r)
    {
        err_ << exchangeMessage(r) << "\n";
        return kCliExchangeFailed;
    }

    int type() const { return ws_.settings().channelType; }
    SerialPort& port() { return *ws_.port(); }

    Workspace& ws_;
    std::ostream& out_;
    std::ostream& err_;
};

// What a command with its arguments checked does on the opened line.
struct LineRun {
    std::function<int(Session&)> run;
    // When the controller does not answer: what the command still owes (a failed run's record).
    std::function<void(Session&)> noAnswer;
};

struct Command {
    const char* name;
    // Its lines of the usage text; the text lists the commands in the order of the tables.
    const char* usage;
    // A command without arguments: what it does on the opened line.
    int (*run)(Session&) = nullptr;
    // A command with arguments: checks the whole command before the line is touched. Returns -1
    // with `line` set when the command needs the line, else the exit status (a usage error, or
    // the status of a command done without a line).
    int (*prepare)(Workspace& ws, const std::vector<std::string>& c, std::ostream& out, std::ostream& err,
                   LineRun& line) = nullptr;
};

// The families, in the order of the usage text.
std::span<const Command> lineCommands();     // version, status, clock, read, archive
std::span<const Command> reportCommands();   // report, usb
std::span<const Command> collectCommands();  // collect
std::span<const Command> onlineCommands();   // descriptors, failures, interval, extremes
std::span<const Command> serveCommands();    // serve

// Writes the filled report `table` of blank number `blank` as "report" writes it: `format`
// "csv", "pdf" or "xlsx" into the file `path`. Returns the exit status, the reason on `err`.
int writeReportFile(Workspace& ws, int blank, const ReportTable& table, const std::string& format,
                    const std::string& path, std::ostream& err);

// The reason (when there is one) and the usage text on `err`; the usage error's status.
int usage(std::ostream& err, const std::string& why);

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM".
std::optional<double> parseDate(const std::string& s);
// Whether c[i] is "--from" or "--to" with a value after it.
bool isDateOption(const std::vector<std::string>& c, std::size_t i);
// Takes the date after c[i] into `from` or `to` and steps over it; false on a malformed date.
bool takeDate(const std::vector<std::string>& c, std::size_t& i, std::optional<double>& from, std::optional<double>& to);

} // namespace kv::cli
