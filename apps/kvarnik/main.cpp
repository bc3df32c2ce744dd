// Kvarnik, the operator workstation: start-up check, work folder, main window.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include "app/Workspace.h"
#include "config/WorkFolder.h"
#include "app/ui/Application.h"
#include "app/ui/MainWindow.h"
#include "app/ui/QtOperator.h"
#include "app/ui/StartupProbe.h"
#include "online/ui/OnlineView.h"
#include "platform/QtEventPump.h"
#include "platform/StartupCheck.h"
#include "platform/SystemClock.h"
#include "platform/WorkspacePorts.h"

namespace {

// Copies the demo folder once; later runs keep what the operator changed there.
bool copyFolder(const QString& from, const QString& to)
{
    // Fails when the source folder is missing or the target cannot be made. mkpath also succeeds
    // on a folder that already exists, so a later run walks the same tree again.
    QDir src(from);
    if (!src.exists() || !QDir().mkpath(to))
        return false;
    // Takes files and subfolders but skips . and ..; a subfolder recurses into the same call. A
    // failure anywhere returns false at once and leaves whatever was already copied in place.
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir()) {
            if (!copyFolder(fi.filePath(), target))
                return false;
        } else if (!QFileInfo::exists(target) && !QFile::copy(fi.filePath(), target)) {
            // A file is copied only when nothing exists at its target path yet. A copy that fails
            // stops the whole walk.
            return false;
        }
    }
    return true;
}

// The demo folder shipped with the program; a program run from its build folder takes the
// source tree's.
QString findDemoSource()
{
    // The program's own folder is searched along with the source tree's demo path as a further
    // place. An empty result means neither held the data, and main treats that as failure.
    return QString::fromStdString(
        kv::findSharedData(QCoreApplication::applicationDirPath().toStdString(), {KV_SOURCE_DIR "/data/demo"}));
}

} // namespace

int main(int argc, char** argv)
{
    // The application must exist before the parser processes it and before any operator dialog can
    // be shown, including the error messages below.
    QApplication app(argc, argv);
    // Qt's own dialogs in the operator's language; no display name, so titles stay captions.
    kv::setUpApplication(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kvarnik operator workstation"));
    parser.addHelpOption();
    QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Work folder (default: the program's folder when it may be written, else ~/.local/share/kvarnik/work)."), QStringLiteral("DIR"));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Run on a copy of the demo folder with the simulated controller."));
    QCommandLineOption shot(QStringLiteral("screenshot"), QStringLiteral("Save a picture of the main window to FILE once it is shown."), QStringLiteral("FILE"));
    QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("Quit after MS milliseconds."), QStringLiteral("MS"));
    parser.addOptions({dataDir, demo, shot, quitAfter});
    // Handles --help and unknown options itself; in those cases Qt prints and ends the process
    // here.
    parser.process(app);

    // Runs before any work folder is chosen. On failure the only output is an error dialog, and
    // the exit code is 1.
    if (!kv::runStartupCheck()) {
        kv::QtOperator op;
        op.message(kv::MessageKind::Error, "Ошибка выделения памяти");
        return 1;
    }

    // Precedence: --data-dir wins over --demo, and either one skips the automatic choice. Each
    // branch leaves a folder path that ends in '/'.
    kv::WorkFolderChoice where;
    if (parser.isSet(dataDir)) {
        where = {kv::WorkFolderKind::Given, QDir(parser.value(dataDir)).absolutePath().toStdString() + '/'};
    } else if (parser.isSet(demo)) {
        const QString source = findDemoSource();
        // The demo copy goes under the per-user application data location, so the shipped folder
        // itself is never written.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/demo");
        if (source.isEmpty() || !copyFolder(source, folder)) {
            kv::QtOperator op;
            op.message(kv::MessageKind::Error, "Не удалось подготовить демонстрационную рабочую папку " + folder.toStdString());
            return 1;
        }
        where = {kv::WorkFolderKind::Given, folder.toStdString() + '/'};
    } else {
        // Only the automatic choice can yield a per-user folder. Only that kind is prepared and
        // seeded from shared data; a folder given or made for the demo is used as is.
        const std::string exeDir = QCoreApplication::applicationDirPath().toStdString();
        where = kv::chooseWorkFolder(kv::systemWorkFolderInputs({}, exeDir), kv::folderWritable);
        if (where.kind == kv::WorkFolderKind::PerUser) {
            const kv::WorkFolderSetup setup = kv::prepareWorkFolder(where.folder, kv::findSharedData(exeDir));
            if (!setup.error.empty()) {
                kv::QtOperator op;
                op.message(kv::MessageKind::Error, "Не удалось создать рабочую папку " + where.folder + " (" + setup.error + ")");
                return 1;
            }
        }
    }
    // From here on the one folder string feeds both the workspace and the window's display of it.
    const QString folder = QString::fromStdString(where.folder);

    // The clock, pump and operator are passed into the workspace by reference. They are declared
    // first so that they outlive it.
    kv::SystemClock clock;
    kv::QtEventPump pump;
    kv::QtOperator op;
    kv::Workspace ws(folder.toStdString(), clock, pump, op);
    // The workspace opens serial ports through this opener, which in turn refers back to the
    // workspace. Neither is usable for ports until setPortOpener has run.
    kv::WorkspacePortOpener ports(ws);
    ws.setPortOpener(&ports);
    kv::MainWindow window(ws, op);
    op.setParent(&window);
    // Status text from the operator goes to the window. The lambda holds the window by reference,
    // which is valid while main's frame lives.
    op.setStatusSink([&window](const std::string& s) { window.showStatus(QString::fromStdString(s)); });
    // The second argument is true only for a per-user folder, that is, when the program's own
    // folder could not be written.
    window.showWorkFolder(folder, where.kind == kv::WorkFolderKind::PerUser);
    window.show();
    // Called after show(), so the workspace becomes active on a window that is already on screen.
    window.activateWorkspace();

    // With no probe mode set, neither branch runs. "shown" marks the first paint. "online" also
    // starts the online work and marks the first values it brings.
    const QByteArray probe = kv::startupProbeMode();
    if (probe == "shown") {
        kv::afterFirstPaint(&window, [] { kv::startupProbeMark("shown"); });
    } else if (probe == "online") {
        kv::afterFirstPaint(&window, [&window] {
            kv::startupProbeMark("shown", false);
            // The online view is made by the online work; its first tick brings the values.
            auto* watch = new QTimer(&window);
            QObject::connect(watch, &QTimer::timeout, &window, [&window, watch] {
                if (auto* view = window.findChild<kv::OnlineView*>()) {
                    watch->stop();
                    QObject::connect(view, &kv::OnlineView::polled, [] { kv::startupProbeMark("online"); });
                }
            });
            // Started before the work is triggered. If trigger() makes the view at once, the first
            // 5 ms tick finds it; otherwise the timer keeps looking every 5 ms.
            watch->start(5);
            window.action(QStringLiteral("actWork"))->trigger();
        });
    }

    if (parser.isSet(shot)) {
        const QString path = parser.value(shot);
        // Fires 1.5 s after the event loop starts, not at the moment of first paint. The path is
        // captured by value because the local goes out of scope.
        QTimer::singleShot(1500, &window, [&window, path] { window.grab().save(path); });
    }
    if (parser.isSet(quitAfter))
        QTimer::singleShot(parser.value(quitAfter).toInt(), &app, &QApplication::quit);
    return app.exec();
}
