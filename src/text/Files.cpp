/*
 * File access with UTF-8 names: on Windows each path passes through toUtf16 into the
 * wide-character API, elsewhere names go to the C and POSIX calls as bytes. writeFileAtomic writes
 * a temporary sibling named by tempNameFor and renames it over the target, so the target never
 * holds a partly written file. appendLinesDurably adds text to a file, starting it on a fresh
 * line, and syncs it to disk before returning. Failures come back as false, plus a message where
 * the function takes an optional error string.
 */
#include "text/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "text/Cp1251.h"

namespace fs = std::filesystem;

namespace kv::text {
namespace {

// The name is the target plus ".<salt>.<n>.tmp" in the same folder, so the final rename stays
// within one file system. The salt is fixed once per process from the clock and the random device,
// and the atomic counter separates calls, concurrent ones included.
std::string tempNameFor(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned long long salt = [] {
        auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device rd;
            // Two draws fill the upper and lower halves of the 64-bit salt.
            ticks ^= (static_cast<unsigned long long>(rd()) << 32) ^ rd();
        } catch (...) {
            // no entropy source: the clock and the counter still keep names apart
        }
        return ticks;
    }();
    char buf[64];
    // The salt prints as 16 hex digits.
    std::snprintf(buf, sizeof buf, ".%016llx.%u.tmp", salt, counter.fetch_add(1));
    fs::path tmp = target;
    tmp += buf;
    return pathText(tmp);
}

// A null pointer means the caller wants no message.
void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

#ifdef _WIN32
// The system's text for its last error, in the user's language.
std::string lastErrorText()
{
    // Read first, before any other call replaces the last-error code; callers therefore call this
    // before cleanup such as DeleteFileW or CloseHandle.
    const DWORD code = GetLastError();
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its pointer through buf, hence
    // the cast of &buf and the LocalFree below.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // Without a system text the message is "error <code>".
    std::wstring text = n && buf ? std::wstring(buf, n) : L"error " + std::to_wstring(code);
    LocalFree(buf);
    // Trailing CR, LF, blanks and the period are stripped so the text fits after "cannot replace
    // X: ".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return fromUtf16(text);
}
#endif

} // namespace

#ifdef _WIN32
std::wstring toUtf16(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    // The first call measures, the second fills; a failed measurement gives an empty string, and
    // empty input returns early because the API rejects a zero length.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string fromUtf16(const std::wstring& utf16)
{
    if (utf16.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

fs::path fsPath(const std::string& name) { return fs::path(toUtf16(name)); }

bool replaceFileDurably(const std::string& from, const std::string& to, std::string* error)
{
    // The source must already exist (OPEN_EXISTING); it is opened for writing only so
    // FlushFileBuffers can push its data to disk before the write-through move.
    const std::wstring source = toUtf16(from);
    const HANDLE h = CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h)) {
        // The message, with lastErrorText, is built before CloseHandle runs, so it still reports
        // the failing call.
        setError(error, "cannot write " + from + ": " + lastErrorText());
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        return false;
    }
    CloseHandle(h);
    if (!MoveFileExW(source.c_str(), toUtf16(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        setError(error, "cannot replace " + to + ": " + lastErrorText());
        return false;
    }
    return true;
}
std::string pathText(const fs::path& path) { return fromUtf16(path.native()); }
std::FILE* openFile(const std::string& path, const char* mode)
{
    // The mode is widened too, since _wfopen takes wide strings for both arguments.
    return _wfopen(toUtf16(path).c_str(), toUtf16(mode).c_str());
}
bool removeFile(const std::string& path) { return DeleteFileW(toUtf16(path).c_str()) != 0; }
#else
fs::path fsPath(const std::string& name) { return fs::path(name); }
// Returns the bytes as stored, with no conversion.
std::string pathText(const fs::path& path) { return path.string(); }
std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
// False when nothing was deleted.
bool removeFile(const std::string& path) { return std::remove(path.c_str()) == 0; }
#endif

bool writeFileAtomic(const std::string& path, const std::string& bytes, std::string* error)
{
    const fs::path target = fsPath(path);
    const std::string tmp = tempNameFor(target);
    std::FILE* f = openFile(tmp, "wb");
    if (!f) {
        setError(error, "cannot create " + tmp);
        return false;
    }
    // Empty input still creates an empty file. The order inside each && matters: fflush and fclose
    // sit on the left, so they run even after an earlier failure and the file is always closed.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
#ifdef _WIN32
    // On the disk before it takes the old file's place: a power cut then leaves the old file
    // or the new one, never a new name on lost contents.
    ok = ok && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))));
#endif
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        // On any write failure the temporary is removed and the target is left untouched.
        removeFile(tmp);
        setError(error, "cannot write " + tmp);
        return false;
    }
#ifdef _WIN32
    if (!MoveFileExW(toUtf16(tmp).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Captured before removeFile, whose DeleteFileW would overwrite the last-error code.
        const std::string reason = lastErrorText();
        removeFile(tmp);
        setError(error, "cannot replace " + path + ": " + reason);
        return false;
    }
#else
    std::error_code ec;
    // fs::rename replaces an existing target in a single step.
    fs::rename(tmp, target, ec);
    if (ec) {
        removeFile(tmp);
        setError(error, "cannot replace " + path + ": " + ec.message());
        return false;
    }
#endif
    return true;
}

