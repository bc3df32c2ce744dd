#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "document/TextMeasure.h"
#include "reports/ReportExportRequest.h"

// The headless tool: the same work folder, configuration and connection as the desktop
// program, one command per run, results on standard output, for scripts and scheduled reads.

namespace kv {

class Workspace;

struct CliOptions {
    std::string dataDir;               // --data-dir; empty: the program's folder, or the user's own
                                       // when the program's folder may not be written
    bool version = false;              // --version: the program's version and work folder, no command
    bool trace = false;                // --trace: the exchange trace to standard error
    bool stats = false;                // --stats: the link counters to standard error at the end
    std::vector<std::string> command;  // the command and its arguments
};

constexpr int kCliOk = 0;
constexpr int kCliExchangeFailed = 1;
constexpr int kCliUsage = 2;

// Writes the export; set by the program that has the windows' code (the tool without a display).
using ReportExporter = std::function<bool(Workspace& ws, const ReportExportRequest& request, std::string& error)>;
void setReportExporter(ReportExporter exporter);

// Measures texts as the report preview's grid does, for the web view's report tables; set by
// the program that has the windows' code. Called once on each thread that lays a table out.
void setGridMeasure(std::function<std::unique_ptr<TextMeasure>()> measure);

// Whether the command draws pages (a report exported as PDF or XLSX through the preview's
// code) and so needs the GUI's fonts and painting; every other command runs without them.
bool cliCommandDrawsPages(const std::vector<std::string>& command);

// Splits the program's arguments (without argv[0]); false on a malformed option.
bool parseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error);
const char* cliUsage();

// Whether a message of the start-up (the activation) concerns the command about to run: the
// missing reference matters only to "read", which takes the value's format from it; the
// failure texts only to "failures"; anything else is shown.
bool startupMessageConcerns(const std::vector<std::string>& command, const std::string& message);

// Runs one command on an activated workspace with a port opener set: opens the port and
// connects as the main window does, runs the command, sends the release command where the
// main window would, closes the port. Returns the exit status.
int runCli(Workspace& ws, const CliOptions& opts, std::ostream& out, std::ostream& err);

} // namespace kv
