#pragma once
// Temporary folders of tests that write files: a fresh, empty folder that goes, with all it
// holds, when the test is done with it. The process id in the name keeps two suites running at
// once (two checkouts on one machine) out of each other's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace kv::test {

class TempFolder {
public:
    // <system temporary folder>/<name>_<process id>, emptied if a run that broke off left it.
    // Slashes in `name` (parameterised test names carry them) become underscores.
    explicit TempFolder(std::string name)
    {
        std::replace(name.begin(), name.end(), '/', '_');
        path_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // A folder of the running test's own: <prefix>_<suite>_<test>_<process id>.
    static TempFolder forTest(const std::string& prefix)
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return TempFolder(prefix + "_" + info->test_suite_name() + "_" + info->name());
    }
    ~TempFolder()
    {
        // A test may have taken its own rights to the folder away.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A path as the system writes it, for comparing paths a test builds with the program's: on
// Windows the separators are backslashes.
inline std::string nativePath(std::string path)
{
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

} // namespace kv::test
