#pragma once
// The checkout's folder, for tests that read its data files. ctest passes it in the environment
// (KV_SOURCE_DIR), so the test objects carry no path of their own and compile once for every
// checkout. A program built with the path (a bench) or run by hand from inside the checkout
// finds it too.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kv::test {

inline std::filesystem::path sourceDir()
{
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("KV_SOURCE_DIR"); env && *env)
        return env;
#ifdef KV_SOURCE_DIR
    return KV_SOURCE_DIR;
#else
    for (fs::path p = fs::current_path(); !p.empty(); p = p.parent_path()) {
        if (fs::is_directory(p / "data" / "demo") && fs::is_directory(p / "tests"))
            return p;
        if (p == p.parent_path())
            break;
    }
    throw std::runtime_error("KV_SOURCE_DIR is not set and no checkout encloses the current folder");
#endif
}

} // namespace kv::test