bool readFileBytes(const std::string& path, std::string& out, std::size_t maxBytes)
{
    std::error_code ec;
    // Directories, devices and missing paths give false; the error_code overload keeps this from
    // throwing.
    if (!fs::is_regular_file(fsPath(path), ec))
        return false;
    std::FILE* f = openFile(path, "rb");
    if (!f)
        return false;
    std::string data;
    char buf[65536];
    bool ok = true;
    for (;;) {
        // Reads 64 KiB chunks; a file of exactly maxBytes is accepted, one byte more fails.
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n > 0) {
            if (data.size() + n > maxBytes) {
                ok = false;
                break;
            }
            data.append(buf, n);
        }
        // A short read ends the loop, and ferror tells a read error from end of file.
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    if (!ok)
        return false;
    // out changes only on success.
    out = std::move(data);
    return true;
}

// Append mode creates the file when missing; unlike appendLinesDurably there is no sync to disk
// and no line-break check.
bool appendFile(const std::string& path, const std::string& bytes)
{
    std::FILE* f = openFile(path, "ab");
    if (!f)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    // An empty folder leaves the name as it is, and a folder already ending in either separator
    // gets none added.
    if (folder.empty())
        return name;
    if (folder.back() == '/' || folder.back() == '\\')
        return folder + name;
#ifdef _WIN32
    // The operator reads the names in messages as Windows writes them.
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

std::string resolveInFolder(const std::string& folder, const std::string& name)
{
    const std::string exact = joinPath(folder, name);
    std::error_code ec;
#ifdef _WIN32
    // Windows finds a name whatever its case; the name is taken as the folder has it, so that a
    // file written again keeps its name.
    if (name.find_first_of("*?/\\") == std::string::npos) {
        WIN32_FIND_DATAW found;
        // Wildcards were excluded above because they would match other names, and separators
        // because cFileName holds only the last component, which joinPath would misplace.
        const HANDLE h = FindFirstFileW(toUtf16(exact).c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
            return joinPath(folder, fromUtf16(found.cFileName));
        }
    }
#endif
    // An exact match wins before any directory scan.
    if (fs::exists(fsPath(exact), ec))
        return exact;
    // A name containing a path is not searched for case variants.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return exact;
    const std::string want = upper(name);
    std::string best;
    const fs::path dir = folder.empty() ? fs::path(".") : fsPath(folder);
    // A directory error ends the scan without a message; names are compared through upper, which
    // folds only ASCII and Cyrillic letters.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = pathText(it->path().filename());
        // Among several names differing only in case, the smallest by byte order wins, so the
        // choice does not depend on directory order.
        if (upper(candidate) == want && (best.empty() || candidate < best))
            best = candidate;
    }
    return best.empty() ? exact : joinPath(folder, best);
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    // False for directories and on any error.
    return fs::is_regular_file(fsPath(path), ec);
}

#ifdef _WIN32

bool appendLinesDurably(const std::string& path, const std::string& bytes, std::string* error)
{
    // OPEN_ALWAYS creates a missing file, and GENERIC_READ is needed to read the last byte.
    const HANDLE h = CreateFileW(toUtf16(path).c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setError(error, lastErrorText());
        return false;
    }
    std::string out = bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
        char last = 0;
        DWORD got = 0;
        OVERLAPPED at{};
        at.Offset = DWORD(size.QuadPart - 1);
        at.OffsetHigh = DWORD((size.QuadPart - 1) >> 32);
        // When the file does not end in CR or LF, a CRLF is prepended so the new text starts on
        // its own line; an empty file, or a failed read, adds nothing.
        if (ReadFile(h, &last, 1, &got, &at) && got == 1 && last != '\n' && last != '\r')
            out.insert(0, "\r\n");
    }
    // Opened for appending only, every write goes to the end of the file whatever was read.
    const char* p = out.data();
    std::size_t left = out.size();
    bool ok = true;
    while (ok && left > 0) {
        DWORD done = 0;
        // WriteFile takes a DWORD length, so chunks are capped at 1 GiB; a write reporting zero
        // bytes counts as failure, which prevents an endless loop.
        ok = WriteFile(h, p, DWORD(std::min<std::size_t>(left, 1u << 30)), &done, nullptr) && done > 0;
        p += done;
        left -= done;
    }
    // True only once the data has been flushed to disk.
    ok = ok && FlushFileBuffers(h);
    if (!ok)
        setError(error, lastErrorText());
    CloseHandle(h);
    return ok;
}

#else

bool appendLinesDurably(const std::string& path, const std::string& bytes, std::string* error)
{
    // O_APPEND sends every write to the end of the file; O_RDWR allows reading the last byte; new
    // files get mode 0644.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    std::string out = bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = 0;
        // pread reads at the given offset without moving the file position.
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n' && last != '\r')
            out.insert(0, "\r\n");
    }
    const char* p = out.data();
    std::size_t left = out.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        // An interrupted write is retried; a zero-byte write counts as failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= std::size_t(n);
    }
    // fsync runs only after a complete write; the message comes from errno of whichever call
    // failed.
    ok = ok && ::fsync(fd) == 0;
    if (!ok && error)
        *error = std::strerror(errno);
    ::close(fd);
    return ok;
}

#endif

} // namespace kv::text
