// kvarnik-cli: headless access to the controller through the same core, work folder and
// configuration as the desktop program.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "base/Operator.h"
#include "app/Workspace.h"
#include "app/WorkFolder.h"
#include "reports/ui/ReportPreview.h"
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

} // namespace

int main(int argc, char** argv)
{
    // Reports are exported through the preview's own code, which needs fonts but no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kv::setReportExporter(&kv::exportReportWithoutDisplay);
    std::vector<std::string> args(argv + 1, argv + argc);
    kv::CliOptions opts;
    std::string error;
    if (!kv::parseCliOptions(args, opts, error)) {
        if (!error.empty())
            std::cerr << "kvarnik-cli: " << error << "\n";
        std::cerr << kv::cliUsage();
        return error.empty() ? 0 : kv::kCliUsage;
    }
    const std::string exeDir = QCoreApplication::applicationDirPath().toStdString();
    const kv::WorkFolderChoice where = kv::chooseWorkFolder(
        {opts.dataDir.empty() ? std::string() : QDir(QString::fromStdString(opts.dataDir)).absolutePath().toStdString(),
         exeDir, qEnvironmentVariable("HOME").toStdString(), qEnvironmentVariable("XDG_DATA_HOME").toStdString()},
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
