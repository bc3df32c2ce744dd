#include "config/WorkFolder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "text/Files.h"

namespace fs = std::filesystem;

namespace kv {

std::string withTrailingSeparator(std::string folder)
{
    if (folder.empty())
        return "./";
    if (folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

std::string perUserWorkFolder(const std::string& home, const std::string& xdgDataHome)
{
    // A relative XDG_DATA_HOME is invalid and must be ignored.
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
        return withTrailingSeparator(xdgDataHome) + "kvarnik/work/";
    if (!home.empty())
        return withTrailingSeparator(home) + ".local/share/kvarnik/work/";
    return {};
}

WorkFolderChoice chooseWorkFolder(const WorkFolderInputs& in,
                                  const std::function<bool(const std::string&)>& writable)
{
    if (!in.given.empty())
        return {WorkFolderKind::Given, withTrailingSeparator(in.given)};
    if (writable(in.programFolder))
        return {WorkFolderKind::Portable, withTrailingSeparator(in.programFolder)};
    const std::string own = perUserWorkFolder(in.home, in.xdgDataHome);
    if (own.empty())
        return {WorkFolderKind::Portable, withTrailingSeparator(in.programFolder)};
    return {WorkFolderKind::PerUser, own};
}

bool folderWritable(const std::string& folder)
{
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string findSharedData(const std::string& programFolder, const std::vector<std::string>& extra)
{
    std::vector<std::string> candidates = {withTrailingSeparator(programFolder) + "data/demo",
                                           withTrailingSeparator(programFolder) + "../share/kvarnik/demo"};
    candidates.insert(candidates.end(), extra.begin(), extra.end());
    for (const std::string& c : candidates) {
        if (text::fileExists(text::resolveInFolder(c, seedFileNames().front()))) {
            std::error_code ec;
            const fs::path clean = fs::weakly_canonical(c, ec);
            return ec ? c : clean.string();
        }
    }
    return {};
}

WorkFolderSetup prepareWorkFolder(const std::string& folder, const std::string& sharedData)
{
    WorkFolderSetup setup;
    std::error_code ec;
    if (fs::is_directory(folder, ec))
        return setup;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        setup.error = ec ? ec.message() : "not a folder";
        return setup;
    }
    setup.created = true;
    if (sharedData.empty())
        return setup;
    for (const std::string& name : seedFileNames()) {
        std::string bytes;
        if (!text::readFileBytes(text::resolveInFolder(sharedData, name), bytes))
            continue;
        if (text::writeFileAtomic(text::joinPath(folder, name), bytes))
            setup.copied.push_back(name);
    }
    return setup;
}

} // namespace kv
