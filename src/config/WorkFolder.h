#pragma once
#include <functional>
#include <string>
#include <vector>

// Where the program keeps its configuration, lists and logs. An unpacked copy works in its own
// folder, as it always has; an installed program cannot write beside its executable and works
// in a folder of the user's own, started with our reference and failure texts. On Windows a
// per-user installation may write its folder, so there an installed program is told by the
// installed layout and always works in the user's folder.

namespace kv {

enum class WorkFolderKind {
    Given,      // --data-dir
    Portable,   // the executable's folder
    PerUser,    // $XDG_DATA_HOME/kvarnik/work or ~/.local/share/kvarnik/work;
                // %LOCALAPPDATA%\Kvarnik\work on Windows
};

struct WorkFolderInputs {
    std::string given;          // --data-dir; empty when not given
    std::string programFolder;  // the executable's folder
    std::string home;           // $HOME
    std::string xdgDataHome;    // $XDG_DATA_HOME (taken only when it is an absolute path)
    std::string localAppData;   // %LOCALAPPDATA% on Windows (taken first, when it is an absolute path)
    bool installed = false;     // the program runs from an installed tree where it may write (Windows)
};

// The inputs of this system: the environment's per-user folders and, on Windows, whether the
// program runs from an installed tree. Linux looks at HOME and XDG_DATA_HOME only; Windows at
// LOCALAPPDATA only (Wine hands on its host's HOME, which is no Windows user's folder).
WorkFolderInputs systemWorkFolderInputs(const std::string& given, const std::string& programFolder);

struct WorkFolderChoice {
    WorkFolderKind kind = WorkFolderKind::Portable;
    std::string folder;
};

// The folder with one separator at its end ("./" for none).
std::string withTrailingSeparator(std::string folder);

// The per-user folder for a Windows local application data folder, a home and an XDG data
// folder, in that order; empty when none is usable.
std::string perUserWorkFolder(const std::string& home, const std::string& xdgDataHome,
                              const std::string& localAppData = {});

// Whether the program in `programFolder` runs from an installed tree (PREFIX/bin with its shared
// data in PREFIX/share/kvarnik/demo) rather than from an unpacked copy (its data/demo beside it).
bool runsFromInstalledTree(const std::string& programFolder);

// The given folder wins; then the executable's folder when the program may write there and was
// not installed; then the per-user folder. Without a home to put it in, the executable's folder
// stays.
WorkFolderChoice chooseWorkFolder(const WorkFolderInputs& in,
                                  const std::function<bool(const std::string&)>& writable);

// Whether this process may create files in a folder (a cheap permission check, nothing written).
bool folderWritable(const std::string& folder);

// The files a new per-user folder starts with.
inline const std::vector<std::string>& seedFileNames()
{
    static const std::vector<std::string> names = {"Sprav.txt", "Error.txt"};
    return names;
}

// The shared data the program was shipped with: the first of the candidates holding the
// reference. For a program in `programFolder`: its data/demo (an unpacked copy) and
// ../share/kvarnik/demo (installed), then `extra`. Empty when there is none.
std::string findSharedData(const std::string& programFolder, const std::vector<std::string>& extra = {});

struct WorkFolderSetup {
    bool created = false;              // the folder did not exist before
    std::vector<std::string> copied;   // the seed files copied into it
    std::string error;                 // why the folder could not be made; empty on success
};

// Creates the folder when it is missing and then copies the seed files from `sharedData` into
// it (each written whole or not at all). A folder that exists is left as the user keeps it:
// files the user removed on purpose do not come back.
WorkFolderSetup prepareWorkFolder(const std::string& folder, const std::string& sharedData);

} // namespace kv
