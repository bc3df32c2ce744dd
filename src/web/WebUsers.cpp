/*
 * Keeps the web view's accounts and logins. The users file is read into a name-to-hash map, and
 * passwords are checked against libsodium Argon2id hashes. The file is rewritten by putting a
 * private temporary file in its place. Sessions map random hex tokens to their end time under a
 * mutex, and cookieValue pulls the token out of a request's Cookie header. Each libsodium call
 * first goes through sodiumReady, which initialises the library once.
 */
#include "web/WebUsers.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "base/Clock.h"
#include "text/Files.h"

namespace kv::web {

namespace {

bool sodiumReady()
{
    // A function-local static, so sodium_init runs once even when several threads call this first,
    // and later calls reuse its result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Writes the whole file through a new file of mode 0600 put in its place, so the hashes are
// never readable by others, not even for a moment.
bool replacePrivately(const std::string& path, const std::string& bytes, std::string& error)
{
    // The process id in the name keeps two processes from writing the same temporary file. It sits
    // beside the target so that rename replaces it in one step.
    const std::string tmp = path + ".new" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = tmp + ": " + std::strerror(errno);
        return false;
    }
    // The mode given to open is masked by the umask and does not apply to a file that already
    // existed, so it is set again here.
    bool ok = ::fchmod(fd, 0600) == 0;
    // Partial writes continue from `done`, and EINTR retries. A zero or negative result ends the
    // loop as a failure instead of spinning.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? std::size_t(n) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    // close may overwrite errno, so the error of write or fsync is kept for the message.
    const int saved = errno;
    ok = ::close(fd) == 0 && ok;
    // The rename happens only after fsync and close succeed, so `path` holds either the old file
    // or the complete new one.
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    error = path + ": " + std::strerror(ok ? errno : saved);
    ::unlink(tmp.c_str());
    return false;
}

} // namespace

bool validUserName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name)
        if (c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool UserFile::load(const std::string& path, std::string& error)
{
    users_.clear();
    std::string bytes;
    if (!text::readFileBytes(path, bytes, 1 << 20)) {
        error = path + ": файл пользователей не прочитан";
        return false;
    }
    std::istringstream in(bytes);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::size_t colon = line.find(':');
        const std::string name = line.substr(0, colon);
        // Any bad line empties the map, so a partly read file grants no logins.
        if (colon == std::string::npos || !validUserName(name) || line.compare(colon + 1, 10, "$argon2id$") != 0) {
            error = path + ", строка " + std::to_string(number) + ": ожидается ИМЯ:ХЕШ ($argon2id$...)";
            users_.clear();
            return false;
        }
        // When a name appears twice, its later line wins.
        users_[name] = line.substr(colon + 1);
    }
    return true;
}

bool UserFile::check(const std::string& name, const std::string& password) const
{
    if (!sodiumReady())
        return false;
    // An unknown name is checked against a hash of the same costs, so the answer's time does not
    // tell which names exist.
    static const std::string decoy = passwordHash("-");
    const auto it = users_.find(name);
    const std::string& hash = it != users_.end() ? it->second : decoy;
    const bool right = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    // The decoy's result is discarded: an unknown name is always refused, but only after a full
    // verification.
    return right && it != users_.end();
}

std::string passwordHash(const std::string& password)
{
    if (!sodiumReady())
        return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return out;
}

bool storeUser(const std::string& path, const std::string& name, const std::string& password, std::string& error)
{
    if (!validUserName(name)) {
        error = "имя пользователя: от 1 до 64 байт, без «:» и управляющих символов";
        return false;
    }
    std::string old;
    std::string kept;
    if (text::readFileBytes(path, old, 1 << 20)) {
        std::istringstream in(old);
        // Every other user's line is kept; the old line of this name and empty lines are dropped.
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line.substr(0, line.find(':')) != name)
                kept += line + "\n";
    } else if (text::fileExists(path)) {
        error = path + ": файл пользователей не прочитан";
        return false;
    }
    const std::string hash = passwordHash(password);
    if (hash.empty()) {
        error = "хеш пароля не получен (не хватает памяти?)";
        return false;
    }
    return replacePrivately(path, kept + name + ":" + hash + "\n", error);
}

std::string Sessions::open(const std::string&)
{
    unsigned char bytes[32];
    // 32 random bytes become a 64-character lowercase hex token.
    randombytes_buf(bytes, sizeof bytes);
    static const char* const hex = "0123456789abcdef";
    std::string token;
    for (const unsigned char b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    const double now = clock_.now();
    std::lock_guard lock(mutex_);
    // The ended sessions go when a new one comes.
    for (auto it = expires_.begin(); it != expires_.end();)
        it = it->second <= now ? expires_.erase(it) : std::next(it);
    // The clock counts days, so the lifetime in seconds is divided: the default 8 × 3600 s becomes
    // 0.333 days.
    expires_[token] = now + lifetime_ / 86400.0;
    return token;
}

bool Sessions::valid(const std::string& token)
{
    if (token.empty())
        return false;
    const double now = clock_.now();
    std::lock_guard lock(mutex_);
    const auto it = expires_.find(token);
    if (it == expires_.end())
        return false;
    // A session whose end equals now has ended; it is removed on the spot.
    if (it->second <= now) {
        expires_.erase(it);
        return false;
    }
    return true;
}

void Sessions::close(const std::string& token)
{
    std::lock_guard lock(mutex_);
    expires_.erase(token);
}

std::string cookieValue(const std::string& header, const std::string& name)
{
    std::size_t at = 0;
    while (at < header.size()) {
        // A missing ';' gives npos, so the last pair ends at the header's end.
        const std::size_t end = std::min(header.find(';', at), header.size());
        std::size_t from = at;
        while (from < end && header[from] == ' ')
            ++from;
        const std::size_t eq = header.find('=', from);
        // Example: header "a=1; sid=abc" and name "sid". The first pair fails, `at` moves to 4,
        // the space is skipped, '=' is found at 8, and "abc" is returned.
        if (eq < end && header.compare(from, eq - from, name) == 0 && eq - from == name.size())
            return header.substr(eq + 1, end - eq - 1);
        at = end + 1;
    }
    return {};
}

} // namespace kv::web
