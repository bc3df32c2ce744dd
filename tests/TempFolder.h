#pragma once
// Temporary folders of tests that write files. The process id in the name keeps two suites
// running at once (two checkouts on one machine) out of each other's files.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace kv::test {

// <system temporary folder>/<name>_<process id>; the caller makes or removes it. Slashes in
// `name` (parameterised test names carry them) become underscores, so it is one folder.
inline std::filesystem::path tempFolder(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '_');
    return std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
}

} // namespace kv::test
