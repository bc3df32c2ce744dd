// kvarnik-cli: headless access to the controller through the same core, work folder and
// configuration as the desktop program.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <clocale>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "base/Operator.h"
#include "app/Workspace.h"
#include "config/WorkFolder.h"
#include "reports/ui/ReportPreview.h"
#include "platform/Console.h"
#include "platform/SystemClock.h"
#include "platform/WorkspacePorts.h"

namespace {

// Messages go to standard error; questions are answered No, as nobody is there to answer.
class ConsoleOperator final : public kv::Operator {
public:
    bool askYesNo(const std::string& text) override
    {
        std::cerr << text << " -> Нет\n";
        return false;
    }
    void message(kv::MessageKind, const std::string& text) override
    {
        if (holding)
            held.push_back(text);
        else
            std::cerr << text << "\n";
    }
    void setBusy(bool) override {}
    void setStatus(const std::string&) override {}
    // The start-up's messages wait until it is known which of them concern the command.
    bool holding = false;
    std::vector<std::string> held;
};

bool qtMessagesTraced = false;

// Qt's own notes (no XDG_RUNTIME_DIR under cron or systemd, what the offscreen platform cannot
// do) are not the tool's output, which scripts read: they go with the trace, or nowhere.
void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (qtMessagesTraced || type == QtFatalMsg)
        std::cerr << "Qt: " << text.toStdString() << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    // Cyrillic names in the arguments and in what is printed, on a Windows console too.
    kv::useUtf8Console();
    std::vector<std::string> args = kv::commandLineArguments(argc, argv);
    kv::CliOptions opts;
    std::string error;
    const bool parsed = kv::parseCliOptions(args, opts, error);
    qtMessagesTraced = opts.trace;
    qInstallMessageHandler(qtMessage);
    std::unique_ptr<QCoreApplication> app;
    if (parsed && kv::cliCommandDrawsPages(opts.command)) {
        // Reports are exported through the preview's own code, which needs fonts but no display.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        kv::setReportExporter([](kv::Workspace& ws, const kv::ReportExportRequest& request, std::string& error) {
            return kv::exportReportWithoutDisplay(ws.link(), ws.reports(), request, error);
        });
        kv::setGridMeasure(kv::previewGridMeasure);
    } else {
        // Nothing to draw: no platform, fonts or display are looked for.
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Qt takes the user's locale for the C library too; the core writes and reads numbers with
    // a point whatever the locale, and the separator shown is chosen on purpose (--decimal).
    std::setlocale(LC_NUMERIC, "C");
    if (!parsed) {
        if (!error.empty())
            std::cerr << "kvarnik-cli: " << error << "\n";
        std::cerr << kv::cliUsage();
        return error.empty() ? 0 : kv::kCliUsage;
    }
    const std::string exeDir = QCoreApplication::applicationDirPath().toStdString();
    const kv::WorkFolderChoice where = kv::chooseWorkFolder(
        kv::systemWorkFolderInputs(
            opts.dataDir.empty() ? std::string() : QDir(QString::fromStdString(opts.dataDir)).absolutePath().toStdString(),
            exeDir),
        kv::folderWritable);
    const std::string& folder = where.folder;
    if (where.kind == kv::WorkFolderKind::PerUser) {
        // An installed program: its folder is not ours to write, the user's own one is.
        const kv::WorkFolderSetup setup = kv::prepareWorkFolder(folder, kv::findSharedData(exeDir));
        if (!setup.error.empty()) {
            std::cerr << "kvarnik-cli: cannot create the work folder " << folder << ": " << setup.error << "\n";
            return kv::kCliExchangeFailed;
        }
        if (setup.created) {
            std::cerr << "kvarnik-cli: work folder " << folder << " created";
            for (std::size_t i = 0; i < setup.copied.size(); ++i)
                std::cerr << (i == 0 ? " with " : ", ") << setup.copied[i];
            std::cerr << "\n";
        }
    }
    if (opts.version) {
        std::cout << "kvarnik-cli " KV_VERSION "\nwork folder: " << folder << "\n";
        return kv::kCliOk;
    }
    kv::SystemClock clock;
    kv::NullEventPump pump;
    ConsoleOperator op;
    kv::Workspace ws(folder, clock, pump, op);
    if (opts.trace)
        ws.debugLog().setEcho([](const std::string& line) { std::cerr << line << "\n"; });
    kv::WorkspacePortOpener ports(ws);
    ws.setPortOpener(&ports);
    ws.setPortOpenerFactory([](kv::Configuration& config) { return std::make_unique<kv::WorkspacePortOpener>(config); });
    op.holding = true;
    ws.activate();
    op.holding = false;
    bool told = false;
    for (const std::string& m : op.held)
        if (kv::startupMessageConcerns(opts.command, m)) {
            std::cerr << m << "\n";
            told = true;
        }
    // A missing file is only half the news without the folder it was looked for in.
    if (told)
        std::cerr << "kvarnik-cli: work folder: " << folder << "\n";
    return kv::runCli(ws, opts, std::cout, std::cerr);
}
