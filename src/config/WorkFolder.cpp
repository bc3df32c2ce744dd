/*
 * Decides which folder the program works in and prepares it. systemWorkFolderInputs gathers the
 * given folder, the program folder and the per-user environment values into WorkFolderInputs.
 * chooseWorkFolder then picks the given folder, the program folder of an uninstalled copy that
 * passes the caller's writability test (such as folderWritable), or the per-user folder.
 * findSharedData locates the shipped data by looking for the first seed file, and
 * prepareWorkFolder creates a missing folder and copies the seed files from that data into it.
 * Every folder chooseWorkFolder returns ends in a separator added by withTrailingSeparator.
 */
#include "config/WorkFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "text/Files.h"

namespace fs = std::filesystem;

namespace kv {

std::string withTrailingSeparator(std::string folder)
{
#ifdef _WIN32
    // The operator reads the names in messages as Windows writes them.
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    // An empty folder means the current one: "" becomes "." followed by the platform's separator.
    if (folder.empty())
        return std::string(".") + separator;
    // A separator of either kind already at the end is kept, so "C:/x/" gets no second one; only a
    // missing one is added, in the platform's form.
    if (folder.back() != '/' && folder.back() != '\\')
        folder += separator;
    return folder;
}

namespace {

// "C:\..." or "C:/..." or a network share "\\server\...".
bool absoluteWindowsPath(const std::string& p)
{
    // Needs a letter, a colon and a separator, so "C:" or "C:x" count as relative; the size check
    // comes first so the index reads stay inside the string.
    const bool drive = p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
                       p[1] == ':' && (p[2] == '\\' || p[2] == '/');
    // rfind from position 0 matches only at the start, so the path must begin with two
    // backslashes.
    return drive || p.rfind("\\\\", 0) == 0;
}

bool holdsReference(const std::string& folder)
{
    // A folder holds the reference when a file with the first seed file name exists inside it.
    return text::fileExists(text::resolveInFolder(folder, seedFileNames().front()));
}

} // namespace

std::string perUserWorkFolder(const std::string& home, const std::string& xdgDataHome,
                              const std::string& localAppData)
{
    // An absolute local application data folder wins over XDG and HOME; its test needs at least
    // three characters, so base is never empty when back() is read.
    if (absoluteWindowsPath(localAppData)) {
        std::string base = localAppData;
        if (base.back() != '\\' && base.back() != '/')
            base += '\\';
        return base + "Kvarnik\\work\\";
    }
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
        return withTrailingSeparator(xdgDataHome) + "kvarnik/work/";
    // HOME alone gives the standard data folder: "/home/a" becomes
    // "/home/a/.local/share/kvarnik/work/".
    if (!home.empty())
        return withTrailingSeparator(home) + ".local/share/kvarnik/work/";
    // Empty tells chooseWorkFolder to stay in the program folder.
    return {};
}

bool runsFromInstalledTree(const std::string& programFolder)
{
    const std::string bin = withTrailingSeparator(programFolder);
    // Installed only when the shared data sits in ../share/kvarnik/demo and no data/demo lies
    // beside the program; a copy with both counts as not installed.
    return holdsReference(bin + "../share/kvarnik/demo") && !holdsReference(bin + "data/demo");
}

WorkFolderInputs systemWorkFolderInputs(const std::string& given, const std::string& programFolder)
{
    WorkFolderInputs in;
    in.given = given;
    in.programFolder = programFolder;
#ifdef _WIN32
    // Qt and the command line spell folders with slashes too; the operator reads them as Windows
    // writes them.
    for (std::string* folder : {&in.given, &in.programFolder})
        std::replace(folder->begin(), folder->end(), '/', '\\');
    if (const wchar_t* v = _wgetenv(L"LOCALAPPDATA"))
        in.localAppData = text::fromUtf16(v);
    // Only this branch sets installed; elsewhere it stays false and chooseWorkFolder relies on the
    // writability test alone.
    in.installed = runsFromInstalledTree(in.programFolder);
#else
    for (auto [name, value] : {std::pair{"HOME", &in.home}, std::pair{"XDG_DATA_HOME", &in.xdgDataHome}})
        if (const char* v = std::getenv(name))
            *value = v;
#endif
    return in;
}

WorkFolderChoice chooseWorkFolder(const WorkFolderInputs& in,
                                  const std::function<bool(const std::string&)>& writable)
{
    // Checks run in order of precedence: a given folder is taken untested, and the writability
    // test is called only for a program that is not installed.
    if (!in.given.empty())
        return {WorkFolderKind::Given, withTrailingSeparator(in.given)};
    if (!in.installed && writable(in.programFolder))
        return {WorkFolderKind::Portable, withTrailingSeparator(in.programFolder)};
    const std::string own = perUserWorkFolder(in.home, in.xdgDataHome, in.localAppData);
    // With no usable per-user folder the program folder is still chosen as Portable, even when it
    // is not writable.
    if (own.empty())
        return {WorkFolderKind::Portable, withTrailingSeparator(in.programFolder)};
    return {WorkFolderKind::PerUser, own};
}

bool folderWritable(const std::string& folder)
{
#ifdef _WIN32
    // Windows' access() looks only at the read-only attribute, which folders do not honour: a
    // program folder under "Program Files" says writable. A file made and dropped there tells.
    if (folder.empty())
        return false;
    const std::wstring probe = text::toUtf16(text::joinPath(folder, "kvarnik-write-probe.tmp"));
    // CREATE_ALWAYS with delete-on-close makes a probe file that vanishes when the handle closes;
    // failing to create it reads as not writable.
    const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
#else
    // Creating entries in a directory needs both write and search permission, hence W_OK and X_OK
    // together.
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

std::string findSharedData(const std::string& programFolder, const std::vector<std::string>& extra)
{
    // Tried in this order, then the caller's extra candidates; the first holding the first seed
    // file wins.
    std::vector<std::string> candidates = {withTrailingSeparator(programFolder) + "data/demo",
                                           withTrailingSeparator(programFolder) + "../share/kvarnik/demo"};
    candidates.insert(candidates.end(), extra.begin(), extra.end());
    for (const std::string& c : candidates) {
        if (text::fileExists(text::resolveInFolder(c, seedFileNames().front()))) {
            std::error_code ec;
            // weakly_canonical folds ".." away, so "/usr/bin/../share/kvarnik/demo" reads
            // "/usr/share/kvarnik/demo"; on error the candidate's text is returned as it was.
            const fs::path clean = fs::weakly_canonical(text::fsPath(c), ec);
            return ec ? c : text::pathText(clean);
        }
    }
    return {};
}

WorkFolderSetup prepareWorkFolder(const std::string& folder, const std::string& sharedData)
{
    WorkFolderSetup setup;
    std::error_code ec;
    // An existing folder returns with created false and nothing copied; a path that exists as
    // something else falls through and ends in the error branch below.
    if (fs::is_directory(text::fsPath(folder), ec))
        return setup;
    fs::create_directories(text::fsPath(folder), ec);
    if (ec || !fs::is_directory(text::fsPath(folder))) {
        setup.error = ec ? ec.message() : "not a folder";
        return setup;
    }
    setup.created = true;
    // Without shared data the new folder stays empty, though created is still true.
    if (sharedData.empty())
        return setup;
    for (const std::string& name : seedFileNames()) {
        std::string bytes;
        // A seed file that cannot be read is skipped, and a failed write leaves its name out of
        // copied, so copied lists only files written.
        if (!text::readFileBytes(text::resolveInFolder(sharedData, name), bytes))
            continue;
        if (text::writeFileAtomic(text::joinPath(folder, name), bytes))
            setup.copied.push_back(name);
    }
    return setup;
}

} // namespace kv
